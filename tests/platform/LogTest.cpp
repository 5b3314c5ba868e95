// Logging: line format on stderr and in the file, private file creation, levels, whole lines under
// load, and known secrets never written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include "platform/Log.h"
#include "platform/Regex.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "support/SecretSpellings.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::Log;
using murmelvane::platform::Regex;
using murmelvane::platform::TempDir;
using murmelvane::platform::Text;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// The settings are process-wide: every test starts and ends with the defaults.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Log::setLogFile({});
    Log::setStderrEnabled(false);
    Log::setMinimumLevel(Log::Level::info);
    Log::forgetSecretsForTesting();
  }

  static std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines = Text::split(readFile(path), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  TempDir dir_;
};

}  // namespace

TEST_F(LogTest, FileLinesCarryTimeLevelCategoryAndTag) {
  fs::path file = dir_.path() / "state/Murmelvane/murmelvane.log";
  Log::setLogFile(file);
  Log coordinator("coordinator", "Coordinator");
  coordinator.info("Recording started");
  coordinator.error("Could not write: disk full");
  Log("audio", "").warning("no tag");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  Regex shape("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z (info|warning|error) .*");
  for (const std::string& line : lines) EXPECT_TRUE(shape.fullMatch(line)) << line;
  EXPECT_TRUE(Text::endsWith(lines[0], "Z info coordinator [Coordinator] Recording started"));
  EXPECT_TRUE(Text::endsWith(lines[1], "Z error coordinator [Coordinator] Could not write: disk full"));
  EXPECT_TRUE(Text::endsWith(lines[2], "Z warning audio no tag"));

  // Created private, in folders made private.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);
}

TEST_F(LogTest, AppendsToAnExistingFileAndStopsWithAnEmptyPath) {
  fs::path file = dir_.path() / "app.log";
  writeFile(file, "earlier line\n");
  Log log("shell", "AppDelegate");
  log.info("before");  // no file yet: goes nowhere
  Log::setLogFile(file);
  log.info("one");
  Log::setLogFile(file);  // setting it again does not truncate
  log.info("two");
  Log::setLogFile({});
  log.info("after");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_TRUE(Text::endsWith(lines[1], "[AppDelegate] one"));
  EXPECT_TRUE(Text::endsWith(lines[2], "[AppDelegate] two"));
}

TEST_F(LogTest, MinimumLevel) {
  fs::path file = dir_.path() / "levels.log";
  Log::setLogFile(file);
  Log log("c", "T");
  log.debug("hidden by default");
  Log::setMinimumLevel(Log::Level::warning);
  log.info("hidden");
  log.warning("kept warning");
  log.error("kept error");
  Log::setMinimumLevel(Log::Level::debug);
  log.debug("kept debug");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(Text::endsWith(lines[0], "warning c [T] kept warning"));
  EXPECT_TRUE(Text::endsWith(lines[1], "error c [T] kept error"));
  EXPECT_TRUE(Text::endsWith(lines[2], "debug c [T] kept debug"));
}

TEST_F(LogTest, StderrGetsTaggedLinesOnlyWhenEnabled) {
  Log log("coordinator", "Coordinator");
  ::testing::internal::CaptureStderr();
  log.info("quiet");
  Log::setStderrEnabled(true);
  log.info("loud");
  log.warning(std::string("bad \xFF byte"));
  std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(captured, "[Coordinator] loud\n[Coordinator] bad \uFFFD byte\n");
}

TEST_F(LogTest, ConcurrentWritersProduceWholeLines) {
  fs::path file = dir_.path() / "busy.log";
  Log::setLogFile(file);
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string filler(500, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &filler] {
      Log log("worker", "W" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) log.info(std::to_string(i) + " " + filler);
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  Regex shape("\\S+Z info worker \\[W(\\d)\\] (\\d+) x{500}");
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    auto match = shape.firstMatch(line);
    ASSERT_TRUE(match && match->groups[0].begin == 0 && match->groups[0].end == line.size()) << line;
    int thread = std::stoi(match->text(line, 1));
    // Each writer's lines appear whole and in its own order.
    EXPECT_EQ(std::stoi(match->text(line, 2)), next[static_cast<std::size_t>(thread)]++);
  }
}

