// Audio helpers the commands share: durations through ffprobe and the WAV header, M4A through ffmpeg.
#include "cli/AudioTools.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/audio/WavFile.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

namespace {

// ffmpeg and ffprobe read "file:" inputs as plain paths: a name that starts with "-" or holds a
// protocol prefix such as "http:" can then never be taken for an option or a network source.
std::string fileURL(const fs::path& path) {
  return "file:" + path.string();
}

std::optional<double> positiveFinite(double seconds) {
  if (seconds > 0 && std::isfinite(seconds)) return seconds;
  return std::nullopt;
}

}  // namespace

AudioTools::RunResult AudioTools::run(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.executable = program;
  options.arguments = arguments;
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::discard;
  try {
    const auto result = platform::Process::run(options);
    RunResult answer;
    answer.status = result.exitStatus;
    if (platform::Text::isValidUtf8(result.standardOutput)) answer.output = result.standardOutput;
    return answer;
  } catch (const platform::ProcessError&) {
    return RunResult{};
  }
}

std::optional<double> AudioTools::audioFileDurationSeconds(const fs::path& file) {
  const auto header = platform::WavFile::tryReadHeader(file);
  if (!header) return std::nullopt;
  return positiveFinite(header->durationSeconds());
}

std::optional<double> AudioTools::durationSeconds(const fs::path& file) {
  const auto probe =
      run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", fileURL(file)});
  if (probe.status == 0) {
    const std::string text = platform::Text::trim(probe.output);
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc() && end == text.data() + text.size()) {
      if (auto value = positiveFinite(seconds)) return value;
    }
  }
  return audioFileDurationSeconds(file);
}

bool AudioTools::convertToM4A(const fs::path& source, const fs::path& destination) {
  fs::path temporary;
  try {
    fs::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    // Not named .m4a, so nothing that looks for audio files picks up a half-written one.
    temporary = platform::TempDir::createPrivateFile(folder, "murmelvane-", ".partial");
  } catch (const Error&) {
    return false;
  }
  const auto result = run("ffmpeg", {"-nostdin", "-y", "-i", fileURL(source), "-vn", "-c:a", "aac", "-b:a",
                                     "128k", "-f", "ipod", fileURL(temporary)});
  std::error_code error;
  const bool wrote =
      result.status == 0 && fs::is_regular_file(temporary, error) && fs::file_size(temporary, error) > 0;
  if (wrote) {
    fs::rename(temporary, destination, error);
    if (!error) return fs::exists(destination, error);
  }
  fs::remove(temporary, error);
  return false;
}

}  // namespace murmelvane::cli
