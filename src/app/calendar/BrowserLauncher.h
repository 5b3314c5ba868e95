// Handing links to a browser: a Google Chrome or Chromium profile (--profile-directory) when that
// browser is installed, else the desktop's default handler (xdg-open). The browser is started in
// a session of its own and not waited for. Links from calendar data reach it only as absolute
// https URLs, as one argument after the browser's end-of-options marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelvane::app {

// Threading: any thread; each call starts a child and returns once it is launched.
class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  static BrowserLauncher& system();

  // False when no Chrome or Chromium is installed or it could not be started.
  virtual bool openInProfile(const std::string& url, const std::string& profileDirectory);
  // False when xdg-open could not be started or failed at once.
  virtual bool openWithDefaultHandler(const std::string& url);

  // The link when it is an absolute https URL with a host and no spaces, control characters or
  // backslashes (so it can never read as an option); nullopt otherwise. `allowLoopbackHttp` also
  // admits http://127.0.0.1 and http://localhost addresses (the test endpoints of our own pages).
  static std::optional<std::string> safeLink(std::string_view text, bool allowLoopbackHttp = false);
  // The installed Chrome or Chromium executable, Chrome first.
  static std::optional<std::string> chromeExecutable();
};

}  // namespace murmelvane::app
