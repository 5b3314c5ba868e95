// Starting desktop programs with the desktop's environment.
#include "app/kit/DesktopLaunch.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "platform/ChildEnvironment.h"

namespace murmelvane::app {

bool DesktopLaunch::start(const QString& program, const QStringList& arguments) {
  QProcessEnvironment environment;
  for (const auto& [name, value] : platform::ChildEnvironment::forDesktop())
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  // An empty environment would be read as none given, and the child would inherit all of ours.
  if (environment.isEmpty()) environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  return process.startDetached();
}

bool DesktopLaunch::open(const QString& target) {
  return start(QStringLiteral("xdg-open"), {target});
}

}  // namespace murmelvane::app
