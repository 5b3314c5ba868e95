// The capture-event log: the line format (sorted keys, string values, reserved keys kept by the
// entry), reading back, and a log that survives a torn or damaged line.
// label: unit
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "core/session/CaptureEventEntry.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

using platform::Dates;

platform::TimePoint at(const char* text) {
  return *Dates::parseISO8601(text);
}

void appendBytes(const std::filesystem::path& folder, const std::string& bytes) {
  std::ofstream out(folder / CaptureEventEntry::fileName, std::ios::binary | std::ios::app);
  out << bytes;
}

TEST(CaptureEventEntryTest, LineHasSortedStringKeysAndTheEntryOwnsItsReservedKeys) {
  CaptureEventEntry entry{at("2024-05-06T14:03:27.512Z"),
                          "raised",
                          "microphoneStalled",
                          "critical",
                          "capture",
                          "No audio from /dev/snd",
                          {{"kind", "other"}, {"date", "x"}, {"zeta", "1"}, {"alpha", "2"}}};
  EXPECT_EQ(*entry.jsonLine(),
            "{\"alpha\":\"2\",\"code\":\"microphoneStalled\",\"date\":\"2024-05-06T14:03:27.512Z\","
            "\"detail\":\"No audio from \\/dev\\/snd\",\"kind\":\"raised\",\"origin\":\"capture\","
            "\"severity\":\"critical\",\"zeta\":\"1\"}\n");
  const auto back = CaptureEventEntry::fromJsonLine(*entry.jsonLine());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, "raised");
  EXPECT_EQ(back->date, entry.date);
  EXPECT_EQ(back->fields, (std::map<std::string, std::string>{{"alpha", "2"}, {"zeta", "1"}}));
}

TEST(CaptureEventEntryTest, EmptyDetailIsKeptApartFromNoDetail) {
  CaptureEventEntry withEmpty{
      at("2024-05-06T14:03:27Z"), "cleared", "microphoneStalled", std::nullopt, "legacy", "", {}};
  CaptureEventEntry without{at("2024-05-06T14:03:27Z"),
                            "recording-paused",
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            {}};
  EXPECT_NE(withEmpty.jsonLine()->find("\"detail\":\"\""), std::string::npos);
  EXPECT_EQ(without.jsonLine()->find("detail"), std::string::npos);
  EXPECT_EQ(CaptureEventEntry::fromJsonLine(*withEmpty.jsonLine()), withEmpty);
  EXPECT_EQ(CaptureEventEntry::fromJsonLine(*without.jsonLine()), without);
}

TEST(CaptureEventEntryTest, ReadingRulesForSingleLines) {
  struct Case {
    const char* line;
    bool readable;
  };
  const Case cases[] = {
      {R"({"date":"2024-05-06T14:03:27Z","kind":"raised"})", true},    // no fraction
      {R"({"date":"6 May 2024","kind":"raised"})", false},             // not ISO 8601
      {R"({"date":"2024-05-06T14:03:27.5Z"})", false},                 // no kind
      {R"({"date":"2024-05-06T14:03:27.5Z","kind":3})", false},        // kind not a string
      {R"(["date","kind"])", false},                                   // not an object
      {R"({"date":"2024-05-06T14:03:27.5Z","kind":"raised")", false},  // torn
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaptureEventEntry::fromJsonLine(c.line).has_value(), c.readable) << c.line;

  const auto odd = CaptureEventEntry::fromJsonLine(
      R"({"date":"2024-05-06T14:03:27.500Z","kind":"raised","code":7,"audioSeconds":12.5})");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->code);
  EXPECT_EQ(odd->fields.at("audioSeconds"), "12.5");
  EXPECT_EQ(Dates::iso8601(odd->date, true), "2024-05-06T14:03:27.500Z");
}

TEST(CaptureEventEntryTest, AppendCreatesThePrivateFileAndRepeatsReadBackAsEqualEntries) {
  platform::TempDir folder;
  const CaptureEventEntry entry{at("2024-05-06T14:03:27.512Z"),
                                "recording-started",
                                std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                {{"systemAudioEnabled", "true"}}};
  CaptureEventEntry::append(entry, folder.path());
  CaptureEventEntry::append(entry, folder.path());
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / CaptureEventEntry::fileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(CaptureEventEntry::readAll(folder.path()), (std::vector<CaptureEventEntry>{entry, entry}));
}

TEST(CaptureEventEntryTest, ATornOrDamagedLineCostsOnlyItself) {
  platform::TempDir folder;
  const CaptureEventEntry first{
      at("2024-05-06T10:02:00Z"), "raised", "microphoneStalled", "critical", "capture", "", {}};
  const CaptureEventEntry last{
      at("2024-05-06T10:05:00Z"), "cleared", "microphoneStalled", std::nullopt, "capture", "back", {}};
  CaptureEventEntry::append(first, folder.path());
  // The remains of a write cut inside a multi-byte character, then a line of bytes that are not
  // UTF-8 at all, then blank lines.
  appendBytes(folder.path(), "{\"date\":\"2024-05-06T10:03:00Z\",\"kind\":\"raised\",\"detail\":\"Mikro\xC3");
  appendBytes(folder.path(), "\n\xFF\xFE garbage\n\n\n");
  CaptureEventEntry::append(last, folder.path());
  appendBytes(folder.path(), last.jsonLine()->substr(0, last.jsonLine()->size() - 1));  // no final line feed
  EXPECT_EQ(CaptureEventEntry::readAll(folder.path()), (std::vector<CaptureEventEntry>{first, last, last}));
}

TEST(CaptureEventEntryTest, MissingFileReadsEmptyAndAMissingFolderThrows) {
  platform::TempDir folder;
  EXPECT_TRUE(CaptureEventEntry::readAll(folder.path()).empty());
  const CaptureEventEntry entry{
      at("2024-05-06T10:02:00Z"), "processing", std::nullopt, std::nullopt, std::nullopt, "x", {}};
  EXPECT_THROW(CaptureEventEntry::append(entry, folder.path() / "gone"), CaptureEventLogError);
  CaptureEventEntry broken = entry;
  broken.detail = std::string("\xFF");
  EXPECT_FALSE(broken.jsonLine());
  EXPECT_THROW(CaptureEventEntry::append(broken, folder.path()), CaptureEventLogError);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / CaptureEventEntry::fileName));
}

}  // namespace
}  // namespace murmelvane
