// The coordinator's non-modal alerts as a published request and its answer: the alert at the head
// of the queue is shown (title, text, button titles in order); a view answers it by pressing one of
// its buttons, which runs that button's action and brings up the next alert waiting.
// Threading: a QObject of the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <string>

#include "app/coordinator/ports/CoordinatorPorts.h"

namespace murmelvane::app {

class PendingAlert : public QObject {
  Q_OBJECT
  // The shown alert's fields change together, as one request.
  Q_PROPERTY(bool isPending READ isPending NOTIFY pendingChanged)
  Q_PROPERTY(QString title READ titleForView NOTIFY pendingChanged)
  Q_PROPERTY(QString text READ textForView NOTIFY pendingChanged)
  Q_PROPERTY(QStringList buttons READ buttonsForView NOTIFY pendingChanged)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingCountChanged)

 public:
  explicit PendingAlert(QObject* parent = nullptr);

  // Queues the alert; it is shown at once when none is.
  void post(CoordinatorAlert alert);
  bool isPending() const { return !queue_.empty(); }
  // The shown alert; none when the queue is empty.
  const CoordinatorAlert* current() const { return queue_.empty() ? nullptr : &queue_.front(); }
  int waitingCount() const { return static_cast<int>(queue_.size()); }
  // An alert of this title is shown or waiting.
  bool holds(const std::string& title) const;
  // The alerts of this title go, shown or waiting, and none of their actions runs: their cause is gone.
  void withdraw(const std::string& title);

  // Presses the shown alert's button at `index`: the alert goes, then its action runs. False when
  // no alert is shown or it has no such button.
  Q_INVOKABLE bool answer(int index);
  // The same by the button's title.
  Q_INVOKABLE bool answerButton(const QString& title);
  // The shown alert was closed without a button: it goes, no action runs, the next one shows.
  Q_INVOKABLE void dismiss();

 signals:
  void pendingChanged();
  void waitingCountChanged();
  // An alert was queued (shown or waiting).
  void alertPosted(const QString& title, const QString& text);
  // The shown alert was answered with the named button.
  void answered(const QString& button);

 private:
  QString titleForView() const;
  QString textForView() const;
  QStringList buttonsForView() const;

  std::deque<CoordinatorAlert> queue_;
};

}  // namespace murmelvane::app
