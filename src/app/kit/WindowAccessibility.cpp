// The accessible face of a window given a role by its view, built on Qt's public accessibility
// API: the window is read through its properties, its content through QuickAccessibleItem's
// helpers.
#include "app/kit/WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "app/kit/QuickAccessibleItem.h"

namespace murmelvane::app {

namespace {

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
  return new WindowInterface(window);
}

}  // namespace

void installWindowAccessibility() {
  QAccessible::removeFactory(&windowFactory);
  QAccessible::installFactory(&windowFactory);
}

}  // namespace murmelvane::app