TEST_F(LogTest, KnownSecretsNeverReachTheFileOrStderr) {
  fs::path file = dir_.path() / "secrets.log";
  Log::setLogFile(file);
  Log::setStderrEnabled(true);
  const std::string key = "AIzaSyD-test-key-0123456789abcdef";
  Log::registerSecret(key);
  Log log("ai", "Gemini");
  ::testing::internal::CaptureStderr();
  log.error("HTTP 400: API key not valid: " + key + ". Please pass a valid key " + key);
  log.warning(std::string("bytes \xFF around ") + key + "\xFE");
  const std::string captured = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(captured,
            "[Gemini] HTTP 400: API key not valid: [redacted]. Please pass a valid key [redacted]\n"
            "[Gemini] bytes \uFFFD around [redacted]\uFFFD\n");
  const std::string written = readFile(file);
  EXPECT_EQ(written.find(key), std::string::npos) << written;
  EXPECT_EQ(linesOf(file).size(), 2u);
}

TEST_F(LogTest, RedactHidesValuesThatNameThemselvesSecretEvenWhenUnknown) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GET https://x.test/v1/models?key=AIzaUnknown123&alt=json failed",
       "GET https://x.test/v1/models?key=[redacted]&alt=json failed"},
      {"grant_type=refresh_token&refresh_token=1//0abc&client_secret=GOCSPX-xyz",
       "grant_type=refresh_token&refresh_token=[redacted]&client_secret=[redacted]"},
      {"redirect?access_token=ya29.a0AfH6 then", "redirect?access_token=[redacted] then"},
      {R"({"access_token": "ya29.abc", "expires_in": 3599, "id_token":"eyJ\"x"})",
       R"({"access_token": "[redacted]", "expires_in": 3599, "id_token":"[redacted]"})"},
      {"Authorization: Bearer ya29.token", "Authorization: Bearer [redacted]"},
      {"authorization: Basic dXNlcjpwYXNz\nnext", "authorization: Basic [redacted]\nnext"},
      {"x-goog-api-key: AIzaKey123 sent", "x-goog-api-key: [redacted] sent"},
      {"upstream said bearer abc.def-ghi", "upstream said bearer [redacted]"},
      // Words that only look alike stay.
      {"monkey=banana, keyboard: US, Missing key: set it in Settings > AI",
       "monkey=banana, keyboard: US, Missing key: set it in Settings > AI"},
      {"the token is missing; key = value; bearerless", "the token is missing; key = value; bearerless"},
      {"key=&token=", "key=&token="},
      {"Bearer [redacted]", "Bearer [redacted]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
}

