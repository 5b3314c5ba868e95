// The coordinator's alerts as a published request and its answer.
#include "app/coordinator/PendingAlert.h"

#include "platform/ThreadChecks.h"

namespace murmelvane::app {

PendingAlert::PendingAlert(QObject* parent) : QObject(parent) {}

void PendingAlert::post(CoordinatorAlert alert) {
  platform::ThreadChecks::assertMainThread("PendingAlert::post");
  const QString title = QString::fromStdString(alert.title);
  const QString text = QString::fromStdString(alert.text);
  queue_.push_back(std::move(alert));
  emit waitingCountChanged();
  if (queue_.size() == 1) emit pendingChanged();
  emit alertPosted(title, text);
}

bool PendingAlert::answer(int index) {
  platform::ThreadChecks::assertMainThread("PendingAlert::answer");
  if (queue_.empty() || index < 0 || index >= static_cast<int>(queue_.front().buttons.size())) return false;
  // The alert is gone before its action runs: the action may post the next one.
  auto [title, action] = std::move(queue_.front().buttons[static_cast<std::size_t>(index)]);
  queue_.pop_front();
  emit waitingCountChanged();
  emit pendingChanged();
  emit answered(QString::fromStdString(title));
  if (action) action();
  return true;
}

bool PendingAlert::answerButton(const QString& title) {
  if (queue_.empty()) return false;
  const auto& buttons = queue_.front().buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (QString::fromStdString(buttons[i].first) == title) return answer(static_cast<int>(i));
  }
  return false;
}

void PendingAlert::dismiss() {
  platform::ThreadChecks::assertMainThread("PendingAlert::dismiss");
  if (queue_.empty()) return;
  queue_.pop_front();
  emit waitingCountChanged();
  emit pendingChanged();
}

bool PendingAlert::holds(const std::string& title) const {
  for (const auto& alert : queue_)
    if (alert.title == title) return true;
  return false;
}

void PendingAlert::withdraw(const std::string& title) {
  platform::ThreadChecks::assertMainThread("PendingAlert::withdraw");
  const bool shown = !queue_.empty() && queue_.front().title == title;
  const auto before = queue_.size();
  std::erase_if(queue_, [&title](const CoordinatorAlert& alert) { return alert.title == title; });
  if (queue_.size() == before) return;
  emit waitingCountChanged();
  if (shown) emit pendingChanged();
}

QString PendingAlert::titleForView() const {
  return queue_.empty() ? QString() : QString::fromStdString(queue_.front().title);
}

QString PendingAlert::textForView() const {
  return queue_.empty() ? QString() : QString::fromStdString(queue_.front().text);
}

QStringList PendingAlert::buttonsForView() const {
  QStringList titles;
  if (!queue_.empty()) {
    for (const auto& [title, action] : queue_.front().buttons) titles.append(QString::fromStdString(title));
  }
  return titles;
}

}  // namespace murmelvane::app
