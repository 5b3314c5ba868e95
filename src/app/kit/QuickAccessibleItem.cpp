// The shared part of the application's accessible faces of Qt Quick items.
#include "app/kit/QuickAccessibleItem.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <QtQml/qqml.h>

#include <cstring>

namespace murmelvane::app {

QObject* accessibleAttached(const QObject& item) {
  for (QObject* child : item.children()) {
    if (std::strcmp(child->metaObject()->className(), "QQuickAccessibleAttached") != 0) continue;
    // The one QML's `Accessible.…` reads and writes, which need not be the first such child.
    auto* object = const_cast<QObject*>(&item);
    QObject* attached =
        qmlAttachedPropertiesObject(object, qmlAttachedPropertiesFunction(object, child->metaObject()), false);
    return attached != nullptr ? attached : child;
  }
  return nullptr;
}

QVariant accessibleProperty(const QObject& item, const char* name) {
  const QObject* attached = accessibleAttached(item);
  return attached != nullptr ? attached->property(name) : QVariant();
}

namespace {

// Whether Qt Quick puts the item in the tree: it has an attached object that is not ignored.
bool isInTree(const QQuickItem& item) {
  const QObject* attached = accessibleAttached(item);
  return attached != nullptr && !attached->property("ignored").toBool();
}

// The items between, that Qt Quick leaves out, are looked through.
void collectAccessibleChildren(const QQuickItem& item, QList<QQuickItem*>& into) {
  for (QQuickItem* child : item.childItems()) {
    if (isInTree(*child)) {
      into.append(child);
    } else {
      collectAccessibleChildren(*child, into);
    }
  }
}

}  // namespace

QList<QQuickItem*> accessibleChildItems(const QQuickItem& item) {
  QList<QQuickItem*> children;
  collectAccessibleChildren(item, children);
  return children;
}

QAccessibleInterface* accessibleChild(const QList<QQuickItem*>& children, int index) {
  if (index < 0 || index >= children.size()) return nullptr;
  return QAccessible::queryAccessibleInterface(children.at(index));
}

int accessibleIndexOf(const QList<QQuickItem*>& children, const QAccessibleInterface* child) {
  if (child == nullptr) return -1;
  return static_cast<int>(children.indexOf(qobject_cast<QQuickItem*>(child->object())));
}

QAccessibleInterface* accessibleChildAt(const QList<QQuickItem*>& children, int x, int y) {
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(*child);
    if (found == nullptr) continue;
    if (QAccessibleInterface* inner = found->childAt(x, y)) return inner;
    if (!found->state().invisible && found->rect().contains(x, y)) return found;
  }
  return nullptr;
}

QuickAccessibleItem::QuickAccessibleItem(QQuickItem* item) : QAccessibleObject(item) {}

QQuickItem* QuickAccessibleItem::item() const { return static_cast<QQuickItem*>(object()); }

QWindow* QuickAccessibleItem::window() const { return item()->window(); }

QAccessibleInterface* QuickAccessibleItem::parent() const {
  QQuickWindow* window = item()->window();
  QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
  for (QQuickItem* holder = item()->parentItem(); holder != nullptr; holder = holder->parentItem()) {
    if (holder == content) return QAccessible::queryAccessibleInterface(window);
    if (isInTree(*holder)) return QAccessible::queryAccessibleInterface(holder);
  }
  return nullptr;
}

QRect QuickAccessibleItem::rect() const {
  QQuickItem* shown = item();
  QQuickWindow* window = shown->window();
  if (window == nullptr || !shown->isVisible() || qFuzzyIsNull(shown->opacity())) return {};
  const QRectF scene = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
  return {window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
}

bool QuickAccessibleItem::isHidden() const {
  const QQuickItem* shown = item();
  const QQuickWindow* window = shown->window();
  return window == nullptr || !window->isVisible() || !shown->isVisible() || qFuzzyIsNull(shown->opacity());
}

bool QuickAccessibleItem::isOffscreen() const {
  const QQuickWindow* window = item()->window();
  if (window == nullptr) return true;
  const QRect view(window->mapToGlobal(QPoint(0, 0)), window->size());
  return !view.intersects(rect());
}

}  // namespace murmelvane::app
