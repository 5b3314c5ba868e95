// A library of processed sessions as the application leaves them, for the benchmarks that measure
// what a large library costs: ten a day, newest today, so that libraries of every size share the
// same recent week and the older sessions are what a larger one adds.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::bench {

inline constexpr int generatedSessionsADay = 10;

// How the generated files are dated: at their session's recording, or as just written, as a library
// copied or restored from a backup looks (every session then seems recent to a rule that reads file
// times).
enum class FileDates { recorded, fresh };

// `sessions` processed sessions under `root`, each with its files dated as `dates` says.
inline void makeProcessedLibrary(const std::filesystem::path& root, int sessions,
                                 FileDates dates = FileDates::recorded) {
  namespace fs = std::filesystem;
  using platform::Json;
  const auto write = [](const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  };
  const auto setTime = [](const fs::path& path, std::chrono::system_clock::time_point at) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    const timespec times[2] = {{since, 0}, {since, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  const auto now = std::chrono::system_clock::now();
  const std::string audio(8192, '\0');
  const std::string transcript = "# Weekly sync\n\n" + std::string(4000, 't') + "\n";
  const std::string recap = "# Weekly sync\n\n## Topics\n" + std::string(2000, 'r') + "\n";
  for (int i = 0; i < sessions; ++i) {
    const auto at = now - std::chrono::hours(24) * (i / generatedSessionsADay) -
                    std::chrono::minutes(40) * (i % generatedSessionsADay);
    const std::string day = platform::Dates::format(at, "yyyy/MM/dd", "");
    const fs::path folder =
        root / day / (platform::Dates::format(at, "HH-mm-ss", "") + " - Weekly sync " + std::to_string(i));
    fs::create_directories(folder / ".channels");
    const std::string stamp = platform::Dates::iso8601(at);
    write(folder / "recording.m4a", audio);
    write(folder / "transcript.md", transcript);
    write(folder / "recap.md", recap);
    write(folder / "tags.txt", "");
    write(folder / "metadata.json",
          platform::JsonFile::pretty(Json{{"recordedAt", stamp},
                                          {"timezone", "UTC"},
                                          {"durationSeconds", 1800},
                                          {"processingMode", "whisper"},
                                          {"template", "detailed"},
                                          {"whisper", {{"model", "base"}, {"language", "en"}}},
                                          {"cloudSync", {{"status", "uploaded"}, {"updatedAt", stamp}}}}));
    write(folder / ".processing-complete.json", Json{{"processingMode", "whisper"}}.dump());
    write(folder / ".recording-health.json",
          Json{{"status", "stopped"}, {"isRecording", false}, {"updatedAt", stamp}}.dump());
    write(folder / "capture-events.jsonl", "{\"date\":\"" + stamp + "\",\"kind\":\"recording-stopped\"}\n");
    write(folder / ".channels/activity.json", "{\"version\":1,\"bins\":[]}");
    if (dates == FileDates::fresh) continue;
    for (const auto& entry : fs::directory_iterator(folder)) setTime(entry.path(), at);
    setTime(folder / ".channels/activity.json", at);
    setTime(folder / ".channels", at);
    setTime(folder, at);
  }
}

}  // namespace murmelvane::bench
