// The import command run as the built tool on generated audio: copies, moves and conversions,
// folder names from the recording time, metadata, titles, failures, and concurrent imports.
// label: integration
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::readFile;
using testsupport::SessionToolFixture;

class ImportCommandTest : public SessionToolFixture {
 protected:
  ImportCommandTest() { fs::create_directories(inbox()); }
  fs::path inbox() const { return home_.path() / "inbox"; }

  // The codec of the first audio stream, as ffprobe names it.
  static std::string runProbe(const fs::path& file) {
    platform::ProcessOptions options;
    options.executable = "ffprobe";
    options.arguments = {"-v",  "error",         "-select_streams",
                         "a:0", "-show_entries", "stream=codec_name",
                         "-of", "csv=p=0",       "file:" + file.string()};
    const auto result = platform::Process::run(options);
    std::string text = result.standardOutput;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  std::vector<std::string> dayFolder(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data() / relative))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ImportCommandTest, CopiesAWavIntoADatedSessionWithTagsAndMetadata) {
  const fs::path source = toneWav(inbox() / "phone call.wav", 2.5);
  const auto result = runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:14:43", "--json"});

  const fs::path folder = data() / "2026/03/18/10-14-43";
  EXPECT_EQ(result["path"], "2026/03/18/10-14-43");
  EXPECT_EQ(result["fullPath"], folder.string());
  EXPECT_EQ(result["audioFile"], "recording.wav");
  EXPECT_EQ(result["source"], "phone call.wav");
  EXPECT_EQ(result["imported"], true);
  EXPECT_EQ(result["moved"], false);
  EXPECT_EQ(result["converted"], false);
  EXPECT_EQ(result["recordedAt"], "2026-03-18T10:14:43Z");
  EXPECT_EQ(result["durationSeconds"], 2.5);
  EXPECT_EQ(result["fileSizeMB"], 0.1);  // 80,044 bytes
  EXPECT_EQ(result["suggestedCommands"],
            (Json{"murmelvane calendar link 2026/03/18/10-14-43", "murmelvane transcribe 2026/03/18/10-14-43",
                  "murmelvane recap 2026/03/18/10-14-43"}));

  EXPECT_TRUE(fs::exists(source)) << "copied, not moved";
  EXPECT_EQ(readFile(folder / "recording.wav"), readFile(source));
  EXPECT_TRUE(fs::is_regular_file(folder / "tags.txt"));
  EXPECT_EQ(fs::file_size(folder / "tags.txt"), 0u);

  const Json metadata = readJson(folder / "metadata.json");
  EXPECT_EQ(metadata["recordedAt"], "2026-03-18T10:14:43Z");
  EXPECT_EQ(metadata["timezone"], "UTC");
  EXPECT_EQ(metadata["imported"], true);
  EXPECT_EQ(metadata["importSource"], "phone call.wav");
  EXPECT_EQ(metadata["durationSeconds"], 2.5);
  EXPECT_TRUE(std::regex_match(metadata["importedAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << metadata["importedAt"];
  EXPECT_FALSE(metadata.contains("category")) << "the main folder has no category";
  EXPECT_FALSE(metadata.contains("categoryName"));
  EXPECT_EQ(metadata.size(), 6u) << metadata.dump();

  // The new session is a session like any other: the list finds it.
  const auto list = runJson({"list", "--date", "2026/03/18", "--json"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path"], "2026/03/18/10-14-43");
}

TEST_F(ImportCommandTest, MovesAnUpperCaseM4aAndConvertsAnMp3) {
  const fs::path m4a = toneEncoded(inbox() / "Recorder.M4A", 1.0, "aac");
  const auto moved =
      runJson({"import", m4a.string(), "--recorded-at", "2026-03-18T09:00:00Z", "--move", "--json"});
  EXPECT_EQ(moved["audioFile"], "recording.m4a");
  EXPECT_EQ(moved["converted"], false);
  EXPECT_EQ(moved["moved"], true);
  EXPECT_FALSE(fs::exists(m4a)) << "moved";
  EXPECT_TRUE(fs::exists(data() / "2026/03/18/09-00-00/recording.m4a"));
  EXPECT_NEAR(moved["durationSeconds"].get<double>(), 1.0, 0.11);

  const fs::path mp3 = toneEncoded(inbox() / "memo.mp3", 3.0, "libmp3lame");
  const auto converted = runTool({"import", mp3.string(), "--recorded-at", "2026-03-18T09:30:00Z", "--move"});
  ASSERT_EQ(converted.exitStatus, 0) << converted.standardOutput << converted.standardError;
  EXPECT_NE(converted.standardOutput.find("  Source:    memo.mp3 (moved), converted to M4A\n"),
            std::string::npos)
      << converted.standardOutput;
  EXPECT_FALSE(fs::exists(mp3)) << "the source of a conversion goes with --move";
  const fs::path output = data() / "2026/03/18/09-30-00/recording.m4a";
  ASSERT_TRUE(fs::exists(output));
  // Real AAC in an MP4 container, not the MP3 bytes under a new name.
  const auto probe = runProbe(output);
  EXPECT_EQ(probe, "aac") << probe;
  EXPECT_EQ(dayFolder("2026/03/18/09-30-00"),
            (std::vector<std::string>{".session.lock", "metadata.json", "recording.m4a", "tags.txt"}))
      << "no temporary file is left behind";

  const fs::path copied = toneEncoded(inbox() / "second.mp3", 1.0, "libmp3lame");
  const auto keep = runJson({"import", copied.string(), "--recorded-at", "2026-03-18T09:40:00Z", "--json"});
  EXPECT_EQ(keep["converted"], true);
  EXPECT_TRUE(fs::exists(copied)) << "without --move the source stays";
}

// An imported meeting is as private as a recording, whatever mode its source had: the folders the
// tool makes are 0700 and the files 0600, while the folders the user made keep what the user set.
TEST_F(ImportCommandTest, TheImportedMeetingIsPrivateAndTheUsersFoldersKeepTheirModes) {
  settings(Json{{"categories", Json::array({{{"slug", "work"}, {"name", "Work"}}})}, {"activeCategory", "work"}});
  fs::create_directories(data() / "work");
  fs::permissions(data(), fs::perms(0755), fs::perm_options::replace);
  fs::permissions(data() / "work", fs::perms(0750), fs::perm_options::replace);
  const fs::path wav = toneWav(inbox() / "call.wav", 0.3);
  const fs::path m4a = toneEncoded(inbox() / "memo.m4a", 0.3, "aac");
  const fs::path mp3 = toneEncoded(inbox() / "voice.mp3", 0.3, "libmp3lame");
  for (const fs::path& source : {wav, m4a, mp3}) fs::permissions(source, fs::perms(0644), fs::perm_options::replace);

  struct Case {
    std::vector<std::string> arguments;
    std::string session;
  };
  const std::vector<Case> cases = {
      {{"import", wav.string(), "--recorded-at", "2026-03-18 10:00"}, "work/2026/03/18/10-00-00"},
      {{"import", m4a.string(), "--recorded-at", "2026-03-18 10:05", "--move"}, "work/2026/03/18/10-05-00"},
      {{"import", mp3.string(), "--recorded-at", "2026-04-02 09:00"}, "work/2026/04/02/09-00-00"},
      {{"import", wav.string(), "--recorded-at", "2026-03-18 10:10", "--title", "Budget"},
       "work/2026/03/18/10-10 - Budget"},
  };
  for (const Case& c : cases) {
    const auto result = runTool(c.arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    ASSERT_TRUE(fs::is_directory(data() / c.session)) << result.standardOutput;
    EXPECT_EQ(testing::notPrivate(data() / c.session), std::vector<std::string>{}) << c.session;
  }
  // The date folders the tool made are private too; the user's own folders kept their modes.
  for (const char* made : {"work/2026", "work/2026/03", "work/2026/03/18", "work/2026/04", "work/2026/04/02"})
    EXPECT_EQ(testing::modeOf(data() / made), 0700u) << made;
  EXPECT_EQ(testing::modeOf(data()), 0755u);
  EXPECT_EQ(testing::modeOf(data() / "work"), 0750u);
  EXPECT_EQ(testing::modeOf(wav), 0644u) << "the copied source keeps its mode";
}

TEST_F(ImportCommandTest, TextOutputListsTheSessionAndTheNextCommands) {
  const fs::path source = inbox() / "speech.wav";
  make("espeak-ng", {"-w", source.string(), "Weekly planning meeting"});
  const auto result = runTool({"import", source.string(), "--recorded-at", "2026-03-18 10:14"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const fs::path audio = data() / "2026/03/18/10-14-00/recording.wav";
  // A second of speech is kilobytes, and the line says so.
  const auto bytes = fs::file_size(audio);
  ASSERT_LT(bytes, 1048576u);
  const std::string size = std::to_string((bytes + 1023) / 1024) + " kB";
  const std::string output = result.standardOutput;
  const std::string head =
      "\n  Imported\n\n  Session:   2026/03/18/10-14-00\n  Source:    speech.wav (copied)\n"
      "  Recorded:  2026-03-18T10:14:00Z\n  Duration:  ";
  ASSERT_TRUE(output.starts_with(head)) << output;
  const std::string tail =
      "  Size:      " + size + "\n  Saved to:  " + audio.string() +
      "\n\n  Next:\n    murmelvane calendar link 2026/03/18/10-14-00\n"
      "    murmelvane transcribe 2026/03/18/10-14-00\n    murmelvane recap 2026/03/18/10-14-00\n\n";
  EXPECT_TRUE(output.ends_with(tail)) << output;
  EXPECT_TRUE(std::regex_search(output, std::regex("  Duration:  [0-9]+s\n"))) << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.standardError, "");
}

TEST_F(ImportCommandTest, RecordingTimeOptionForms) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.2);
  struct Case {
    const char* zone;
    const char* value;
    const char* folder;
    const char* recordedAt;
  };
  const Case cases[] = {
      {"UTC", "2026-03-18", "2026/03/18/00-00-00", "2026-03-18T00:00:00Z"},
      {"UTC", "  2026-03-18 07:05:09\t", "2026/03/18/07-05-09", "2026-03-18T07:05:09Z"},
      {"UTC", "2026-03-18T10:14:43+02:00", "2026/03/18/08-14-43", "2026-03-18T08:14:43Z"},
      {"UTC", "2026-03-18T10:14:43.250Z", "2026/03/18/10-14-43", "2026-03-18T10:14:43Z"},
      {"Europe/Berlin", "2026-03-18T23:30:00Z", "2026/03/19/00-30-00", "2026-03-19T00:30:00+01:00"},
      {"Europe/Berlin", "2026-07-01T08:00:00", "2026/07/01/08-00-00", "2026-07-01T08:00:00+02:00"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment zone("TZ", c.zone);
    const auto result = runJson({"import", source.string(), "--recorded-at", c.value, "--json"});
    EXPECT_EQ(result["path"], c.folder) << c.value;
    EXPECT_EQ(result["recordedAt"], c.recordedAt) << c.value;
    EXPECT_EQ(readJson(data() / c.folder / "metadata.json")["timezone"], c.zone);
  }
}

TEST_F(ImportCommandTest, WithoutARecordingTimeTheFileDatesDecide) {
  const fs::path source = toneWav(inbox() / "old.wav", 0.2);
  // A modification time in the past; the creation time, where the file system keeps one, is now.
  const timespec times[2] = {{1577934245, 0}, {1577934245, 0}};  // 2020-01-02T03:04:05Z
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  struct statx info {};
  ASSERT_EQ(::statx(AT_FDCWD, source.c_str(), 0, STATX_BTIME, &info), 0);
  std::string expected = "2020/01/02/03-04-05";
  if (info.stx_mask & STATX_BTIME) {
    const auto created = std::chrono::system_clock::time_point(std::chrono::seconds(info.stx_btime.tv_sec));
    expected = platform::Dates::format(created, "yyyy/MM/dd/HH-mm-ss", "UTC");
  }
  for (const char* blank : {"", "   "}) {
    std::vector<std::string> arguments{"import", source.string(), "--json"};
    if (*blank != '\0') arguments.insert(arguments.end(), {"--recorded-at", blank});
    const auto result = runJson(arguments);
    EXPECT_TRUE(result["path"].get<std::string>().starts_with(expected))
        << result["path"] << " vs " << expected;
  }
}

TEST_F(ImportCommandTest, ATildePathIsFoundUnderHome) {
  const fs::path source = toneWav(home_.path() / "home-recording.wav", 0.2);
  const auto tilde =
      runJson({"import", "~/home-recording.wav", "--recorded-at", "2026-03-18 10:00", "--json"});
  EXPECT_EQ(tilde["source"], "home-recording.wav");
  EXPECT_EQ(tilde["path"], "2026/03/18/10-00-00");
}

TEST_F(ImportCommandTest, DestinationFolders) {
  settings(Json{{"categories", Json::array({{{"slug", "work"}, {"name", "Work"}}, {{"slug", "side"}}})},
                {"activeCategory", "side"}});
  const fs::path source = inbox() / "speech.wav";
  make("espeak-ng", {"-w", source.string(), "Hello"});

  const auto explicitFolder =
      runJson({"import", source.string(), "--folder", "Work", "--recorded-at", "2026-03-18 10:00", "--json"});
  EXPECT_EQ(explicitFolder["path"], "work/2026/03/18/10-00-00");
  EXPECT_EQ(explicitFolder["fullPath"], (data() / "work/2026/03/18/10-00-00").string());
  const Json metadata = readJson(data() / "work/2026/03/18/10-00-00/metadata.json");
  EXPECT_EQ(metadata["category"], "work");
  EXPECT_EQ(metadata["categoryName"], "Work");

  const auto active = runJson({"import", source.string(), "--recorded-at", "2026-03-18 11:00", "--json"});
  EXPECT_EQ(active["path"], "side/2026/03/18/11-00-00") << "without --folder the active folder";
  EXPECT_EQ(readJson(data() / "side/2026/03/18/11-00-00/metadata.json")["categoryName"], "Side");

  for (const char* refused : {"legacy", "elsewhere"}) {
    const auto result = runTool({"import", source.string(), "--folder", refused, "--json"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(
        platform::JsonFile::parse(result.standardOutput),
        (Json{{"error",
               "Invalid destination folder. Use a configured folder slug from Settings → Storage, or omit "
               "--folder to use the main folder."}}));
  }
  EXPECT_FALSE(fs::exists(data() / "legacy"));
  EXPECT_FALSE(fs::exists(data() / "elsewhere"));
}

TEST_F(ImportCommandTest, FailuresArePrintedOnStandardOutputAndLeaveNoFolder) {
  const fs::path source = toneWav(inbox() / "ok.wav", 0.2);
  testing::writeFile(inbox() / "not audio.mp3", "this is text, not sound");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"import", inbox().string() + "/"}, "File not found: " + inbox().string()},
      {{"import", (inbox() / "missing.wav").string()},
       "File not found: " + (inbox() / "missing.wav").string()},
      {{"import", (inbox() / "./sub/../missing.wav").string()},
       "File not found: " + (inbox() / "missing.wav").string()},
      {{"import", source.string(), "--recorded-at", "yesterday"},
       "Could not parse --recorded-at 'yesterday'. Use ISO8601 or \"YYYY-MM-DD HH:mm[:ss]\"."},
      {{"import", (inbox() / "not audio.mp3").string(), "--recorded-at", "2026-03-18 10:00"},
       "Could not convert not audio.mp3 to M4A. Ensure the file is a valid audio file and ffmpeg is "
       "installed."},
  };
  for (const auto& c : cases) {
    auto json = c.arguments;
    json.push_back("--json");
    const auto jsonResult = runTool(json);
    EXPECT_EQ(jsonResult.exitStatus, 1);
    EXPECT_EQ(platform::JsonFile::parse(jsonResult.standardOutput), (Json{{"error", c.message}}))
        << jsonResult.standardOutput;
    EXPECT_EQ(jsonResult.standardError, "");

    const auto text = runTool(c.arguments);
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardOutput, "\n  " + c.message + "\n\n");
    EXPECT_EQ(text.standardError, "");
  }
  // The failed conversion's folder was removed again; the day folder may stay, empty.
  std::error_code error;
  EXPECT_TRUE(!fs::exists(data() / "2026/03/18", error) || fs::is_empty(data() / "2026/03/18"));
  EXPECT_TRUE(fs::exists(inbox() / "not audio.mp3"));
}

TEST_F(ImportCommandTest, AFolderThatCannotBeCreatedIsReportedByTheEntry) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.2);
  // A plain file where the year folder must go.
  testing::writeFile(data() / "2026", "in the way");
  const auto text = runTool({"import", source.string(), "--recorded-at", "2026-03-18 10:00"});
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_EQ(text.standardOutput, "");
  EXPECT_TRUE(text.standardError.starts_with("Error: ")) << text.standardError;
  // The same under --json: an error that leaves the command has no JSON form.
  const auto json = runTool({"import", source.string(), "--recorded-at", "2026-03-18 10:00", "--json"});
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_EQ(json.standardOutput, "");
  EXPECT_TRUE(json.standardError.starts_with("Error: ")) << json.standardError;
  EXPECT_EQ(readFile(data() / "2026"), "in the way");
}

// A data folder used before that is gone (its disk unplugged, the folder moved away) is not made
// again by an import, which fails naming it and leaves the file where it was; back, it is used again.
TEST_F(ImportCommandTest, ADataFolderThatWentAwayIsNotMadeAgain) {
  const fs::path source = toneWav(inbox() / "call.wav", 0.2);
  runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:00", "--json"});
  const fs::path away = home_.path() / "moved-away";
  fs::rename(data(), away);
  const std::string words = "Error: The data folder \u201c" + data().string() +
                            "\u201d is missing, so nothing was imported: its disk may not be connected. "
                            "Connect the disk and import again, or choose another data folder.\n";
  const std::vector<std::vector<std::string>> commands{
      {"import", source.string(), "--json"},
      {"import", source.string(), "--move"},
      {"import", source.string(), "--move", "--title", "Budget review", "--recorded-at", "2026-03-19 09:00"},
  };
  for (const auto& arguments : commands) {
    const auto refused = runTool(arguments);
    EXPECT_EQ(refused.exitStatus, 1) << arguments.back();
    EXPECT_EQ(refused.standardOutput, "") << arguments.back();
    EXPECT_EQ(refused.standardError, words) << arguments.back();
    EXPECT_FALSE(fs::exists(data())) << arguments.back();
    EXPECT_TRUE(fs::exists(source)) << arguments.back();
  }

  fs::rename(away, data());
  const Json moved =
      runJson({"import", source.string(), "--move", "--recorded-at", "2026-03-19 09:00", "--json"});
  EXPECT_TRUE(fs::exists(data() / "2026/03/19/09-00-00/recording.wav")) << moved.dump();
  EXPECT_FALSE(fs::exists(source));

  // A folder just chosen, never used, is made for the import.
  const fs::path chosen = home_.path() / "Chosen" / "Murmelvane";
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::JsonFile::pretty(Json{{"dataDirectory", chosen.string()}}));
  runJson(
      {"import", toneWav(inbox() / "next.wav", 0.2).string(), "--recorded-at", "2026-03-20 08:00", "--json"});
  EXPECT_TRUE(fs::exists(chosen / "2026/03/20/08-00-00/recording.wav"));
}

TEST_F(ImportCommandTest, ImportsInTheSameSecondGetCountedNames) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.2);
  for (const char* expected : {"2026/03/18/10-14-43", "2026/03/18/10-14-43-2", "2026/03/18/10-14-43-3"}) {
    EXPECT_EQ(runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:14:43", "--json"})["path"],
              expected);
  }
  // Whatever holds a name (a stray file too) is passed over.
  testing::writeFile(data() / "2026/03/18/10-14-44", "not a folder");
  EXPECT_EQ(runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:14:44", "--json"})["path"],
            "2026/03/18/10-14-44-2");
}

