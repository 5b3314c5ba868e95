// label: ui
// The glossary file and its editor: the one-time copy from the data directory, reading that tells a
// missing file from an unreadable one, the backup; the editor's autosave on a fake clock, leaving
// and "Reload", a file in another encoding that is never written over unasked, the term count, and
// the token hint with the tiny Whisper model loaded.
#include "app/settings/GlossaryEditorModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/Glossary.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::qtApplication;
using testing::readFile;
using testing::runUntil;
using testing::writeFile;

// Delayed work that runs when the fake clock passes its time.
class ClockScheduler {
 public:
  GlossaryEditorModel::Scheduler function() {
    return [this](std::chrono::milliseconds delay, std::function<void()> work) {
      auto item = std::make_shared<Item>(Item{clock.monotonicNow() + delay, std::move(work)});
      items_.push_back(item);
      return [item] { item->cancelled = true; };
    };
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    auto due = items_;
    std::erase_if(items_, [this](const auto& item) { return item->cancelled || item->at <= clock.monotonicNow(); });
    for (auto& item : due) {
      if (!item->cancelled && item->at <= clock.monotonicNow()) {
        item->cancelled = true;
        item->work();
      }
    }
  }
  std::size_t pending() const {
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const auto& item) {
      return !item->cancelled;
    }));
  }
  platform::FakeClock clock;

 private:
  struct Item {
    std::chrono::steady_clock::time_point at;
    std::function<void()> work;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Item>> items_;
};

class GlossaryEditorModelTest : public ::testing::Test {
 protected:
  GlossaryEditorModelTest() { qtApplication(); }

  GlossaryStore store() const {
    return GlossaryStore(file_, [this] { return std::optional<fs::path>(legacy_); });
  }
  std::unique_ptr<GlossaryEditorModel> editor(WhisperServiceModel* whisper = nullptr) {
    GlossaryEditorModel::Dependencies dependencies{store(), whisper, scheduler_.function(),
                                                   [this](const fs::path& file) { revealed_.push_back(file); }};
    return std::make_unique<GlossaryEditorModel>(std::move(dependencies));
  }
  // Waits until the file work asked for so far is done and applied.
  static void settle(GlossaryEditorModel& editor) {
    bool done = false;
    editor.whenFileWorkDone([&done] { done = true; });
    ASSERT_TRUE(runUntil([&done] { return done; }));
  }
  std::unique_ptr<GlossaryEditorModel> loaded(WhisperServiceModel* whisper = nullptr) {
    auto made = editor(whisper);
    made->load();
    settle(*made);
    return made;
  }
  void type(GlossaryEditorModel& editor, const std::string& characters) {
    for (char c : characters) {
      editor.setText(editor.text() + QChar(c));
      scheduler_.advance(60ms);
    }
  }

