// The environments given to child processes.
#include "platform/ChildEnvironment.h"

#include "platform/Process.h"

namespace murmelvane::platform {

bool ChildEnvironment::namesSecret(std::string_view name) {
  for (std::string_view suffix : {"_API_KEY", "_TOKEN", "_PASSWORD"}) {
    if (name.ends_with(suffix)) return true;
  }
  // A secret's word is often not the last one ("AWS_SECRET_ACCESS_KEY", "CLIENT_SECRET_VALUE").
  return name.starts_with("SECRET_") || name.find("_SECRET") != std::string_view::npos;
}

std::map<std::string, std::string> ChildEnvironment::forTools() {
  std::map<std::string, std::string> environment;
  for (auto& [name, value] : Process::currentEnvironment()) {
    if (name == "PATH" || name == "HOME" || name == "LANG" || name == "LANGUAGE" || name == "TZ" ||
        name == "TMPDIR" || name.starts_with("LC_"))
      environment.emplace(name, std::move(value));
  }
  return environment;
}

std::map<std::string, std::string> ChildEnvironment::forNetwork() {
  auto environment = forTools();
  for (auto& [name, value] : Process::currentEnvironment()) {
    const bool proxy = name == "http_proxy" || name == "https_proxy" || name == "HTTPS_PROXY" ||
                       name == "all_proxy" || name == "ALL_PROXY" || name == "no_proxy" || name == "NO_PROXY";
    const bool certificates = name == "SSL_CERT_FILE" || name == "SSL_CERT_DIR" || name == "CURL_CA_BUNDLE";
    const bool sanitizer =
        name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" || name == "LSAN_OPTIONS" || name == "TSAN_OPTIONS";
    if (proxy || certificates || sanitizer) environment.emplace(name, std::move(value));
  }
  return environment;
}

std::map<std::string, std::string> ChildEnvironment::withoutSecrets() {
  auto environment = Process::currentEnvironment();
  std::erase_if(environment, [](const auto& entry) { return namesSecret(entry.first); });
  return environment;
}

}  // namespace murmelvane::platform
