// Dates: the current zone from $TZ, patterns in pinned zones, DST boundaries, strict parsing,
// ISO 8601 forms, the 2001 reference epoch and civil fields.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "platform/Dates.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::CivilTime;
using murmelvane::platform::Dates;
using murmelvane::platform::TimePoint;
using murmelvane::testing::ScopedEnvironment;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TimePoint at(long long secondsSince1970) {
  return TimePoint(std::chrono::seconds(secondsSince1970));
}

const TimePoint kMeeting = at(1797237881);        // 2026-12-14T08:44:41Z, a Monday
const TimePoint kBerlinSpring = at(1774746000);   // 2026-03-29T01:00:00Z: Berlin moves to summer time
const TimePoint kBerlinAutumn = at(1792890000);   // 2026-10-25T01:00:00Z: Berlin moves back
const TimePoint kNewYorkSpring = at(1772953200);  // 2026-03-08T07:00:00Z: New York moves to summer time

}  // namespace

TEST(Dates, CurrentTimeZoneFollowsTZ) {
  struct Case {
    std::optional<std::string> tz;
    std::string expected;
  };
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/America/Sao_Paulo", "America/Sao_Paulo"},
      {":/usr/share/zoneinfo/posix/Europe/Vienna", "Europe/Vienna"},
      {"UTC", "UTC"},
      {"", "UTC"},
      {"Not/A_Zone", "UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz.value_or("(unset)"));
    ScopedEnvironment tz("TZ", c.tz);
    EXPECT_EQ(Dates::currentTimeZone(), c.expected);
  }
  ScopedEnvironment unset("TZ", std::nullopt);
  EXPECT_TRUE(Dates::isValidTimeZone(Dates::currentTimeZone()));
}

TEST(Dates, FormatInPinnedZones) {
  const std::string pattern = "yyyy-MM-dd'T'HH:mm:ssXXXXX";
  EXPECT_EQ(Dates::format(kMeeting, pattern, "Europe/Berlin"), "2026-12-14T09:44:41+01:00");
  EXPECT_EQ(Dates::format(kMeeting, pattern, "UTC"), "2026-12-14T08:44:41Z");
  EXPECT_EQ(Dates::format(kMeeting, pattern, "America/New_York"), "2026-12-14T03:44:41-05:00");
  EXPECT_EQ(Dates::format(kMeeting, pattern, "Asia/Kolkata"), "2026-12-14T14:14:41+05:30");
  EXPECT_EQ(Dates::format(kMeeting, "yyyy-MM-dd_HH-mm", "Europe/Berlin"), "2026-12-14_09-44");
  EXPECT_EQ(Dates::format(kMeeting, "EEEE, MMMM d", "UTC"), "Monday, December 14");
  EXPECT_EQ(Dates::format(kMeeting, "EEEE d. MMMM", "UTC", "de_DE"), "Montag 14. Dezember");

  // An empty zone is the current one, read again at every call.
  {
    ScopedEnvironment tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(Dates::format(kMeeting, pattern), "2026-12-14T17:44:41+09:00");
  }
  {
    ScopedEnvironment tz("TZ", "Europe/Berlin");
    EXPECT_EQ(Dates::format(kMeeting, pattern), "2026-12-14T09:44:41+01:00");
  }
  // An unknown zone is UTC.
  EXPECT_EQ(Dates::format(kMeeting, pattern, "Nowhere/City"), "2026-12-14T08:44:41Z");
}

