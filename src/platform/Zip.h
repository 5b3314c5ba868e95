// A ZIP archive writer for small packages (DOCX parts, diagnostics): stored entries only, UTF-8
// names, one modification time per archive, written atomically.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

// An archive that the classic ZIP format cannot hold (code EFBIG).
class ZipError : public Error {
 public:
  ZipError(int code, std::string description);
};

struct ZipWriter {
  // One archive member: its name inside the archive ("/" separators, stored as UTF-8 bytes) and
  // its bytes.
  struct Entry {
    std::string path;
    std::string data;
  };

  // MS-DOS time and date fields as the local and central headers hold them.
  struct DosTimestamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
  };

  // Writes the entries, in the given order and uncompressed, to `destination`. The whole archive
  // is built in memory and replaces the destination in one step (temporary sibling + rename), so
  // a reader never sees a half-written archive and a failed write leaves the old file in place.
  // Throws ZipError when the archive would not fit the classic format
  // (more than 65,535 entries, a name longer than 65,535 bytes, sizes or offsets past 4 GiB),
  // before anything is written; the file write's own error unchanged otherwise.
  static void write(const std::vector<Entry>& entries, const std::filesystem::path& destination,
                    std::chrono::system_clock::time_point modified);

  // The archive's bytes, as write() stores them.
  static std::string archive(const std::vector<Entry>& entries,
                             std::chrono::system_clock::time_point modified);

  // The ISO-HDLC CRC-32 that ZIP uses; 0 for empty data.
  static std::uint32_t crc32(std::string_view data);

  // Local wall time in the current time zone ($TZ when set) with two-second resolution. Years
  // before 1980 are written as 1980 and years after 2107 as 2107, the field's range; month, day and
  // time of day are kept.
  static DosTimestamp dosTimestamp(std::chrono::system_clock::time_point time);
};

}  // namespace murmelvane::platform
