// The glossary editor's rules.
#include "app/settings/GlossaryEditorModel.h"

#include <QTimer>

#include <exception>
#include <utility>

#include "app/kit/FileManagerReveal.h"
#include "app/state/DataLocation.h"
#include "app/state/UiContext.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/Glossary.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

struct GlossaryEditorModel::Queue {
  platform::SerialQueue files{"glossary-editor"};
};

namespace {

GlossaryEditorModel::Scheduler timerScheduler(QObject* owner) {
  return [owner](std::chrono::milliseconds delay, std::function<void()> work) -> std::function<void()> {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, work = std::move(work)] {
      timer->deleteLater();
      work();
    });
    timer->start(delay);
    QPointer<QTimer> guard(timer);
    return [guard] {
      if (!guard) return;
      guard->stop();
      guard->deleteLater();
    };
  };
}

}  // namespace

GlossaryEditorModel::GlossaryEditorModel(UiContext* context, QObject* parent)
    : GlossaryEditorModel(
          Dependencies{GlossaryStore(context != nullptr && context->dataLocation() != nullptr
                                         ? context->dataLocation()->freshReader()
                                         : std::function<std::filesystem::path()>()),
                       context != nullptr ? context->whisper() : nullptr, {}, {}},
          parent) {}

GlossaryEditorModel::GlossaryEditorModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), queue_(std::make_shared<Queue>()) {
  if (!dependencies_.scheduler) dependencies_.scheduler = timerScheduler(this);
  if (!dependencies_.reveal) {
    dependencies_.reveal = [](const std::filesystem::path& file) { FileManagerReveal::show(file); };
  }
  if (dependencies_.whisper != nullptr) {
    whisperObject_ = dependencies_.whisper;
    connect(dependencies_.whisper, &WhisperServiceModel::loadedModelIdChanged, this, &GlossaryEditorModel::refreshTokenHint);
  }
}

GlossaryEditorModel::~GlossaryEditorModel() {
  cancelPendingSave();
}

template <typename T>
void GlossaryEditorModel::onFileQueue(std::function<T()> work, std::function<void(T)> apply) {
  QPointer<GlossaryEditorModel> self(this);
  queue_->files.async([work = std::move(work), apply = std::move(apply), self]() mutable {
    auto result = std::make_shared<platform::Tasks::Result<T>>(platform::Tasks::Result<T>{work()});
    platform::MainThread::post([self, apply = std::move(apply), result] {
      if (self) apply(std::move(result->value));
    });
  });
}

void GlossaryEditorModel::whenFileWorkDone(std::function<void()> work) {
  onFileQueue<bool>([] { return true; }, [work = std::move(work)](bool) { work(); });
}

// MARK: Text, count and hint

void GlossaryEditorModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  termCount_ = static_cast<int>(Glossary::terms(text_.toStdString()).size());
  emit textChanged();
  refreshTokenHint();
  // Before the first read nothing is saved, and an unreadable file is never saved over unasked.
  if (didLoad_ && !fileUnreadable_) scheduleSave();
}

QString GlossaryEditorModel::termCountText(int count) {
  if (count == 1) return QStringLiteral("1 term");
  return QStringLiteral("%1 terms").arg(count);
}

QString GlossaryEditorModel::termCountText() const {
  return termCountText(termCount_);
}

bool GlossaryEditorModel::showsPlaceholder() const {
  return text_.trimmed().isEmpty();
}

QString GlossaryEditorModel::placeholder() {
  return QStringLiteral("Acme AI\nJordan Ellis\nGenUI\nRAG");
}

QString GlossaryEditorModel::statusText() const {
  switch (saveState_) {
    case SaveState::Saving:
      return QStringLiteral("Saving...");
    case SaveState::Failed:
      return QStringLiteral("Could not save");
    case SaveState::Saved:
      break;
  }
  return fileUnreadable_ ? QStringLiteral("Could not read the glossary") : QStringLiteral("Saved");
}

