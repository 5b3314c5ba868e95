// Starting the desktop's own programs (xdg-open, the desktop's settings) without waiting for them,
// each with the environment a desktop program gets (platform::ChildEnvironment::forDesktop): the
// session's variables and none of the secrets this process holds.
// Threading: main thread; nothing here waits for the program.
#pragma once

#include <QString>
#include <QStringList>

namespace murmelvane::app {

struct DesktopLaunch {
  DesktopLaunch() = delete;

  // `program` (a path, or a name looked up in PATH) with `arguments`, each one argument and never
  // a command line; false when it could not be started.
  static bool start(const QString& program, const QStringList& arguments);
  // xdg-open on an address, a file or a folder (its default application); false when it could
  // not be started.
  static bool open(const QString& target);
};

}  // namespace murmelvane::app
