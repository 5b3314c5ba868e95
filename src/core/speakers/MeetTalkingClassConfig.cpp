// Configured Meet speaking-tile classes and their refresh from the update server.
#include "core/speakers/MeetTalkingClassConfig.h"

#include <chrono>

#include "platform/Text.h"

namespace murmelvane {
using platform::Json;
using platform::Text;

namespace {

void addValid(const std::optional<Json>& list, std::set<std::string>& classes) {
  if (!list || !list->is_array()) return;
  for (const auto& item : *list) {
    if (!item.is_string()) continue;
    if (auto name = MeetTalkingClassConfig::validClassName(item.get<std::string>()))
      classes.insert(std::move(*name));
  }
}

double secondsSince1970(platform::TimePoint time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

std::optional<std::string> MeetTalkingClassConfig::validClassName(std::string_view text) {
  auto name = Text::trim(text);
  const auto scalars = Text::toUtf32(name);
  if (scalars.size() < 3 || scalars.size() > 32) return std::nullopt;
  for (const char32_t c : scalars) {
    if (!Text::isAlphanumeric(c) && c != U'-' && c != U'_') return std::nullopt;
  }
  return name;
}

std::set<std::string> MeetTalkingClassConfig::configuredMeetTalkingClasses(
    const platform::Preferences& preferences) {
  std::set<std::string> classes(builtInClasses.begin(), builtInClasses.end());
  addValid(preferences.arrayValue(remoteKey), classes);
  addValid(preferences.arrayValue(localKey), classes);
  return classes;
}

std::optional<std::vector<std::string>> MeetTalkingClassConfig::classesFromConfig(std::string_view body) {
  const auto json = platform::JsonFile::parse(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto list = json.find("meetTalkingClasses");
  if (list == json.end() || !list->is_array()) return std::nullopt;
  std::vector<std::string> classes;
  for (const auto& item : *list) {
    if (!item.is_string()) return std::nullopt;
    if (auto name = validClassName(item.get<std::string>())) classes.push_back(std::move(*name));
  }
  if (classes.empty()) return std::nullopt;
  return classes;
}

std::optional<std::vector<std::string>> MeetTalkingClassConfig::refreshIfDue(
    platform::Preferences& preferences, platform::HttpClient& http, const platform::Clock& clock) {
  const double now = secondsSince1970(clock.now());
  const double last = preferences.doubleValue(lastFetchKey).value_or(0);
  if (now - last < refreshIntervalSeconds) return std::nullopt;
  preferences.set(lastFetchKey, now);
  platform::HttpRequest request;
  request.url = platform::HttpClient::baseURL(baseURLVariable, defaultBaseURL) + configPath;
  request.idleTimeout = std::chrono::milliseconds(8000);
  request.deadline = std::chrono::milliseconds(10000);
  platform::HttpResponse response;
  try {
    response = http.send(request);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (response.status < 200 || response.status > 299 || response.body.empty()) return std::nullopt;
  auto classes = classesFromConfig(response.body);
  if (!classes) return std::nullopt;
  preferences.setJson(remoteKey, Json(*classes));
  return classes;
}

}  // namespace murmelvane
