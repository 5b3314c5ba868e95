// What the application's own accessible faces of Qt Quick items share, built on Qt's public
// accessibility API: the item is read through its properties and its `Accessible.…` attached
// object, as QML reads them, and the face stands where the item is drawn, linked into the tree Qt
// Quick gives the rest of the window.
//
// Threading: main thread (accessibility is asked there).
#pragma once

#include <QAccessibleObject>
#include <QList>
#include <QRect>
#include <QString>

class QObject;
class QQuickItem;
class QWindow;

namespace murmelvane::app {

// What QML's `Accessible.…` set on the item, when anything did (Qt Quick makes it for every control
// once a screen reader is there, and for any item whose QML names it); nullptr otherwise.
QObject* accessibleAttached(const QObject& item);

// A property of that attached object (`name`, `role`, `checked`…); an invalid value without it.
QVariant accessibleProperty(const QObject& item, const char* name);

// The item's children the accessibility bus lists: the nearest descendants that have an attached
// object that is not ignored, in the items' order (Qt Quick leaves the items between out).
QList<QQuickItem*> accessibleChildItems(const QQuickItem& item);

// What an interface that lists such children answers of them: the child at an index, the index
// of a child (-1 when it is none of them), and the innermost element at a point on the screen (the
// child drawn last lies on top).
QAccessibleInterface* accessibleChild(const QList<QQuickItem*>& children, int index);
int accessibleIndexOf(const QList<QQuickItem*>& children, const QAccessibleInterface* child);
QAccessibleInterface* accessibleChildAt(const QList<QQuickItem*>& children, int x, int y);

class QuickAccessibleItem : public QAccessibleObject {
 public:
  explicit QuickAccessibleItem(QQuickItem* item);

  QQuickItem* item() const;

  QWindow* window() const override;
  // The nearest holder on the bus: the window for an item at the top of its scene.
  QAccessibleInterface* parent() const override;
  // Where the item is drawn, on the screen; empty while it is not shown.
  QRect rect() const override;

 protected:
  // Whether the item cannot be seen: no window, a hidden window or item, or no opacity.
  bool isHidden() const;
  // Whether the item lies outside its window.
  bool isOffscreen() const;
};

}  // namespace murmelvane::app
