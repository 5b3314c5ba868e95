// What the settings pages share with the window that holds them: the data folder's change, the
// command-line tool's state and actions, and the reset of the advanced settings. The window (the
// settings root) provides it and tells a page when it changed. The data folder itself is the
// engine's data location's, which every page reads.
//
// Threading: main thread.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "app/tool/MurmelvaneCLIInstallStatus.h"

namespace murmelvane::app {

class SettingsWindowState {
 public:
  virtual ~SettingsWindowState() = default;

  // The data folder's change as the window runs it (its chooser, checks and alerts).
  virtual void chooseDataDirectory() = 0;
  // The command-line tool: the last status, the two busy flags and the outcome line of the last
  // install; refreshing and installing return at once.
  virtual const MurmelvaneCLIInstallStatus& cliInstallStatus() const = 0;
  virtual bool isRefreshingMurmelvaneCLI() const = 0;
  virtual bool isInstallingMurmelvaneCLI() const = 0;
  virtual const std::optional<std::string>& murmelvaneCLIMessage() const = 0;
  virtual void refreshMurmelvaneCLIStatus() = 0;
  virtual void installMurmelvaneCLI() = 0;
  // Puts the processing, audio and meeting preferences back to their defaults.
  virtual void resetAdvancedDefaults() = 0;
};

}  // namespace murmelvane::app
