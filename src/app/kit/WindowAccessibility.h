// What the accessibility bus learns of a window a view gives a role of its own: Qt Quick answers a
// frame's role for every window, so a screen reader heard the application's alerts as plain
// windows and did not read them out as it reads a dialog. A window whose view sets an
// `accessibleRole` property (an `Accessible.…` role: a dialog) is answered with that role;
// its name is its title, its children are the elements of its content as Qt Quick lists them, and
// it is active while it has the keyboard. A screen reader reads a window out when the bus tells it
// the window became the active one, which Qt's bridge tells only of a plain window: such a window's
// activation is told by this face itself, before its content hears of the focus. Every other window
// keeps Qt Quick's interface.
//
// Threading: main thread (accessibility is asked there).
#pragma once

class QQuickWindow;

namespace murmelvane::app {

// Puts the factory of such windows in place; once is enough, before the first such window is made
// (it answers for the window's own class, so Qt Quick's factory, asked for a base class only after
// it, never comes first).
void installWindowAccessibility();

// Makes the window's face now when the window is such a window, so that its first activation is
// told too (a face is otherwise made when the bus first asks for the window). Call it before the
// window is shown.
void prepareWindowAccessibility(QQuickWindow& window);

}  // namespace murmelvane::app
