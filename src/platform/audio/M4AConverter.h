// Conversion of a finished recording to AAC in an MPEG-4 audio container with ffmpeg, shared by the
// application and the tool. The result goes through a hidden temporary file beside the target and
// reaches the target's name only after it was checked: it exists, is not smaller than a recording of
// its length can be and plays about as long as the source. The source is deleted only when asked, and only
// after that.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/Error.h"

namespace murmelvane::platform {

// Codes are ffmpeg's exit status when it failed, the errno of a failed move into place, or 1 when
// no temporary name was free.
class M4AConverterError : public Error {
 public:
  static constexpr const char* domainName = "M4AConverter";
  M4AConverterError(int code, std::string description) : Error(domainName, code, std::move(description)) {}
};

struct M4AConverter {
  static constexpr long long minimumBytes = 4096;

  // The smallest result accepted for a source of that length: 4096 bytes from one second on (or when
  // the length is unknown). A shorter recording encodes to less than that (about 3.7 KB for 0.3 s), so
  // its floor shrinks with its length; the length check still refuses a stub.
  static long long minimumBytesFor(std::optional<double> sourceSeconds);

  // Converts `source` to `destination`. A source that already is M4A (by its extension, any case)
  // is returned unchanged. Throws RecorderError: conversionError (ffmpeg missing, failed, cancelled
  // or timed out; the underlying error says which), conversionProducedInvalidFile (under
  // minimumBytesFor the source's length, no positive duration, or a duration that differs from the
  // source's by more than half a second and 1 %) or silentRecordingKept (of the right length but
  // under the size floor because the source holds no audible sound); a failed move into place
  // throws M4AConverterError. On every failure the source and
  // whatever was at the destination stay untouched and the temporary file is removed.
  static std::filesystem::path convert(const std::filesystem::path& source,
                                       const std::filesystem::path& destination, bool deleteSource = false,
                                       std::stop_token stop = {});

  // Whether two durations agree closely enough for the conversion to count as whole.
  static bool durationsAgree(double sourceSeconds, double convertedSeconds);
};

}  // namespace murmelvane::platform
