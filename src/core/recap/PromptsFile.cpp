// prompts.json: the outdated-template test and its replacement in the user's copy.
#include "core/recap/PromptsFile.h"

#include <optional>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  return Text::contains(Text::lowercased(text), Text::lowercased(part));
}

const std::string* detailedText(const Json& object) {
  const auto found = object.find(std::string(PromptsFile::detailedTemplateName));
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

bool PromptsFile::shouldReplaceLegacyDetailedPrompt(std::string_view text, LegacyMarkers markers) {
  if (markers == LegacyMarkers::consultantPersonaAndMaker) {
    if (containsIgnoringCase(text, "note taker at Brenquist")) return true;
    if (containsIgnoringCase(text, "Ensure \"Brenquist\" is spelled correctly")) return true;
  }
  if (Text::contains(text, "Under each ### header") && Text::contains(text, "{{ input }}")) return false;
  return containsIgnoringCase(text, "Strategy Consultant and professional note taker") &&
         (containsIgnoringCase(text, "provided audio") ||
          containsIgnoringCase(text, "LANGUAGE RULE (mandatory)"));
}

PromptsFile::Migration PromptsFile::migrateLegacyDetailedPrompt(const fs::path& stockURL,
                                                                const fs::path& userURL,
                                                                LegacyMarkers markers) {
  std::error_code error;
  if (!fs::exists(userURL, error) || !fs::exists(stockURL, error)) return {};

  // The settings page and the tool rewrite the same copy: the lock keeps either from losing the
  // other's change.
  std::optional<platform::FileLock> lock;
  try {
    lock.emplace(platform::FileLock::forFile(userURL));
  } catch (const Error& failure) {
    return {false, failure.description()};
  }
  const auto user = JsonFile::readObject(userURL, platform::RegularFile::Links::follow);
  if (user.status == JsonFile::Status::unreadable) return {false, user.error};
  const auto stock = JsonFile::readObject(stockURL, platform::RegularFile::Links::follow);
  if (stock.status == JsonFile::Status::unreadable) return {false, stock.error};
  if (!user.isObject() || !stock.isObject()) return {};

  const std::string* userDetailed = detailedText(user.object);
  const std::string* stockDetailed = detailedText(stock.object);
  if (userDetailed == nullptr || stockDetailed == nullptr) return {};
  if (!shouldReplaceLegacyDetailedPrompt(*userDetailed, markers)) return {};

  Json updated = user.object;
  updated[std::string(detailedTemplateName)] = *stockDetailed;
  if (!updated.contains(std::string(activeKey)))
    updated[std::string(activeKey)] = std::string(detailedTemplateName);
  try {
    JsonFile::writePretty(userURL, updated);
  } catch (const Error& failure) {
    return {false, failure.description()};
  } catch (const std::exception& failure) {
    return {false, failure.what()};
  }
  return {true, std::nullopt};
}

}  // namespace murmelvane