TEST_F(LogTest, RedactHidesEverySpellingOfASecretNamedField) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Camel case, as our own settings and keyring items spell the names.
      {R"({"accessToken": "ya29.camel", "clientSecret": "GOCSPX-camel", "refreshToken":"1//r"})",
       R"({"accessToken": "[redacted]", "clientSecret": "[redacted]", "refreshToken":"[redacted]"})"},
      {R"({"googleOAuthClient": {"clientId": "id.apps", "clientSecret": "GOCSPX-x"}})",
       R"({"googleOAuthClient": {"clientId": "id.apps", "clientSecret": "[redacted]"}})"},
      {"?accessToken=ya29.q&apiKey=AIzaQ", "?accessToken=[redacted]&apiKey=[redacted]"},
      // Single quotes (a Python dictionary), either side.
      {"{'access_token': 'ya29.single', 'expires_in': 3599}",
       "{'access_token': '[redacted]', 'expires_in': 3599}"},
      {"client_secret='GOCSPX-kw' next", "client_secret='[redacted]' next"},
      // Unquoted YAML-like fields.
      {"access_token: ya29.yaml\nscope: x", "access_token: [redacted]\nscope: x"},
      {"refresh_token: 1//yaml, clientSecret: GOCSPX-y",
       "refresh_token: [redacted], clientSecret: [redacted]"},
      // URL-encoded once more: the value ends at an encoded separator, not at an encoded slash.
      {"state%3Dabc%26token%3Dya29.enc%2Fpart%26x%3D1", "state%3Dabc%26token%3D[redacted]%26x%3D1"},
      {"redirect=https%3A%2F%2Fx%3Faccess_token%3Dya29.e",
       "redirect=https%3A%2F%2Fx%3Faccess_token%3D[redacted]"},
      // JSON inside a JSON string: escaped quotes, and an escaped quote inside the value.
      {R"({"error": {"message": "bad {\"access_token\": \"ya29.esc\"} seen"}})",
       R"({"error": {"message": "bad {\"access_token\": \"[redacted]\"} seen"}})"},
      {R"(\"clientSecret\":\"GOC\\\"SPX\" rest)", R"(\"clientSecret\":\"[redacted]\" rest)"},
      {R"({"token": "a\"b", "n": 1})", R"({"token": "[redacted]", "n": 1})"},
      // Prose with these words stays.
      {"Invalid token: sign in again. Missing key: set it. Token expired",
       "Invalid token: sign in again. Missing key: set it. Token expired"},
      {"nextPageToken=abc&syncToken=def", "nextPageToken=abc&syncToken=def"},
      {"grant_type=refresh_token&x=1", "grant_type=refresh_token&x=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
  // Which names are a secret's is the one rule of a child's environment, checked with it
  // (ChildEnvironmentTest); an object, a list or JSON's literals under such a name stay JSON.
  EXPECT_EQ(Log::redact(R"({"private": {"n": 1}, "cookies": ["a"], "jwt": null, "isPrivate": true})"),
            R"({"private": {"n": 1}, "cookies": ["[redacted]"], "jwt": null, "isPrivate": true})");
}

