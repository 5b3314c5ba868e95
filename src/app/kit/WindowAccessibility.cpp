// The accessible face of a window given a role by its view, built on Qt's public accessibility
// API: the window is read through its properties, its content through QuickAccessibleItem's
// helpers.
#include "app/kit/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "app/kit/QuickAccessibleItem.h"

namespace {

// An element's reference on the accessibility bus: its bus name and its path, (so).
struct BusReference {
  QString service;
  QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const BusReference& reference) {
  argument.beginStructure();
  argument << reference.service << reference.path;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusReference& reference) {
  argument.beginStructure();
  argument >> reference.service >> reference.path;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(BusReference)

namespace murmelvane::app {

namespace {

// The connection Qt's bridge speaks on (it names it so), and the paths it gives the application
// and its elements.
const QString bridgeConnection = QStringLiteral("a11y");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

QString pathOf(QAccessibleInterface* face) {
  return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(face));
}

// Tells the bus that the window became the active one or stopped being it, as the bridge tells it
// of a plain window: the window's event, then the change of its state.
void tellActivation(QQuickWindow& window, bool active) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
  if (face == nullptr || !face->isValid()) return;
  QDBusConnection bus(bridgeConnection);
  if (!bus.isConnected()) return;
  static const QMetaType registered = qDBusRegisterMetaType<BusReference>();
  (void)registered;
  const QString path = pathOf(face);
  const QVariant application = QVariant::fromValue(BusReference{bus.baseService(), QDBusObjectPath(rootPath)});
  QDBusMessage event = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Window"),
                                                  active ? QStringLiteral("Activate") : QStringLiteral("Deactivate"));
  event.setArguments({QString(), 0, 0, QVariant::fromValue(QDBusVariant(face->text(QAccessible::Name))), application});
  bus.send(event);
  const QVariant itself = QVariant::fromValue(
      QDBusVariant(QVariant::fromValue(BusReference{bus.baseService(), QDBusObjectPath(path)})));
  QDBusMessage state =
      QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
  state.setArguments({QStringLiteral("active"), active ? 1 : 0, 0, itself, application});
  bus.send(state);
}

// Hears the window take and lose the keyboard before its content does (the window's own handling
// of the event gives its focus item the focus, which the bus is told of).
class ActivationTeller : public QObject {
 public:
  // What finds it among the window's children (it has no class of its own to Qt).
  static inline const QString name = QStringLiteral("activationTeller");

  explicit ActivationTeller(QQuickWindow* window) : QObject(window), window_(window) {
    setObjectName(name);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
      tellActivation(*window_, event->type() == QEvent::FocusIn);
    return false;
  }

 private:
  QQuickWindow* window_;
};

// The role the view gave the window; NoRole when it gave none.
QAccessible::Role markedRole(const QObject& window) {
  bool known = false;
  const int role = window.property("accessibleRole").toInt(&known);
  return known ? static_cast<QAccessible::Role>(role) : QAccessible::NoRole;
}

class WindowInterface final : public QAccessibleObject {
 public:
  explicit WindowInterface(QQuickWindow* window) : QAccessibleObject(window) {}

  QQuickWindow* quickWindow() const { return static_cast<QQuickWindow*>(object()); }
  QWindow* window() const override { return quickWindow(); }

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  int childCount() const override { return static_cast<int>(children().size()); }
  QAccessibleInterface* child(int index) const override { return accessibleChild(children(), index); }
  int indexOfChild(const QAccessibleInterface* child) const override { return accessibleIndexOf(children(), child); }
  QAccessibleInterface* childAt(int x, int y) const override { return accessibleChildAt(children(), x, y); }
  // The element with the keyboard: the item that has it, or the nearest holder of it on the bus.
  QAccessibleInterface* focusChild() const override {
    QQuickItem* content = quickWindow()->contentItem();
    for (QQuickItem* item = quickWindow()->activeFocusItem(); item != nullptr && item != content;
         item = item->parentItem()) {
      const QObject* attached = accessibleAttached(*item);
      if (attached != nullptr && !attached->property("ignored").toBool())
        return QAccessible::queryAccessibleInterface(item);
    }
    return nullptr;
  }

  QAccessible::Role role() const override { return markedRole(*quickWindow()); }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? quickWindow()->title() : QString();
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !quickWindow()->isVisible();
    state.active = QGuiApplication::focusWindow() == quickWindow();
    return state;
  }
  QRect rect() const override { return quickWindow()->geometry(); }

 private:
  QList<QQuickItem*> children() const {
    QQuickItem* content = quickWindow()->contentItem();
    return content != nullptr ? accessibleChildItems(*content) : QList<QQuickItem*>();
  }
};

// Asked for each class of the object from the most derived up: answering for the most derived one
// comes before any other factory's answer for a base class.
QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr || className != QLatin1String(object->metaObject()->className())) return nullptr;
  if (markedRole(*window) == QAccessible::NoRole) return nullptr;
  if (window->findChild<QObject*>(ActivationTeller::name, Qt::FindDirectChildrenOnly) == nullptr)
    new ActivationTeller(window);
  return new WindowInterface(window);
}

}  // namespace

void installWindowAccessibility() {
  QAccessible::removeFactory(&windowFactory);
  QAccessible::installFactory(&windowFactory);
}

void prepareWindowAccessibility(QQuickWindow& window) {
  static const bool installed = (installWindowAccessibility(), true);
  (void)installed;
  QAccessible::queryAccessibleInterface(&window);
}

}  // namespace murmelvane::app
