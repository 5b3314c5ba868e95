// The glossary editor's rules (the AI page and the Dictation page show the same editor): the text as
// edited, saved 0.45 s after the last change and at once when the editor leaves the screen, the save
// status, the term count, the hint on how many terms the loaded Whisper model's prompt holds, and
// "Reload" and "Show File". A file that exists but cannot be read or decoded is never written over
// on its own: autosave stays off until the user replaces it, and a backup is kept first.
//
// Threading: a QObject of the main thread. The file is read and written on a serial queue of its own,
// in the order asked; the outcomes are applied on the main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/state/UiContext.h"
#include "app/transcription/GlossaryStore.h"

namespace murmelvane::app {

class WhisperServiceModel;

class GlossaryEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page that shows the editor")
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
  Q_PROPERTY(int termCount READ termCount NOTIFY textChanged FINAL)
  Q_PROPERTY(QString termCountText READ termCountText NOTIFY textChanged FINAL)
  // The text is blank: the example lines show.
  Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY textChanged FINAL)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT FINAL)
  Q_PROPERTY(SaveState saveState READ saveState NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged FINAL)
  // The file exists but could not be read: autosave is off and "Replace File" is offered.
  Q_PROPERTY(bool fileUnreadable READ fileUnreadable NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool didLoad READ didLoad NOTIFY statusChanged FINAL)
  // Empty when there is no hint.
  Q_PROPERTY(QString tokenHint READ tokenHint NOTIFY tokenHintChanged FINAL)

 public:
  enum class SaveState { Saved, Saving, Failed };
  Q_ENUM(SaveState)

  static constexpr std::chrono::milliseconds autosaveDelay{450};

  // Runs work after a delay on the main thread; the returned function cancels it.
  using Scheduler = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

  struct Dependencies {
    GlossaryStore store;
    // The token hint's source; no hint without it.
    WhisperServiceModel* whisper = nullptr;
    // A QTimer on this object when empty.
    Scheduler scheduler;
    // Shows the file in the file manager (FileManagerReveal by default).
    std::function<void(const std::filesystem::path&)> reveal;
  };

  // The engine's Whisper service and the real glossary file.
  Q_INVOKABLE explicit GlossaryEditorModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit GlossaryEditorModel(Dependencies dependencies, QObject* parent = nullptr);
  ~GlossaryEditorModel() override;

  QString text() const { return text_; }
  // An edit: schedules the save once the file has been read (and could be).
  void setText(const QString& text);
  int termCount() const { return termCount_; }
  QString termCountText() const;
  bool showsPlaceholder() const;
  static QString placeholder();
  SaveState saveState() const { return saveState_; }
  QString statusText() const;
  bool fileUnreadable() const { return fileUnreadable_; }
  bool didLoad() const { return didLoad_; }
  QString tokenHint() const { return tokenHint_; }

  // When the editor comes on screen, and "Reload": drops a pending save and reads the file.
  Q_INVOKABLE void load();
  // When the editor leaves the screen: a scheduled save is written at once.
  Q_INVOKABLE void flushPendingSave();
  // "Show File": writes the text (not over an unreadable file), then shows the file.
  Q_INVOKABLE void showFile();
  // "Replace File", offered for an unreadable file: keeps a backup of it, then writes the text and
  // turns autosave on.
  Q_INVOKABLE void replaceFile();
  // Runs `work` on the main thread once the file work asked for so far is done.
  void whenFileWorkDone(std::function<void()> work);

  static QString termCountText(int count);

 signals:
  void textChanged();
  void statusChanged();
  void tokenHintChanged();

 private:
  struct Queue;
  void scheduleSave();
  void cancelPendingSave();
  void setStatus(SaveState state, bool fileUnreadable);
  void refreshTokenHint();
  // Runs `work` on the file queue and `apply` with its result on the main thread while this lives.
  template <typename T>
  void onFileQueue(std::function<T()> work, std::function<void(T)> apply);

  Dependencies dependencies_;
  std::shared_ptr<Queue> queue_;
  QPointer<QObject> whisperObject_;
  QString text_;
  int termCount_ = 0;
  SaveState saveState_ = SaveState::Saved;
  bool fileUnreadable_ = false;
  bool didLoad_ = false;
  QString tokenHint_;
  std::function<void()> cancelSave_;
  // A save was scheduled since the editor last left the screen (kept after it ran).
  bool hasSaveTask_ = false;
  // A newer schedule or load makes an older save's outcome stale.
  unsigned long long generation_ = 0;
};

}  // namespace murmelvane::app