// Every string of a list or an object under a secret's name goes, at any depth and in any quoting,
// and what makes it JSON stays: brackets, members' names, numbers and literals.
TEST_F(LogTest, RedactMasksEveryStringOfAListOrAnObjectUnderASecretsName) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"api_keys": ["AIzaListKey01", "AIzaListKey02"], "n": 2})",
       R"({"api_keys": ["[redacted]", "[redacted]"], "n": 2})"},
      {R"({"secrets": ["one-planted", "two-planted"]})", R"({"secrets": ["[redacted]", "[redacted]"]})"},
      {R"({"client_secret": {"value": "GOCSPX-object"}, "client_id": "id.apps"})",
       R"({"client_secret": {"value": "[redacted]"}, "client_id": "id.apps"})"},
      {R"({"password": {"plain": "hunter2-obj", "length": 11, "set": true, "hint": null}})",
       R"({"password": {"plain": "[redacted]", "length": 11, "set": true, "hint": null}})"},
      {R"({"tokens": 3, "keys": [["nested-1"], {"k": ["nested-2"]}], "after": "kept"})",
       R"({"tokens": 3, "keys": [["[redacted]"], {"k": ["[redacted]"]}], "after": "kept"})"},
      {"API_KEYS=[planted-a-01, planted-b-02] next", "API_KEYS=[[redacted], [redacted]] next"},
      {"{'secrets': ['py-planted-1']}", "{'secrets': ['[redacted]']}"},
      {R"({"m": "{\"api_keys\": [\"esc-planted-01\"]} seen"})",
       R"({"m": "{\"api_keys\": [\"[redacted]\"]} seen"})"},
      {R"({"secrets": [])", R"({"secrets": [])"},
      {R"({"secrets": ["cut-short)", R"({"secrets": ["[redacted])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
    // What is redacted again stays as it was.
    EXPECT_EQ(Log::redact(c.expected), c.expected) << c.expected;
  }
}

// The shapes credentials take in free text: an Authorization header of any scheme, or with a tab
// or a line break after its scheme, a list of auth-parameters, every cookie of a Cookie header, a
// private key block, a password with "/", "?" or "#" in an address, and a command line's flags.
TEST_F(LogTest, RedactHidesTheShapesCredentialsTakeInFreeText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Authorization: Bot MTk4NjIyNDgzNDcxOTI1MjQ4.Cl2FMQ.ZnCjm1XVW7 sent", "Authorization: Bot [redacted] sent"},
      {"Authorization: ApiKey planted-apikey-01", "Authorization: ApiKey [redacted]"},
      {"authorization: Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag", "authorization: Negotiate [redacted]"},
      {"Authorization: Zoho-oauthtoken 1000.planted.zoho", "Authorization: [redacted]"},
      {"Authorization: AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20260101/us-east-1/s3/aws4_request, "
       "SignedHeaders=host;x-amz-date, Signature=fe5f80f77d5fa3beca038a248ff027d0445342fe\nHost: s3.test",
       "Authorization: AWS4-HMAC-SHA256 [redacted]\nHost: s3.test"},
      {R"(Authorization: Digest username="ana", realm="r", response="6629fae49393a053974509" next)",
       "Authorization: Digest [redacted] next"},
      {"Authorization: Bearer\tya29.tabbed next", "Authorization: Bearer\t[redacted] next"},
      {"authorization: Bearer\n  ya29.broken next", "authorization: Bearer\n  [redacted] next"},
      {R"({"message": "Authorization: Bearer\tya29.escaped"})", R"({"message": "Authorization: Bearer\t[redacted]"})"},
      {R"({"message": "Authorization: Token\nplanted-token-01"})",
       R"({"message": "Authorization: Token\n[redacted]"})"},
      {"Cookie: sid=planted-sid-01; csrftoken=planted-csrf-02; theme=dark\nAccept: */*",
       "Cookie: [redacted]\nAccept: */*"},
      {"key file:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\nQyNTUxOQAAACDplanted\n"
       "-----END OPENSSH PRIVATE KEY-----\ndone",
       "key file:\n-----BEGIN OPENSSH PRIVATE KEY-----[redacted]-----END OPENSSH PRIVATE KEY-----\ndone"},
      {R"({"pem": "-----BEGIN RSA PRIVATE KEY-----\nMIIEplanted\n-----END RSA PRIVATE KEY-----\n"})",
       R"({"pem": "-----BEGIN RSA PRIVATE KEY-----[redacted]-----END RSA PRIVATE KEY-----\n"})"},
      {"cut -----BEGIN PRIVATE KEY-----\nMIIEvplanted", "cut -----BEGIN PRIVATE KEY-----[redacted]"},
      {"+ mysql -h db -u root -pPlanted-mysql-01 app", "+ mysql -h db -u root -p[redacted] app"},
      {"/usr/bin/mysqldump -uroot -pPlanted02 app > dump.sql", "/usr/bin/mysqldump -uroot -p[redacted] app > dump.sql"},
      {"$ curl -u ana:planted-curl-pw-01 https://api.test/x", "$ curl -u ana:[redacted] https://api.test/x"},
      {"running tool --api-key AIzaPlantedFlag01 --verbose", "running tool --api-key [redacted] --verbose"},
      {"gh auth --token ghp_plantedFlag02 --password 'planted pw'", "gh auth --token [redacted] --password '[redacted]'"},
      {"sshpass -p planted-ssh-01 ssh host", "sshpass -p [redacted] ssh host"},
      // Text that only looks so stays.
      {"Authorization: Bearer [redacted]", "Authorization: Bearer [redacted]"},
      {"-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----"},
      {"mkdir -p /tmp/x && serve -p 8080 -u ana", "mkdir -p /tmp/x && serve -p 8080 -u ana"},
      {"Use --api-key KEY or set GEMINI_API_KEY; --password is required",
       "Use --api-key KEY or set GEMINI_API_KEY; --password is required"},
      {"docker login --password-stdin -u ana", "docker login --password-stdin -u ana"},
      {"see https://chat.test:8443/users/@me and https://registry.test/@scope/pkg",
       "see https://chat.test:8443/users/@me and https://registry.test/@scope/pkg"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
}

// The table both programs' outputs are checked against, here through the rule itself.
TEST_F(LogTest, RedactHidesEveryKnownSpelling) {
  for (const auto& spelling : murmelvane::testing::secretSpellings()) {
    EXPECT_EQ(Log::redact(spelling.text), spelling.redacted) << spelling.text;
    // As Google's services write the text inside a JSON string: "=" and "&" as \u003d and \u0026.
    const std::string escaped = Log::redact(murmelvane::testing::googleJsonString(spelling.text));
    EXPECT_EQ(escaped.find(spelling.secret), std::string::npos) << escaped;
    EXPECT_NE(escaped.find("[redacted]"), std::string::npos) << escaped;
  }

  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The JSON escapes of printable characters read as the characters; a quote stays escaped.
      {R"({"a": "x\u0022y\/z \u00e9"})", R"({"a": "x\"y/z \u00e9"})"},
      {R"({"m": "{\"next\": \"access_token\\u003dya29.nested\"}"})",
       R"({"m": "{\"next\": \"access_token=[redacted]\"}"})"},
      {R"({"m": "{\"u\": \"/?code=4\\/0AeNested\"}"})", R"({"m": "{\"u\": \"/?code=[redacted]\"}"})"},
      // Codes that are numbers, fields named code and prose stay.
      {"exit code=1, HTTP code=403", "exit code=1, HTTP code=403"},
      {R"({"error": {"code": 400, "message": "bad"}})", R"({"error": {"code": 400, "message": "bad"}})"},
      {"error_code=ENOENT&code_challenge=abc", "error_code=ENOENT&code_challenge=abc"},
      {"usage: login <password> [--token]", "usage: login <password> [--token]"},
      {"<key>access_token</key><integer>3</integer>", "<key>access_token</key><integer>3</integer>"},
      {"if key = value or token = x", "if key = value or token = x"},
      {"bearer+ya29.plus and Bearer%2520ya29.twice", "bearer+[redacted] and Bearer%2520[redacted]"},
      {R"({"Authorization": "Basic dXNlcg=="})", R"({"Authorization": "Basic [redacted]"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
}

// A secret the process holds is hidden by its value, in a spelling no rule knows, and in the
// spellings its value travels in: URL-encoded either way and escaped in a JSON string.
TEST_F(LogTest, ARegisteredSecretIsHiddenInEverySpellingOfItsValue) {
  const std::string token = "1//0gLive-refresh+token_42";
  Log::registerSecret(token);
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"holder~>1//0gLive-refresh+token_42<~", "holder~>[redacted]<~"},
      {"xyzzy=1%2F%2F0gLive-refresh%2Btoken_42&x=1", "xyzzy=[redacted]&x=1"},
      {"xyzzy=1%2f%2f0gLive-refresh%2btoken_42&x=1", "xyzzy=[redacted]&x=1"},
      {R"({"held": "1\/\/0gLive-refresh+token_42"})", R"({"held": "[redacted]"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
    EXPECT_EQ(Log::redactKnownSecrets(c.text), c.expected) << c.text;
  }
  // The value alone goes: the spelling rules are redact()'s, for error texts, not for the user's
  // own words that redactKnownSecrets() passes on.
  EXPECT_EQ(Log::redactKnownSecrets("password: hunter22 and 1//0gLive-refresh+token_42"),
            "password: hunter22 and [redacted]");

  // Words, numbers and dates that fill a secret's variable are not secrets; mixed or long texts are.
  for (const char* ordinary : {"changeme", "password", "20260318", "2026-03-18", "1234567890123"})
    Log::registerSecret(ordinary);
  for (const char* secret : {"hunter2abc", "sk-local", "abcdefghijklmnop"}) Log::registerSecret(secret);
  EXPECT_EQ(Log::redactKnownSecrets("changeme password 20260318 2026-03-18 1234567890123"),
            "changeme password 20260318 2026-03-18 1234567890123");
  EXPECT_EQ(Log::redactKnownSecrets("hunter2abc sk-local abcdefghijklmnop"),
            "[redacted] [redacted] [redacted]");
}

