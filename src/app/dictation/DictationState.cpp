// The names views bind to.
#include "app/dictation/DictationState.h"

namespace murmelvane::app {

std::string DictationState::name() const {
  switch (kind) {
    case Kind::idle:
      return "idle";
    case Kind::loadingModel:
      return "loadingModel";
    case Kind::recording:
      return "recording";
    case Kind::transcribing:
      return "transcribing";
    case Kind::pasting:
      return "pasting";
    case Kind::error:
      return "error";
  }
  return "idle";
}

}  // namespace murmelvane::app
