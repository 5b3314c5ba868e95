// The built tool over files that were replaced by something else: FIFOs, links to /dev/zero or to
// files elsewhere, and JSON nested 80,000 levels deep. Every command finishes, reports, and leaves
// the files as they were.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string nestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class HostileFilesTest : public ::testing::Test {
 protected:
  HostileFilesTest() {
    writeSettings(R"({"dataDirectory": ")" + data_.string() + R"("})");
    testing::writeFile(session_ / "recording.m4a", "");
    testing::writeFile(session_ / "metadata.json", R"({"title": "Weekly sync"})");
    testing::writeFile(session_ / "transcript.md", "Hello");
    testing::writeFile(session_ / "recap.md", "# Recap\n\nAll good.\n");
    testing::writeFile(session_ / "tags.txt", "budget\n");
  }

  void writeSettings(const std::string& json) { testing::writeFile(settings_, json); }

  // A hang shows as a timeout long before ctest's own limit; a crash as a signal.
  platform::ProcessResult runTool(std::vector<std::string> arguments) {
    const auto result = testing::runTool(std::move(arguments));
    EXPECT_FALSE(result.timedOut) << "the tool hung";
    EXPECT_FALSE(result.terminatingSignal)
        << "the tool was killed by signal " << result.terminatingSignal.value_or(0) << "\n"
        << result.standardError;
    return result;
  }

  void replaceWithFifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  }

  void replaceWithLink(const fs::path& path, const fs::path& target) {
    fs::remove(path);
    fs::create_symlink(target, path);
  }

  testing::TemporaryHome home_;
  fs::path settings_ = home_.path() / ".config/murmelvane-app/settings.json";
  fs::path data_ = home_.path() / "Recordings";
  fs::path session_ = data_ / "2026/03/17/09-00-00";
  const std::string sessionArgument_ = "2026/03/17/09-00-00";
};

// 80,000 levels of brackets overflowed the stack of every command that read settings.json.
TEST_F(HostileFilesTest, DeeplyNestedSettingsAreReportedNotACrash) {
  const std::string deep =
      R"({"dataDirectory": ")" + data_.string() + R"(", "categories": )" + nestedArrays(80000) + "}";
  writeSettings(deep);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", "--json"},
                                                    {"info", sessionArgument_, "--json"},
                                                    {"status", "--json"},
                                                    {"config", "--json"}}) {
    SCOPED_TRACE(arguments.front());
    runTool(arguments);
  }
  EXPECT_EQ(testing::readFile(settings_), deep);
}

TEST_F(HostileFilesTest, DeeplyNestedMetadataIsNeverRewritten) {
  const std::string deep = R"({"title": "Weekly sync", "extra": )" + nestedArrays(10000) + "}";
  testing::writeFile(session_ / "metadata.json", deep);
  runTool({"info", sessionArgument_, "--json"});
  runTool({"people", "add", sessionArgument_, "Ada Lovelace"});
  runTool({"tag", sessionArgument_, "--add", "planning"});
  EXPECT_EQ(testing::readFile(session_ / "metadata.json"), deep);
}

// A FIFO in place of a file blocked the tool forever; a link to /dev/zero read until memory ran out.
TEST_F(HostileFilesTest, FifosAndDevicesInPlaceOfSessionFilesNeverBlock) {
  replaceWithFifo(session_ / "metadata.json");
  replaceWithLink(session_ / "transcript.md", "/dev/zero");
  replaceWithFifo(session_ / "recap.md");
  replaceWithFifo(session_ / "tags.txt");
  runTool({"list", "--json"});
  runTool({"info", sessionArgument_, "--json"});
  const auto exported =
      runTool({"export", sessionArgument_, "--output", (home_.path() / "out.pdf").string()});
  EXPECT_NE(exported.exitStatus, 0);
  EXPECT_FALSE(fs::exists(home_.path() / "out.pdf"));
  runTool({"tag", sessionArgument_, "--add", "planning"});
}

TEST_F(HostileFilesTest, AFifoInPlaceOfTheSettingsNeverBlocks) {
  replaceWithFifo(settings_);
  runTool({"list", "--json"});
  runTool({"status", "--json"});
}

// A link planted in a session folder must not make the tool read (and export) a file elsewhere.
TEST_F(HostileFilesTest, ALinkInPlaceOfASessionFileIsNotFollowed) {
  testing::writeFile(home_.path() / "private/notes.md", "# Private\n\nSecret plans.\n");
  replaceWithLink(session_ / "recap.md", home_.path() / "private/notes.md");
  const auto exported =
      runTool({"export", sessionArgument_, "--output", (home_.path() / "out.pdf").string()});
  EXPECT_NE(exported.exitStatus, 0);
  EXPECT_FALSE(fs::exists(home_.path() / "out.pdf"));
}

}  // namespace
}  // namespace murmelvane::cli