// A held key split across lines (a terminal or a program wrapped it), and a held key inside base64
// (a Basic credential's "user:key", in any header or none), whatever its place in a group of three.
TEST_F(LogTest, AHeldSecretIsHiddenSplitAcrossLinesAndInsideBase64) {
  const std::string key = "AIzaSyHeldGeminiKey0123456789abcdefg";
  Log::registerSecret(key);
  using murmelvane::testing::base64;
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"key " + key.substr(0, 20) + "\n" + key.substr(20) + " end", "key [redacted] end"},
      {"key " + key.substr(0, 11) + "\r\n    " + key.substr(11) + "\nnext line", "key [redacted]\nnext line"},
      {R"({"error": ")" + key.substr(0, 9) + "\\n" + key.substr(9) + R"("})", R"({"error": "[redacted]"})"},
      {"X-Upstream: Basic " + base64("user:" + key) + " sent", "X-Upstream: Basic [redacted] sent"},
      {"credentials " + base64(":" + key), "credentials [redacted]"},
      {"credentials " + base64("ab:" + key + ":x"), "credentials [redacted]"},
      {R"({"auth": ")" + base64("api:" + key) + R"("})", R"({"auth": "[redacted]"})"},
      {"wrapped " + base64("user:" + key).substr(0, 19) + "\n" + base64("user:" + key).substr(19) + " end",
       "wrapped [redacted] end"},
      // A provider's body that a JSON string carries: its own "\n" escaped once more.
      {R"({"error": "{\"message\": \")" + key.substr(0, 13) + "\\\\n" + key.substr(13) + R"(\"}"})",
       R"({"error": "{\"message\": \"[redacted]\"}"})"},
      // A JSON string's escaped line break and tab, as a provider's body has them, and escaped
      // once more inside our own JSON.
      {R"({"error": ")" + key.substr(0, 12) + "\\n\\t" + key.substr(12) + R"("})", R"({"error": "[redacted]"})"},
      {R"({"error": ")" + key.substr(0, 12) + "\\\\n\\\\t" + key.substr(12) + R"("})",
       R"({"error": "[redacted]"})"},
      // The lines round base64 that holds a key keep their words.
      {"X-Upstream: " + base64("user:" + key) + "\nnext line", "X-Upstream: [redacted]\nnext line"},
      {"first word\n" + base64(key + ":x") + "\nlast", "first word\n[redacted]\nlast"},
      // Its bytes as hex, either case.
      {"bytes " + murmelvane::testing::hexOf(key) + " sent", "bytes [redacted] sent"},
      {"BYTES " + murmelvane::testing::hexOf(key, true) + ".", "BYTES [redacted]."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;
    EXPECT_EQ(Log::redactKnownSecrets(c.text), c.expected) << c.text;
  }
  // Lines and base64 that hold no secret keep their breaks and their text.
  const std::string plain = "first line\n  second line\n" + base64("user:not-the-key-at-all-0123456789");
  EXPECT_EQ(Log::redactKnownSecrets(plain), plain);
}

