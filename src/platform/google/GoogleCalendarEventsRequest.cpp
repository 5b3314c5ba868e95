// Calendar events requests and their paging.
#include "platform/google/GoogleCalendarEventsRequest.h"

#include "platform/HttpClient.h"

namespace murmelvane::platform {

std::string GoogleCalendarEventsRequest::pathSegment(std::string_view id) {
  return HttpClient::percentEncode(id, "!$&'()*+,;=:@");
}

std::string GoogleCalendarEventsRequest::listURL(const std::string& calendarBase, std::string_view calendarId,
                                                 TimePoint timeMin, TimePoint timeMax, int pageSize,
                                                 const std::optional<std::string>& pageToken) {
  std::string url = calendarBase + "/calendars/" + pathSegment(calendarId) + "/events";
  url += "?timeMin=" + HttpClient::percentEncode(Dates::iso8601(timeMin), ":");
  url += "&timeMax=" + HttpClient::percentEncode(Dates::iso8601(timeMax), ":");
  url += "&singleEvents=true&orderBy=startTime&maxResults=" + std::to_string(pageSize);
  if (pageToken) url += "&pageToken=" + HttpClient::percentEncode(*pageToken);
  return url;
}

std::string GoogleCalendarEventsRequest::eventURL(const std::string& calendarBase,
                                                  std::string_view calendarId, std::string_view eventId) {
  return calendarBase + "/calendars/" + pathSegment(calendarId) + "/events/" + pathSegment(eventId);
}

GoogleCalendarEventsRequest::Paging GoogleCalendarEventsRequest::page(
    const std::function<std::string(const std::optional<std::string>& pageToken)>& fetch,
    const std::function<std::optional<std::string>(const std::string& body)>& read, int maxPages) {
  Paging paging;
  std::optional<std::string> token;
  while (paging.pages < maxPages) {
    const std::string body = fetch(token);
    ++paging.pages;
    token = read(body);
    if (!token || token->empty()) return paging;
  }
  paging.truncated = true;
  return paging;
}

}  // namespace murmelvane::platform
