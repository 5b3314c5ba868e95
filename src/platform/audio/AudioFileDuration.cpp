// Audio durations through ffprobe and the WAV header.
#include "platform/audio/AudioFileDuration.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/audio/WavFile.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

std::optional<double> positiveFinite(double seconds) {
  if (seconds > 0 && std::isfinite(seconds)) return seconds;
  return std::nullopt;
}

}  // namespace

std::optional<double> AudioFileDuration::ofWav(const fs::path& file) {
  const auto header = WavFile::tryReadHeader(file);
  if (!header) return std::nullopt;
  return positiveFinite(header->durationSeconds());
}

std::optional<double> AudioFileDuration::of(const fs::path& file) {
  // ffprobe would wait on a FIFO in the file's place for as long as its time limit.
  if (!RegularFile::isRegular(file, RegularFile::Links::follow)) return std::nullopt;
  ProcessOptions options;
  options.executable = "ffprobe";
  options.environment = ChildEnvironment::forTools();
  // "file:" keeps a name that starts with "-" or holds a protocol prefix a plain path, and the
  // whitelist keeps a crafted playlist inside the file from opening other files or the network.
  options.arguments = {"-v",  "error",   "-protocol_whitelist",  "file", "-show_entries", "format=duration",
                       "-of", "csv=p=0", "file:" + file.string()};
  options.stdoutMode = ProcessOptions::Output::pipe;
  options.stderrMode = ProcessOptions::Output::discard;
  options.timeout = std::chrono::seconds(60);
  if (const auto result = Process::tryRunForText(options); result && result->succeeded()) {
    const std::string text = Text::trim(result->standardOutput);
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc() && end == text.data() + text.size()) {
      if (auto value = positiveFinite(seconds)) return value;
    }
  }
  return ofWav(file);
}

}  // namespace murmelvane::platform
