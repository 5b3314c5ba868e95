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

TEST(ChildEnvironmentTest, SecretNamesInEveryFamilyAndNoneOfTheSessionsNames) {
  for (const char* name : {"GEMINI_API_KEY",
                           "API_KEY",
                           "APIKEY",
                           "openai_api_key",
                           "github_token",
                           "Stripe-Api-Key",
                           "MY_SERVICE_TOKEN",
                           "TOKEN",
                           "SMTP_PASSWORD",
                           "PGPASSWORD",
                           "DB_PASSWD",
                           "GPG_PASSPHRASE",
                           "MYSQL_PWD",
                           "SMTP_PASS",
                           "SSHPASS",
                           "GH_PAT",
                           "GITHUB_PAT",
                           "REDISCLI_AUTH",
                           "CLIENT_SECRET",
                           "AWS_SECRET_ACCESS_KEY",
                           "GOOGLE_CLIENT_SECRET_VALUE",
                           "SECRET_KEY_BASE",
                           "CLIENTSECRET",
                           "DJANGO_SECRETS",
                           "SLACK_WEBHOOK_URL",
                           "DEPLOY_PRIVATE_KEY",
                           "GOOGLE_APPLICATION_CREDENTIALS",
                           "DOCKER_CREDS",
                           "SESSION_COOKIE",
                           "BW_SESSION",
                           "OP_SESSION_my",
                           "npm_config__auth",
                           "GITHUBTOKEN"})
    EXPECT_TRUE(ChildEnvironment::namesSecret(name)) << name;
  for (const char* name : {"PATH",
                           "HOME",
                           "PWD",
                           "OLDPWD",
                           "LANG",
                           "LC_ALL",
                           "DISPLAY",
                           "WAYLAND_DISPLAY",
                           "XAUTHORITY",
                           "XDG_RUNTIME_DIR",
                           "XDG_ACTIVATION_TOKEN",
                           "XDG_SESSION_COOKIE",
                           "DBUS_SESSION_BUS_ADDRESS",
                           "SSH_AUTH_SOCK",
                           "SSH_ASKPASS",
                           "GIT_ASKPASS",
                           "https_proxy",
                           "HTTP_PROXY",
                           "no_proxy",
                           "TOKENIZERS_PARALLELISM",
                           "SECRETARY",
                           "SECRETARY_NAME",
                           "PASSWORD_STORE_DIR",
                           "DICTATION_HOTKEY",
                           "KEYBOARD_LAYOUT",
                           "PAT",
                           "PASS",
                           "AUTH",
                           "AWS_ACCESS_KEY_ID",
                           "TERM",
                           ""})
    EXPECT_FALSE(ChildEnvironment::namesSecret(name)) << name;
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
      {"https_proxy", "http://me:proxy-pw@proxy:3128", false, {"proxy-pw"}},
      {"GEMINI_API_KEY", "AIzaWhole", true, {"AIzaWhole"}},
      {"EDITOR", "vim", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    EXPECT_EQ(ChildEnvironment::holdsSecret(c.name, c.value), c.secret);
    EXPECT_EQ(ChildEnvironment::secretsIn(c.name, c.value), c.hidden);
  }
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
