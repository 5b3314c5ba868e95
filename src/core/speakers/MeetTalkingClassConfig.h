// The DOM classes that mark Meet's speaking tile as configured: built in, fetched from the update
// server at most every six hours and kept in the preferences, and a local list set outside the app.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace murmelvane {

struct MeetTalkingClassConfig {
  static constexpr std::array<std::string_view, 2> builtInClasses = {"kssMZb", "v5h6Xc"};
  // Tile keys the detector takes for the local user's own tile.
  static constexpr std::array<std::string_view, 10> localIdentityWords = {"you", "me",   "tu",  "yo", "voce",
                                                                          "moi", "vous", "ich", "du", "te"};
  static constexpr const char* remoteKey = PreferenceKeys::callSpeakerMeetTalkingClassesRemote;
  static constexpr const char* localKey = PreferenceKeys::callSpeakerMeetTalkingClasses;
  static constexpr const char* lastFetchKey = PreferenceKeys::callSpeakerMeetConfigLastFetch;
  static constexpr double refreshIntervalSeconds = 21600;
  static constexpr const char* baseURLVariable = "MURMELVANE_UPDATE_BASE_URL";
  static constexpr const char* defaultBaseURL = "https://updates.murmelvane.app";
  static constexpr const char* configPath = "/meet-config.json";

  // Trimmed, 3 to 32 characters, each a letter, mark, number, "-" or "_".
  static std::optional<std::string> validClassName(std::string_view text);
  // The built-in classes with the valid entries of the remote and local lists.
  static std::set<std::string> configuredMeetTalkingClasses(const platform::Preferences& preferences);
  // The valid classes of a fetched configuration, in order; nullopt when it holds none or is malformed.
  static std::optional<std::vector<std::string>> classesFromConfig(std::string_view body);

  // Fetches the configuration when six hours passed since the last attempt, stamping the attempt
  // first so that a failing server is not asked again sooner. Blocks: call it off the main thread.
  // Every failure is silent and keeps the stored list; the kept classes when a new list was stored.
  static std::optional<std::vector<std::string>> refreshIfDue(platform::Preferences& preferences,
                                                              platform::HttpClient& http,
                                                              const platform::Clock& clock);
};

}  // namespace murmelvane
