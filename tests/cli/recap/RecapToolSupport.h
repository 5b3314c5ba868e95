// Shared frame of the recap command's end-to-end tests: a temporary home with a data directory,
// scripts on PATH, session folders from fixtures, and runs of the real tool through platform Process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli::recaptest {

namespace fs = std::filesystem;
using platform::Json;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;

  Json json() const { return platform::JsonFile::parse(out); }
  // Every line of standard error that is a JSON object.
  std::vector<Json> events() const {
    std::vector<Json> result;
    for (const auto& line : platform::Text::split(err, "\n")) {
      const Json parsed = platform::JsonFile::parse(line);
      if (!parsed.is_discarded() && parsed.is_object()) result.push_back(parsed);
    }
    return result;
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events()) names.push_back(event.value("event", ""));
    return names;
  }
  std::optional<Json> event(const std::string& name) const {
    for (auto& item : events()) {
      if (item.value("event", "") == name) return item;
    }
    return std::nullopt;
  }
};

inline std::string fixture(const std::string& name) {
  return testing::readFile(std::string(MURMELVANE_TEST_FIXTURES) + "/recap/" + name);
}

inline std::vector<std::string> lines(const std::string& text) {
  auto pieces = platform::Text::split(text, "\n");
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// The last line of a text ("" for none): where the entry reports an error that left the command.
inline std::string lastLine(const std::string& text) {
  const auto all = lines(text);
  return all.empty() ? std::string() : all.back();
}

class RecapToolTest : public ::testing::Test {
 protected:
  RecapToolTest() {
    fs::create_directories(data_);
    home_.writeFile(".config/murmelvane-app/settings.json",
                    R"({"dataDirectory": ")" + data_.string() +
                        R"(", "categories": [{"slug": "sales", "name": "Sales"}]})");
  }

  // A session folder under the data directory, with the files given (relative name → contents).
  fs::path session(const std::string& path, const std::map<std::string, std::string>& files = {}) {
    const fs::path folder = data_ / path;
    fs::create_directories(folder);
    for (const auto& [name, contents] : files) testing::writeFile(folder / name, contents);
    return folder;
  }

  ToolRun run(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& extra = {}) {
    testing::ToolOptions options;
    // The shared test keyring may hold a Gemini key of another test: the tool gets none.
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    options.environment["TZ"] = "UTC";
    for (const auto& [name, value] : extra) options.environment[name] = value;
    options.workingDirectory = home_.path();
    const auto result = testing::runTool(arguments, options);
    return {result.exitStatus, result.standardOutput, result.standardError};
  }

  // Files and folders the tool left in the temporary folder (the tests' own are not counted).
  std::vector<std::string> temporaryLeftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with("murmelvane-test-")) names.push_back(std::move(name));
    }
    return names;
  }

  static fs::path madeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }

  testing::TemporaryHome home_;
  // Created before TMPDIR points there, since the scripts folder below is made in it too.
  fs::path tmp_ = madeFolder(home_.path() / "tmp");
  fs::path data_ = home_.path() / "Recordings";
  testing::ScopedEnvironment tmpdir_{"TMPDIR", tmp_.string()};
  testing::ScopedEnvironment noColor_{"NO_COLOR", "1"};
  testing::ScopedEnvironment geminiKey_{"GEMINI_API_KEY", std::nullopt};
  testing::ScopedEnvironment geminiURL_{"MURMELVANE_GEMINI_BASE_URL", std::nullopt};
  testing::ScopedEnvironment anthropic_{"ANTHROPIC_API_KEY", std::nullopt};
  testing::ScopedEnvironment bedrock_{"CLAUDE_CODE_USE_BEDROCK", std::nullopt};
  testing::ScopedEnvironment vertex_{"CLAUDE_CODE_USE_VERTEX", std::nullopt};
  testing::ScopedEnvironment codexHome_{"CODEX_HOME", std::nullopt};
  testing::ScopedEnvironment codexPath_{"CODEX_CLI_PATH", std::nullopt};
  testing::ScopedEnvironment claudePath_{"CLAUDE_CLI_PATH", std::nullopt};
  testing::ScopedEnvironment agyPath_{"ANTIGRAVITY_CLI_PATH", std::nullopt};
  testing::ScopedEnvironment glossary_{"MURMELVANE_GLOSSARY_FILE", std::nullopt};
  testing::ScopedEnvironment npmPrefix_{"NPM_CONFIG_PREFIX", std::nullopt};
  testing::ScriptsOnPath scripts_{true};
};

}  // namespace murmelvane::cli::recaptest
