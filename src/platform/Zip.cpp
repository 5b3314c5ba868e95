// The stored-only ZIP writer: local headers with names and data, the central directory, the end record.
#include "platform/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane::platform {

ZipError::ZipError(int code, std::string description) : Error("Zip", code, std::move(description)) {}
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endRecordSignature = 0x06054B50;
// 2.0 although stored entries alone would need only 1.0: the version readers of OOXML expect.
constexpr std::uint16_t versionNeeded = 20;
constexpr std::uint16_t versionMadeBy = 20;
constexpr std::uint16_t utf8NameFlag = 0x0800;
constexpr std::uint16_t storedMethod = 0;

constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

ZipError tooLarge(const std::string& what) {
  return ZipError(EFBIG, "The archive cannot be written: " + what + ".");
}

// Refuses, before anything is built, what the classic (non-ZIP64) fields cannot hold.
void checkFits(const std::vector<ZipWriter::Entry>& entries) {
  constexpr std::uint64_t max16 = std::numeric_limits<std::uint16_t>::max();
  constexpr std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();
  if (entries.size() > max16) throw tooLarge("more than 65,535 entries");
  std::uint64_t archiveSize = 0;
  std::uint64_t directorySize = 0;
  for (const auto& entry : entries) {
    if (entry.path.size() > max16) throw tooLarge("an entry name is longer than 65,535 bytes");
    if (entry.data.size() > max32) throw tooLarge("the entry " + entry.path + " is larger than 4 GiB");
    if (archiveSize > max32) throw tooLarge("the entry " + entry.path + " starts past 4 GiB");
    archiveSize += localHeaderSize + entry.path.size() + entry.data.size();
    directorySize += centralHeaderSize + entry.path.size();
  }
  if (archiveSize > max32 || directorySize > max32 || archiveSize + directorySize + endRecordSize > max32)
    throw tooLarge("the archive would be larger than 4 GiB");
}

}  // namespace

std::uint32_t ZipWriter::crc32(std::string_view data) {
  uLong value = ::crc32_z(0L, Z_NULL, 0);
  value = ::crc32_z(value, reinterpret_cast<const Bytef*>(data.data()), data.size());
  return static_cast<std::uint32_t>(value);
}

ZipWriter::DosTimestamp ZipWriter::dosTimestamp(std::chrono::system_clock::time_point time) {
  const CivilTime local = Dates::civil(time);
  const int year = std::clamp(local.year, 1980, 2107);
  DosTimestamp stamp;
  stamp.time = static_cast<std::uint16_t>(local.hour * 2048 + local.minute * 32 + local.second / 2);
  stamp.date = static_cast<std::uint16_t>((year - 1980) * 512 + local.month * 32 + local.day);
  return stamp;
}

std::string ZipWriter::archive(const std::vector<Entry>& entries,
                               std::chrono::system_clock::time_point modified) {
  checkFits(entries);
  const DosTimestamp stamp = dosTimestamp(modified);

  std::size_t archiveSize = endRecordSize;
  for (const auto& entry : entries)
    archiveSize += localHeaderSize + centralHeaderSize + 2 * entry.path.size() + entry.data.size();
  std::string archive;
  archive.reserve(archiveSize);
  std::string directory;

  for (const auto& entry : entries) {
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = crc32(entry.data);
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto nameLength = static_cast<std::uint16_t>(entry.path.size());

    put32(archive, localHeaderSignature);
    put16(archive, versionNeeded);
    put16(archive, utf8NameFlag);
    put16(archive, storedMethod);
    put16(archive, stamp.time);
    put16(archive, stamp.date);
    put32(archive, crc);
    put32(archive, size);  // compressed
    put32(archive, size);  // uncompressed
    put16(archive, nameLength);
    put16(archive, 0);  // extra field
    archive += entry.path;
    archive += entry.data;

    put32(directory, centralHeaderSignature);
    put16(directory, versionMadeBy);
    put16(directory, versionNeeded);
    put16(directory, utf8NameFlag);
    put16(directory, storedMethod);
    put16(directory, stamp.time);
    put16(directory, stamp.date);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, nameLength);
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk number start
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.path;
  }

  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  const auto count = static_cast<std::uint16_t>(entries.size());
  archive += directory;
  put32(archive, endRecordSignature);
  put16(archive, 0);  // this disk
  put16(archive, 0);  // disk where the directory starts
  put16(archive, count);
  put16(archive, count);
  put32(archive, static_cast<std::uint32_t>(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);  // comment
  return archive;
}

void ZipWriter::write(const std::vector<Entry>& entries, const std::filesystem::path& destination,
                      std::chrono::system_clock::time_point modified) {
  AtomicFile::write(destination, archive(entries, modified));
}

}  // namespace murmelvane::platform
