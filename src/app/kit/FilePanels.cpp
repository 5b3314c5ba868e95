// The file panels, owned by the window in front.
#include "app/kit/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

namespace murmelvane::app {

namespace {

bool isOrdinary(const QWindow* window) {
  if (window == nullptr || !window->isVisible()) return false;
  const Qt::WindowType type = window->type();
  return type == Qt::Window || type == Qt::Dialog;
}

// Gives the panel its owner. The native window is made first: its handle carries the owner, which
// both Qt's own panel and the desktop's (through the platform theme) take as their parent.
void belongToFront(QFileDialog& dialog) {
  QWindow* front = FilePanels::owner();
  if (front == nullptr) return;
  dialog.winId();
  if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(front);
}

// A panel that waits for the person in an event loop of its own: the first file chosen, or nothing.
std::optional<QString> ask(const QString& title, const QString& start, const QString& filter,
                           QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(nullptr, title, FilePanels::startIn(start), filter);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  belongToFront(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front();
}

}  // namespace

QWindow* FilePanels::owner() {
  if (QWindow* focused = QGuiApplication::focusWindow(); isOrdinary(focused)) return focused;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (isOrdinary(window)) return window;
  }
  return nullptr;
}

QString FilePanels::startIn(const QString& start) {
  if (start.isEmpty()) return QDir::homePath();
  if (QDir::isAbsolutePath(start)) return start;
  return QDir(QDir::homePath()).filePath(start);
}

std::optional<QString> FilePanels::save(const QString& title, const QString& proposed, const QString& filter) {
  return ask(title, proposed, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

std::optional<QString> FilePanels::open(const QString& title, const QString& startFolder, const QString& filter) {
  return ask(title, startFolder, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

void FilePanels::chooseFolder(const QString& title, const QString& startFolder,
                              std::function<void(std::optional<QString>)> done) {
  auto* dialog = new QFileDialog(nullptr, title, startIn(startFolder));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  belongToFront(*dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    const QStringList chosen = dialog->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
      done(chosen.front());
    } else {
      done(std::nullopt);
    }
  });
  dialog->open();
}

}  // namespace murmelvane::app
