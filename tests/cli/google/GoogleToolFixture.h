// A fixture for running one of the built tool's Google command groups (drive, calendar) against the
// loopback Google, with the connections' tokens in the keyring of the test program's own (the
// program re-runs itself in a private keyring when it starts: support/PrivateKeyring.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/session/KeyringNames.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli::testsupport {

class GoogleToolFixture : public ::testing::Test {
 protected:
  explicit GoogleToolFixture(std::string group) : group_(std::move(group)) {}

  void writeSettings(const platform::Json& settings) {
    home.writeFile(".config/murmelvane-app/settings.json", settings.dump(2));
  }

  // Runs the group's command with these arguments.
  platform::ProcessResult run(std::vector<std::string> arguments) const {
    return runTool(group_, std::move(arguments));
  }
  // Runs a command of any group (`people`, say) the way a user's shell would.
  platform::ProcessResult runTool(const std::string& group, std::vector<std::string> arguments,
                                  std::chrono::seconds timeout = std::chrono::seconds(120)) const {
    arguments.insert(arguments.begin(), group);
    testing::ToolOptions options;
    for (const auto& name : dropped_) options.environment[name] = std::nullopt;
    options.timeout = timeout;
    return testing::runTool(std::move(arguments), options);
  }
  // Runs the group's command, which must end with `status` and print one JSON value.
  platform::Json runJson(std::vector<std::string> arguments, int status = 0) const {
    const auto result = run(std::move(arguments));
    EXPECT_EQ(result.exitStatus, status) << result.standardOutput << result.standardError;
    const platform::Json json = platform::JsonFile::parse(result.standardOutput);
    EXPECT_FALSE(json.is_discarded()) << result.standardOutput << result.standardError;
    return json;
  }
  // The tool runs in this program's environment without this variable.
  void dropFromToolEnvironment(std::string name) { dropped_.push_back(std::move(name)); }

  static void storeSecret(const std::string& account, const std::string& secret,
                          const char* service = KeyringNames::currentService) {
    ASSERT_TRUE(platform::Keychain::system().write(service, account, secret, "test").ok());
  }
  static std::optional<std::string> storedSecret(const std::string& account,
                                                 const char* service = KeyringNames::currentService) {
    return platform::Keychain::system().read(service, account).secret;
  }

  static platform::Json metadataOf(const std::filesystem::path& folder) {
    return platform::Json::parse(testing::readFile(folder / "metadata.json"));
  }

  testing::TemporaryHome home;
  testing::FakeGoogle google;

 private:
  std::string group_;
  std::vector<std::string> dropped_;
};

}  // namespace murmelvane::cli::testsupport
