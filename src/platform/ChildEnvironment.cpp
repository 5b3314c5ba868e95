// The environments given to child processes, and which variables hold secrets.
#include "platform/ChildEnvironment.h"

#include <algorithm>
#include <initializer_list>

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

// The parts of a name, upper-cased: split at "_", "-" and "." and where a lower-case letter or a
// digit meets an upper-case one, so "GH_PAT", "gh-pat" and "ghPat" are GH and PAT, and
// "accessToken" is ACCESS and TOKEN. Words run together ("PGPASSWORD") stay one part.
std::vector<std::string> partsOf(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  const auto isLower = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  for (std::size_t at = 0; at < name.size(); ++at) {
    const char c = name[at];
    if (c == '_' || c == '-' || c == '.') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
      continue;
    }
    if (c >= 'A' && c <= 'Z' && at > 0 && isLower(name[at - 1]) && !part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
    part += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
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

// Whether a query's parameter of this name signs its address: whoever has the address can use it
// (an S3 or Cloud Storage link's X-Amz-Signature, X-Goog-Signature, a shared link's sig).
bool signsAddress(std::string_view name) {
  const std::vector<std::string> parts = partsOf(name);
  return !parts.empty() && isAnyOf(parts.back(), {"SIGNATURE", "SIG"});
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
  const std::vector<std::string> parts = partsOf(name);
  if (parts.empty()) return false;
  const std::string upper = upperCased(name);
  if (upper == "SSHPASS" || upper == "BW_SESSION" || upper.starts_with("OP_SESSION_")) return true;
  const std::string& last = parts.back();
  // A name that ends in what it says of a secret holds no secret: where one lies
  // (PASSWORD_STORE_DIR, SSH_KEY_PATH), which one (AWS_ACCESS_KEY_ID) or how many
  // (totalTokenCount, as a provider's answer counts what it read).
  if (parts.size() > 1 && isAnyOf(last, {"DIR", "DIRS", "DIRECTORY", "PATH", "FILE", "SOCK", "SOCKET", "ID",
                                         "IDS", "COUNT", "COUNTS", "TYPE", "LIMIT"}))
    return false;
  // A paging or sync cursor is no credential (nextPageToken, syncToken, NEXT_PAGE_TOKEN).
  if (last == "TOKEN" && parts.size() > 1 && isAnyOf(parts[parts.size() - 2], {"PAGE", "SYNC"})) return false;
  if (last.ends_with("PAGETOKEN") || last.ends_with("SYNCTOKEN")) return false;
  // Words that say a secret wherever they stand (AWS_SECRET_ACCESS_KEY, SLACK_WEBHOOK_URL,
  // SENTRY_DSN); a word that only begins so is another (SECRETARY).
  for (const std::string& part : parts) {
    if (isAnyOf(part, {"SECRET", "SECRETS", "WEBHOOK", "WEBHOOKS", "AUTHORIZATION", "PASSWORD", "PASSWD",
                       "PASSPHRASE", "CREDENTIAL", "CREDENTIALS", "CREDS", "PRIVATE", "DSN", "JWT", "COOKIE",
                       "COOKIES", "VERIFIER"}))
      return true;
    // Run together with the word before it (CLIENTSECRET, PROXYAUTHORIZATION) or after it
    // (SECRETKEY, PRIVATEKEY, AUTHTOKEN).
    for (const std::string_view word :
         {"SECRET", "PASSWORD", "PASSWD", "PASSPHRASE", "CREDENTIALS", "AUTHORIZATION", "VERIFIER"}) {
      if (part.ends_with(word)) return true;
    }
    for (const std::string_view word : {"SECRET", "PRIVATE", "AUTH"}) {
      if (part.starts_with(word) &&
          isAnyOf(std::string_view(part).substr(word.size()), {"KEY", "TOKEN", "KEYS"}))
        return true;
    }
  }
  // Words that say a secret as the last part, or before the CONFIG that holds it
  // (DOCKER_AUTH_CONFIG): a key, a token, an auth (REDISCLI_AUTH; but authMethod, AUTH_URL say how
  // one signs in). Run together only where no other word ends so: "HOTKEY" and "MONKEY" are no
  // keys, "GITHUBTOKEN" and "XAPIKEY" are.
  const std::string& named = last == "CONFIG" && parts.size() > 1 ? parts[parts.size() - 2] : last;
  if (isAnyOf(named, {"KEY", "KEYS", "APIKEY", "TOKEN", "AUTH"})) return true;
  if (last.ends_with("TOKEN") || last.ends_with("APIKEY")) return true;
  // Short words that are secrets only after another: PWD alone is the working folder.
  return parts.size() > 1 && isAnyOf(last, {"PWD", "PASS", "PAT"});
}

std::vector<ChildEnvironment::Span> ChildEnvironment::addressSecrets(std::string_view text) {
  std::vector<Span> secrets;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < text.size() && !endsAddress(text[end])) ++end;
    const std::string_view address = text.substr(start, end - start);
    // The authority ends at the path, query or fragment; its user-info, at its last "@".
    const std::string_view authority = address.substr(0, address.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      if (const auto colon = userInfo.find(':');
          colon != std::string_view::npos && colon + 1 < userInfo.size())
        secrets.push_back({start + colon + 1, start + at});
    }
    const auto question = address.find('?');
    if (question == std::string_view::npos) continue;
    std::size_t parameter = start + question + 1;
    const std::size_t queryEnd = std::min(end, text.find('#', parameter));
    while (parameter < queryEnd) {
      const std::size_t ampersand = std::min(queryEnd, text.find('&', parameter));
      const std::string_view pair = text.substr(parameter, ampersand - parameter);
      if (const auto equals = pair.find('='); equals != std::string_view::npos && equals + 1 < pair.size()) {
        const std::string name = percentDecoded(pair.substr(0, equals));
        if (namesSecret(name) || signsAddress(name)) secrets.push_back({parameter + equals + 1, ampersand});
      }
      parameter = ampersand + 1;
    }
  }
  return secrets;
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
  for (const Span& span : addressSecrets(value)) {
    const std::string secret(value.substr(span.from, span.to - span.from));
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