// The user's locale comes from the environment the way the C library reads it; the date and time
// lengths are the locale's own wording, not one fixed pattern.
TEST(Dates, LocaleWordingFollowsTheUsersLocale) {
  struct Case {
    std::optional<std::string> all, time, lang;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE"},
      {std::nullopt, "fr_FR.UTF-8@euro", "de_DE.UTF-8", "fr_FR"},
      {"it_IT", "fr_FR", "de_DE", "it_IT"},
      {"", "", "sv_SE.utf8", "sv_SE"},
      {std::nullopt, std::nullopt, "C.UTF-8", "en_US_POSIX"},
      {"POSIX", std::nullopt, "de_DE.UTF-8", "en_US_POSIX"},
      {std::nullopt, std::nullopt, std::nullopt, "en_US_POSIX"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment all("LC_ALL", c.all), time("LC_TIME", c.time), lang("LANG", c.lang);
    EXPECT_EQ(Dates::userLocale(), c.expected) << c.all.value_or("-") << " " << c.time.value_or("-") << " "
                                               << c.lang.value_or("-");
  }

  using Length = Dates::Length;
  EXPECT_EQ(Dates::formatInLocale(kMeeting, Length::medium, Length::shortForm, "Europe/Berlin", "de_DE"),
            "14.12.2026, 09:44");
  EXPECT_EQ(Dates::formatInLocale(kMeeting, Length::medium, Length::none, "UTC", "fr_FR"), "14 déc. 2026");
  EXPECT_EQ(Dates::formatInLocale(kMeeting, Length::none, Length::shortForm, "UTC", "de_DE"), "08:44");
  const std::string english = Dates::formatInLocale(kMeeting, Length::medium, Length::shortForm, "UTC", "en_US");
  EXPECT_TRUE(english.starts_with("Dec 14, 2026, 8:44")) << english;
  EXPECT_TRUE(english.ends_with("AM")) << english;
  // Without a locale the environment's is used.
  ScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(Dates::formatInLocale(kMeeting, Length::medium, Length::shortForm, "UTC"), "14.12.2026, 08:44");
}

TEST(Dates, DaylightSavingBoundaries) {
  const std::string pattern = "yyyy-MM-dd HH:mm:ss XXX";
  EXPECT_EQ(Dates::format(kBerlinSpring - 1s, pattern, "Europe/Berlin"), "2026-03-29 01:59:59 +01:00");
  EXPECT_EQ(Dates::format(kBerlinSpring, pattern, "Europe/Berlin"), "2026-03-29 03:00:00 +02:00");
  EXPECT_EQ(Dates::utcOffsetSeconds(kBerlinSpring - 1s, "Europe/Berlin"), 3600);
  EXPECT_EQ(Dates::utcOffsetSeconds(kBerlinSpring, "Europe/Berlin"), 7200);
  EXPECT_EQ(Dates::format(kBerlinAutumn - 1s, pattern, "Europe/Berlin"), "2026-10-25 02:59:59 +02:00");
  EXPECT_EQ(Dates::format(kBerlinAutumn, pattern, "Europe/Berlin"), "2026-10-25 02:00:00 +01:00");
  EXPECT_EQ(Dates::utcOffsetSeconds(kNewYorkSpring - 1s, "America/New_York"), -5 * 3600);
  EXPECT_EQ(Dates::utcOffsetSeconds(kNewYorkSpring, "America/New_York"), -4 * 3600);
  EXPECT_EQ(Dates::utcOffsetSeconds(kMeeting, "UTC"), 0);

  // Parsing the same wall time on either side of the shift.
  EXPECT_EQ(Dates::parse("2026-03-29 01:30", "yyyy-MM-dd HH:mm", "Europe/Berlin"), kBerlinSpring - 30min);
  EXPECT_EQ(Dates::parse("2026-03-29 03:30", "yyyy-MM-dd HH:mm", "Europe/Berlin"), kBerlinSpring + 30min);
}

TEST(Dates, CivilFieldsAndBack) {
  CivilTime berlin = Dates::civil(kMeeting + 250ms, "Europe/Berlin");
  EXPECT_EQ(berlin.year, 2026);
  EXPECT_EQ(berlin.month, 12);
  EXPECT_EQ(berlin.day, 14);
  EXPECT_EQ(berlin.hour, 9);
  EXPECT_EQ(berlin.minute, 44);
  EXPECT_EQ(berlin.second, 41);
  EXPECT_EQ(berlin.millisecond, 250);
  EXPECT_EQ(berlin.weekday, 2);  // Monday; 1 is Sunday
  EXPECT_EQ(Dates::fromCivil(berlin, "Europe/Berlin"), kMeeting + 250ms);

  // Late on Sunday in Los Angeles is already Monday in UTC.
  CivilTime la = Dates::civil(kMeeting - 10h, "America/Los_Angeles");
  EXPECT_EQ(la.day, 13);
  EXPECT_EQ(la.weekday, 1);

  {
    ScopedEnvironment tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(Dates::civil(kMeeting).hour, 17);
    EXPECT_EQ(Dates::fromCivil({2026, 12, 14, 17, 44, 41, 0, 0}), kMeeting);
  }

  // Autumn: 02:30 happens twice; the first one counts. Spring: 02:30 never happens; it is read
  // with the offset before the shift, which is 03:30 summer time.
  EXPECT_EQ(Dates::fromCivil({2026, 10, 25, 2, 30, 0, 0, 0}, "Europe/Berlin"), kBerlinAutumn - 30min);
  EXPECT_EQ(Dates::fromCivil({2026, 3, 29, 2, 30, 0, 0, 0}, "Europe/Berlin"), kBerlinSpring + 30min);

  // Fields out of range are refused rather than rolled over.
  EXPECT_FALSE(Dates::fromCivil({2026, 2, 29, 0, 0, 0, 0, 0}, "UTC").has_value());
  EXPECT_FALSE(Dates::fromCivil({2026, 13, 1, 0, 0, 0, 0, 0}, "UTC").has_value());
  EXPECT_FALSE(Dates::fromCivil({2026, 1, 1, 24, 0, 0, 0, 0}, "UTC").has_value());
  EXPECT_TRUE(Dates::fromCivil({2024, 2, 29, 12, 0, 0, 0, 0}, "UTC").has_value());
  EXPECT_EQ(Dates::fromCivil({2024, 2, 29, 12, 0, 0, 0, 0}, "UTC"), at(1709208000));
}

TEST(Dates, StrictParsing) {
  struct Case {
    std::string text;
    std::string pattern;
    std::optional<TimePoint> expected;
  };
  const Case cases[] = {
      {"2026-12-14T09:44:41+01:00", "yyyy-MM-dd'T'HH:mm:ssXXXXX", kMeeting},
      {"2026-12-14T08:44:41Z", "yyyy-MM-dd'T'HH:mm:ssXXXXX", kMeeting},
      {"2026-12-14_09-44", "yyyy-MM-dd_HH-mm", kMeeting - 41s},
      {"2026-12-14T09:44:41+01:00 ", "yyyy-MM-dd'T'HH:mm:ssXXXXX", std::nullopt},  // trailing space
      {"2026-12-14T09:44:41+01:00junk", "yyyy-MM-dd'T'HH:mm:ssXXXXX", std::nullopt},
      {"2026-12-14_09-44x", "yyyy-MM-dd_HH-mm", std::nullopt},
      {"2026-02-30_09-44", "yyyy-MM-dd_HH-mm", std::nullopt},  // no rolling over into March
      {"2026-12-14_25-00", "yyyy-MM-dd_HH-mm", std::nullopt},
      {"2026-12-14", "yyyy-MM-dd_HH-mm", std::nullopt},  // too short
      {"", "yyyy-MM-dd", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(Dates::parse(c.text, c.pattern, "Europe/Berlin"), c.expected);
  }
  // Pattern and zone round-trip.
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Pacific/Chatham"}) {
    SCOPED_TRACE(zone);
    std::string text = Dates::format(kMeeting, "yyyy-MM-dd HH:mm:ss.SSS", zone);
    EXPECT_EQ(Dates::parse(text, "yyyy-MM-dd HH:mm:ss.SSS", zone), kMeeting);
  }
}

TEST(Dates, Iso8601) {
  EXPECT_EQ(Dates::iso8601(kMeeting), "2026-12-14T08:44:41Z");
  EXPECT_EQ(Dates::iso8601(kMeeting, true), "2026-12-14T08:44:41.000Z");
  EXPECT_EQ(Dates::iso8601(kMeeting + 123999us, true), "2026-12-14T08:44:41.123Z");  // cut, not rounded
  EXPECT_EQ(Dates::iso8601(kMeeting + 999ms), "2026-12-14T08:44:41Z");
  {
    ScopedEnvironment tz("TZ", "Asia/Tokyo");  // always UTC
    EXPECT_EQ(Dates::iso8601(kMeeting), "2026-12-14T08:44:41Z");
  }

  struct Case {
    std::string text;
    std::optional<TimePoint> expected;
  };
  const Case cases[] = {
      {"2026-12-14T08:44:41Z", kMeeting},
      {"2026-12-14T08:44:41.123Z", kMeeting + 123ms},
      {"2026-12-14T09:44:41+01:00", kMeeting},
      {"2026-12-14T03:14:41.5-0530", kMeeting + 500ms},
      {"2026-12-14T08:44:41.123456Z", kMeeting + 123456us},
      {"2026-12-14T10:44:41+02", kMeeting},
      {"2024-02-29T12:00:00Z", at(1709208000)},
      {"2026-12-14T08:44:41", std::nullopt},  // no zone
      {"2026-12-14 08:44:41Z", std::nullopt},
      {"2026-12-14T08:44:41.Z", std::nullopt},
      {"2026-12-14T08:44:41Zjunk", std::nullopt},
      {"2026-12-14T08:44:41+0", std::nullopt},
      {"2026-12-14T08:44:41+01:", std::nullopt},
      {"2026-13-14T08:44:41Z", std::nullopt},
      {"2026-02-29T08:44:41Z", std::nullopt},
      {"2026-12-14T24:00:00Z", std::nullopt},
      {"26-12-14T08:44:41Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Dates::parseISO8601(c.text), c.expected);
  }
  EXPECT_EQ(Dates::parseISO8601(Dates::iso8601(kMeeting + 42ms, true)), kMeeting + 42ms);
}

// The stamp is written without ICU; it must read as ICU's pattern would anywhere a TimePoint reaches.
TEST(Dates, Iso8601AgreesWithThePatternFormatterOverTheWholeRange) {
  std::vector<TimePoint> instants{TimePoint::min(), TimePoint::max(), TimePoint{}, TimePoint(-1ns),
                                  at(951782400) - 1ns /* 2000-02-28T23:59:59.999999999 */, at(951868800),
                                  at(4107542400) /* 2100-03-01 */, at(-2208988800) /* 1900-01-01 */};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<TimePoint::rep> any(TimePoint::min().time_since_epoch().count(),
                                                   TimePoint::max().time_since_epoch().count());
  for (int i = 0; i < 2000; ++i) instants.push_back(TimePoint(TimePoint::duration(any(random))));
  for (const TimePoint instant : instants) {
    SCOPED_TRACE(instant.time_since_epoch().count());
    EXPECT_EQ(Dates::iso8601(instant), Dates::format(instant, "yyyy-MM-dd'T'HH:mm:ssXXXXX", "UTC"));
    EXPECT_EQ(Dates::iso8601(instant, true), Dates::format(instant, "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX", "UTC"));
  }
}

TEST(Dates, ReferenceEpochAndSecondsSince1970) {
  EXPECT_EQ(Dates::referenceEpochOffset, 978307200);
  EXPECT_EQ(Dates::fromSecondsSinceReferenceDate(0), at(978307200));
  EXPECT_EQ(Dates::iso8601(*Dates::fromSecondsSinceReferenceDate(0)), "2001-01-01T00:00:00Z");
  EXPECT_DOUBLE_EQ(Dates::secondsSinceReferenceDate(kMeeting), 1797237881.0 - 978307200.0);
  EXPECT_EQ(Dates::fromSecondsSinceReferenceDate(818930681.25), kMeeting + 250ms);
  EXPECT_EQ(Dates::iso8601(*Dates::fromSecondsSinceReferenceDate(-0.25), true), "2000-12-31T23:59:59.750Z");
  EXPECT_DOUBLE_EQ(Dates::secondsSince1970(kMeeting + 500ms), 1797237881.5);
  EXPECT_EQ(Dates::fromSecondsSince1970(1797237881.5), kMeeting + 500ms);
  EXPECT_EQ(Dates::fromSecondsSince1970(-1.5), TimePoint(-1500ms));
  EXPECT_EQ(Dates::iso8601(*Dates::fromSecondsSince1970(-1.5), true), "1969-12-31T23:59:58.500Z");
}

// A date far from now (year 99999 in a metadata file) once overflowed the nanosecond count; every
// reader refuses what lies outside 1920…2199 instead.
TEST(Dates, DatesOutsideTheSupportedRangeAreRefused) {
  EXPECT_EQ(Dates::parseISO8601("1920-01-01T00:00:00Z"), at(Dates::earliestSecondsSince1970));
  EXPECT_EQ(Dates::parseISO8601("2199-12-31T23:59:59Z"), at(Dates::latestSecondsSince1970));
  for (const char* text : {"1919-12-31T23:59:59Z", "2200-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                           "0000-01-01T00:00:00Z", "2199-12-31T23:59:59-01:00"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Dates::parseISO8601(text), std::nullopt);
  }

  const std::string pattern = "yyyy-MM-dd'T'HH:mm:ssXXXXX";
  EXPECT_EQ(Dates::parse("2199-12-31T23:59:59Z", pattern, "UTC"), at(Dates::latestSecondsSince1970));
  for (const char* text : {"99999-01-01T00:00:00Z", "2262-04-12T00:00:00Z", "1677-09-21T00:00:00Z",
                           "2200-01-01T00:00:00+00:00"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Dates::parse(text, pattern, "UTC"), std::nullopt);
  }
  const std::string fixture = murmelvane::testing::readFile(
      fs::path(MURMELVANE_TEST_FIXTURES) / "regressions/metadata/recorded-in-year-99999.json");
  const std::string recordedAt = "99999-01-01T10:00:00+01:00";
  ASSERT_NE(fixture.find(recordedAt), std::string::npos);
  EXPECT_EQ(Dates::parse(recordedAt, pattern), std::nullopt);

  for (double seconds : {1e300, -1e300, 3.1e12, -3.1e12, 7258118400.0, -1577923200.5,
                         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(Dates::fromSecondsSince1970(seconds), std::nullopt);
    EXPECT_EQ(Dates::fromSecondsSinceReferenceDate(seconds - Dates::referenceEpochOffset), std::nullopt);
  }
  const auto last = Dates::fromSecondsSince1970(7258118399.0);
  ASSERT_TRUE(last);
  EXPECT_EQ(std::chrono::round<std::chrono::seconds>(last->time_since_epoch()).count(), 7258118399);

  CivilTime far;
  far.year = 99999;
  EXPECT_EQ(Dates::fromCivil(far, "UTC"), std::nullopt);
  far.year = -5000;
  EXPECT_EQ(Dates::fromCivil(far, "UTC"), std::nullopt);
  far.year = 2199, far.month = 12, far.day = 31, far.hour = 23, far.minute = 59, far.second = 59;
  EXPECT_EQ(Dates::fromCivil(far, "UTC"), at(Dates::latestSecondsSince1970));
}

TEST(Dates, ValidTimeZones) {
  for (const char* zone : {"Europe/Berlin", "UTC", "GMT", "America/Argentina/Buenos_Aires", "Etc/GMT+5"}) {
    EXPECT_TRUE(Dates::isValidTimeZone(zone)) << zone;
  }
  for (const char* zone : {"", "Mars/Olympus_Mons", "Europe/Berlin ", "Etc/Unknown"}) {
    EXPECT_FALSE(Dates::isValidTimeZone(zone)) << zone;
  }
}
