// What the accessibility bus learns of a button: every Qt Quick control that is one (push buttons,
// tiles, rows, switches, tabs, menu entries). Qt 6.4's own interface reports a disabled button
// enabled, answers a push button's role for a button the view made a menu button, a link, a list's
// row, a radio button or a text, offers the view's actions a second time after its own ("Press,
// SetFocus, Press, Toggle"), and runs an action before the bus's call returns, so that a Press that
// opens a file panel holds the screen reader until the panel closes. This interface answers the
// role the view gave (KeptRole), else its kind's; the button's states as it stands on the screen
// (enabled, focus, checked, pressed, selected); each action once (Press; Toggle and Press for a
// check box or a radio button; SetFocus where Tab reaches it), run once the call has returned; and
// tells the bus when the button comes to be enabled or disabled. Its name is the view's, else the
// button's text; its place and links into the tree are as Qt Quick's.
//
// A row that takes no focus of its own, in a list that keeps the keys and moves its selection with
// the arrows, is the element a screen reader follows while it is the list's current one: the view
// marks it `Accessible.focused`, and AccessibleNotices tells the bus when it comes to be focused or
// selected, which Qt Quick does not.
//
// Threading: main thread (accessibility is asked there).
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace murmelvane::app {

// Puts the factory of buttons before Qt Quick's, as installHiddenTextAccessibility does: call it
// before the views are made.
void installControlAccessibility();

// For the views: what they tell a screen reader of an element that Qt Quick leaves unsaid.
class AccessibleNotices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The item has come to be the element a screen reader follows (it says `Accessible.focused`):
  // the bus hears of it as of a focus that moved, once the focus change that caused it is told.
  Q_INVOKABLE void focusCame(QQuickItem* item);
  // The item's `Accessible.selected` changed: the bus hears of its selected state.
  Q_INVOKABLE void selectionChanged(QQuickItem* item);
};

}  // namespace murmelvane::app
