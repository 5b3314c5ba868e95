// The stored-only ZIP writer: exact bytes of small archives, CRC-32, DOS timestamps, size limits
// and the atomic write.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/TempDir.h"
#include "platform/Zip.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::Error;
using murmelvane::platform::CivilTime;
using murmelvane::platform::Dates;
using murmelvane::platform::TempDir;
using murmelvane::platform::ZipWriter;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::writeFile;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

std::uint16_t read16(const std::string& data, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[offset]) |
                                    static_cast<unsigned char>(data[offset + 1]) << 8);
}

std::uint32_t read32(const std::string& data, std::size_t offset) {
  return static_cast<std::uint32_t>(read16(data, offset)) |
         static_cast<std::uint32_t>(read16(data, offset + 2)) << 16;
}

// 13:45:59 local time on 25 May 2026 in the zone $TZ names.
std::chrono::system_clock::time_point may25At134559() {
  return *Dates::fromCivil(CivilTime{2026, 5, 25, 13, 45, 59});
}

TEST(Zip, EmptyArchiveIsTheEndRecordAlone) {
  const std::string archive = ZipWriter::archive({}, std::chrono::system_clock::now());
  EXPECT_EQ(archive, bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Zip, OneStoredEntryByteForByte) {
  ScopedEnvironment zone("TZ", "Europe/Berlin");
  const std::string archive = ZipWriter::archive({{"a", "abc"}}, may25At134559());
  const std::string local = bytes({0x50, 0x4B, 0x03, 0x04,  // signature
                                   0x14, 0x00,              // version needed: 2.0
                                   0x00, 0x08,              // flags: UTF-8 name
                                   0x00, 0x00,              // stored
                                   0xBD, 0x6D,              // time 13:45:58
                                   0xB9, 0x5C,              // date 2026-05-25
                                   0xC2, 0x41, 0x24, 0x35,  // CRC-32 of "abc"
                                   0x03, 0x00, 0x00, 0x00,  // compressed size
                                   0x03, 0x00, 0x00, 0x00,  // uncompressed size
                                   0x01, 0x00,              // name length
                                   0x00, 0x00}) +           // extra length
                            "a" +
                            "abc";
  const std::string central =
      bytes({0x50, 0x4B, 0x01, 0x02,                                      // signature
             0x14, 0x00,                                                  // version made by
             0x14, 0x00,                                                  // version needed
             0x00, 0x08,                                                  // flags
             0x00, 0x00,                                                  // stored
             0xBD, 0x6D, 0xB9, 0x5C,                                      // time, date
             0xC2, 0x41, 0x24, 0x35,                                      // CRC-32
             0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,  // name length
             0x00, 0x00,                                                  // extra
             0x00, 0x00,                                                  // comment
             0x00, 0x00,                                                  // disk number start
             0x00, 0x00,                                                  // internal attributes
             0x00, 0x00, 0x00, 0x00,                                      // external attributes
             0x00, 0x00, 0x00, 0x00}) +                                   // local header offset
      "a";
  const std::string end =
      bytes({0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,  // entries
             0x2F, 0x00, 0x00, 0x00,                                                  // directory size 47
             0x22, 0x00, 0x00, 0x00,                                                  // directory offset 34
             0x00, 0x00});
  ASSERT_EQ(local.size(), 34u);
  ASSERT_EQ(central.size(), 47u);
  EXPECT_EQ(archive, local + central + end);
}

TEST(Zip, OffsetsSizesAndNamesOfSeveralEntries) {
  ScopedEnvironment zone("TZ", "UTC");
  const std::vector<ZipWriter::Entry> entries = {
      {"[Content_Types].xml", "<Types/>"},
      {"empty", ""},
      {"Notizen/Übersicht – 東京.txt", std::string("bin\0ary\xff", 8)},
  };
  const std::string archive = ZipWriter::archive(entries, std::chrono::system_clock::now());

  std::size_t offset = 0;
  std::vector<std::uint32_t> offsets;
  for (const auto& entry : entries) {
    offsets.push_back(static_cast<std::uint32_t>(offset));
    ASSERT_EQ(read32(archive, offset), 0x04034B50u);
    EXPECT_EQ(read16(archive, offset + 6), 0x0800);
    EXPECT_EQ(read16(archive, offset + 8), 0);
    EXPECT_EQ(read32(archive, offset + 14), ZipWriter::crc32(entry.data));
    EXPECT_EQ(read32(archive, offset + 18), entry.data.size());
    EXPECT_EQ(read32(archive, offset + 22), entry.data.size());
    EXPECT_EQ(read16(archive, offset + 26), entry.path.size());  // bytes, not characters
    EXPECT_EQ(archive.substr(offset + 30, entry.path.size()), entry.path);
    EXPECT_EQ(archive.substr(offset + 30 + entry.path.size(), entry.data.size()), entry.data);
    offset += 30 + entry.path.size() + entry.data.size();
  }
  EXPECT_EQ(read32(archive, 30 + 19 + 8 + 14), 0u) << "an empty entry has CRC 0";

  const std::size_t directoryOffset = offset;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(read32(archive, offset), 0x02014B50u);
    EXPECT_EQ(read16(archive, offset + 8), 0x0800);
    EXPECT_EQ(read16(archive, offset + 28), entries[i].path.size());
    EXPECT_EQ(read32(archive, offset + 42), offsets[i]);
    EXPECT_EQ(archive.substr(offset + 46, entries[i].path.size()), entries[i].path);
    offset += 46 + entries[i].path.size();
  }
  ASSERT_EQ(archive.size(), offset + 22);
  EXPECT_EQ(read32(archive, offset), 0x06054B50u);
  EXPECT_EQ(read16(archive, offset + 8), 3);
  EXPECT_EQ(read16(archive, offset + 10), 3);
  EXPECT_EQ(read32(archive, offset + 12), offset - directoryOffset);
  EXPECT_EQ(read32(archive, offset + 16), directoryOffset);
}