void GlossaryEditorModel::refreshTokenHint() {
  QString hint;
  auto* whisper = dependencies_.whisper;
  if (whisper != nullptr && whisperObject_ && whisper->isModelLoaded()) {
    const auto counts = whisper->glossaryPromptTokenCount(Glossary::terms(text_.toStdString()));
    if (counts && counts->first < counts->second) {
      hint = QStringLiteral(
                 "Local Whisper fits the first %1 of %2 terms, so put the most important ones first. Recaps use "
                 "all of them.")
                 .arg(counts->first)
                 .arg(counts->second);
    }
  }
  if (hint == tokenHint_) return;
  tokenHint_ = hint;
  emit tokenHintChanged();
}

void GlossaryEditorModel::setStatus(SaveState state, bool fileUnreadable) {
  if (state == saveState_ && fileUnreadable == fileUnreadable_) return;
  saveState_ = state;
  fileUnreadable_ = fileUnreadable;
  emit statusChanged();
}

// MARK: Reading and writing

void GlossaryEditorModel::cancelPendingSave() {
  if (!cancelSave_) return;
  auto cancel = std::move(cancelSave_);
  cancelSave_ = {};
  cancel();
}

void GlossaryEditorModel::scheduleSave() {
  cancelPendingSave();
  setStatus(SaveState::Saving, fileUnreadable_);
  hasSaveTask_ = true;
  const unsigned long long generation = ++generation_;
  const std::string text = text_.toStdString();
  cancelSave_ = dependencies_.scheduler(autosaveDelay, [this, generation, text] {
    cancelSave_ = {};
    const GlossaryStore store = dependencies_.store;
    onFileQueue<bool>(
        [store, text] {
          try {
            store.saveText(text);
            return true;
          } catch (const std::exception&) {
            return false;
          }
        },
        [this, generation](bool saved) {
          if (generation == generation_) setStatus(saved ? SaveState::Saved : SaveState::Failed, fileUnreadable_);
        });
  });
}

void GlossaryEditorModel::load() {
  cancelPendingSave();
  const unsigned long long generation = ++generation_;
  const GlossaryStore store = dependencies_.store;
  onFileQueue<Glossary::FileRead>([store] { return store.read(); },
                                  [this, generation](Glossary::FileRead read) {
                                    if (generation != generation_) return;
                                    const bool unreadable = read.status == Glossary::FileRead::Status::unreadable;
                                    // Marked read first: the text that arrives is no edit.
                                    didLoad_ = false;
                                    setText(QString::fromStdString(read.text));
                                    didLoad_ = true;
                                    saveState_ = SaveState::Saved;
                                    fileUnreadable_ = unreadable;
                                    emit statusChanged();
                                  });
}

void GlossaryEditorModel::flushPendingSave() {
  if (!hasSaveTask_) return;
  cancelPendingSave();
  hasSaveTask_ = false;
  if (fileUnreadable_) return;
  const GlossaryStore store = dependencies_.store;
  const std::string text = text_.toStdString();
  queue_->files.async([store, text] {
    try {
      store.saveText(text);
    } catch (const std::exception&) {
      // Nothing shows it any more; the next visit reads what the file holds.
    }
  });
}

void GlossaryEditorModel::showFile() {
  const GlossaryStore store = dependencies_.store;
  const bool writeText = !fileUnreadable_;
  const std::string text = text_.toStdString();
  onFileQueue<std::filesystem::path>(
      [store, writeText, text] {
        if (writeText) {
          try {
            store.saveText(text);
          } catch (const std::exception&) {
            // The file is shown as it is.
          }
        }
        return store.prepareToReveal();
      },
      [this](std::filesystem::path file) { dependencies_.reveal(file); });
}

void GlossaryEditorModel::replaceFile() {
  if (!fileUnreadable_) return;
  cancelPendingSave();
  const unsigned long long generation = ++generation_;
  setStatus(SaveState::Saving, true);
  const GlossaryStore store = dependencies_.store;
  const std::string text = text_.toStdString();
  onFileQueue<bool>(
      [store, text] {
        try {
          store.backUp();
          store.saveText(text);
          return true;
        } catch (const std::exception&) {
          return false;
        }
      },
      [this, generation](bool replaced) {
        if (generation != generation_) return;
        if (replaced) {
          setStatus(SaveState::Saved, false);
        } else {
          setStatus(SaveState::Failed, true);
        }
      });
}

}  // namespace murmelvane::app