  testing::TemporaryHome home_;
  fs::path file_ = home_.path() / "support" / "recap-glossary.txt";
  fs::path legacy_ = home_.path() / "data" / "glossary.txt";
  ClockScheduler scheduler_;
  std::vector<fs::path> revealed_;
  // The test's main thread stands for the application's: nothing may block on it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(GlossaryEditorModelTest, TheOlderGlossaryIsCopiedOnceAndKept) {
  // The store itself, driven as the editor's queue and the pipeline's workers drive it.
  platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorker;
  struct Case {
    const char* name;
    std::optional<std::string> current, older;
    std::string read;
    std::optional<std::string> currentAfter;
  };
  const Case cases[] = {
      {"only the older file", std::nullopt, "Acme\n", "Acme\n", "Acme\n"},
      {"both files", "New\n", "Old\n", "New\n", "New\n"},
      {"neither file", std::nullopt, std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    fs::remove(legacy_);
    if (c.current) writeFile(file_, *c.current);
    if (c.older) writeFile(legacy_, *c.older);
    EXPECT_EQ(store().loadText(), c.read);
    EXPECT_EQ(fs::exists(file_), c.currentAfter.has_value());
    if (c.currentAfter) {
      EXPECT_EQ(readFile(file_), *c.currentAfter);
    }
    if (c.older) {
      EXPECT_EQ(readFile(legacy_), *c.older) << "the older file stays as it was";
    }
  }

  // A copy that fails leaves no file, and the next read tries again.
  fs::remove(file_);
  fs::remove(legacy_);
  fs::create_directories(legacy_ / "x");  // a folder cannot be copied as a file
  testing::writeFile(legacy_ / "x" / "y", "");
  EXPECT_EQ(store().loadText(), "");
  EXPECT_FALSE(fs::exists(file_));
  fs::remove_all(legacy_);
  writeFile(legacy_, "Later\n");
  EXPECT_EQ(store().loadText(), "Later\n");
}

TEST_F(GlossaryEditorModelTest, TheStoreBacksUpAndPreparesTheFileForTheFileManager) {
  platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorker;
  const GlossaryStore glossary = store();
  EXPECT_EQ(glossary.prepareToReveal(), file_);
  EXPECT_EQ(readFile(file_), "") << "a missing file is created empty";
  writeFile(file_, "Zo\xEB\n");
  EXPECT_EQ(glossary.prepareToReveal(), file_);
  EXPECT_EQ(readFile(file_), "Zo\xEB\n") << "an existing file is left as it is";

  EXPECT_EQ(glossary.backUp(), fs::path(file_.string() + ".bak"));
  writeFile(file_, "second");
  EXPECT_EQ(glossary.backUp(), fs::path(file_.string() + ".bak.2"));
  EXPECT_EQ(readFile(file_.string() + ".bak"), "Zo\xEB\n");
  EXPECT_EQ(readFile(file_.string() + ".bak.2"), "second");
}

TEST_F(GlossaryEditorModelTest, ABurstOfTypingIsWrittenOnce450MillisecondsAfterTheLastKey) {
  writeFile(file_, "Acme\n");
  auto glossary = loaded();
  EXPECT_EQ(glossary->text(), "Acme\n");
  EXPECT_EQ(glossary->statusText(), "Saved");
  EXPECT_EQ(scheduler_.pending(), 0u) << "reading the file is no edit";

  type(*glossary, "Zoë12");  // five changes within 0.3 s
  EXPECT_EQ(glossary->saveState(), GlossaryEditorModel::SaveState::Saving);
  EXPECT_EQ(glossary->statusText(), "Saving...");
  EXPECT_EQ(scheduler_.pending(), 1u);
  scheduler_.advance(450ms - 60ms - 1ms);
  settle(*glossary);
  EXPECT_EQ(readFile(file_), "Acme\n") << "nothing is written before the pause";
  scheduler_.advance(1ms);
  settle(*glossary);
  EXPECT_EQ(readFile(file_), glossary->text().toStdString());
  EXPECT_EQ(glossary->statusText(), "Saved");
  EXPECT_EQ(scheduler_.pending(), 0u);
}

// The editor the settings window makes finds the glossary in the application's own folder and
// copies the older one from the data folder that settings.json names, all off the GUI thread.
TEST_F(GlossaryEditorModelTest, TheSettingsWindowsEditorUsesTheApplicationsOwnFolder) {
  const fs::path data = home_.path() / "Recordings";
  home_.writeFile(".config/murmelvane-app/settings.json", platform::Json{{"dataDirectory", data.string()}}.dump());
  writeFile(data / std::string(Glossary::legacyFileName), "Acme\n");
  GlossaryEditorModel glossary(nullptr);
  glossary.load();
  settle(glossary);
  EXPECT_EQ(glossary.text(), "Acme\n");
  const fs::path own = home_.path() / ".local/share/Quillhaven" / std::string(Glossary::fileName);
  EXPECT_EQ(readFile(own), "Acme\n");
  glossary.setText("Acme\nZed\n");
  glossary.flushPendingSave();
  settle(glossary);
  EXPECT_EQ(readFile(own), "Acme\nZed\n");
  EXPECT_EQ(readFile(data / std::string(Glossary::legacyFileName)), "Acme\n");
}

TEST_F(GlossaryEditorModelTest, LeavingWritesAPendingEditAtOnceAndReloadDropsIt) {
  writeFile(file_, "Acme\n");
  auto glossary = loaded();
  glossary->setText("Acme\nZoë\n");
  scheduler_.advance(200ms);
  glossary->flushPendingSave();
  settle(*glossary);
  EXPECT_EQ(readFile(file_), "Acme\nZoë\n");
  EXPECT_EQ(scheduler_.pending(), 0u);
  glossary->flushPendingSave();  // nothing scheduled since: nothing written
  writeFile(file_, "Changed elsewhere\n");
  settle(*glossary);
  EXPECT_EQ(readFile(file_), "Changed elsewhere\n");

  glossary->load();
  settle(*glossary);
  glossary->setText("Changed elsewhere\nTypo");
  scheduler_.advance(200ms);
  glossary->load();  // "Reload"
  settle(*glossary);
  scheduler_.advance(1s);
  settle(*glossary);
  EXPECT_EQ(glossary->text(), "Changed elsewhere\n");
  EXPECT_EQ(readFile(file_), "Changed elsewhere\n");
  EXPECT_EQ(glossary->statusText(), "Saved");
}

TEST_F(GlossaryEditorModelTest, AFileInAnotherEncodingIsNeverWrittenOverUnasked) {
  const std::string latin1 = "Zo\xEB\nM\xFCller\n";
  writeFile(file_, latin1);
  auto glossary = loaded();
  EXPECT_TRUE(glossary->fileUnreadable());
  EXPECT_EQ(glossary->statusText(), "Could not read the glossary");
  EXPECT_EQ(glossary->text(), "");

  // Typing, leaving and "Show File" leave the file alone.
  glossary->setText("Acme");
  EXPECT_EQ(scheduler_.pending(), 0u);
  glossary->flushPendingSave();
  glossary->showFile();
  settle(*glossary);
  EXPECT_EQ(readFile(file_), latin1);
  EXPECT_EQ(revealed_, std::vector<fs::path>{file_});
  EXPECT_EQ(glossary->statusText(), "Could not read the glossary");

  // "Replace File" keeps the old bytes beside it, then writes, and autosave is back.
  glossary->replaceFile();
  EXPECT_EQ(glossary->statusText(), "Saving...");
  settle(*glossary);
  EXPECT_EQ(readFile(file_.string() + ".bak"), latin1);
  EXPECT_EQ(readFile(file_), "Acme");
  EXPECT_FALSE(glossary->fileUnreadable());
  EXPECT_EQ(glossary->statusText(), "Saved");
  glossary->setText("Acme\nRAG");
  scheduler_.advance(450ms);
  settle(*glossary);
  EXPECT_EQ(readFile(file_), "Acme\nRAG");

  // After an edit had been scheduled, a reload that finds the file unreadable again stops the
  // write of leaving too.
  glossary->setText("Acme\nRAG\nX");
  writeFile(file_, latin1);
  glossary->load();
  settle(*glossary);
  glossary->flushPendingSave();
  settle(*glossary);
  EXPECT_EQ(readFile(file_), latin1);
}

TEST_F(GlossaryEditorModelTest, AFailedSaveSaysSoAndTheTextStays) {
  // The glossary's folder is a file: nothing can be written there.
  writeFile(home_.path() / "support", "not a folder");
  auto glossary = loaded();
  glossary->setText("Acme");
  scheduler_.advance(450ms);
  settle(*glossary);
  EXPECT_EQ(glossary->saveState(), GlossaryEditorModel::SaveState::Failed);
  EXPECT_EQ(glossary->statusText(), "Could not save");
  EXPECT_EQ(glossary->text(), "Acme");
  glossary->setText("Acme2");
  EXPECT_EQ(glossary->statusText(), "Saving...") << "the next change tries again";
}

TEST_F(GlossaryEditorModelTest, TheCountAndThePlaceholderFollowTheTerms) {
  auto glossary = editor();
  struct Case {
    const char* text;
    int count;
    const char* countText;
    bool placeholder;
  };
  const Case cases[] = {
      {"", 0, "0 terms", true},
      {"  \n\n ", 0, "0 terms", true},
      {"# comment\n\n# another", 0, "0 terms", false},
      {"Acme", 1, "1 term", false},
      {"Acme\nACME\nacme", 1, "1 term", false},
      {"Acme\nRAG\n# no\nGenUI\n", 3, "3 terms", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    glossary->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(glossary->termCount(), c.count);
    EXPECT_EQ(glossary->termCountText(), c.countText);
    EXPECT_EQ(glossary->showsPlaceholder(), c.placeholder);
  }
  EXPECT_EQ(scheduler_.pending(), 0u) << "nothing is saved before the file was read";
  EXPECT_EQ(GlossaryEditorModel::placeholder().split('\n').size(), 4);
}

TEST_F(GlossaryEditorModelTest, TheTokenHintNamesHowManyLeadingTermsTheLoadedModelsPromptHolds) {
  // The tiny model, downloaded from a loopback hub and loaded by the real engine.
  platform::Preferences preferences(platform::Preferences::appDomain, home_.path() / "prefs");
  testing::FakeHttpServer hub;
  const std::string bytes = readFile(testing::tinyWhisperModelPath());
  testing::FakeModelHub::serve(hub, "ggml-tiny.bin", bytes);
  const auto hashes = platform::WhisperModelStore::hashesOfFile(testing::tinyWhisperModelPath()).value();
  auto dependencies = WhisperService::defaultDependencies(preferences);
  dependencies.dataDirectory = [this] { return home_.path() / "data"; };
  dependencies.catalogue = platform::WhisperModelCatalogue::fromJson(
      platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
  dependencies.hubBaseURL = hub.baseURL() + "/";
  platform::TaskRoot tasks;
  dependencies.tasks = tasks;
  WhisperService service(dependencies);
  WhisperServiceModel whisper(service);

  std::string terms;
  for (int i = 1; i <= 40; ++i) terms += "Projectname" + std::to_string(i) + " Longsurname\n";
  writeFile(file_, terms);
  auto glossary = loaded(&whisper);
  EXPECT_EQ(glossary->tokenHint(), "") << "no model loaded";

  bool finished = false;
  whisper.downloadModel("openai_whisper-tiny", [&](auto) {
    whisper.loadModel("openai_whisper-tiny", [&](auto) { finished = true; });
  });
  ASSERT_TRUE(runUntil([&] { return finished; }, 60000));
  ASSERT_TRUE(whisper.isModelLoaded());
  const auto counts = whisper.glossaryPromptTokenCount(Glossary::terms(terms));
  ASSERT_TRUE(counts);
  ASSERT_LT(counts->first, 40);
  EXPECT_EQ(glossary->tokenHint().toStdString(),
            "Local Whisper fits the first " + std::to_string(counts->first) +
                " of 40 terms, so put the most important ones first. Recaps use all of them.");

  glossary->setText("Acme\nRAG");
  EXPECT_EQ(glossary->tokenHint(), "") << "every term fits";
  glossary->setText("");
  EXPECT_EQ(glossary->tokenHint(), "") << "no terms";
}

}  // namespace
}  // namespace murmelvane::app
