// The surroundings of a view model over the Whisper service: the real preferences in a temporary
// home, and a real service fed by a loopback model hub on which every catalogue file is the tiny
// fixture model. Loading hands out a scripted decoder that hears "hello", or fails while
// `failLoads_` is set.
//
// A test's fixture derives from it and makes its models over `preferencesModel_`, `choices_` and
// `whisper_`, destroying them in its own destructor: this one ends the service after them.
//
// Threading: main thread; the service's work runs on its workers and answers on the main thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

class LoopbackWhisperFixture : public ::testing::Test {
 protected:
  LoopbackWhisperFixture();
  ~LoopbackWhisperFixture() override;

  // Downloads the model from the hub and waits for it (a minute at most); a failure fails the test.
  void download(const std::string& id);
  // Loads a downloaded model and waits for it; a failure fails the test.
  void load(const std::string& id);

  TemporaryHome home_;
  platform::TempDir data_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  app::PreferencesModel preferencesModel_{preferences_};
  // The processing mode as the engine resolves it, kept in step with the provider.
  app::RecorderChoices choices_{{nullptr, nullptr, &preferences_, &preferencesModel_}};
  FakeHttpServer server_;
  // The fixture model's bytes, which the hub serves as every file.
  std::string bytes_;
  std::atomic<bool> failLoads_ = false;
  platform::TaskRoot whisperTasks_;
  std::unique_ptr<app::WhisperService> whisperService_;
  std::unique_ptr<app::WhisperServiceModel> whisper_;

 private:
  // Runs a service action on `id` and waits for its answer (a minute at most).
  void awaitAnswer(const std::string& id,
                   const std::function<void(app::WhisperServiceModel::Completion)>& action);
};

}  // namespace murmelvane::testing
