// M4A conversion through ffmpeg with the checks that keep the source safe.
#include "platform/audio/M4AConverter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/ChildEnvironment.h"
#include "platform/HeldFolder.h"
#include "platform/Log.h"
#include "platform/OwnerLock.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/audio/AudioContentProbe.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/RecorderError.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

const Log& converterLog() {
  static const Log instance("AudioRecorder", "AudioRecorder");
  return instance;
}

// A hidden, private, new file beside the target, ".recording-<UUID>.m4a", with the owner lock beside
// it held for as long as it is written (OwnerLock): a later launch tells by the lock whether the run
// that made it is gone, in whatever process-id namespace it ran (SessionLeftovers).
struct Temporary {
  fs::path path;
  std::optional<OwnerLock> lock;
};

Temporary createTemporary(const fs::path& folder) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    Temporary temporary{folder / (".recording-" + TempDir::uuid() + ".m4a"), std::nullopt};
    // The lock first: a file of ours never stands without one while it is written.
    temporary.lock = OwnerLock::take(temporary.path);
    if (!temporary.lock && errno == EEXIST) continue;
    const int fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return temporary;
    }
    const int error = errno;
    temporary.lock.reset();
    if (error != EEXIST) {
      throw RecorderError::makeConversionError(
          Error::fromErrno(error, "Cannot create a temporary file in " + folder.string()));
    }
  }
  throw RecorderError::makeConversionError(
      M4AConverterError(1, "No free temporary name in " + folder.string()));
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Whether the source holds no audible block at all; a source that cannot be read is not known to be
// silent.
bool isSilent(const fs::path& source) {
  try {
    return AudioContentProbe::scan(source, 0.001).audibleSeconds <= 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool M4AConverter::durationsAgree(double sourceSeconds, double convertedSeconds) {
  const double tolerance = std::max(0.5, sourceSeconds * 0.01);
  return std::fabs(sourceSeconds - convertedSeconds) <= tolerance;
}

long long M4AConverter::minimumBytesFor(std::optional<double> sourceSeconds) {
  if (!sourceSeconds || !(*sourceSeconds < 1.0)) return minimumBytes;
  return std::max(1LL, static_cast<long long>(static_cast<double>(minimumBytes) * *sourceSeconds));
}

fs::path M4AConverter::convert(const fs::path& source, const fs::path& destination, bool deleteSource,
                               std::stop_token stop) {
  if (Text::lowercased(source.extension().string()) == ".m4a") return source;
  // ffmpeg would wait on a FIFO in the recording's place.
  if (!RegularFile::isRegular(source, RegularFile::Links::follow))
    throw RecorderError::makeConversionError(
        M4AConverterError(1, "Cannot convert " + source.string() + ": it is not a regular file."));
  fs::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  const auto sourceSeconds = AudioFileDuration::of(source);
  // The folder as it is now: a session moved away under the conversion leaves its old path naming
  // nothing, where the converted file would read as 0 bytes and the source as missing.
  HeldFolder place;
  try {
    place = HeldFolder(folder);
  } catch (const Error&) {
    // Not held, not checked: the temporary file's creation says what is wrong with the folder.
  }
  Temporary held = createTemporary(folder);
  const fs::path temporary = held.path;

  ProcessOptions options;
  options.executable = "ffmpeg";
  options.environment = ChildEnvironment::forTools();
  options.arguments = {"-nostdin",
                       "-y",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-protocol_whitelist",
                       "file",
                       "-i",
                       "file:" + source.string(),
                       "-vn",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "128k",
                       "-f",
                       "ipod",
                       "file:" + temporary.string()};
  options.stdoutMode = ProcessOptions::Output::discard;
  options.stderrMode = ProcessOptions::Output::pipe;
  // AAC encodes far faster than real time; the limit only ends a converter that hangs.
  options.timeout = std::chrono::seconds(300 + static_cast<long long>(sourceSeconds.value_or(0) / 2));
  ProcessResult result;
  try {
    result = Process::run(options, stop);
  } catch (const ProcessError& error) {
    removeQuietly(temporary);
    throw RecorderError::makeConversionError(error);
  }
  if (!result.succeeded()) {
    removeQuietly(temporary);
    std::string detail = Text::trim(Text::sanitizeUtf8(result.standardError));
    if (result.cancelled) detail = "the conversion was cancelled";
    if (result.timedOut) detail = "ffmpeg did not finish in time";
    if (detail.empty()) detail = "ffmpeg exited with status " + std::to_string(result.exitStatus);
    throw RecorderError::makeConversionError(M4AConverterError(result.exitStatus, detail));
  }

  if (place.isHeld() && !place.isStillAt()) {
    // What this conversion made is its own to take away, wherever the folder is now.
    place.removeFile(temporary.filename().string());
    held.lock.reset();
    place.removeFile(OwnerLock::of(temporary).filename().string());
    const std::string where =
        place.wasMoved() ? HeldFolder::movedText(folder) : HeldFolder::unavailableText(folder);
    throw RecorderError::makeConversionError(
        M4AConverterError(ENOENT, where + " while its recording was converted; the recording stays in it."));
  }
  std::error_code sizeError;
  const auto size = fs::file_size(temporary, sizeError);
  const long long bytes = sizeError ? 0 : static_cast<long long>(size);
  const auto seconds = bytes > 0 ? AudioFileDuration::of(temporary) : std::nullopt;
  const bool wholeLength = !seconds || !sourceSeconds || durationsAgree(*sourceSeconds, *seconds);
  if (bytes < minimumBytesFor(sourceSeconds) || !seconds || !wholeLength) {
    removeQuietly(temporary);
    const double convertedSeconds = seconds.value_or(0);
    // Only the size was wrong, and silence is why: said as such, not as a broken converter. The log
    // says what was wrong, as the error does: a file that plays its whole length is no unplayable one.
    if (seconds.has_value() && sourceSeconds.has_value() && wholeLength && isSilent(source)) {
      auto silent = RecorderError::makeSilentRecordingKept(bytes, convertedSeconds);
      converterLog().info(silent.description());
      throw silent;
    }
    using Why = RecorderError::InvalidFile;
    const Why why = !seconds ? Why::unplayable : !wholeLength ? Why::shorter : Why::tooSmall;
    auto invalid = RecorderError::makeConversionProducedInvalidFile(bytes, convertedSeconds, why,
                                                                    sourceSeconds.value_or(0));
    converterLog().error(invalid.description());
    throw invalid;
  }

  std::error_code moveError;
  fs::rename(temporary, destination, moveError);
  if (moveError) {
    removeQuietly(temporary);
    throw M4AConverterError(moveError.value(), "Cannot move the converted audio to " + destination.string() +
                                                   ": " + moveError.message());
  }
  if (deleteSource) removeQuietly(source);
  converterLog().info("Converted to M4A: " + destination.filename().string());
  return destination;
}

}  // namespace murmelvane::platform
