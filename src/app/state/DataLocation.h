// Where the sessions are: the data folder settings.json names (the default one when it names none),
// read off the main thread and published as one value that every view and service follows. It is
// read again when settings.json changes (the tool's `config`, or another copy of the application)
// and when the application stores a new folder.
//
// Threading: a QObject of the main thread. current() and directory() may be called from any thread;
// directory() may block (it reads settings.json while nothing is published yet) and is refused on
// the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>

#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class DirectoryWatch;
}

namespace murmelvane::app {

class DataLocation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the engine")

  // "" until the first reading has ended.
  Q_PROPERTY(QString path READ pathForView NOTIFY pathChanged FINAL)
  Q_PROPERTY(bool isKnown READ isKnown NOTIFY isKnownChanged FINAL)

 public:
  // Reads the folder; run on a worker. nullopt: settings.json could not be read, and the last
  // published folder stays (the default one stands in while none is known).
  using Reader = std::function<std::optional<std::filesystem::path>()>;

  struct Options {
    // settings.json's when empty.
    Reader read;
    // The folder whose settings.json is watched; none watches nothing.
    std::optional<std::filesystem::path> settingsFolder;
    // The scope the readings run in (required), whose owner stops and joins them.
    platform::TaskScope tasks;
  };
  // Starts the first reading at once.
  explicit DataLocation(Options options, QObject* parent = nullptr);
  // The application's: settings.json read and watched.
  static Options standard();
  ~DataLocation() override;

  // Main thread.
  const std::optional<std::filesystem::path>& path() const { return path_; }
  bool isKnown() const { return path_.has_value(); }
  // Reads the folder again, off the main thread, and publishes it when it changed.
  Q_INVOKABLE void reload();

  // Any thread: the published folder; nullopt until the first reading has ended.
  std::optional<std::filesystem::path> current() const;
  // A worker's: the published folder, else settings.json's read now.
  std::filesystem::path directory() const;
  // For workers that may outlive this object:
  // - current();
  std::function<std::optional<std::filesystem::path>()> currentReader() const;
  // - directory();
  std::function<std::filesystem::path()> directoryReader() const;
  // - settings.json read now, the reading published for everyone else too; a file that cannot be
  //   read gives the folder known last (the default one when none is).
  std::function<std::filesystem::path()> freshReader() const;

 signals:
  void pathChanged();
  void isKnownChanged();

 private:
  void publish(std::uint64_t reading, std::optional<std::filesystem::path> path, bool standIn);
  QString pathForView() const { return path_ ? QString::fromStdString(path_->string()) : QString(); }

  Options options_;
  std::optional<std::filesystem::path> path_;
  std::uint64_t lastReading_ = 0;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  platform::Lifeline lifeline_;
  std::shared_ptr<platform::DirectoryWatch> watch_;
};

}  // namespace murmelvane::app
