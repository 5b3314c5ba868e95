// A view model's properties announced one by one. A model that derives many properties from one
// state tells its view only of those whose value a change altered, each through the property's own
// NOTIFY signal, so a binding is re-evaluated when what it reads moved and not at every change of
// the model.
//
// The properties are read through the meta-object, so a model needs no code per property: their
// values are kept from one publish() to the next, and a publish() reads them all again and emits,
// once each and in the order the properties are declared, the NOTIFY signals of those that differ.
// A publish() costs a read of every property, which suits the changes of a model's sources; what
// moves many times a second (a meter, a running clock) keeps its own signal, sent by announce(),
// which reads only that signal's properties.
//
// The NOTIFY signals take no arguments. Threading: the object's thread.
#pragma once

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace murmelvane::app {

class PropertyChanges {
 public:
  // Over the properties `meta` declares beyond those of `base` (the model's own class, not a subclass
  // a test derives from it, over the Qt class it derives from: a proxy model's own properties are
  // Qt's); constant ones never change and are left out. Nothing is read yet: the model calls
  // settle() once its state is set.
  PropertyChanges(QObject& object, const QMetaObject& meta, const QMetaObject& base = QObject::staticMetaObject)
      : object_(object), meta_(meta) {
    for (int i = base.propertyCount(); i < meta.propertyCount(); ++i) {
      const QMetaProperty property = meta.property(i);
      if (property.isConstant() || !property.hasNotifySignal()) continue;
      Q_ASSERT(property.notifySignal().parameterCount() == 0);
      watched_.push_back({property, property.notifySignalIndex(), {}});
    }
  }

  // Takes the values as they are now as the ones the view has, and announces nothing.
  void settle() {
    for (Watched& watched : watched_) watched.value = watched.property.read(&object_);
  }

  // Announces each property whose value differs from the one read last.
  void publish() {
    std::vector<int> changed;
    for (Watched& watched : watched_) {
      QVariant now = watched.property.read(&object_);
      if (now == watched.value) continue;
      watched.value = std::move(now);
      if (std::find(changed.begin(), changed.end(), watched.signal) == changed.end()) changed.push_back(watched.signal);
    }
    // Every value is stored before any signal goes: a receiver that changes the model again
    // publishes against the values it has just been told.
    for (const int signal : changed) meta_.method(signal).invoke(&object_, Qt::DirectConnection);
  }

  // Emits `signal` whatever its properties' values (a clock's tick), and keeps their values as the
  // ones the view has: a publish() after it compares with what the view was last told.
  template <typename Signal>
  void announce(Signal signal) {
    const int index = QMetaMethod::fromSignal(signal).methodIndex();
    for (Watched& watched : watched_) {
      if (watched.signal == index) watched.value = watched.property.read(&object_);
    }
    meta_.method(index).invoke(&object_, Qt::DirectConnection);
  }

 private:
  struct Watched {
    QMetaProperty property;
    int signal;
    QVariant value;
  };

  QObject& object_;
  const QMetaObject& meta_;
  std::vector<Watched> watched_;
};

}  // namespace murmelvane::app