TEST_F(LogTest, RedactTakesEnvironmentSecretsLongestFirstAndSkipsShortTexts) {
  ScopedEnvironment gemini("GEMINI_API_KEY", "gemini-environment-key-42");
  ScopedEnvironment token("MURMELVANE_TEST_ACCESS_TOKEN", "ya29.token-from-the-environment");
  ScopedEnvironment plain("MURMELVANE_TEST_LANGUAGE", "english-language-value");
  Log::forgetSecretsForTesting();  // the environment is read again on next use

  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"key=gemini-environment-key-42&x", "key=[redacted]&x"},
      {"Bearer ya29.token-from-the-environment", "Bearer [redacted]"},
      {"english-language-value stays", "english-language-value stays"},  // not a secret's name
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Log::redact(c.text), c.expected) << c.text;

  // A secret that contains another registered one is hidden whole, not in pieces.
  Log::registerSecret("sk-short-part");
  Log::registerSecret("prefix-sk-short-part-suffix");
  EXPECT_EQ(Log::redact("a prefix-sk-short-part-suffix and sk-short-part"), "a [redacted] and [redacted]");

  // Texts too short to be keys are not registered: they would garble ordinary words.
  Log::registerSecret("abc");
  Log::registerSecret("");
  EXPECT_EQ(Log::redact("abc abc"), "abc abc");
}

