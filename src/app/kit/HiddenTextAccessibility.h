// What the accessibility bus learns of a field whose text is hidden (an API key's entry field): Qt
// Quick's own interface for a text input answers its real text to every program on the bus, bullets
// on the screen notwithstanding. A text input whose echo mode hides its text (Password, NoEcho,
// PasswordEchoOnEdit) gets this interface instead: every text it answers (the Text interface's
// ranges and offsets, the value) is the mask, one mask character for each character typed (none
// for NoEcho), never the text; its name is the field's Accessible.name; it keeps the password text
// role, the field's states and place, and its links into the Qt Quick tree. The echo mode is asked
// at each question, so a field that comes to show its text answers it as Qt would, and a field that
// comes to hide it drops Qt's interface for this one. Screen readers read it; they do not edit it
// (typing goes through the keyboard).
//
// Threading: main thread (accessibility is asked there).
#pragma once

class QObject;

namespace murmelvane::app {

// Puts the factory of hidden-text fields before Qt Quick's, once per process and again when called
// later (it is asked first while it is the last installed). Call it before the views are made: an
// item keeps the interface it was first given.
void installHiddenTextAccessibility();

// Whether `object` is a text input that hides its text now.
bool hidesItsText(const QObject& object);

}  // namespace murmelvane::app
