// Hands dictated text to the focused application: the clipboard with a marker of this paste, the
// paste shortcut pressed on the user's behalf, and the user's clipboard put back afterwards.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/input/SyntheticKeys.h"

class QMimeData;

namespace murmelvane::app {

// Threading: main thread only (the clipboard belongs to it); the completion runs there.
class DictationPaster : public QObject {
  Q_OBJECT

 public:
  // The private clipboard format that carries the marker of the paste in flight.
  static constexpr const char* markerType = "application/x-com.quillhaven.dictation.session";
  // Asks clipboard managers not to keep the dictated text.
  static constexpr const char* clipboardManagerHintType = "x-kde-passwordManagerHint";
  static constexpr const char* restoreDelayKey = PreferenceKeys::dictationClipboardRestoreDelay;

  static constexpr std::chrono::milliseconds settleDelay{90};
  static constexpr std::chrono::milliseconds returnDelay{150};
  static constexpr std::chrono::milliseconds minimumRestoreDelay{450};
  static constexpr std::chrono::milliseconds maximumRestoreDelay{60000};

  // `keys` is null where keys cannot be sent for the user (no X display); the text is then left on
  // the clipboard. Both must outlive the paster.
  DictationPaster(platform::Preferences& preferences, platform::SyntheticKeys* keys,
                  QObject* parent = nullptr);
  ~DictationPaster() override;

  bool canPasteAutomatically() const { return keys_ != nullptr; }

  // `done(true)` when nothing was pasted automatically: the text was empty after trimming (the
  // clipboard is untouched), or keys cannot be sent and the text stays on the clipboard.
  // `done(false)` after the paste shortcut was pressed. Never calls `done` before returning.
  void paste(const std::string& text, bool restoreClipboard, bool pressReturn,
             std::function<void(bool)> done);

  // The stored delay as used: at least 0.45 s, at most 60 s; a missing, negative or non-finite
  // value reads as 0.45 s.
  static std::chrono::milliseconds restoreDelay(std::optional<double> storedSeconds);

 private:
  struct Restore {
    std::string marker;
    std::shared_ptr<QMimeData> snapshot;  // null: the clipboard was empty
  };
  void send(const std::string& marker, std::shared_ptr<QMimeData> snapshot, bool restoreClipboard,
            bool pressReturn, std::function<void(bool)> done);
  void scheduleRestore(Restore restore);
  static std::string currentMarker();
  static std::shared_ptr<QMimeData> snapshot();

  platform::Preferences& preferences_;
  platform::SyntheticKeys* keys_;
  // The restore still waiting for its delay: a paste that finds its marker on the clipboard takes
  // the user's own contents from it rather than the earlier dictation's text.
  std::optional<Restore> pending_;
};

}  // namespace murmelvane::app
