#include "support/ui/PanelViewsPreview.h"

#include <QJSEngine>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmPanelModel.h"
#include "app/coordinator/MeetingAlerts.h"
#include "app/dictation/DictationOverlayModel.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "app/panels/MeetingAlertModel.h"
#include "app/state/UiContext.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"

namespace murmelvane::testing {

using namespace murmelvane::app;

// The meeting alerts of the preview, with a panel and a detector that tell what was asked of them.
struct PanelViewsPreview::Meeting {
  class Panel : public MeetingAlertPort {
   public:
    bool isVisible() const override { return visible; }
    void show(const std::string&, bool) override { visible = true; }
    void close(const std::string&) override { visible = false; }
    bool visible = false;
  };
  class Detector : public MeetingDetectionPort {
   public:
    explicit Detector(PanelViewsPreview& preview) : preview_(preview) {}
    void setRecording(bool) override {}
    void startMonitoring() override {}
    void alertDeclined() override { preview_.note("declined"); }
    void meetingDismissed(const std::string& id) override { preview_.note("dismissed " + id); }
    void meetingSnoozed(const std::string& id, std::optional<double>) override { preview_.note("snoozed " + id); }
    void meetingJoined(const std::string& id) override { preview_.note("joined " + id); }
    void meetingRecorded(const std::string& id) override { preview_.note("recorded " + id); }
    std::optional<std::string> activeAlertMeetingId() const override { return std::nullopt; }
    void setActiveAlertMeetingId(std::optional<std::string>) override {}
    void setMeetingDetected(bool) override {}

   private:
    PanelViewsPreview& preview_;
  };

  explicit Meeting(PanelViewsPreview& preview, UiContext& context)
      : detector(preview), alerts(environment(preview, context)), model(PanelScreenSource::system()) {
    model.setAlerts(&alerts);
    model.close = [&preview](const std::string& reason) { preview.note("closed " + reason); };
  }
  MeetingAlerts::Environment environment(PanelViewsPreview& preview, UiContext& context) {
    MeetingAlerts::Environment made;
    made.preferences = &context.preferences();
    made.panel = &panel;
    made.detector = &detector;
    made.isRecordingIdle = [] { return true; };
    made.requestStartRecording = [&preview](const std::optional<CalendarEvent>&) { preview.note("record"); };
    made.openMeetingLink = [](const std::string&, const std::string&, std::function<void(bool)> done) { done(true); };
    return made;
  }

