// What a child process gets of our environment, by the kind of child, and the one rule of which
// variables hold a secret: a program that only reads and writes the files it is given (ffmpeg,
// ffprobe) gets the few variables it runs with, the network helper those and the ones that say how
// to reach the network, a desktop program (xdg-open, the desktop's settings, a browser) and the
// user's own hook or script the session's variables without the ones that hold secrets, an agent
// the same and the keys it signs in with, and this program's other half everything.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct ChildEnvironment {
  ChildEnvironment() = delete;

  using Variables = std::map<std::string, std::string>;

  enum class Kind {
    // ffmpeg and ffprobe: the search path, home, locale, time zone and temporary folder.
    tool,
    // The network helper: tool's and the proxy settings and certificate paths libcurl and the TLS
    // libraries read (and the sanitizers' settings, for the builds that check the helper too). A
    // key travels in the request itself, so no other variable, whatever it holds, is passed on.
    network,
    // A program of the desktop (xdg-open, a file manager, the desktop's settings, a browser, a
    // package manager): the session's variables without the secrets.
    desktop,
    // The user's own alarm hook or automation script: the same as a desktop program. It runs the
    // user's commands in the user's session, which need the session's variables, never our keys.
    userCommand,
    // An AI agent: the session's variables without the secrets, but for the ones `ownSecret` names
    // (the key or token its provider signs in with).
    agent,
    // This program's other half (the application running the tool): everything, since it reads the
    // keys the user set for it there and applies these rules to its own children.
    ownProgram,
  };

  // The variables of `environment` a child of `kind` gets. `ownSecret` is for agents only.
  static Variables of(Kind kind, const Variables& environment,
                      const std::function<bool(std::string_view name)>& ownSecret = {});
  // The same, of this process's environment.
  static Variables forTools();
  static Variables forNetwork();
  static Variables forDesktop();
  static Variables forUserCommand();
  static Variables forOwnProgram();

  // Whether a variable's name says it holds a secret, in any case and spelling (its parts split at
  // "_", "-", "." and where camel case turns: GH_PAT, gh-pat and ghPat alike): the one rule for
  // what a child is given and for a NAME=value, a field or a parameter in any text shown (Log). A
  // part SECRET, AUTHORIZATION, PASSWORD, PASSWD, PASSPHRASE, CREDENTIAL(S), CREDS, PRIVATE, DSN,
  // JWT, COOKIE, VERIFIER or WEBHOOK wherever it stands (SENTRY_DSN), or one of them run together
  // with another word (PGPASSWORD, CLIENTSECRET, MY_SECRETKEY); a part KEY, APIKEY, TOKEN or
  // AUTH, or one that ends in TOKEN or APIKEY (GEMINI_API_KEY, GITHUBTOKEN), last or followed only
  // by a version, a qualifier, the header or config that carries it, or a host (GITHUB_TOKEN_2,
  // API_KEY_V2, STRIPE_KEY_LIVE, AUTH_HEADER, DOCKER_AUTH_CONFIG, TF_TOKEN_app_terraform_io,
  // POETRY_PYPI_TOKEN_<index>); PWD, PASS, PAT or PW after another part (MYSQL_PWD, GH_PAT,
  // LDAP_BIND_PW), a one-time password's SEED (TOTP_SEED); and a few known ones of a single word
  // (SSHPASS, BW_SESSION, OP_SESSION_*). Never a name whose last part says where a secret lies,
  // which one or how many (PASSWORD_STORE_DIR, SSH_KEY_PATH, AWS_ACCESS_KEY_ID, totalTokenCount), a
  // key that orders or a shortcut (sortKey, shortcut_key), a paging or sync cursor (nextPageToken),
  // how one signs in (authMethod, AUTH_URL), nor one a program needs to run in the session: PATH,
  // HOME, PWD, DISPLAY, XAUTHORITY, SSH_AUTH_SOCK, XDG_*, DBUS_*, PULSE_* (PULSE_COOKIE says where
  // the sound server's cookie lies), locale and proxies.
  static bool namesSecret(std::string_view name);
  // Where the secrets of the addresses in a text lie ("scheme://…", as written): the password of
  // a user-info ("postgres://app:pw@db/app", "redis://:pw@cache", also one written with "/", "?"
  // or "#" unencoded), and the values of a query's
  // parameters whose names say they hold a secret (namesSecret: "?access_token=…") or sign the
  // address ("X-Amz-Signature=", "sig=", "signature="). In order, each [from, to).
  struct Span {
    std::size_t from;
    std::size_t to;
  };
  static std::vector<Span> addressSecrets(std::string_view text);
  // Whether a variable holds a secret, by its name or by its value: an address with a secret in it
  // (addressSecrets). The proxy
  // settings are needed to reach the network and stay, whatever they hold.
  static bool holdsSecret(std::string_view name, std::string_view value);
  // The texts of a variable that must never be shown (Log registers them): the whole value when its
  // name says it holds a secret, else the passwords and secret parameters of the addresses in it
  // (proxies' included), as written and URL-decoded.
  static std::vector<std::string> secretsIn(std::string_view name, std::string_view value);
};

}  // namespace murmelvane::platform
