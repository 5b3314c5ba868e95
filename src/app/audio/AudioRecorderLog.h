// The log of the recorder, shared by the files that make up AudioRecorder.
#pragma once

#include "platform/Log.h"

namespace murmelvane::app {

inline const platform::Log& recorderLog() {
  static const platform::Log instance("AudioRecorder", "AudioRecorder");
  return instance;
}

}  // namespace murmelvane::app
