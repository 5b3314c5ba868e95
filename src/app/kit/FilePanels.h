// The desktop's file panels: the save panel, the open panel and the folder panel, each given the
// application's window in front as its owner, so that a window manager keeps it above that window
// (a panel without an owner may open behind the main window).
//
// Threading: main thread. The save and open panels wait for the person in an event loop of their
// own and answer at once; the folder panel does not block and answers through its callback.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWindow;

namespace murmelvane::app {

struct FilePanels {
  FilePanels() = delete;

  // The file the person chose to save to (`proposed`: the folder and name it starts on; `filter`:
  // "Zip archive (*.zip)"…), or nothing when cancelled.
  static std::optional<QString> save(const QString& title, const QString& proposed, const QString& filter = {});
  // The existing file the person chose, or nothing when cancelled.
  static std::optional<QString> open(const QString& title, const QString& startFolder = {}, const QString& filter = {});
  // One folder (new ones can be made in it); `done` gets it, or nothing when cancelled.
  static void chooseFolder(const QString& title, const QString& startFolder,
                           std::function<void(std::optional<QString>)> done);

  // The window a panel opened now belongs to: the application's focused window, else its first
  // visible ordinary window (not a floating panel); null when none shows.
  static QWindow* owner();
  // Where a panel starts for what its caller gave: an absolute folder or file as it is; nothing,
  // or a bare name, in the home folder. A panel given nothing starts in the working folder, which
  // for a desktop application is wherever it was started from.
  static QString startIn(const QString& start);
};

}  // namespace murmelvane::app
