// Starting browsers for meeting links and the consent page.
#include "app/calendar/BrowserLauncher.h"

#include "platform/ChildEnvironment.h"
#include "platform/HttpClient.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

// setsid -f forks the browser into a session of its own and returns at once, so a browser that
// stays open never holds one of our threads.
bool launchDetached(const std::string& executable, std::vector<std::string> arguments) {
  platform::ProcessOptions options;
  options.executable = "setsid";
  options.environment = platform::ChildEnvironment::forDesktop();
  options.arguments = {"-f", executable};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.stdoutMode = platform::ProcessOptions::Output::discard;
  options.stderrMode = platform::ProcessOptions::Output::discard;
  options.timeout = std::chrono::seconds(10);
  try {
    return platform::Process::run(options).succeeded();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

BrowserLauncher& BrowserLauncher::system() {
  static BrowserLauncher launcher;
  return launcher;
}

std::optional<std::string> BrowserLauncher::chromeExecutable() {
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    if (const auto path = platform::Process::findExecutable(name)) return path->string();
  }
  return std::nullopt;
}

bool BrowserLauncher::openInProfile(const std::string& url, const std::string& profileDirectory) {
  const auto chrome = chromeExecutable();
  if (!chrome) return false;
  return launchDetached(*chrome, {"--profile-directory=" + profileDirectory, "--", url});
}

bool BrowserLauncher::openWithDefaultHandler(const std::string& url) {
  return launchDetached("xdg-open", {url});
}

std::optional<std::string> BrowserLauncher::safeLink(std::string_view text, bool allowLoopbackHttp) {
  const std::string link = platform::Text::trim(text);
  for (const char c : link) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
  }
  const std::string lowered = platform::Text::lowercased(link);
  std::size_t hostStart = 0;
  if (lowered.starts_with("https://")) {
    hostStart = 8;
  } else if (allowLoopbackHttp && lowered.starts_with("http://") &&
             platform::HttpClient::isLoopbackURL(link)) {
    hostStart = 7;
  } else {
    return std::nullopt;
  }
  const auto hostEnd = link.find_first_of("/?#", hostStart);
  const std::string_view authority = std::string_view(link).substr(hostStart, hostEnd - hostStart);
  if (authority.empty() || authority.front() == ':' || authority.find('@') != std::string_view::npos) {
    return std::nullopt;
  }
  return link;
}

}  // namespace murmelvane::app
