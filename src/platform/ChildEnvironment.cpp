// The environments given to child processes, and which variables hold secrets.
#include "platform/ChildEnvironment.h"

#include <algorithm>
#include <initializer_list>
#include <span>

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
// hands a started program the right to raise its window, XDG_SESSION_COOKIE names the session and
// PULSE_COOKIE where the sound server's cookie lies, which a hook's sound needs.
bool isSessionVariable(std::string_view name) {
  return isAnyOf(name, {"PATH", "HOME", "USER", "LOGNAME", "SHELL", "PWD", "OLDPWD", "TERM", "TZ", "TMPDIR",
                        "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SSH_AUTH_SOCK", "DESKTOP_SESSION",
                        "DESKTOP_STARTUP_ID"}) ||
         name.starts_with("XDG_") || name.starts_with("DBUS_") || name.starts_with("PULSE_") ||
         isLocale(name) || isProxy(name);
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

// A part without the digits it ends in: TOKEN2 is TOKEN, the second one.
std::string_view withoutVersion(std::string_view part) {
  while (!part.empty() && part.back() >= '0' && part.back() <= '9') part.remove_suffix(1);
  return part;
}

// Words that tell one secret of a kind from another when they follow it: a version, the stage or
// the age of a key, and the header or config that carries it (API_KEY_V2, STRIPE_KEY_LIVE,
// GEMINI_API_KEY_OLD, NPM_TOKEN_CI, AUTH_HEADER, DOCKER_AUTH_CONFIG).
bool isQualifier(const std::string& part) {
  const std::string_view word = withoutVersion(part);
  if (word.empty() || (word == "V" && word.size() < part.size())) return true;
  return isAnyOf(word, {"OLD",      "NEW",    "PREV",       "PREVIOUS", "CURRENT",     "NEXT",      "LIVE",
                        "TEST",     "PROD",   "PRODUCTION", "DEV",      "DEVELOPMENT", "STAGING",   "STAGE",
                        "SANDBOX",  "CI",     "LOCAL",      "BACKUP",   "PRIMARY",     "SECONDARY", "ALT",
                        "FALLBACK", "LEGACY", "ROTATED",    "TMP",      "TEMP",        "RO",        "RW",
                        "ADMIN",    "HEADER", "HEADERS",    "VALUE",    "CONFIG"});
}

// The last words of a host's name (TF_TOKEN_app_terraform_io: the token of app.terraform.io).
bool isTopLevelDomain(const std::string& part) {
  return isAnyOf(part, {"COM", "ORG", "NET", "IO", "DEV", "APP", "CLOUD", "AI", "CO", "INFO", "BIZ", "EU",
                        "US", "DE", "UK", "INTERNAL", "LOCAL", "LAN", "LOCALHOST"});
}

// Whether the parts after a secret's word only say which of its kind it is: qualifiers, or a
// host's name of two words or more.
bool qualifiesSecret(std::span<const std::string> after) {
  if (std::all_of(after.begin(), after.end(), isQualifier)) return true;
  return after.size() >= 2 && isTopLevelDomain(after.back());
}

// Tools that name a token by the host or the package index it signs in to, in any words:
// TF_TOKEN_<host>, POETRY_PYPI_TOKEN_<index>.
bool namesIndexedToken(const std::string& upper, const std::vector<std::string>& parts, std::size_t at) {
  if (parts[at] != "TOKEN" || at + 1 >= parts.size()) return false;
  return upper.starts_with("TF_TOKEN_") || upper.starts_with("POETRY_PYPI_TOKEN_");
}

// Keys that are no secrets: the order's (sortKey), a shortcut's (shortcut_key, HOT_KEY), a table's.
bool namesOrdinaryKey(const std::vector<std::string>& parts, std::size_t at) {
  return at > 0 && isAnyOf(parts[at - 1], {"SORT", "SHORTCUT", "HOT", "FOREIGN", "PARTITION"});
}

// Whether parts[at] is a word that says a secret when nothing but what qualifies it follows: a key,
// a token, an auth, or a short word after another (MYSQL_PWD, GH_PAT, LDAP_BIND_PW, TOTP_SEED;
// PWD alone is the working folder, and a seed alone a random one).
bool namesSecretWord(const std::vector<std::string>& parts, std::size_t at) {
  const std::string_view word = withoutVersion(parts[at]);
  if (isAnyOf(word, {"KEY", "KEYS"})) return !namesOrdinaryKey(parts, at);
  // A paging or sync cursor is no credential (nextPageToken, syncToken, NEXT_PAGE_TOKEN).
  if (word == "TOKEN") return at == 0 || !isAnyOf(parts[at - 1], {"PAGE", "SYNC"});
  if (isAnyOf(word, {"APIKEY", "AUTH"})) return true;
  if (word.ends_with("TOKEN") || word.ends_with("APIKEY")) {
    return !word.ends_with("PAGETOKEN") && !word.ends_with("SYNCTOKEN");
  }
  if (at == 0) return false;
  if (isAnyOf(word, {"PWD", "PASS", "PAT", "PW"})) return true;
  return word == "SEED" && withoutVersion(parts[at - 1]).ends_with("OTP");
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
  // Words that say a secret as the last part, or followed only by what tells one such secret from
  // another (qualifiesSecret: GITHUB_TOKEN_2, DOCKER_AUTH_CONFIG, TF_TOKEN_app_terraform_io): a key,
  // a token, an auth (REDISCLI_AUTH; but authMethod, AUTH_URL say how one signs in). Run together
  // only where no other word ends so: "HOTKEY" and "MONKEY" are no keys, "GITHUBTOKEN" and
  // "XAPIKEY" are.
  for (std::size_t at = parts.size(); at-- > 0;) {
    if (!namesSecretWord(parts, at)) continue;
    const std::span<const std::string> after(parts.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                             parts.end());
    if (after.empty() || qualifiesSecret(after) || namesIndexedToken(upper, parts, at)) return true;
    // What follows says something else of it (AUTH_URL, TOKEN_EXPIRY): the word before is judged alone.
    break;
  }
  return false;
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
    std::string_view authority = address.substr(0, address.find_first_of("/?#"));
    // A password written with "/", "?" or "#" as they are ("db://app:pa/ss@db") ends the authority
    // early: a "user:" with no "@" after it, that is no host and port, runs on to the next "@".
    if (const auto colon = authority.find(':');
        authority.find('@') == std::string_view::npos && colon != std::string_view::npos &&
        !authority.starts_with('[') && authority.size() < address.size() &&
        !std::all_of(authority.begin() + static_cast<std::ptrdiff_t>(colon + 1), authority.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      if (const auto at = address.find('@', authority.size()); at != std::string_view::npos) {
        const std::string_view host = address.substr(at + 1);
        authority = address.substr(0, at + 1 + std::min(host.size(), host.find_first_of("/?#")));
      }
    }
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      if (const auto colon = userInfo.find(':');
          colon != std::string_view::npos && colon + 1 < userInfo.size())
        secrets.push_back({start + colon + 1, start + at});
    }
    const auto question = address.find('?', authority.size());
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
