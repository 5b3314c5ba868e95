// The dictation strip's window: when it is shown and hidden.
#include "app/dictation/DictationOverlayWindowManager.h"

#include "app/kit/PanelTimers.h"

namespace murmelvane::app {

namespace {

using namespace std::chrono_literals;
using Level = FloatingPanelKeeper::LogLevel;

FloatingPanelKeeper::Options keeperOptions(DictationOverlayWindowManager::Options& options,
                                           DictationOverlayModel& model) {
  FloatingPanelKeeper::Options keeper;
  keeper.tag = "[DictationOverlay]";
  keeper.makePanel = [make = options.makePanel, &model]() -> std::shared_ptr<OverlayPanel> {
    return make ? make(model) : nullptr;
  };
  keeper.config = {.takesKeys = false};
  keeper.minimumSize = {420, 36};
  keeper.widthWithoutScreen = 620;
  keeper.timers = options.timers;
  keeper.screens = options.screens;
  keeper.log = options.log;
  keeper.repositionWhenVerifying = false;
  return keeper;
}

}  // namespace

DictationOverlayWindowManager::DictationOverlayWindowManager(DictationOverlayModel& model, Options options,
                                                             QObject* parent)
    : QObject(parent), options_(std::move(options)), model_(model), keeper_(keeperOptions(options_, model_)) {
  keeper_.onPresentabilityChecked = [this] { publish(); };
}

DictationOverlayWindowManager::~DictationOverlayWindowManager() { lifeline_.end(); }

void DictationOverlayWindowManager::startObserving() {
  if (observing_) return;
  observing_ = true;
  connect(&model_, &DictationOverlayModel::stateChanged, this, &DictationOverlayWindowManager::updateVisibility);
  // While the strip waits to hide, a change of what it shows (a new error's text) gives it its full
  // while again; a second hiding asked at once changes nothing.
  for (auto shown : {&DictationOverlayModel::detailChanged, &DictationOverlayModel::showsFirstLoadChanged}) {
    connect(&model_, shown, this, [this] {
      const DictationState::Kind kind = model_.inputs().state.kind;
      if (kind == DictationState::Kind::idle || kind == DictationState::Kind::error) updateVisibility();
    });
  }
  updateVisibility();
}

void DictationOverlayWindowManager::updateVisibility() {
  switch (model_.inputs().state.kind) {
    case DictationState::Kind::recording:
    case DictationState::Kind::loadingModel:
    case DictationState::Kind::transcribing:
    case DictationState::Kind::pasting:
      ++hideGeneration_;
      show();
      return;
    case DictationState::Kind::idle:
    case DictationState::Kind::error:
      // Already hidden (or never shown): nothing to hide later.
      if (keeper_.wantsVisible()) scheduleHide();
      return;
  }
}

void DictationOverlayWindowManager::publish() {
  if (keeper_.isPerformingHardReorder()) return;
  const bool visible = keeper_.wantsVisible() && keeper_.isPresentable();
  if (visible == isVisible_) return;
  isVisible_ = visible;
  emit visibilityChanged();
}

void DictationOverlayWindowManager::show() {
  const bool wasWanted = keeper_.wantsVisible();
  if (!wasWanted) {
    if (!keeper_.beginRequest()) return;
  } else if (!keeper_.ensurePanel()) {
    return;
  }
  keeper_.fitToContent();
  keeper_.positionPanel();
  keeper_.present(!wasWanted || !keeper_.isPresentable());
  publish();
  if (!wasWanted) {
    keeper_.log(Level::info, "show requested. " + keeper_.diagnosticState());
    keeper_.scheduleVisibilityChecks();
  }
  // At the next turn of the event loop, once the content has laid itself out.
  keeper_.laterInRequest(0ms, [this] {
    if (keeper_.isPerformingHardReorder()) return;
    keeper_.fitToContent();
    keeper_.positionPanel();
    keeper_.present(false);
    publish();
  });
  if (keeper_.isPresentable() || keeper_.isPerformingHardReorder()) return;
  keeper_.log(Level::error, "Ordered front but not presentable, retrying. " + keeper_.diagnosticState());
  keeper_.startRetries();
}

void DictationOverlayWindowManager::scheduleHide() {
  const std::uint64_t generation = ++hideGeneration_;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  keeper_.timers().after(hideDelay, [this, alive, generation] {
    if (!alive.isAlive()) return;
    if (generation == hideGeneration_) hide();
  });
}

void DictationOverlayWindowManager::hide() {
  ++hideGeneration_;
  keeper_.end();
  publish();
}

}  // namespace murmelvane::app
