// The clipboard round trip of one dictated paste and its delayed restore.
#include "app/dictation/DictationPaster.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace murmelvane::app {

namespace {
QClipboard* clipboard() {
  return QGuiApplication::clipboard();
}
}  // namespace

DictationPaster::DictationPaster(platform::Preferences& preferences, platform::SyntheticKeys* keys,
                                 QObject* parent)
    : QObject(parent), preferences_(preferences), keys_(keys) {}

DictationPaster::~DictationPaster() = default;

std::chrono::milliseconds DictationPaster::restoreDelay(std::optional<double> storedSeconds) {
  const double seconds = storedSeconds && std::isfinite(*storedSeconds) ? *storedSeconds : 0;
  const double milliseconds = std::clamp(seconds * 1000.0, static_cast<double>(minimumRestoreDelay.count()),
                                         static_cast<double>(maximumRestoreDelay.count()));
  return std::chrono::milliseconds(static_cast<long long>(std::llround(milliseconds)));
}

std::string DictationPaster::currentMarker() {
  const QMimeData* data = clipboard()->mimeData();
  if (!data || !data->hasFormat(markerType)) return {};
  return data->data(markerType).toStdString();
}

// Every format that yields data is copied; the rest cannot be put back and is dropped.
std::shared_ptr<QMimeData> DictationPaster::snapshot() {
  const QMimeData* data = clipboard()->mimeData();
  if (!data) return nullptr;
  auto copy = std::make_shared<QMimeData>();
  bool any = false;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    if (bytes.isEmpty()) continue;
    copy->setData(format, bytes);
    any = true;
  }
  return any ? copy : nullptr;
}

void DictationPaster::paste(const std::string& text, bool restoreClipboard, bool pressReturn,
                            std::function<void(bool)> done) {
  const std::string content = platform::Text::trim(text);
  if (content.empty()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
    return;
  }
  std::shared_ptr<QMimeData> saved;
  if (restoreClipboard) {
    if (pending_ && currentMarker() == pending_->marker) {
      saved = pending_->snapshot;
    } else {
      saved = snapshot();
    }
  }
  const std::string marker = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(content));
  data->setData(markerType, QByteArray::fromStdString(marker));
  data->setData(clipboardManagerHintType, "secret");
  clipboard()->setMimeData(data);
  QTimer::singleShot(settleDelay, this,
                     [this, marker, saved, restoreClipboard, pressReturn, done = std::move(done)]() mutable {
                       send(marker, std::move(saved), restoreClipboard, pressReturn, std::move(done));
                     });
}

void DictationPaster::send(const std::string& marker, std::shared_ptr<QMimeData> saved, bool restoreClipboard,
                           bool pressReturn, std::function<void(bool)> done) {
  if (!keys_) {
    done(true);
    return;
  }
  keys_->pressPaste();
  auto finish = [this, marker, saved, restoreClipboard, done = std::move(done)]() mutable {
    if (restoreClipboard) scheduleRestore({marker, std::move(saved)});
    done(false);
  };
  if (!pressReturn) {
    finish();
    return;
  }
  QTimer::singleShot(returnDelay, this, [this, finish = std::move(finish)]() mutable {
    keys_->pressReturn();
    finish();
  });
}

void DictationPaster::scheduleRestore(Restore restore) {
  pending_ = restore;
  QTimer::singleShot(restoreDelay(preferences_.doubleValue(restoreDelayKey)), this,
                     [this, restore = std::move(restore)] {
                       if (pending_ && pending_->marker == restore.marker) pending_.reset();
                       if (currentMarker() != restore.marker) return;
                       if (!restore.snapshot) {
                         clipboard()->clear();
                         return;
                       }
                       auto* data = new QMimeData;
                       for (const QString& format : restore.snapshot->formats()) {
                         data->setData(format, restore.snapshot->data(format));
                       }
                       clipboard()->setMimeData(data);
                     });
}

}  // namespace murmelvane::app
