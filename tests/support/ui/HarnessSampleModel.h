// The UI harness's own sample: a counter's rules, the model of the HarnessSample view that the
// harness's self-test takes through the three layers (model, view, real window).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace murmelvane::testing {

// Threading: main thread.
class HarnessSampleModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the test that shows it")
  Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY countChanged FINAL)
  Q_PROPERTY(bool canPress READ canPress NOTIFY countChanged FINAL)

 public:
  static constexpr int limit = 3;

  Q_INVOKABLE explicit HarnessSampleModel(QObject* parent = nullptr);

  int count() const { return count_; }
  QString title() const { return titleFor(count_); }
  bool canPress() const { return count_ < limit; }
  // Counts one press; nothing once the limit is reached.
  Q_INVOKABLE void press();
  Q_INVOKABLE void reset();

  static QString titleFor(int count);

 signals:
  void countChanged();

 private:
  int count_ = 0;
};

}  // namespace murmelvane::testing
