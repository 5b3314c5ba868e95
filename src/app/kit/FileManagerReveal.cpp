// Showing a file in the file manager.
#include "app/kit/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

#include "app/kit/DesktopLaunch.h"

namespace murmelvane::app {

bool FileManagerReveal::open(const std::filesystem::path& path) {
  return DesktopLaunch::open(QString::fromStdString(path.string()));
}

void FileManagerReveal::show(const std::filesystem::path& file, std::function<void(Outcome)> done) {
  const auto folder = file.parent_path();
  auto fallback = [folder, done] {
    const bool opened = openFolder(folder);
    if (done) done(opened ? Outcome::folderOpened : Outcome::failed);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fallback();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fallback, done](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     if (finished->isError()) {
                       fallback();
                     } else if (done) {
                       done(Outcome::selected);
                     }
                   });
}

}  // namespace murmelvane::app
