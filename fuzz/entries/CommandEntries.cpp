// Fuzz entry for a session folder read through the tool's own commands, in process: one file of the
// session holds the input (the first line names which), and the commands that read it run over it.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Detection.h"
#include "cli/Entry.h"
#include "core/session/SettingsFile.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/Dates.h"

namespace murmelvane::fuzz {

namespace fs = std::filesystem;

namespace {

// The commands print their answers; the fuzzer only cares whether they survive.
class SilencedOutput {
 public:
  SilencedOutput() : out_(std::cout.rdbuf(sink_.rdbuf())), err_(std::cerr.rdbuf(sink_.rdbuf())) {}
  ~SilencedOutput() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  std::ostringstream sink_;
  std::streambuf* out_;
  std::streambuf* err_;
};

const char* sessionFile(std::string_view name) {
  if (name == "tags") return "tags.txt";
  if (name == "transcript") return "transcript.md";
  if (name == "recap") return "recap.md";
  if (name == "health") return ".recording-health.json";
  if (name == "activity") return ".channels/activity.json";
  if (name == "speakers") return ".channels/speakers.json";
  return "metadata.json";
}

}  // namespace

void fuzzSessionCommands(Bytes data) {
  const std::string_view input = text(data);
  const auto lineEnd = input.find('\n');
  const std::string_view head = lineEnd == std::string_view::npos ? input : input.substr(0, lineEnd);
  const std::string_view content = lineEnd == std::string_view::npos ? "" : input.substr(lineEnd + 1);

  const fs::path dataDirectory = FuzzScratch::freshFolder("sessions");
  const std::string relative = "2026/03/18/10-14-43";
  const fs::path session = dataDirectory / relative;
  FuzzScratch::write(SettingsFile::path(), R"({"dataDirectory": ")" + dataDirectory.string() + R"("})");
  FuzzScratch::write(session / "transcript.md", std::string_view("**[0:00] Local:** Hello\n"));
  FuzzScratch::write(session / "metadata.json", std::string_view("{}"));
  if (head == "settings") {
    FuzzScratch::write(SettingsFile::path(), content);
  } else {
    FuzzScratch::write(session / sessionFile(head), content);
  }

  const SilencedOutput silenced;
  const std::vector<std::vector<std::string>> runs = {
      {"info", relative, "--json"},
      {"info", "latest"},
      {"tag", relative, "--json"},
      {"tag", relative, "--add", "fuzz", "--json"},
      {"list", "--date", "2026/03/18", "--json"},
      {"list", "--date", "2026/03/18"},
      {"people", "list", relative, "--json"},
      {"people", "add", relative, "Ada Lovelace <ada@example.com>", "--json"},
  };
  for (const auto& arguments : runs) cli::run(arguments);

  // The status report's reading of the health files, over an empty process table.
  const fs::path proc = FuzzScratch::freshFolder("proc");
  cli::Detection(proc, 1).recordingHealthSessions(
      platform::Dates::parseISO8601("2026-03-18T10:20:00Z").value(), dataDirectory);
}

}  // namespace murmelvane::fuzz
