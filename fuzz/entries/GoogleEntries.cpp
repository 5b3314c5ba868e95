// Fuzz entries for what Google's services send back and what the Google sign-in receives and
// stores: Calendar event pages and single events, Drive's answers and the upload settings and
// records, token and error bodies, the stored account list, and the browser's redirect request.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/google/CLICalendarService.h"
#include "cli/google/GoogleWorkspaceCLI.h"
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarEventConversion.h"
#include "core/drive/CloudSyncRecord.h"
#include "core/drive/CloudSyncSettings.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/recap/CalendarDisambiguation.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/Json.h"
#include "platform/google/DriveCredentials.h"
#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleAccount.h"
#include "platform/google/GoogleCalendarAPIEvent.h"
#include "platform/google/GoogleTokenEndpoint.h"
#include "platform/google/LoopbackRedirectListener.h"

namespace murmelvane::fuzz {

using platform::Json;
using platform::JsonFile;

namespace {

// Both programs' conversions of one API event, as the listings and the fetch by id run them.
void convertEvent(const platform::GoogleCalendarAPIEvent& event, std::vector<CalendarEvent>& events) {
  const std::string account = "ada@example.com";
  for (const bool allowAllDay : {false, true}) {
    if (auto converted = CalendarEventConversion::commandLineEvent(event, account, "primary", allowAllDay)) {
      events.push_back(std::move(*converted));
    }
  }
  if (auto converted = CalendarEventConversion::applicationEvent(event, account, account, std::nullopt)) {
    events.push_back(std::move(*converted));
  }
}

// Sends `request` to the listener on 127.0.0.1:`port` and reads its answer to the end; a listener that
// has already closed is no failure here. Every wait is bounded, so a listener that never answers
// shows up as the fuzzer's hang.
void sendRequest(std::uint16_t port, std::string_view request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return;
  const timeval limit{10, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    char buffer[4096];
    while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
  }
  ::close(socket);
}

}  // namespace

// The browser's redirect to the sign-in's loopback listener: the input is the request head, with
// "@host@" standing for the listener's own address. A proper redirect follows it, so a request the
// listener rightly ignores ends the wait at once instead of at its deadline.
void fuzzLoopbackRedirect(Bytes data) {
  platform::LoopbackRedirectListener listener(
      {"fuzz-state", "Signed in.", "Denied: ", std::string("No code."), !data.empty() && data[0] % 2 == 0,
       platform::LoopbackRedirectListener::calendarPage});
  listener.start();
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  std::string request(text(data));
  for (auto at = request.find("@host@"); at != std::string::npos;
       at = request.find("@host@", at + host.size())) {
    request.replace(at, 6, host);
  }
  std::thread browser([&] {
    sendRequest(listener.port(), request);
    sendRequest(listener.port(), "GET /?state=fuzz-state&code=c HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  });
  try {
    listener.waitForRedirect(std::chrono::seconds(20));
  } catch (const Error&) {
    browser.join();
    throw;
  }
  browser.join();
}

// A Calendar API answer: an events page read both ways, the same text as one event, the events
// the conversions keep (written and read back as the cached record), and the text as the AI's
// answer to which of them a recording belongs to.
void fuzzCalendarReply(Bytes data) {
  using platform::GoogleCalendarAPIEvent;
  const std::string_view body = text(data);
  std::vector<CalendarEvent> events;
  for (const auto reading :
       {GoogleCalendarAPIEvent::Reading::strict, GoogleCalendarAPIEvent::Reading::lenient}) {
    try {
      for (const auto& item : platform::GoogleCalendarEventsPage::fromBody(body, reading).items) {
        convertEvent(item, events);
      }
    } catch (const Error&) {
    }
  }
  const Json value = JsonFile::parse(body);
  if (value.is_object()) {
    try {
      convertEvent(GoogleCalendarAPIEvent::fromJson(value, GoogleCalendarAPIEvent::Reading::lenient), events);
    } catch (const Error&) {
    }
    try {
      CalendarEvent::fromJson(value).toJson();
    } catch (const Error&) {
    }
  }
  for (const auto& event : events) CalendarEvent::fromJson(event.toJson());
  CalendarEvent::deduplicated(events);
  cli::CLICalendarService::deduplicatedCandidates(events);
  CalendarDisambiguation::prompt(body, events);
  CalendarDisambiguation::extractJSONObjectText(body);
  CalendarDisambiguation::acceptingOfferedCandidates(CalendarDisambiguation::parse(body), events);
}

// Drive's answers (folder check, finished upload, upload progress), the stored Drive credentials,
// and the same text as settings.json's upload section and metadata.json's upload record.
void fuzzDriveReply(Bytes data) {
  const std::string_view body = text(data);
  platform::DriveUploader::folderAccess(body);
  platform::HttpResponse response{200, {{"Range", std::string(body)}}, std::string(body)};
  platform::DriveUploader::uploadedByteCount(response);
  const platform::DriveUploader::File file{"recap.md", "recap", "text/markdown", "text/plain", "recap.md"};
  try {
    platform::DriveUploader::uploadedFile(response, file);
  } catch (const Error&) {
  }
  if (const auto credentials = platform::DriveCredentials::decode(body)) credentials->encode();

  const Json value = JsonFile::parse(body);
  if (value.is_discarded()) return;
  platform::DriveUploadedFile::fromJson(value);
  CloudSyncRecord::files(value);
  CloudSyncRecord::destinationId(value);
  CloudSyncRecord::lastWrite(value);
  for (const auto reading :
       {CloudSyncSettings::Reading::application, CloudSyncSettings::Reading::commandLine}) {
    CloudSyncSettings::read(value, reading).settings.toJson();
  }
  GoogleOAuthClientSettings::from(value);
}

// The token endpoint's answers, Google's error bodies as the tool reports them, dates as the tool
// reads them, and the keyring's account list with a refresh merged into it.
void fuzzGoogleTokens(Bytes data) {
  const std::string_view body = text(data);
  for (const bool requireTokenType : {false, true}) {
    std::string error;
    platform::GoogleTokenResponse::decode(body, requireTokenType, &error);
  }
  platform::GoogleOAuthErrorBody::decode(body);
  cli::GoogleWorkspaceCLI::errorMessage(body, 400);
  cli::GoogleWorkspaceCLI::parseDate(body);

  std::string error;
  const auto accounts = platform::GoogleAccount::decodeList(body, &error);
  if (!accounts || accounts->empty()) return;
  platform::GoogleAccount::encodeList(*accounts);
  auto refreshed = accounts->front();
  refreshed.accessToken = "fresh";
  for (const bool ignoringCase : {false, true}) {
    platform::GoogleAccount::withRefreshedTokens(body, refreshed, ignoringCase);
  }
}

}  // namespace murmelvane::fuzz
