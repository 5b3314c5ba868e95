// The one rule of what each kind of child gets of our environment, and of which variables hold a
// secret: by name in any case and spelling, by a password or key in an address, never the ones a
// program needs to run in the session; and the Log hides every secret the environment holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ChildEnvironment.h"
#include "platform/Log.h"
#include "support/PlantedSecrets.h"

namespace murmelvane::platform {
namespace {

using ChildKind = ChildEnvironment::Kind;
using ChildVariables = ChildEnvironment::Variables;

// The one table of names: what a child of the desktop is given of a variable, and what the log
// shows of the same name's NAME=value and JSON field in a text the process never held, are one
// judgement.
TEST(ChildEnvironmentTest, OneRuleJudgesANameForAChildAndInTextAlike) {
  const std::vector<std::string> secrets = {
      // Keys and tokens of every family, in either case and any separator, words run together.
      "GEMINI_API_KEY", "API_KEY", "APIKEY", "openai_api_key", "OPENAI_API_KEY", "ANTHROPIC_API_KEY",
      "github_token", "GITHUB_TOKEN", "Stripe-Api-Key", "MY_SERVICE_TOKEN", "TOKEN", "GITHUBTOKEN",
      "AWS_SESSION_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN",
      // Passwords and the short words that are ones after another word.
      "SMTP_PASSWORD", "PGPASSWORD", "pgpassword", "DB_PASSWD", "GPG_PASSPHRASE", "MYSQL_PWD", "SMTP_PASS",
      "SSHPASS", "GH_PAT", "GITHUB_PAT", "REDISCLI_AUTH",
      // A secret's word anywhere in the name, alone, or run together with a key's.
      "CLIENT_SECRET", "AWS_SECRET_ACCESS_KEY", "GOOGLE_CLIENT_SECRET_VALUE", "SECRET_KEY_BASE",
      "CLIENTSECRET", "DJANGO_SECRETS", "MY_SECRETKEY", "PRIVATEKEY", "SLACK_WEBHOOK_URL",
      "DEPLOY_PRIVATE_KEY", "GOOGLE_APPLICATION_CREDENTIALS", "DOCKER_CREDS", "SESSION_COOKIE", "AUTH", "JWT",
      "DOCKER_AUTH_CONFIG", "SENTRY_DSN", "npm_config__auth", "BW_SESSION", "OP_SESSION_my",
      // Fields and parameters as services and our own files spell them.
      "key", "token", "secret", "password", "access_token", "accessToken", "ACCESS-TOKEN", "refreshToken",
      "idToken", "clientSecret", "client_secret", "apiKey", "x-goog-api-key", "xapikey", "code_verifier",
      "codeverifier", "authorization", "Proxy-Authorization",
      // A secret's word followed by a version, a qualifier, the header that carries it or a host,
      // and the short words for a password and a one-time password's seed.
      "GITHUB_TOKEN_2", "GEMINI_API_KEY_OLD", "STRIPE_KEY_LIVE", "NPM_TOKEN_CI", "API_KEY_V2", "apiKeyV2",
      "apiToken2", "AUTH_HEADER", "TF_TOKEN_app_terraform_io", "POETRY_PYPI_TOKEN_PYPI", "LDAP_BIND_PW",
      "TOTP_SEED", "GITHUB_TOKEN", "STRIPE_API_KEY"};
  const std::vector<std::string> others = {
      // What a program needs to run in the session.
      "PATH", "HOME", "PWD", "OLDPWD", "LANG", "LC_ALL", "TERM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
      "XDG_RUNTIME_DIR", "XDG_ACTIVATION_TOKEN", "XDG_SESSION_COOKIE", "DBUS_SESSION_BUS_ADDRESS",
      "SSH_AUTH_SOCK", "https_proxy", "HTTP_PROXY", "no_proxy",
      // Words that only begin or end like a secret's, and the short words alone.
      "SSH_ASKPASS", "GIT_ASKPASS", "TOKENIZERS_PARALLELISM", "SECRETARY", "SECRETARY_NAME",
      "GIT_AUTHOR_NAME", "DICTATION_HOTKEY", "KEYBOARD_LAYOUT", "keyboard", "monkey", "PAT", "PASS",
      // Where a secret lies, which one, how many, and a page's cursor.
      "PASSWORD_STORE_DIR", "SSH_KEY_PATH", "AWS_ACCESS_KEY_ID", "clientId", "totalTokenCount",
      "maxOutputTokens", "token_type", "authMethod", "AUTH_URL", "nextPageToken", "syncToken",
      "NEXT_PAGE_TOKEN", "expires_in", "authuser", "MURMELVANE_UNRELATED",
      // Keys that order or start something, where a key lies and which one, what a token's word
      // followed by another says of it, a seed of chance, and the sound server's cookie's path.
      "sortKey", "shortcut_key", "HOT_KEY", "SIGNING_KEY_FILE", "GPG_KEY_PATH", "KMS_KEY_ID", "API_KEY_ID_2",
      "TOKEN_EXPIRY", "GTK_KEY_THEME", "RANDOM_SEED", "PULSE_COOKIE", "PULSE_SERVER", "NEXT_PAGE_TOKEN_X"};
  const std::string value = "planted-value-0123456789";
  const auto judge = [&](const std::string& name, bool secret) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ChildEnvironment::namesSecret(name), secret);
    const ChildVariables child = ChildEnvironment::of(ChildKind::desktop, {{name, value}});
    EXPECT_EQ(child.contains(name), !secret);
    const std::string shown = secret ? std::string(Log::redactedMarker) : value;
    EXPECT_EQ(Log::redact("failed: " + name + "=" + value + " exited"),
              "failed: " + name + "=" + shown + " exited");
    EXPECT_EQ(Log::redact("{\"" + name + "\": \"" + value + "\"}"), "{\"" + name + "\": \"" + shown + "\"}");
  };
  for (const std::string& name : secrets) judge(name, true);
  for (const std::string& name : others) judge(name, false);
  EXPECT_FALSE(ChildEnvironment::namesSecret(""));
}

