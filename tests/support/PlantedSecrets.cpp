// The planted secrets and session variables, and the check of a child's environment against them.
#include "support/PlantedSecrets.h"

namespace murmelvane::testing {

namespace {

PlantedVariable named(std::string name, std::string value) {
  std::string secret = value;
  return {std::move(name), std::move(value), std::move(secret)};
}

}  // namespace

const std::vector<PlantedVariable>& plantedSecrets() {
  static const std::vector<PlantedVariable> secrets = {
      // The keys this program family reads, and the agents' own sign-ins.
      named("GEMINI_API_KEY", "AIzaPlantedGeminiKey0123456789"),
      named("OPENAI_API_KEY", "sk-planted-openai-key-0123456789"),
      named("CODEX_API_KEY", "planted-codex-key-0123456789"),
      named("ANTHROPIC_API_KEY", "sk-ant-planted-anthropic-0123456789"),
      named("CLAUDE_CODE_OAUTH_TOKEN", "planted-claude-oauth-token-0123"),
      // A name of two words, and names in lower case.
      named("API_KEY", "planted-bare-api-key-0123456789"),
      named("openai_api_key", "planted-lower-case-openai-0123"),
      named("github_token", "ghp_plantedLowerCaseGitHubToken01"),
      // Short words that are secrets after another word, and words run together.
      named("MYSQL_PWD", "planted-mysql-password-0123"),
      named("GH_PAT", "github_pat_planted0123456789"),
      named("SMTP_PASS", "planted-smtp-pass-0123456789"),
      named("REDISCLI_AUTH", "planted-redis-auth-0123456789"),
      named("PGPASSWORD", "planted-postgres-password-0123"),
      named("SSHPASS", "planted-sshpass-password-0123"),
      // Cloud and service credentials, the word for the secret not last.
      named("AWS_SECRET_ACCESS_KEY", "planted/aws+secret/access0123"),
      named("AWS_SESSION_TOKEN", "planted-aws-session-token-0123"),
      named("GOOGLE_CLIENT_SECRET_VALUE", "GOCSPX-planted-client-secret01"),
      named("SLACK_WEBHOOK_URL", "https://hooks.slack.test/services/T0/B0/plantedWebhook01"),
      named("BW_SESSION", "planted-bitwarden-session-0123456"),
      named("DEPLOY_PRIVATE_KEY", "planted-private-key-material-0123"),
      named("DOCKER_CREDENTIALS", "planted-docker-credentials-0123"),
      // An address that carries a password in its user-info or a key in its query.
      {"DATABASE_URL", "postgres://app:planted-db-password-01@db.internal:5432/app",
       "planted-db-password-01"},
      {"CACHE_URI", "redis://:planted%2Fredis%2Bpass01@cache.internal/0", "planted%2Fredis%2Bpass01"},
      {"SERVICE_ENDPOINT", "https://api.service.test/v1/items?api_key=planted-query-key-0123&x=1",
       "planted-query-key-0123"},
      // Names whose secret's word is not last, stands alone or runs into another's, and an address
      // whose query signs it.
      named("AUTH", "planted-bare-auth-0123456789"),
      named("JWT", "eyJplanted.jwt-payload.signature0123"),
      named("MY_SECRETKEY", "planted-run-together-secretkey01"),
      named("DOCKER_AUTH_CONFIG", "planted-docker-auth-config-0123"),
      named("SENTRY_DSN", "https://plantedSentryKey0123@o0.ingest.sentry.test/1"),
      {"SHARED_REPORT_LINK",
       "https://bucket.test/report.pdf?X-Amz-Date=20260101&X-Amz-Signature=planted0signature0123",
       "planted0signature0123"},
      // The word for the secret followed by what tells one such secret from another: a number, a
      // version, an age, where it is used, the header that carries it, a host or an index.
      named("GITHUB_TOKEN_2", "ghp_plantedNumberedToken0123456"),
      named("GEMINI_API_KEY_OLD", "AIzaPlantedOldGeminiKey01234567"),
      named("STRIPE_KEY_LIVE", "sk_live_planted0stripe0key0123"),
      named("NPM_TOKEN_CI", "npm_plantedCiToken0123456789"),
      named("API_KEY_V2", "planted-versioned-api-key-0123"),
      named("AUTH_HEADER", "Bearer planted-auth-header-0123"),
      named("TF_TOKEN_app_terraform_io", "planted.atlasv1.terraform0123"),
      named("POETRY_PYPI_TOKEN_PYPI", "pypi-plantedPoetryIndexToken0123"),
      // A short word for a password after others, and a one-time password's seed.
      named("LDAP_BIND_PW", "planted-ldap-bind-pw-0123"),
      named("TOTP_SEED", "JBSWY3DPPLANTED0TOTP0SEED23"),
  };
  return secrets;
}

const std::vector<PlantedVariable>& plantedSessionVariables() {
  static const std::vector<PlantedVariable> variables = {
      // The desktop hands a started program the right to raise its window.
      named("XDG_ACTIVATION_TOKEN", "planted-activation-token-0123"),
      // The proxies: the network is reached through them, with their passwords.
      {"https_proxy", "http://proxyuser:planted-proxy-pass-01@127.0.0.1:9", "planted-proxy-pass-01"},
      {"http_proxy", "http://proxyuser:planted-proxy-pass-01@127.0.0.1:9", "planted-proxy-pass-01"},
      named("no_proxy", "127.0.0.1,localhost,::1"),
      // Names whose words only look like a secret's, and an address without a password.
      named("PASSWORD_STORE_DIR", "/home/planted/.password-store"),
      named("SSH_ASKPASS", "/usr/lib/openssh/planted-askpass"),
      named("TOKENIZERS_PARALLELISM", "false"),
      named("SECRETARY_NAME", "Ms Planted"),
      named("DICTATION_HOTKEY", "ctrl+alt+planted"),
      named("BACKUP_URL", "sftp://backup@planted.internal/srv"),
      // The agent's socket and the password store are where they are, not what they hold.
      named("SSH_AUTH_SOCK", "/run/user/1000/planted-ssh-agent.sock"),
      // Where the sound server's cookie lies, which a hook that plays a sound needs; its folder does
      // not exist, so that no sound client of this process writes a cookie there.
      named("PULSE_COOKIE", "/run/user/1000/planted-pulse/cookie"),
      named("MURMELVANE_UNRELATED", "planted-unrelated"),
  };
  return variables;
}

PlantedEnvironment::PlantedEnvironment() {
  for (const auto* table : {&plantedSecrets(), &plantedSessionVariables()}) {
    for (const PlantedVariable& variable : *table)
      variables_.push_back(std::make_unique<ScopedEnvironment>(variable.name, variable.value));
  }
}

std::map<std::string, std::string> PlantedEnvironment::asMap() {
  std::map<std::string, std::string> environment;
  for (const auto* table : {&plantedSecrets(), &plantedSessionVariables()}) {
    for (const PlantedVariable& variable : *table) environment[variable.name] = variable.value;
  }
  return environment;
}

std::map<std::string, std::string> environFrom(std::string_view text) {
  std::map<std::string, std::string> variables;
  while (!text.empty()) {
    const auto end = text.find('\0');
    const std::string_view entry = text.substr(0, end);
    if (const auto equals = entry.find('='); equals != std::string_view::npos)
      variables.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return variables;
}

std::vector<std::string> environmentFaults(const std::map<std::string, std::string>& seen,
                                           const std::set<std::string>& allowed, bool sessionKept) {
  std::vector<std::string> faults;
  if (seen.empty()) return {"the child's environment is empty (was it read at all?)"};
  for (const PlantedVariable& planted : plantedSecrets()) {
    if (allowed.contains(planted.name)) {
      const auto found = seen.find(planted.name);
      if (found == seen.end() || found->second != planted.value)
        faults.push_back(planted.name + " is not kept");
      continue;
    }
    if (seen.contains(planted.name)) faults.push_back(planted.name + " reached the child");
    for (const auto& [name, value] : seen) {
      if (value.find(planted.secret) != std::string::npos && !allowed.contains(name))
        faults.push_back("the secret of " + planted.name + " reached the child as " + name);
    }
  }
  if (sessionKept) {
    for (const PlantedVariable& planted : plantedSessionVariables()) {
      const auto found = seen.find(planted.name);
      if (found == seen.end()) {
        faults.push_back(planted.name + " is missing");
      } else if (found->second != planted.value) {
        faults.push_back(planted.name + " is " + found->second);
      }
    }
  }
  return faults;
}

std::vector<std::string> plantedSecretsIn(std::string_view text) {
  std::vector<std::string> found;
  for (const PlantedVariable& variable : plantedSecrets()) {
    if (text.find(variable.secret) != std::string_view::npos) found.push_back(variable.name);
  }
  return found;
}

std::string environmentPrintingAgent(const std::string& name, const std::string& probes) {
  const std::string count = "\"$FAKE_DIR/" + name + "-count\"";
  return "#!/bin/sh\nn=$(( $(cat " + count + " 2>/dev/null || echo 0) + 1 ))\necho \"$n\" > " + count +
         "\ncat /proc/$$/environ > \"$FAKE_DIR/" + name + "-$n.environ\"\n" + probes +
         "env\necho 'warning: the run failed' >&2\nexit 2\n";
}

std::vector<std::string> recordedAgentFaults(const std::filesystem::path& folder, const std::string& name,
                                             const std::set<std::string>& allowed) {
  std::vector<std::string> faults;
  int runs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(name + "-") || !file.ends_with(".environ")) continue;
    ++runs;
    for (const std::string& fault : environmentFaults(environFrom(readFile(entry.path())), allowed))
      faults.push_back(file + ": " + fault);
  }
  if (runs == 0) faults.push_back(name + " never ran");
  return faults;
}

std::string environDumpScript(const std::filesystem::path& dump, const std::string& rest) {
  const std::string target = dump.string();
  return "#!/bin/sh\ncat /proc/$$/environ > '" + target + ".part' && mv '" + target + ".part' '" + target +
         "'\n" + rest;
}

}  // namespace murmelvane::testing