TEST(Zip, Crc32MatchesTheStandardCheckValues) {
  EXPECT_EQ(ZipWriter::crc32(""), 0u);
  EXPECT_EQ(ZipWriter::crc32("abc"), 0x352441C2u);
  EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(ZipWriter::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(ZipWriter::crc32(std::string(1, '\0')), 0xD202EF8Du);
}

TEST(Zip, DosTimestampsInTheCurrentZone) {
  struct Case {
    const char* zone;
    CivilTime local;
    std::uint16_t time, date;
  };
  const std::vector<Case> cases = {
      {"Europe/Berlin", {2026, 5, 25, 13, 45, 59}, 0x6DBD, 0x5CB9},
      {"America/New_York", {2026, 5, 25, 13, 45, 59}, 0x6DBD, 0x5CB9},
      {"UTC", {1980, 1, 1, 0, 0, 0}, 0x0000, 0x0021},
      {"UTC", {2026, 12, 31, 23, 59, 58}, 23 * 2048 + 59 * 32 + 29, 46 * 512 + 12 * 32 + 31},
      {"UTC", {1975, 7, 4, 12, 0, 1}, 12 * 2048, 0 * 512 + 7 * 32 + 4},             // before 1980: year 1980
      {"UTC", {2150, 3, 9, 8, 30, 0}, 8 * 2048 + 30 * 32, 127 * 512 + 3 * 32 + 9},  // past 2107: year 2107
  };
  for (const auto& c : cases) {
    ScopedEnvironment zone("TZ", c.zone);
    auto stamp = ZipWriter::dosTimestamp(*Dates::fromCivil(c.local));
    EXPECT_EQ(stamp.time, c.time) << c.zone << " " << c.local.year;
    EXPECT_EQ(stamp.date, c.date) << c.zone << " " << c.local.year;
  }

  // The same instant is written as the wall time of whichever zone is in force.
  ScopedEnvironment berlin("TZ", "Europe/Berlin");
  const auto instant = may25At134559();  // 11:45:59 UTC
  ScopedEnvironment utc("TZ", "UTC");
  EXPECT_EQ(ZipWriter::dosTimestamp(instant).time, 11 * 2048 + 45 * 32 + 29);
}

TEST(Zip, WriteReplacesTheDestinationInOneStep) {
  TempDir folder;
  const fs::path destination = folder.path() / "out.zip";
  writeFile(destination, "previous content");
  const auto now = std::chrono::system_clock::now();
  ZipWriter::write({{"a", "abc"}}, destination, now);
  EXPECT_EQ(readFile(destination), ZipWriter::archive({{"a", "abc"}}, now));
  // Nothing but the archive is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(Zip, FailedWriteLeavesWhatWasThere) {
  TempDir folder;
  // A folder in the way cannot be replaced by a file.
  const fs::path occupied = folder.path() / "occupied.zip";
  writeFile(occupied / "keep.txt", "kept");
  EXPECT_THROW(ZipWriter::write({{"a", "abc"}}, occupied, std::chrono::system_clock::now()), Error);
  EXPECT_EQ(readFile(occupied / "keep.txt"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  // A parent that is a file.
  writeFile(folder.path() / "file", "x");
  EXPECT_THROW(ZipWriter::write({}, folder.path() / "file" / "out.zip", std::chrono::system_clock::now()),
               Error);
}

TEST(Zip, RefusesWhatTheClassicFormatCannotHold) {
  TempDir folder;
  const fs::path destination = folder.path() / "big.zip";
  const auto now = std::chrono::system_clock::now();

  std::vector<ZipWriter::Entry> tooMany(65536, ZipWriter::Entry{"x", ""});
  try {
    ZipWriter::write(tooMany, destination, now);
    FAIL() << "65,536 entries were accepted";
  } catch (const Error& error) {
    EXPECT_EQ(error.domain(), "Zip");
  }
  tooMany.pop_back();
  EXPECT_NO_THROW(ZipWriter::archive(tooMany, now));

  EXPECT_THROW(ZipWriter::write({{std::string(65536, 'n'), ""}}, destination, now), Error);
  EXPECT_NO_THROW(ZipWriter::archive({{std::string(65535, 'n'), ""}}, now));
  EXPECT_FALSE(fs::exists(destination));
}

}  // namespace
