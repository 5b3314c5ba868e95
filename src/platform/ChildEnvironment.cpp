// The environments given to child processes, and which variables hold secrets.
#include "platform/ChildEnvironment.h"

#include <algorithm>
#include <initializer_list>

#include "platform/Log.h"
#include "platform/Process.h"

namespace murmelvane::platform {

namespace {

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool isAnyOf(std::string_view text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// The words of a name, upper-cased: "gh-pat" and "GH_PAT" are GH and PAT.
std::vector<std::string> wordsOf(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : upperCased(name)) {
    if (c == '_' || c == '-' || c == '.') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool isLocale(std::string_view name) {
  return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

bool isProxy(std::string_view name) {
  const std::string upper = upperCased(name);
  return isAnyOf(upper, {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "FTP_PROXY"});
}

// What a program needs to run in the session, whatever words its name has: XDG_ACTIVATION_TOKEN
// hands a started program the right to raise its window, XDG_SESSION_COOKIE names the session.
bool isSessionVariable(std::string_view name) {
  return isAnyOf(name, {"PATH", "HOME", "USER", "LOGNAME", "SHELL", "PWD", "OLDPWD", "TERM", "TZ", "TMPDIR",
                        "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SSH_AUTH_SOCK", "DESKTOP_SESSION",
                        "DESKTOP_STARTUP_ID"}) ||
         name.starts_with("XDG_") || name.starts_with("DBUS_") || isLocale(name) || isProxy(name);
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && isHex(text[at + 1]) && isHex(text[at + 2])) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

bool endsAddress(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' || c == '"' || c == '\'' ||
         c == '<' || c == '>';
}

// The secrets the addresses in a value carry: the password of a user-info ("scheme://user:pw@host")
// and the values of a query's secret parameters ("?access_token=…"), as written.
std::vector<std::string> addressSecrets(std::string_view value) {
  std::vector<std::string> secrets;
  for (std::size_t scheme = value.find("://"); scheme != std::string_view::npos;
       scheme = value.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < value.size() && !endsAddress(value[end])) ++end;
    const std::string_view address = value.substr(start, end - start);
    // The authority ends at the path, query or fragment; its user-info, at its last "@".
    const std::string_view authority = address.substr(0, address.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      if (const auto colon = userInfo.find(':');
          colon != std::string_view::npos && colon + 1 < userInfo.size())
        secrets.emplace_back(userInfo.substr(colon + 1));
    }
    const auto question = address.find('?');
    if (question == std::string_view::npos) continue;
    std::string_view query = address.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
      const auto ampersand = query.find('&');
      const std::string_view parameter = query.substr(0, ampersand);
      if (const auto equals = parameter.find('=');
          equals != std::string_view::npos && equals + 1 < parameter.size()) {
        if (Log::namesSecret(percentDecoded(parameter.substr(0, equals))))
          secrets.emplace_back(parameter.substr(equals + 1));
      }
      if (ampersand == std::string_view::npos) break;
      query.remove_prefix(ampersand + 1);
    }
  }
  return secrets;
}

ChildEnvironment::Variables withoutSecrets(const ChildEnvironment::Variables& environment,
                                           const std::function<bool(std::string_view)>& kept) {
  ChildEnvironment::Variables child;
  for (const auto& [name, value] : environment) {
    if (ChildEnvironment::holdsSecret(name, value) && !(kept && kept(name))) continue;
    child.emplace(name, value);
  }
  return child;
}

}  // namespace

bool ChildEnvironment::namesSecret(std::string_view name) {
  if (isSessionVariable(name)) return false;
  const std::vector<std::string> words = wordsOf(name);
  if (words.empty()) return false;
  const std::string upper = upperCased(name);
  if (upper == "SSHPASS" || upper == "BW_SESSION" || upper.starts_with("OP_SESSION_")) return true;
  // A secret's word is often not the last one ("AWS_SECRET_ACCESS_KEY", "SLACK_WEBHOOK_URL"); a
  // word that only begins so is another ("SECRETARY").
  for (const std::string& word : words) {
    if (word.ends_with("SECRET") || word == "SECRETS" || word == "WEBHOOK" || word == "WEBHOOKS") return true;
  }
  const std::string& last = words.back();
  if (isAnyOf(last, {"KEY", "APIKEY", "TOKEN", "PASSWORD", "PASSWD", "PASSPHRASE", "CREDENTIALS",
                     "CREDENTIAL", "CREDS", "COOKIE"}))
    return true;
  // Words run together ("PGPASSWORD", "GITHUBTOKEN"); "HOTKEY" or "MONKEY" are no keys, so KEY
  // counts only as a word of its own.
  for (const std::string_view suffix : {"PASSWORD", "PASSWD", "TOKEN", "APIKEY"}) {
    if (last.ends_with(suffix)) return true;
  }
  // Short words that are secrets only after another: PWD alone is the working folder.
  return words.size() > 1 && isAnyOf(last, {"PWD", "PASS", "PAT", "AUTH"});
}

bool ChildEnvironment::holdsSecret(std::string_view name, std::string_view value) {
  if (namesSecret(name)) return true;
  if (isSessionVariable(name)) return false;
  return !addressSecrets(value).empty();
}

std::vector<std::string> ChildEnvironment::secretsIn(std::string_view name, std::string_view value) {
  if (value.empty()) return {};
  if (namesSecret(name)) return {std::string(value)};
  std::vector<std::string> secrets;
  for (const std::string& secret : addressSecrets(value)) {
    for (std::string spelling : {secret, percentDecoded(secret)}) {
      if (std::find(secrets.begin(), secrets.end(), spelling) == secrets.end())
        secrets.push_back(std::move(spelling));
    }
  }
  return secrets;
}

ChildEnvironment::Variables ChildEnvironment::of(Kind kind, const Variables& environment,
                                                 const std::function<bool(std::string_view)>& ownSecret) {
  const auto only = [&environment](const std::function<bool(std::string_view)>& wanted) {
    Variables child;
    for (const auto& [name, value] : environment) {
      if (wanted(name)) child.emplace(name, value);
    }
    return child;
  };
  const auto forTool = [](std::string_view name) {
    return name == "PATH" || name == "HOME" || name == "TZ" || name == "TMPDIR" || isLocale(name);
  };
  switch (kind) {
    case Kind::tool:
      return only(forTool);
    case Kind::network:
      return only([&forTool](std::string_view name) {
        // curl reads only the lower-case http_proxy: the upper-case one can be set by a web server
        // for the CGI programs it starts.
        const bool proxy = name != "HTTP_PROXY" && isProxy(name);
        const bool certificates =
            name == "SSL_CERT_FILE" || name == "SSL_CERT_DIR" || name == "CURL_CA_BUNDLE";
        const bool sanitizer = name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" || name == "LSAN_OPTIONS" ||
                               name == "TSAN_OPTIONS";
        return forTool(name) || proxy || certificates || sanitizer;
      });
    case Kind::desktop:
    case Kind::userCommand:
      return withoutSecrets(environment, {});
    case Kind::agent:
      return withoutSecrets(environment, ownSecret);
    case Kind::ownProgram:
      return environment;
  }
  return {};
}

ChildEnvironment::Variables ChildEnvironment::forTools() {
  return of(Kind::tool, Process::currentEnvironment());
}

ChildEnvironment::Variables ChildEnvironment::forNetwork() {
  return of(Kind::network, Process::currentEnvironment());
}

ChildEnvironment::Variables ChildEnvironment::forDesktop() {
  return of(Kind::desktop, Process::currentEnvironment());
}

ChildEnvironment::Variables ChildEnvironment::forUserCommand() {
  return of(Kind::userCommand, Process::currentEnvironment());
}

ChildEnvironment::Variables ChildEnvironment::forOwnProgram() {
  return Process::currentEnvironment();
}

}  // namespace murmelvane::platform
