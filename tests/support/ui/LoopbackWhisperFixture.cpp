// The Whisper service's test surroundings.
#include "support/ui/LoopbackWhisperFixture.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "app/support/QtTestLoop.h"
#include "platform/MainThread.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeModelHub.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::testing {

LoopbackWhisperFixture::LoopbackWhisperFixture() {
  qtApplication();
  platform::MainThread::pump();
  using platform::WhisperModelStore;
  const auto hashes = WhisperModelStore::hashesOfFile(tinyWhisperModelPath()).value();
  bytes_ = readFile(tinyWhisperModelPath());
  platform::Json files = platform::Json::object();
  for (const auto& variant : app::WhisperService::availableModels()) {
    const std::string file = WhisperModelStore::ggmlFileName(variant.id).value();
    files[file] = {{"sha1", hashes.sha1}};
    FakeModelHub::serve(server_, file, bytes_);
  }
  app::WhisperService::Dependencies w;
  w.preferences = &preferences_;
  w.dataDirectory = [this] { return data_.path(); };
  w.catalogue = platform::WhisperModelCatalogue::fromJson(platform::Json{{"files", files}});
  w.hubBaseURL = server_.baseURL() + "/";
  w.loadRecognizer = [this](const std::filesystem::path&) -> app::WhisperService::Decoder {
    if (failLoads_) throw platform::WhisperError(platform::WhisperError::Code::loadFailed, "out of memory");
    return std::make_shared<ScriptedWhisperDecoder>(
        [](const ScriptedDecodeCall&) { return ScriptedWhisperDecoder::segmentResult("hello", 0, 1); });
  };
  w.glossaryTerms = [] { return std::vector<std::string>{}; };
  w.log = [](const std::string&) {};
  w.tasks = whisperTasks_;
  whisperService_ = std::make_unique<app::WhisperService>(std::move(w));
  whisper_ = std::make_unique<app::WhisperServiceModel>(*whisperService_);
}

LoopbackWhisperFixture::~LoopbackWhisperFixture() {
  whisper_.reset();
  whisperService_.reset();
  platform::MainThread::pump();
}

void LoopbackWhisperFixture::download(const std::string& id) {
  awaitAnswer(id, [&](auto answer) { whisper_->downloadModel(id, std::move(answer)); });
}

void LoopbackWhisperFixture::load(const std::string& id) {
  awaitAnswer(id, [&](auto answer) { whisper_->loadModel(id, std::move(answer)); });
}

void LoopbackWhisperFixture::awaitAnswer(
    const std::string& id, const std::function<void(app::WhisperServiceModel::Completion)>& action) {
  bool done = false;
  action([&](std::shared_ptr<const Error> error) {
    EXPECT_EQ(error, nullptr) << id;
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done; }, 60000));
}

}  // namespace murmelvane::testing