TEST_F(ImportCommandTest, ConcurrentImportsNeverShareAFolder) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.5);
  constexpr int processes = 6;
  for (int round = 0; round < 3; ++round) {
    const std::string time = "2026-03-18 10:14:0" + std::to_string(round);
    std::vector<platform::ProcessResult> results(processes);
    std::vector<std::thread> threads;
    for (int index = 0; index < processes; ++index) {
      threads.emplace_back([&, index] {
        results[index] = runTool({"import", source.string(), "--recorded-at", time, "--json"});
      });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> folders;
    for (const auto& result : results) {
      ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
      const Json answer = platform::JsonFile::parse(result.standardOutput);
      const fs::path folder = answer["fullPath"].get<std::string>();
      folders.insert(folder.string());
      // Each folder is whole: its own audio, tags file and metadata.
      EXPECT_EQ(readFile(folder / "recording.wav"), readFile(source));
      EXPECT_TRUE(fs::exists(folder / "tags.txt"));
      EXPECT_EQ(readJson(folder / "metadata.json")["importSource"], "a.wav");
    }
    EXPECT_EQ(folders.size(), static_cast<std::size_t>(processes)) << "two imports shared a folder";
  }
}

TEST_F(ImportCommandTest, TitleNamesTheFolderAndItsFiles) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.2);
  const auto titled = runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:14:43", "--title",
                               "  Weekly sync  ", "--json"});
  const std::string path = "2026/03/18/10-14 - Weekly sync";
  EXPECT_EQ(titled["path"], path);
  EXPECT_EQ(titled["fullPath"], (data() / path).string());
  EXPECT_EQ(titled["audioFile"], "2026-03-18_10-14_weekly-sync.recording.wav");
  EXPECT_EQ(titled["suggestedCommands"][1], "murmelvane transcribe " + path);
  EXPECT_EQ(dayFolder(path),
            (std::vector<std::string>{".session.lock", "2026-03-18_10-14_weekly-sync.metadata.json",
                                      "2026-03-18_10-14_weekly-sync.recording.wav",
                                      "2026-03-18_10-14_weekly-sync.tags.txt"}));
  EXPECT_FALSE(fs::exists(data() / "2026/03/18/10-14-43"));
  EXPECT_EQ(runJson({"info", path, "--json"})["audioFile"], "2026-03-18_10-14_weekly-sync.recording.wav");

  // The same title in the same minute: the name is taken, the import still succeeds untitled and
  // the first session is untouched.
  const auto clash = runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:14:50", "--title",
                              "Weekly sync", "--json"});
  EXPECT_EQ(clash["path"], "2026/03/18/10-14-50");
  EXPECT_EQ(clash["audioFile"], "recording.wav");
  EXPECT_EQ(dayFolder(path).size(), 4u);

  const auto blank =
      runJson({"import", source.string(), "--recorded-at", "2026-03-18 11:00", "--title", " \n ", "--json"});
  EXPECT_EQ(blank["path"], "2026/03/18/11-00-00");
}

TEST_F(ImportCommandTest, TitlesAreMadeSafeAsFolderNames) {
  const fs::path source = toneWav(inbox() / "a.wav", 0.2);
  const auto escaping = runJson({"import", source.string(), "--recorded-at", "2026-03-18 10:00", "--title",
                                 "../../etc/x: y|z?\x01", "--json"});
  EXPECT_EQ(escaping["path"], "2026/03/18/10-00 - etc-x- y-z");
  EXPECT_TRUE(fs::is_directory(data() / "2026/03/18/10-00 - etc-x- y-z"));

  std::string longTitle;
  for (int index = 0; index < 120; ++index) longTitle += "\xF0\x9F\x8E\xA4";  // four bytes each
  const auto longName = runJson(
      {"import", source.string(), "--recorded-at", "2026-03-18 11:00", "--title", longTitle, "--json"});
  const std::string name = fs::path(longName["fullPath"].get<std::string>()).filename();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.starts_with("11-00 - \xF0\x9F\x8E\xA4")) << name;
  EXPECT_EQ((name.size() - 8) % 4, 0u) << "cut between characters";
  EXPECT_TRUE(fs::is_directory(data() / "2026/03/18" / name));
}

}  // namespace
}  // namespace murmelvane::cli
