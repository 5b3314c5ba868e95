// What the coordinator tests share: recording stand-ins of the panels, notices, detector,
// permission, power assertion, call-speaker tracker and prerequisite checks the coordinator calls, and a
// scheduler the test fires by hand.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/coordinator/ports/CoordinatorPorts.h"

namespace murmelvane::app::fakes {

class ManualScheduler {
 public:
  struct Item {
    std::chrono::milliseconds delay;
    std::function<void()> work;
    bool cancelled = false;
  };
  std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)> function() {
    return [this](std::chrono::milliseconds delay, std::function<void()> work) {
      items.push_back(std::make_shared<Item>(Item{delay, std::move(work)}));
      auto item = items.back();
      return [item] { item->cancelled = true; };
    };
  }
  // Runs what is due within `delay` (in the order it was scheduled), once.
  void fire(std::chrono::milliseconds upTo) {
    auto due = items;
    items.clear();
    for (auto& item : due) {
      if (item->cancelled) continue;
      if (item->delay <= upTo) {
        item->work();
      } else {
        items.push_back(item);
      }
    }
  }
  std::vector<std::chrono::milliseconds> delays() const {
    std::vector<std::chrono::milliseconds> all;
    for (const auto& item : items) all.push_back(item->delay);
    return all;
  }
  std::vector<std::shared_ptr<Item>> items;
};

class FakeOverlay : public RecorderOverlayPort {
 public:
  void show() override {
    visible = requested = true;
    calls.push_back("show");
  }
  void hide() override {
    visible = requested = false;
    calls.push_back("hide");
  }
  void ensureVisible(const std::string& reason) override { calls.push_back("ensure " + reason); }
  bool isVisible() const override { return visible; }
  bool isRequestedVisible() const override { return requested; }
  void setHideBlockedReason(std::function<std::optional<std::string>()> reason) override {
    hideBlockedReason = std::move(reason);
  }
  bool visible = false;
  bool requested = false;
  std::vector<std::string> calls;
  std::function<std::optional<std::string>()> hideBlockedReason;
};

class FakeMeetingAlerts : public MeetingAlertPort {
 public:
  bool isVisible() const override { return visible; }
  void show(const std::string& reason, bool) override {
    shown.push_back(reason);
    visible = true;
  }
  void close(const std::string& reason) override {
    closed.push_back(reason);
    visible = false;
  }
  bool visible = false;
  std::vector<std::string> shown, closed;
};

class FakeMeetingDetection : public MeetingDetectionPort {
 public:
  void setRecording(bool value) override { recording.push_back(value); }
  void startMonitoring() override { ++monitoringStarts; }
  void alertDeclined() override { events.push_back("declined"); }
  void meetingDismissed(const std::string& id) override { events.push_back("dismissed " + id); }
  void meetingSnoozed(const std::string& id, std::optional<double> seconds) override {
    events.push_back("snoozed " + id + " " +
                     (seconds ? std::to_string(static_cast<int>(*seconds)) : "default"));
  }
  void meetingJoined(const std::string& id) override { events.push_back("joined " + id); }
  void meetingRecorded(const std::string& id) override { events.push_back("recorded " + id); }
  std::optional<std::string> activeAlertMeetingId() const override { return activeAlert; }
  void setActiveAlertMeetingId(std::optional<std::string> id) override { activeAlert = std::move(id); }
  void setMeetingDetected(bool detected) override { meetingDetected = detected; }
  std::vector<bool> recording;
  int monitoringStarts = 0;
  std::vector<std::string> events;
  std::optional<std::string> activeAlert;
  bool meetingDetected = true;
};

