// The coordinator's dictation port over the real dictation engine.
#include "app/coordinator/ports/DictationManagerPort.h"

namespace murmelvane::app {

bool DictationManagerPort::isActive() const {
  // An error shown after a dictation is not a dictation in progress.
  using Kind = DictationState::Kind;
  const auto& state = manager_.state();
  return state.is(Kind::loadingModel) || state.is(Kind::recording) || state.is(Kind::transcribing) ||
         state.is(Kind::pasting);
}

}  // namespace murmelvane::app