  Panel panel;
  Detector detector;
  MeetingAlerts alerts;
  MeetingAlertModel model;
};

PanelViewsPreview::PanelViewsPreview(UiContext* context, QObject* parent) : QObject(parent), context_(*context) {}

PanelViewsPreview::~PanelViewsPreview() = default;

void PanelViewsPreview::note(const std::string& answer) {
  answers_ << QString::fromStdString(answer);
  emit answered();
}

QObject* PanelViewsPreview::alarmPanelModel() {
  if (!alarmPanel_) alarmPanel_ = std::make_unique<RecordingAlarmPanelModel>((*context_.alarmCenter()));
  QJSEngine::setObjectOwnership(alarmPanel_.get(), QJSEngine::CppOwnership);
  return alarmPanel_.get();
}

namespace {

std::optional<RecordingAlarmCode> codeNamed(const QString& code) {
  return recordingAlarmCodeFromName(code.toStdString());
}

}  // namespace

void PanelViewsPreview::raiseAlarm(const QString& code, const QString& severity, const QString& detail) {
  const auto named = codeNamed(code);
  if (!named) return;
  context_.recordingAlarm().report(
      RecordingAlarmEvent::raised(*named,
                                  severity == "critical" ? RecordingAlarmSeverity::critical
                                                         : RecordingAlarmSeverity::warning,
                                  detail.toStdString(), platform::Clock::system().now()),
      RecordingAlarmOrigin::capture);
}

void PanelViewsPreview::clearAlarm(const QString& code, const QString& detail) {
  const auto named = codeNamed(code);
  if (!named) return;
  context_.recordingAlarm().report(
      RecordingAlarmEvent::cleared(*named, detail.toStdString(), platform::Clock::system().now()),
      RecordingAlarmOrigin::capture);
}

void PanelViewsPreview::startRecording() {
  static platform::TempDir sessions;
  recording_ = true;
  context_.recordingAlarm().recordingStarted(sessions.path() / "session", platform::Clock::system().now(),
                                                      true, [] { return RecordingSourceFreshness{0.1, 0.1, true}; });
}

void PanelViewsPreview::stopRecording() {
  recording_ = false;
  context_.recordingAlarm().recordingStopped(std::nullopt, platform::Clock::system().now(), {});
}

void PanelViewsPreview::showTestResult(const QString& message) {
  (*context_.alarmCenter()).presentTestResult(message.isEmpty() ? std::nullopt
                                                             : std::optional<std::string>(message.toStdString()));
}

void PanelViewsPreview::setNotificationProblem(const QString& problem) {
  context_.recordingAlarm().setNotificationProblem(
      problem.isEmpty() ? std::nullopt : std::optional<std::string>(problem.toStdString()));
}

QObject* PanelViewsPreview::meetingAlertModel() {
  if (!meeting_) meeting_ = std::make_unique<Meeting>(*this, context_);
  QJSEngine::setObjectOwnership(&meeting_->model, QJSEngine::CppOwnership);
  return &meeting_->model;
}

void PanelViewsPreview::showCallAlert() {
  meetingAlertModel();
  meeting_->panel.visible = false;
  meeting_->alerts.showCallDetectedAlert();
  meeting_->model.alertShown();
}

void PanelViewsPreview::showCalendarAlert(const QString& title, bool underWay) {
  meetingAlertModel();
  CalendarEvent event;
  event.id = "weekly";
  event.title = title.toStdString();
  event.startDate = platform::Clock::system().now() + std::chrono::seconds(underWay ? -300 : 60);
  event.endDate = event.startDate + std::chrono::hours(1);
  event.meetingLink = "https://meet.example/weekly";
  meeting_->panel.visible = false;
  if (underWay)
    meeting_->alerts.showMeetingUnderWayAlert(event);
  else
    meeting_->alerts.showMeetingStartingAlert(event);
  meeting_->model.alertShown();
}

QObject* PanelViewsPreview::dictationModel() {
  if (!dictation_) {
    dictation_ = std::make_unique<DictationOverlayModel>(nullptr, nullptr, dictationClock_);
    dictation_->onDone = [this] { note("done"); };
  }
  QJSEngine::setObjectOwnership(dictation_.get(), QJSEngine::CppOwnership);
  return dictation_.get();
}

void PanelViewsPreview::setDictation(const QString& state, const QString& message, bool modelLoading,
                                     double lastLoadSeconds) {
  dictationModel();
  DictationOverlayModel::Inputs inputs = dictation_->inputs();
  if (state == "recording") inputs.state = DictationState::recording(dictationClock_.now());
  if (state == "loadingModel") inputs.state = DictationState::loadingModel();
  if (state == "transcribing") inputs.state = DictationState::transcribing();
  if (state == "pasting") inputs.state = DictationState::pasting();
  if (state == "idle") inputs.state = DictationState::idle();
  if (state == "error") inputs.state = DictationState::error(message.toStdString());
  inputs.isModelLoading = modelLoading;
  inputs.lastModelLoadDurationSeconds = lastLoadSeconds < 0 ? std::nullopt : std::optional<double>(lastLoadSeconds);
  inputs.modelName = "Large V3 Turbo";
  dictation_->setInputs(inputs);
}

void PanelViewsPreview::meter(double average, double peak) {
  dictationModel();
  auto inputs = dictation_->inputs();
  inputs.averagePower = average;
  inputs.peakPower = peak;
  dictation_->setInputs(inputs);
}

}  // namespace murmelvane::testing