// A stream passes a held secret on masked wherever its pieces split it: in the middle of the key,
// of its line break, of its JSON escape or of its hex, and it holds no more than what could begin
// a secret, however long the text.
TEST_F(LogTest, AStreamHidesASecretSplitBetweenItsPieces) {
  const std::string key = "AIzaSyStreamedKey0123456789abcdefgh";
  Log::registerSecret(key);
  Log::registerSecret("1//0gStreamed+refresh_42");
  const std::string hex = murmelvane::testing::hexOf(key);
  const std::vector<std::string> texts = {
      "first line\nthe key " + key + " in the middle\n",
      "wrapped " + key.substr(0, 17) + "\r\n    " + key.substr(17) + "\nnext",
      R"({"error": ")" + key.substr(0, 9) + "\\n" + key.substr(9) + R"("} and a prefix AIzaSy)",
      "dump " + hex + " done\n",
      "encoded 1%2F%2F0gStreamed%2Brefresh_42&x=1\n",
  };
  const auto streamed = [](const std::string& text, const std::vector<std::size_t>& cuts) {
    std::string out;
    const Log::KnownSecretsStream::Sink sink = [&out](std::string_view piece) { out += piece; };
    Log::KnownSecretsStream stream;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      stream.write(std::string_view(text).substr(from, cut - from), sink);
      from = cut;
    }
    stream.write(std::string_view(text).substr(from), sink);
    stream.finish(sink);
    return out;
  };
  for (const std::string& text : texts) {
    const std::string whole = Log::redactKnownSecrets(text);
    ASSERT_NE(whole, text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
      EXPECT_EQ(streamed(text, {cut}), whole) << "cut at " << cut << " of " << text;
    std::vector<std::size_t> everyCharacter;
    for (std::size_t cut = 1; cut < text.size(); ++cut) everyCharacter.push_back(cut);
    EXPECT_EQ(streamed(text, everyCharacter), whole) << text;
  }

  // Inside base64, cut anywhere: the key's characters never pass, though the characters before
  // it may go as they came before the key was in sight.
  const std::string credential = murmelvane::testing::base64("user:" + key);
  const std::string basic = "X-Upstream: Basic " + credential + " sent\n";
  for (std::size_t cut = 0; cut <= basic.size(); ++cut) {
    const std::string out = streamed(basic, {cut});
    EXPECT_EQ(Log::redactKnownSecrets(out), out) << "cut at " << cut << ": " << out;
    EXPECT_TRUE(out.starts_with("X-Upstream: Basic ") && out.ends_with("[redacted] sent\n")) << out;
  }

  // A large text goes on as it comes, a block at a time, with the key across a block's edge
  // hidden: what is held back is never more than a block and the longest secret's spellings.
  std::string large(4 * Log::KnownSecretsStream::blockSize, 'x');
  large.replace(Log::KnownSecretsStream::blockSize - 7, key.size(), key);
  std::string out;
  std::size_t largestHeld = 0;
  {
    Log::KnownSecretsStream stream;
    std::size_t written = 0;
    const Log::KnownSecretsStream::Sink sink = [&out](std::string_view piece) { out += piece; };
    for (std::size_t at = 0; at < large.size(); at += 1000) {
      const std::string_view piece = std::string_view(large).substr(at, 1000);
      stream.write(piece, sink);
      written += piece.size();
      const std::size_t passed =
          out.size() +
          (out.find("[redacted]") == std::string::npos ? 0 : key.size() - Log::redactedMarker.size());
      largestHeld = std::max(largestHeld, written - passed);
    }
    stream.finish(sink);
  }
  EXPECT_LE(largestHeld, Log::KnownSecretsStream::blockSize + 2 * key.size());
  std::string expected = large;
  expected.replace(Log::KnownSecretsStream::blockSize - 7, key.size(), "[redacted]");
  EXPECT_EQ(out, expected);
}
