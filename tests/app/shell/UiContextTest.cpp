// label: ui
// The views' way into the engine: QML reaches the engine's own objects through the UiContext
// singleton, and the windows' ports and hooks given in the engine's options are the ones the
// coordinator uses (the overlay shown when a recording starts, the alert of a start that fails).
// Before Qt's headers: the fake backend has a member named emit.
#include "support/FakeCaptureBackend.h"
#include "app/shell/UiContext.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
#include "app/support/QtTestLoop.h"
#include "app/shell/ApplicationEngine.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

// The recorder's floating panel as the windows would provide it: it only counts.
class CountingOverlay : public RecorderOverlayPort {
 public:
  void show(Callbacks) override {
    ++shown;
    visible = true;
  }
  void hide() override { visible = false; }
  void ensureVisible(const std::string&) override { visible = true; }
  bool isVisible() const override { return visible; }
  bool isRequestedVisible() const override { return visible; }
  void setHideBlockedReason(std::function<std::optional<std::string>()>) override {}
  int shown = 0;
  bool visible = false;
};

class UiContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", (home_.path() / "Recordings").string()}}.dump());
    backend_->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone", true)});
    backend_->setDefaultInput("mic");
    backend_->setSystemAudioSource("speakers.monitor");
  }
  void TearDown() override {
    engine_.reset();
    testing::runUntil([] { return false; }, 50);
  }

  ApplicationEngine::Options options() {
    ApplicationEngine::Options options;
    options.captureBackend = backend_;
    options.useDisplayKeys = false;
    options.refreshCalendar = false;
    return options;
  }

  testing::TemporaryHome home_;
  // The windows' ports outlive the engine.
  CountingOverlay overlay_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::shared_ptr<testing::FakeCaptureBackend> backend_ = std::make_shared<testing::FakeCaptureBackend>();
  std::unique_ptr<ApplicationEngine> engine_;
};

TEST_F(UiContextTest, QmlReachesTheEnginesOwnObjects) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  UiContext context(*engine_);
  QQmlEngine qml;
  context.attach(qml);
  QQmlComponent component(&qml);
  component.setData(R"(
    import QtQml
    import Murmelvane
    QtObject {
      property QtObject coordinator: UiContext.coordinator
      property QtObject whisper: UiContext.whisper
      property QtObject dictation: UiContext.dictation
      property string dictationState: UiContext.dictation.state
      property bool shortcuts: UiContext.hasGlobalShortcuts
    })",
                    QUrl("qrc:/UiContextTest.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  EXPECT_EQ(object->property("coordinator").value<QObject*>(), &engine_->coordinator());
  EXPECT_EQ(object->property("whisper").value<QObject*>(), static_cast<QObject*>(&engine_->whisper()));
  EXPECT_EQ(object->property("dictation").value<QObject*>(), &engine_->dictation());
  EXPECT_EQ(object->property("dictationState").toString(), engine_->dictation().property("state").toString());
  EXPECT_EQ(object->property("shortcuts").toBool(), false);
  // The C++ side of the same objects, for the models.
  EXPECT_EQ(&context.preferences(), &engine_->preferences());
  EXPECT_EQ(context.coordinator(), &engine_->coordinator());

  // QML never owns them: dropping its objects and the engine leaves them in place.
  object.reset();
  qml.collectGarbage();
  EXPECT_EQ(context.whisper(), &engine_->whisper());
}

TEST_F(UiContextTest, TheWindowsPortsFromTheOptionsServeTheCoordinator) {
  auto options = this->options();
  options.ports.overlay = &overlay_;
  engine_ = std::make_unique<ApplicationEngine>(std::move(options));
  engine_->start();

  engine_->coordinator().requestStartRecording();
  ASSERT_TRUE(testing::runUntil([&] { return overlay_.shown > 0; }, 20000));
  engine_->coordinator().stopRecording();
  ASSERT_TRUE(testing::runUntil([&] { return !overlay_.visible; }, 20000));
}

TEST_F(UiContextTest, TheWindowsAlertHookShowsAFailedStart) {
  std::vector<std::string> alerts;
  std::vector<CoordinatorNotices::AlertButton> buttons;
  auto options = this->options();
  options.showAlert = [&](const std::string& title, const std::string& message,
                          std::vector<CoordinatorNotices::AlertButton> shown) {
    alerts.push_back(title + ": " + message);
    buttons = std::move(shown);
  };
  std::vector<std::string> copied;
  options.copyToClipboard = [&](const std::string& text) { copied.push_back(text); };
  // A sound server that refuses us: the microphone counts as denied.
  backend_->setAvailable(false);
  engine_ = std::make_unique<ApplicationEngine>(std::move(options));
  engine_->start();

  engine_->coordinator().requestStartRecording();
  ASSERT_TRUE(testing::runUntil([&] { return !alerts.empty(); }, 20000));
  EXPECT_NE(alerts.front().find("Recording Start Failed"), std::string::npos) << alerts.front();
  // Its "Copy Error" button copies through the windows' clipboard hook.
  const auto copy = std::find_if(buttons.begin(), buttons.end(),
                                 [](const auto& button) { return button.title == "Copy Error"; });
  ASSERT_NE(copy, buttons.end());
  copy->action();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied.front().find("Microphone permission is denied"), std::string::npos) << copied.front();
}

}  // namespace
}  // namespace murmelvane::app