class FakeNotices : public CoordinatorNoticesPort {
 public:
  void postUserNotification(const std::string& title, const std::string& body) override {
    notifications.emplace_back(title, body);
  }
  void presentErrorAlert(const std::string& title, const Error& error) override {
    errorAlerts.emplace_back(title, error.description());
  }
  void appendErrorLog(const std::string& context, const Error& error) override {
    errorLog.push_back(context + ": " + error.description());
  }
  void openSettings(const std::string& tab) override { settingsOpened.push_back(tab); }
  void copyToClipboard(const std::string& text) override { clipboard = text; }
  void presentMicrophonePermissionError(bool restricted) override { permissionErrors.push_back(restricted); }
  std::vector<std::pair<std::string, std::string>> notifications, errorAlerts;
  std::vector<std::string> errorLog, settingsOpened;
  std::string clipboard;
  std::vector<bool> permissionErrors;
};

class FakePermission : public MicrophonePermissionPort {
 public:
  Status status() const override { return current; }
  void requestAccess(std::function<void(bool)> answer) override {
    ++requests;
    pending = std::move(answer);
  }
  Status current = Status::authorized;
  int requests = 0;
  std::function<void(bool)> pending;
};

class FakePower : public PowerAssertionPort {
 public:
  std::shared_ptr<void> begin(const std::string& reason) override {
    reasons.push_back(reason);
    ++*held;
    auto count = held;
    return std::shared_ptr<void>(nullptr, [count](void*) { --*count; });
  }
  int holding() const { return *held; }
  std::shared_ptr<int> held = std::make_shared<int>(0);
  std::vector<std::string> reasons;
};

class FakePrerequisites : public RecordingPrerequisitesPort {
 public:
  std::string codexReadinessSignature() const override { return signature; }
  void verifyCodex(std::function<void(CodexVerificationResult)> done) override {
    ++codexChecks;
    codexAnswer = std::move(done);
  }
  void routedActiveFolderSlug(std::function<void(std::optional<std::string>)> done) override { done(routedSlug); }
  void preflightDrive(const std::string& slug, std::function<void(DrivePreflightResult)> done) override {
    driveChecks.push_back(slug);
    driveAnswer = std::move(done);
  }
  std::string codexRepairPrompt(const CodexVerificationResult& result) const override {
    return "repair: " + result.message;
  }
  void chooseDriveFolder(const std::string& slug) override { chosenFolders.push_back(slug); }
  std::string signature = "codex gpt-5 high";
  int codexChecks = 0;
  std::function<void(CodexVerificationResult)> codexAnswer;
  std::optional<std::string> routedSlug;
  std::vector<std::string> driveChecks;
  std::function<void(DrivePreflightResult)> driveAnswer;
  std::vector<std::string> chosenFolders;
};

class FakeCallSpeakers : public CallSpeakerTrackingPort {
 public:
  void start(const std::filesystem::path& folder,
             std::function<platform::LiveAudioChannelActivity()> activity) override {
    started.push_back(folder);
    liveActivity = std::move(activity);
    generation = ++lastGeneration;
  }
  void pause() override {}
  void resume() override {}
  std::optional<std::uint64_t> takeActiveGeneration() override {
    return std::exchange(generation, std::nullopt);
  }
  void stop(std::uint64_t, const std::optional<std::filesystem::path>&) override {}
  void cancel() override { generation.reset(); }
  void stopAndFlush(std::uint64_t, const std::filesystem::path&,
                    std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  std::vector<std::filesystem::path> started;
  std::function<platform::LiveAudioChannelActivity()> liveActivity;
  std::optional<std::uint64_t> generation;
  std::uint64_t lastGeneration = 0;
};

class FakeDictation : public DictationPort {
 public:
  bool isActive() const override { return active; }
  void cancel() override { ++cancels; }
  void handleHotkeyPressed() override { events.push_back("pressed"); }
  void handleHotkeyHoldStarted() override { events.push_back("hold"); }
  void handleHotkeyReleased() override { events.push_back("released"); }
  bool active = false;
  int cancels = 0;
  std::vector<std::string> events;
};

}  // namespace murmelvane::app::fakes