TEST(ChildEnvironmentTest, AnAddressWithAPasswordOrAKeyHoldsASecretButAProxyIsNeeded) {
  struct Case {
    std::string name;
    std::string value;
    bool secret;
    std::vector<std::string> hidden;  // what the Log is to hide of it
  };
  const Case cases[] = {
      {"DATABASE_URL", "postgres://app:s3cret-pw@db:5432/app", true, {"s3cret-pw"}},
      {"DATABASE_URL", "mysql://root@localhost/app", false, {}},
      {"REDIS_URL", "redis://:p%40ss%2Fword@cache/0", true, {"p%40ss%2Fword", "p@ss/word"}},
      {"MIRRORS", "https://a.test/x, ftp://u:pw-two@b.test/y", true, {"pw-two"}},
      {"FEED", "https://a.test/feed?token=abc123&page=2", true, {"abc123"}},
      {"FEED", "https://a.test/feed?page=2#key=x", false, {}},
      {"HOMEPAGE", "https://user@example.test/path:with:colons", false, {}},
      // A password written with "/", "?" or "#" as they are; a port before a path with an "@" in it.
      {"DATABASE_URL", "postgres://app:pa/ss?w#rd@db:5432/app?sslmode=require", true, {"pa/ss?w#rd"}},
      {"PROFILE", "https://chat.test:8443/users/@me", false, {}},
      {"LOCAL", "http://[::1]:8080/a@b", false, {}},
      {"https_proxy", "http://me:proxy-pw@proxy:3128", false, {"proxy-pw"}},
      {"GEMINI_API_KEY", "AIzaWhole", true, {"AIzaWhole"}},
      {"EDITOR", "vim", false, {}},
      // An address its query signs: whoever has it can use it.
      {"SHARE_LINK",
       "https://bucket.test/o?X-Amz-Date=1&X-Amz-Signature=f00dfeed01&x=1",
       true,
       {"f00dfeed01"}},
      {"BLOB", "https://store.test/c/b?sv=2024&sig=abc%2Bdef%3D", true, {"abc%2Bdef%3D", "abc+def="}},
      {"DOWNLOAD", "https://cdn.test/f?Signature=planted-sig-01#x", true, {"planted-sig-01"}},
      {"GCS", "https://storage.test/b/o?X-Goog-Signature=0badc0de", true, {"0badc0de"}},
      {"PAGE", "https://a.test/list?signed=yes&design=1", false, {}},
      // A key as user-info without a password is told by the variable's name.
      {"SENTRY_DSN",
       "https://plantedsentrykey01@o1.ingest.test/2",
       true,
       {"https://plantedsentrykey01@o1.ingest.test/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    EXPECT_EQ(ChildEnvironment::holdsSecret(c.name, c.value), c.secret);
    EXPECT_EQ(ChildEnvironment::secretsIn(c.name, c.value), c.hidden);
  }
}

// An address wherever the log shows it loses its user-info's password and its signing or secret
// parameters, by the rule that keeps them from a child, and keeps the rest.
TEST(ChildEnvironmentTest, AnAddressInTextLosesWhatItWouldLoseInAChild) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"could not reach postgres://ana:planted-pw-0123@db.internal:5432/app: refused",
       "could not reach postgres://ana:[redacted]@db.internal:5432/app: refused"},
      {"cache redis://:p%40ss-planted-01@cache.internal/0 down",
       "cache redis://:[redacted]@cache.internal/0 down"},
      {"GET https://bucket.test/o?X-Amz-Date=20260101&X-Amz-Signature=f00dfeed0123&x=1 403",
       "GET https://bucket.test/o?X-Amz-Date=20260101&X-Amz-Signature=[redacted]&x=1 403"},
      {"\"url\": \"https://store.test/b?sv=1&sig=abcDEF123%3D\"",
       "\"url\": \"https://store.test/b?sv=1&sig=[redacted]\""},
      {"see https://docs.test/page?signature=x1y2z3w4 now",
       "see https://docs.test/page?signature=[redacted] now"},
      {"next https://a.test/?redirect=https://u:planted-inner-01@b.test/ ok",
       "next https://a.test/?redirect=https://u:[redacted]@b.test/ ok"},
      {"could not reach mysql://ana:pw/with?odd#chars-01@db.internal/app: refused",
       "could not reach mysql://ana:[redacted]@db.internal/app: refused"},
      // What holds no secret stays as it is.
      {"mysql://root@localhost/app and https://a.test/x?page=2&design=1#sig=x",
       "mysql://root@localhost/app and https://a.test/x?page=2&design=1#sig=x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.shown) << c.text;
}

TEST(ChildEnvironmentTest, EachKindOfChildGetsWhatItsJobNeeds) {
  ChildVariables environment = testing::PlantedEnvironment::asMap();
  environment["PATH"] = "/usr/bin:/bin";
  environment["HOME"] = "/home/planted";
  environment["LC_ALL"] = "C.UTF-8";
  environment["DISPLAY"] = ":7";
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
  environment["SSL_CERT_FILE"] = "/etc/ssl/certs/ca-certificates.crt";
  environment["HTTP_PROXY"] = "http://set-by-a-web-server:80";

  for (const ChildKind kind : {ChildKind::desktop, ChildKind::userCommand}) {
    const ChildVariables child = ChildEnvironment::of(kind, environment);
    EXPECT_EQ(testing::environmentFaults(child), std::vector<std::string>{});
    for (const char* name :
         {"PATH", "HOME", "LC_ALL", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SSL_CERT_FILE"})
      EXPECT_EQ(child.at(name), environment.at(name)) << name;
  }

  // An agent keeps the one key its provider signs in with, whatever it is called.
  const ChildVariables agent = ChildEnvironment::of(ChildKind::agent, environment, [](std::string_view name) {
    return name == "OPENAI_API_KEY" || name == "CODEX_API_KEY";
  });
  EXPECT_EQ(testing::environmentFaults(agent, {"OPENAI_API_KEY", "CODEX_API_KEY"}),
            std::vector<std::string>{});

  // The media tools and the network helper get a few named variables and nothing else.
  const ChildVariables tool = ChildEnvironment::of(ChildKind::tool, environment);
  EXPECT_EQ(tool,
            (ChildVariables{{"HOME", "/home/planted"}, {"LC_ALL", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}}));
  ChildVariables network = tool;
  for (const char* name : {"https_proxy", "http_proxy", "no_proxy", "SSL_CERT_FILE"})
    network[name] = environment.at(name);
  EXPECT_EQ(ChildEnvironment::of(ChildKind::network, environment), network);

  EXPECT_EQ(ChildEnvironment::of(ChildKind::ownProgram, environment), environment);
}

TEST(ChildEnvironmentTest, TheLogHidesEverySecretTheEnvironmentHolds) {
  Log::forgetSecretsForTesting();
  {
    testing::PlantedEnvironment planted;
    for (const auto& variable : testing::plantedSecrets()) {
      const std::string shown = Log::redact("the agent printed " + variable.value + " here");
      EXPECT_EQ(shown.find(variable.secret), std::string::npos) << variable.name << ": " << shown;
    }
    // A proxy's password too, although the proxy itself is passed on.
    EXPECT_EQ(Log::redactKnownSecrets("via planted-proxy-pass-01"), "via [redacted]");
    // The URL-decoded spelling of a password in an address.
    EXPECT_EQ(Log::redactKnownSecrets("pass planted/redis+pass01"), "pass [redacted]");
    EXPECT_EQ(Log::redactKnownSecrets("/home/planted/.password-store"), "/home/planted/.password-store");
  }
  Log::forgetSecretsForTesting();
}

}  // namespace
}  // namespace murmelvane::platform
