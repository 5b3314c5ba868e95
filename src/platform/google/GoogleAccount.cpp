// Google account records and their keyring JSON form.
#include "platform/google/GoogleAccount.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::platform {

double GoogleAccount::secondsUntilExpiry(TimePoint now) const {
  return std::chrono::duration<double>(tokenExpiry - now).count();
}

Json GoogleAccount::toJson() const {
  return Json{{"id", id},
              {"email", email},
              {"accessToken", accessToken},
              {"refreshToken", refreshToken},
              {"tokenExpiry", Dates::secondsSinceReferenceDate(tokenExpiry)},
              {"enabledCalendarIds",
               Json(std::vector<std::string>(enabledCalendarIds.begin(), enabledCalendarIds.end()))}};
}

std::optional<GoogleAccount> GoogleAccount::fromJson(const Json& value, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<GoogleAccount> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!value.is_object()) return fail("an account is not a JSON object");
  GoogleAccount account;
  for (const auto& [key, field] : {std::pair<const char*, std::string*>{"id", &account.id},
                                   {"email", &account.email},
                                   {"accessToken", &account.accessToken},
                                   {"refreshToken", &account.refreshToken}}) {
    const auto it = value.find(key);
    if (it == value.end()) return fail(std::string("an account has no \"") + key + "\"");
    if (!it->is_string()) return fail(std::string("an account's \"") + key + "\" is not a string");
    *field = it->get<std::string>();
  }
  const auto expiry = value.find("tokenExpiry");
  if (expiry == value.end()) return fail("an account has no \"tokenExpiry\"");
  if (!expiry->is_number() || !std::isfinite(expiry->get<double>())) {
    return fail("an account's \"tokenExpiry\" is not a number");
  }
  const auto expiryDate = Dates::fromSecondsSinceReferenceDate(expiry->get<double>());
  if (!expiryDate) return fail("an account's \"tokenExpiry\" is not a date");
  account.tokenExpiry = *expiryDate;
  const auto calendars = value.find("enabledCalendarIds");
  if (calendars == value.end()) return fail("an account has no \"enabledCalendarIds\"");
  if (!calendars->is_array()) return fail("an account's \"enabledCalendarIds\" is not a list");
  for (const auto& calendar : *calendars) {
    if (!calendar.is_string())
      return fail("an account's \"enabledCalendarIds\" holds a value that is not a string");
    account.enabledCalendarIds.insert(calendar.get<std::string>());
  }
  // The keyring item is known as a whole; a server echoes the tokens one by one.
  Log::registerSecret(account.accessToken);
  Log::registerSecret(account.refreshToken);
  return account;
}

std::string GoogleAccount::encodeList(const std::vector<GoogleAccount>& accounts) {
  Json array = Json::array();
  for (const auto& account : accounts) array.push_back(account.toJson());
  return JsonFile::compact(array);
}

std::optional<std::vector<GoogleAccount>> GoogleAccount::decodeList(std::string_view text,
                                                                    std::string* error) {
  const Json parsed = JsonFile::parse(text);
  if (parsed.is_discarded()) {
    if (error) *error = "the stored accounts are not valid JSON";
    return std::nullopt;
  }
  if (!parsed.is_array()) {
    if (error) *error = "the stored accounts are not a JSON array";
    return std::nullopt;
  }
  std::vector<GoogleAccount> accounts;
  accounts.reserve(parsed.size());
  for (const auto& element : parsed) {
    auto account = fromJson(element, error);
    if (!account) return std::nullopt;
    accounts.push_back(std::move(*account));
  }
  return accounts;
}

std::optional<std::string> GoogleAccount::withRefreshedTokens(std::string_view stored,
                                                              const GoogleAccount& refreshed,
                                                              bool emailIgnoringCase) {
  if (!decodeList(stored)) return std::nullopt;
  Json list = JsonFile::parse(stored);
  const std::string wanted = emailIgnoringCase ? Text::lowercased(refreshed.email) : refreshed.email;
  for (auto& element : list) {
    const std::string email = element["email"].get<std::string>();
    if ((emailIgnoringCase ? Text::lowercased(email) : email) != wanted) continue;
    element["accessToken"] = refreshed.accessToken;
    element["refreshToken"] = refreshed.refreshToken;
    element["tokenExpiry"] = Dates::secondsSinceReferenceDate(refreshed.tokenExpiry);
    return JsonFile::compact(list);
  }
  return std::nullopt;
}

}  // namespace murmelvane::platform
