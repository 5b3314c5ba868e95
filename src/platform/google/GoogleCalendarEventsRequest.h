// The Calendar API v3 events requests both programs send: the events list of one calendar in a
// time window, page by page, and one event by id. Ids are encoded as one path segment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Dates.h"

namespace murmelvane::platform {

struct GoogleCalendarEventsRequest {
  // Percent-encodes an id as one path segment: letters, digits, - . _ ~ and ! $ & ' ( ) * + , ; = : @
  // stay; "/", "?", "#", "%" and every other byte become %XX ("a/b@x" → "a%2Fb@x").
  static std::string pathSegment(std::string_view id);

  // <calendarBase>/calendars/<id>/events?timeMin=…&timeMax=…&singleEvents=true&orderBy=startTime
  // &maxResults=<pageSize>[&pageToken=…]; times in UTC with whole seconds and "Z".
  static std::string listURL(const std::string& calendarBase, std::string_view calendarId, TimePoint timeMin,
                             TimePoint timeMax, int pageSize, const std::optional<std::string>& pageToken);
  // <calendarBase>/calendars/<id>/events/<eventId>
  static std::string eventURL(const std::string& calendarBase, std::string_view calendarId,
                              std::string_view eventId);

  struct Paging {
    int pages = 0;           // pages requested
    bool truncated = false;  // the last allowed page still named a next page
  };
  // Requests pages until one names no next page (absent or empty token) or `maxPages` were read.
  // `fetch` sends the request for a URL and hands back the body; `read` takes a body in, keeps its
  // events and returns its next-page token. Either may throw, which ends the paging.
  static Paging page(const std::function<std::string(const std::optional<std::string>& pageToken)>& fetch,
                     const std::function<std::optional<std::string>(const std::string& body)>& read,
                     int maxPages);
};

}  // namespace murmelvane::platform
