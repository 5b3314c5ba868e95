// Which capture channels carry sound at this moment, as the recorder classifies its latest activity bins.
#pragma once

#include <string_view>

namespace murmelvane {

enum class LiveAudioChannelActivity { silence, local, remote, both, unknown };

inline std::string_view liveAudioChannelActivityText(LiveAudioChannelActivity activity) {
  switch (activity) {
    case LiveAudioChannelActivity::silence:
      return "silence";
    case LiveAudioChannelActivity::local:
      return "local";
    case LiveAudioChannelActivity::remote:
      return "remote";
    case LiveAudioChannelActivity::both:
      return "both";
    case LiveAudioChannelActivity::unknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace murmelvane
