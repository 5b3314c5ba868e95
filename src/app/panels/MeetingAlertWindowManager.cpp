// The meeting alert's window: show, close, and the clock of an unanswered alert.
#include "app/panels/MeetingAlertWindowManager.h"

#include <algorithm>
#include <cmath>

#include "app/coordinator/MeetingAlerts.h"
#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

using Level = FloatingPanelKeeper::LogLevel;

FloatingPanelKeeper::Options keeperOptions(MeetingAlertWindowManager::Options& options, MeetingAlertModel& model) {
  FloatingPanelKeeper::Options keeper;
  keeper.tag = "[MeetingAlert]";
  keeper.makePanel = [make = options.makePanel, &model]() -> std::shared_ptr<OverlayPanel> {
    return make ? make(model) : nullptr;
  };
  keeper.config = {.takesKeys = false};
  keeper.minimumSize = {320, 32};
  keeper.widthWithoutScreen = 760;
  keeper.timers = options.timers;
  keeper.screens = options.screens;
  keeper.log = options.log;
  keeper.repositionWhenVerifying = true;
  return keeper;
}

}  // namespace

MeetingAlertWindowManager::MeetingAlertWindowManager(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      model_(options_.screens ? *options_.screens : PanelScreenSource::system()),
      keeper_(keeperOptions(options_, model_)) {
  model_.close = [this](const std::string& reason) { close(reason); };
  keeper_.onPresentabilityChecked = [this] { updateAutoDismissClock(); };
}

MeetingAlertWindowManager::~MeetingAlertWindowManager() { lifeline_.end(); }

void MeetingAlertWindowManager::watch(DesktopChanges& changes) {
  keeper_.watch(changes);
  // The alert's measures follow the screens.
  QObject::connect(&changes, &DesktopChanges::screensChanged, &model_, &MeetingAlertModel::screensChanged);
}

void MeetingAlertWindowManager::setAlerts(MeetingAlerts* alerts) { model_.setAlerts(alerts); }

std::chrono::seconds MeetingAlertWindowManager::autoDismissInterval(const std::optional<double>& stored) {
  const double value = stored.value_or(0);
  if (!(value > 0) || !std::isfinite(value))
    return std::chrono::seconds(static_cast<long>(MeetingAlertTimeout::defaultSeconds));
  return std::chrono::seconds(static_cast<long>(std::lround(std::clamp(value, 5.0, 300.0))));
}

void MeetingAlertWindowManager::setVisible(bool visible) {
  if (isVisible_ == visible) return;
  isVisible_ = visible;
  emit visibilityChanged();
}

void MeetingAlertWindowManager::show(const std::string& reason, bool autoDismiss) {
  stopAutoDismiss();
  model_.alertShown();
  if (!keeper_.beginRequest()) return;
  keeper_.fitToContent();
  keeper_.positionPanel();
  keeper_.present(true);
  setVisible(true);
  shownAt_ = keeper_.timers().uptime();
  keeper_.scheduleVisibilityChecks();
  keeper_.log(Level::info, reason + ". " + keeper_.diagnosticState());
  if (autoDismiss) {
    std::optional<double> stored;
    if (options_.preferences) stored = options_.preferences->doubleValue(timeoutKey);
    autoDismissInterval_ = autoDismissInterval(stored);
    autoDismissRemaining_ = std::chrono::duration_cast<std::chrono::milliseconds>(autoDismissInterval_);
  }
  if (!keeper_.isPresentable()) {
    keeper_.log(Level::error, "Ordered front but not presentable, retrying. " + keeper_.diagnosticState());
    keeper_.startRetries();
  }
  updateAutoDismissClock();
}

void MeetingAlertWindowManager::close(const std::string& reason) {
  if (isVisible_) {
    const auto shown =
        shownAt_ ? std::chrono::duration_cast<std::chrono::seconds>(keeper_.timers().uptime() - *shownAt_).count() : 0;
    keeper_.log(Level::info, "Closed after " + std::to_string(shown) + "s: " + reason);
  }
  shownAt_.reset();
  stopAutoDismiss();
  keeper_.end();
  setVisible(false);
}

void MeetingAlertWindowManager::stopAutoDismiss() {
  ++autoDismissGeneration_;
  autoDismissRemaining_.reset();
  autoDismissRunningSince_.reset();
}

std::optional<std::chrono::milliseconds> MeetingAlertWindowManager::autoDismissRemaining() const {
  if (!autoDismissRemaining_) return std::nullopt;
  if (!autoDismissRunningSince_) return autoDismissRemaining_;
  return *autoDismissRemaining_ - (keeper_.timers().uptime() - *autoDismissRunningSince_);
}

// The clock runs while the alert can be seen and stops while it cannot (a panel that never came
// up, one lost to the desktop until the watchdog brings it back).
void MeetingAlertWindowManager::updateAutoDismissClock() {
  if (!autoDismissRemaining_ || !isVisible_) return;
  const bool seen = keeper_.isPresentable() || keeper_.isPerformingHardReorder();
  const auto now = keeper_.timers().uptime();
  if (seen && !autoDismissRunningSince_) {
    autoDismissRunningSince_ = now;
    const std::uint64_t generation = ++autoDismissGeneration_;
    const platform::Lifeline::Ref alive = lifeline_.ref();
    keeper_.timers().after(*autoDismissRemaining_, [this, alive, generation] {
      if (!alive.isAlive()) return;
      if (generation != autoDismissGeneration_) return;
      keeper_.log(Level::info,
                  "Auto-dismissing after " + std::to_string(autoDismissInterval_.count()) + "s with no answer");
      stopAutoDismiss();
      model_.timedOut();
    });
  } else if (!seen && autoDismissRunningSince_) {
    *autoDismissRemaining_ -= now - *autoDismissRunningSince_;
    if (*autoDismissRemaining_ < std::chrono::milliseconds(0)) autoDismissRemaining_ = std::chrono::milliseconds(0);
    autoDismissRunningSince_.reset();
    ++autoDismissGeneration_;
  }
}

}  // namespace murmelvane::app
