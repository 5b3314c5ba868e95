// The cross-session participant directory: counting, order, name and address lookups, suggestions.
#include <gtest/gtest.h>

#include "core/people/ParticipantDirectory.h"
#include "platform/Json.h"

using murmelvane::MeetingParticipant;
using murmelvane::ParticipantAffiliation;
using murmelvane::ParticipantDirectory;
using murmelvane::ParticipantSource;
using murmelvane::platform::Json;
using Entry = murmelvane::ParticipantDirectory::Entry;

namespace {

using Opt = std::optional<std::string>;
using Entries = std::vector<Entry>;
constexpr auto internal = ParticipantAffiliation::internal;
constexpr auto external = ParticipantAffiliation::external;
constexpr auto unknown = ParticipantAffiliation::unknown;

MeetingParticipant person(Opt name, Opt email, ParticipantAffiliation affiliation = unknown) {
  return MeetingParticipant{std::move(name), std::move(email), affiliation, ParticipantSource::manual};
}

ParticipantDirectory directoryOf(const std::vector<std::pair<std::string, int>>& displays) {
  ParticipantDirectory directory;
  for (const auto& [display, times] : displays) {
    const auto participant =
        MeetingParticipant::parse(display, std::nullopt, std::nullopt, ParticipantSource::manual);
    for (int i = 0; i < times; ++i) directory.add(*participant);
  }
  return directory;
}

std::vector<std::string> displays(const Entries& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries) result.push_back(entry.display);
  return result;
}

TEST(ParticipantDirectory, CountsOneEntryPerSpellingIgnoringCase) {
  ParticipantDirectory directory;
  EXPECT_TRUE(directory.isEmpty());
  directory.add(person("Ana Lima", "ana@acme.io"));
  directory.add(person("ANA LIMA", "Ana@Acme.io", internal));
  directory.add(person(std::nullopt, std::nullopt, internal));
  directory.add(person("Luis\n", std::nullopt, internal));
  directory.add(person("Luis", std::nullopt, external));
  EXPECT_EQ(directory.count(), 2u);
  EXPECT_EQ(directory.entries(), (Entries{{"Ana Lima <ana@acme.io>", internal, 2}, {"Luis", internal, 2}}));
  EXPECT_EQ(directory.counts().count("ana lima <ana@acme.io>"), 1u);
}

TEST(ParticipantDirectory, AddsTheParticipantsOfASessionsMetadata) {
  ParticipantDirectory directory;
  directory.add(murmelvane::platform::JsonFile::parse(R"({"calendarEvent": {"accountEmail": "me@acme.io",
    "attendees": ["Ana <ana@acme.io>", "luis@other.org"]}})"));
  directory.add(murmelvane::platform::JsonFile::parse(R"({"meetingContext": {"title": "",
    "participants": [{"name": "Ana", "email": "ana@acme.io", "affiliation": "internal", "source": "manual"}],
    "excluded": ["luis@other.org"]}})"));
  directory.add(Json::object());
  directory.add(murmelvane::platform::JsonFile::parse(R"({"meetingContext": {"participants": []}})"));
  EXPECT_EQ(directory.entries(),
            (Entries{{"Ana <ana@acme.io>", internal, 2}, {"luis@other.org", external, 1}}));
}

TEST(ParticipantDirectory, EqualCountsInCaseInsensitiveOrder) {
  const auto directory =
      directoryOf({{"bo", 1}, {"Cy", 2}, {"Ana", 1}, {"Émile", 1}, {"zed", 2}, {"Bob", 1}});
  EXPECT_EQ(displays(directory.entries()),
            (std::vector<std::string>{"Cy", "zed", "Ana", "bo", "Bob", "Émile"}));
}

TEST(ParticipantDirectory, NameForAnAddress) {
  const auto directory = directoryOf({{"ana@acme.io", 5},
                                      {"Ana Lima <ANA@acme.io>", 2},
                                      {"A. Lima <ana@acme.io>", 1},
                                      {"Luis <luis@x.io>", 1}});
  EXPECT_EQ(directory.name(" Ana@ACME.io \n"), "Ana Lima");
  EXPECT_EQ(directory.name("luis@x.io"), "Luis");
  EXPECT_EQ(directory.name("nobody@x.io"), std::nullopt);
  EXPECT_EQ(directory.name(" \n"), std::nullopt);
  EXPECT_EQ(directoryOf({{"ana@acme.io", 1}}).name("ana@acme.io"), std::nullopt);
}

TEST(ParticipantDirectory, AddressForAFullName) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> entries;
    Opt expected;
  };
  const Case cases[] = {
      {"Ana Lima", {{"Ana Lima <ana@acme.io>", 1}, {"Ana <ana2@x.io>", 3}}, "ana@acme.io"},
      {"ana  LIMA", {{"Ána Lima <ana@acme.io>", 1}}, "ana@acme.io"},
      {"Ana", {{"Ana <ana@acme.io>", 1}}, std::nullopt},
      {"Ana Lima", {{"Ana Lima <ana@acme.io>", 1}, {"Ana Lima <ana@other.io>", 1}}, std::nullopt},
      {"Ana Lima", {{"Ana Lima <ana@acme.io>", 2}, {"Ana  Lima <ANA@ACME.IO>", 1}}, "ana@acme.io"},
      {"Ana Lima", {{"ana.lima@acme.io", 1}}, "ana.lima@acme.io"},
      {"Ana Lima", {{"ana@acme.io", 1}}, std::nullopt},
      {"Ana Lima", {{"Ana Souza <ana.lima@acme.io>", 1}}, std::nullopt},
      {"Ana Lima", {{"ana.lima@acme.io", 2}, {"Ana Lima <alima@other.io>", 1}}, std::nullopt},
      {"Ana Lima", {{"Ana Lima", 4}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directoryOf(c.entries).email(c.name), c.expected) << c.name << " / " << c.entries.front().first;
  }
}

TEST(ParticipantDirectory, Suggestions) {
  const auto directory = directoryOf(
      {{"Ana Lima <ana@acme.io>", 3}, {"Luis <luis@other.org>", 2}, {"Bo Berg", 2}, {"cy@acme.io", 1}});
  EXPECT_EQ(displays(directory.suggestions("", {}, 2)),
            (std::vector<std::string>{"Ana Lima <ana@acme.io>", "Bo Berg"}));
  EXPECT_EQ(displays(directory.suggestions(" \n", {" ana lima <ANA@acme.io>\n"}, 10)),
            (std::vector<std::string>{"Bo Berg", "Luis <luis@other.org>", "cy@acme.io"}));
  EXPECT_EQ(displays(directory.suggestions("ACME", {}, 10)),
            (std::vector<std::string>{"Ana Lima <ana@acme.io>", "cy@acme.io"}));
  EXPECT_EQ(displays(directory.suggestions("berg", {}, 10)), (std::vector<std::string>{"Bo Berg"}));
  EXPECT_TRUE(directory.suggestions("", {}, 0).empty());
  EXPECT_TRUE(directory.suggestions("", {}, -1).empty());
  EXPECT_TRUE(directory.suggestions("nobody", {}, 4).empty());
}

}  // namespace
