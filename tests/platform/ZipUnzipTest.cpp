// Archives of the ZIP writer read back by Info-ZIP's unzip: integrity, names, contents, times.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Zip.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::platform::CivilTime;
using murmelvane::platform::Dates;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::ProcessResult;
using murmelvane::platform::TempDir;
using murmelvane::platform::ZipWriter;
using murmelvane::testing::ScopedEnvironment;

ProcessResult unzip(std::vector<std::string> arguments) {
  ProcessOptions options;
  options.executable = "unzip";
  options.arguments = std::move(arguments);
  options.environment = std::map<std::string, std::string>{
      {"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}, {"TZ", "Europe/Berlin"}};
  return Process::run(options);
}

const std::vector<ZipWriter::Entry> sampleEntries() {
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  return {
      {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
      {"word/document.xml", "<w:document/>"},
      {"empty.txt", ""},
      {"Notizen/Übersicht – 東京.txt", "Grüße\n"},
      {"data/blob.bin", binary},
  };
}

TEST(ZipUnzip, UnzipAcceptsAMultiFileArchive) {
  ScopedEnvironment zone("TZ", "Europe/Berlin");
  TempDir folder;
  const fs::path archive = folder.path() / "sample.zip";
  ZipWriter::write(sampleEntries(), archive, *Dates::fromCivil(CivilTime{2026, 5, 25, 13, 45, 59}));

  ProcessResult test = unzip({"-t", archive.string()});
  EXPECT_TRUE(test.succeeded()) << test.standardOutput << test.standardError;
  EXPECT_NE(test.standardOutput.find("No errors detected"), std::string::npos) << test.standardOutput;

  // Stored, not deflated, with the local wall time to two seconds.
  ProcessResult verbose = unzip({"-v", archive.string()});
  ASSERT_TRUE(verbose.succeeded());
  EXPECT_NE(verbose.standardOutput.find("Stored"), std::string::npos);
  EXPECT_EQ(verbose.standardOutput.find("Defl"), std::string::npos);
  EXPECT_NE(verbose.standardOutput.find("2026-05-25 13:45"), std::string::npos) << verbose.standardOutput;
}

// Debian's unzip reads the names of entries made on an MS-DOS host as code page 437 whatever flag
// bit 11 says, so the UTF-8 names are checked with Python's zipfile, which honours the flag.
TEST(ZipUnzip, AnotherReaderSeesUtf8NamesTimesAndData) {
  ScopedEnvironment zone("TZ", "Europe/Berlin");
  TempDir folder;
  const fs::path archive = folder.path() / "sample.zip";
  ZipWriter::write(sampleEntries(), archive, *Dates::fromCivil(CivilTime{2026, 5, 25, 13, 45, 59}));

  ProcessOptions options;
  options.executable = "python3";
  options.arguments = {
      "-c",
      "import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    d = z.read(i)\n"
      "    print(i.filename, hex(i.flag_bits), i.compress_type, i.create_version,\n"
      "          '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, len(d), hex(zlib.crc32(d)))\n",
      archive.string()};
  options.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
  ProcessResult listing = Process::run(options);
  ASSERT_TRUE(listing.succeeded()) << listing.standardError;
  std::string expected;
  for (const auto& entry : sampleEntries()) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%x", ZipWriter::crc32(entry.data));
    expected += entry.path + " 0x800 0 20 2026-05-25 13:45:58 " + std::to_string(entry.data.size()) + " " +
                crc + "\n";
  }
  EXPECT_EQ(listing.standardOutput, expected);
}

TEST(ZipUnzip, ExtractedFilesHoldTheEntriesBytes) {
  TempDir folder;
  const fs::path archive = folder.path() / "sample.zip";
  ZipWriter::write(sampleEntries(), archive, std::chrono::system_clock::now());
  const fs::path target = folder.path() / "out";
  ProcessResult extract = unzip({"-q", archive.string(), "-d", target.string()});
  ASSERT_TRUE(extract.succeeded()) << extract.standardOutput << extract.standardError;
  for (const auto& entry : sampleEntries()) {
    if (entry.path.find("Notizen/") == 0) continue;  // see above
    EXPECT_EQ(murmelvane::testing::readFile(target / fs::path(entry.path)), entry.data) << entry.path;
  }
}

TEST(ZipUnzip, UnzipAcceptsTheEmptyArchive) {
  TempDir folder;
  const fs::path archive = folder.path() / "empty.zip";
  ZipWriter::write({}, archive, std::chrono::system_clock::now());
  EXPECT_EQ(fs::file_size(archive), 22u);
  // unzip reports an archive without entries as a warning (status 1) rather than a damaged one (2+).
  ProcessResult listing = unzip({"-l", archive.string()});
  EXPECT_LE(listing.exitStatus, 1) << listing.standardOutput << listing.standardError;
  EXPECT_NE((listing.standardOutput + listing.standardError).find("zipfile is empty"), std::string::npos)
      << listing.standardOutput << listing.standardError;
}

}  // namespace
