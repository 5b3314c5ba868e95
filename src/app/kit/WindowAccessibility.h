// What the accessibility bus learns of a window a view gives a role of its own: Qt Quick answers a
// frame's role for every window, so a screen reader heard the application's alerts as plain
// windows and did not read them out as it reads a dialog. A window whose view sets an
// `accessibleRole` property (an `Accessible.…` role: a dialog) is answered with that role;
// its name is its title, its children are the elements of its content as Qt Quick lists them, and
// it is active while it has the keyboard. Every other window keeps Qt Quick's interface.
//
// Threading: main thread (accessibility is asked there).
#pragma once

namespace murmelvane::app {

// Puts the factory of such windows in place; once is enough, before the first such window is made
// (it answers for the window's own class, so Qt Quick's factory, asked for a base class only after
// it, never comes first).
void installWindowAccessibility();

}  // namespace murmelvane::app
