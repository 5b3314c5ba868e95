// Which NOTIFY signals of a model went out: one spy on each signal that announces a property of
// the model's class, read as the signals' names.
#pragma once

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QSignalSpy>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace murmelvane::testing {

// A change a test makes through a scripted model's set(), and the NOTIFY signals it should send.
struct NotifiedChange {
  const char* what;
  QVariantMap change;
  std::set<std::string> announced;
};

// A step a test takes on a real model, and the NOTIFY signals it should send.
struct AnnouncedStep {
  const char* what;
  std::function<void()> change;
  std::set<std::string> announced;
};

// Threading: main thread.
class NotifySpy {
 public:
  // Over the NOTIFY signals of the properties `meta` declares beyond QObject's.
  NotifySpy(QObject& object, const QMetaObject& meta) {
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
      const QMetaProperty property = meta.property(i);
      if (!property.hasNotifySignal()) continue;
      const QMetaMethod signal = property.notifySignal();
      const std::string name(signal.name().constData());
      if (!spies_.contains(name)) spies_.emplace(name, std::make_unique<QSignalSpy>(&object, signal));
    }
  }

  // The names of the signals emitted since the last clear().
  std::set<std::string> emitted() const {
    std::set<std::string> names;
    for (const auto& [name, spy] : spies_) {
      if (!spy->isEmpty()) names.insert(name);
    }
    return names;
  }
  // The names of the signals emitted while `action` ran.
  template <typename Action>
  std::set<std::string> during(Action&& action) {
    clear();
    action();
    return emitted();
  }
  // The names of the signals emitted while `action` ran and the work it posted was done, a few
  // rounds deep: many models hear of a stored preference a moment after it is written.
  template <typename Action>
  std::set<std::string> duringAndPosted(Action&& action) {
    return during([&] {
      action();
      for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    });
  }
  // How many times that signal went out since the last clear().
  qsizetype count(const std::string& signal) const { return spies_.at(signal)->count(); }
  void clear() {
    for (auto& [name, spy] : spies_) spy->clear();
  }

 private:
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

}  // namespace murmelvane::testing
