// The public host names of the video-meeting services and Google's calendar address suffixes, as
// the meeting-link rules and the attendee filters of both programs recognise them.
#pragma once

#include <string_view>

namespace murmelvane {

struct MeetingServiceHosts {
  static constexpr std::string_view googleMeet = "meet.google.com";
  static constexpr std::string_view googleMeetDialIn = "tel.meet";
  static constexpr std::string_view zoom = "zoom.us";
  static constexpr std::string_view zoomWebApp = "app.zoom.us";
  static constexpr std::string_view microsoftTeams = "teams.microsoft.com";
  static constexpr std::string_view microsoftTeamsConsumer = "teams.live.com";
  static constexpr std::string_view webex = "webex.com";
  static constexpr std::string_view goToMeeting = "gotomeeting.com";
  static constexpr std::string_view goTo = "goto.com";
  static constexpr std::string_view whereby = "whereby.com";
  static constexpr std::string_view jitsiMeet = "meet.jit.si";
  static constexpr std::string_view around = "around.co";

  // Room and resource calendars, and group calendars, as Google addresses them.
  static constexpr std::string_view resourceCalendarSuffix = "@resource.calendar.google.com";
  static constexpr std::string_view groupCalendarSuffix = "@group.calendar.google.com";
};

}  // namespace murmelvane
