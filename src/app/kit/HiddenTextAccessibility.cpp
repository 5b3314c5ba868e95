// The accessible face of a hidden-text field, built on Qt's public accessibility API: the item is
// read through its properties, as QML reads it.
#include "app/kit/HiddenTextAccessibility.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "app/kit/QuickAccessibleItem.h"

namespace murmelvane::app {

namespace {

// QQuickTextInput's echo modes, by their values (its header is not public).
enum class Echo { normal = 0, none = 1, password = 2, passwordWhileEditing = 3 };

Echo echoOf(const QObject& object) { return static_cast<Echo>(object.property("echoMode").toInt()); }

bool isTextInput(const QObject& object) { return object.inherits("QQuickTextInput"); }

class HiddenTextInterface final : public QuickAccessibleItem, public QAccessibleTextInterface {
 public:
  explicit HiddenTextInterface(QQuickItem* item) : QuickAccessibleItem(item) {}

  // The field's own pieces (its placeholder, its background) are drawing, not elements.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QAccessible::Role role() const override { return QAccessible::EditableText; }

  QAccessible::State state() const override {
    QQuickItem* field = item();
    QAccessible::State state;
    state.invisible = isHidden();
    state.disabled = !field->isEnabled();
    state.focusable = field->activeFocusOnTab();
    state.focused = field->hasActiveFocus();
    state.readOnly = field->property("readOnly").toBool();
    state.editable = !state.readOnly;
    state.passwordEdit = echoOf(*field) != Echo::normal;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return attachedText("name");
      case QAccessible::Description:
        return attachedText("description");
      case QAccessible::Value:
        return shown();
      default:
        return {};
    }
  }
  // A screen reader does not edit the field.
  void setText(QAccessible::Text, const QString&) override {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // The Text interface, over what the field may show. A mask has no words, sentences or lines: it
  // is read a character at a time or whole.
  QString text(int startOffset, int endOffset) const override {
    const QString all = shown();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    if (endOffset <= startOffset) return {};
    return all.mid(startOffset, endOffset - startOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    if (echoOf(*item()) == Echo::normal)
      return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    return piece(offset, boundary, startOffset, endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    if (echoOf(*item()) == Echo::normal)
      return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
    if (boundary != QAccessible::CharBoundary) return piece(-1, boundary, startOffset, endOffset);
    return piece(offset - 1, boundary, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    if (echoOf(*item()) == Echo::normal)
      return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
    if (boundary != QAccessible::CharBoundary) return piece(-1, boundary, startOffset, endOffset);
    return piece(offset + 1, boundary, startOffset, endOffset);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  int cursorPosition() const override {
    return std::clamp(item()->property("cursorPosition").toInt(), 0, characterCount());
  }
  void setCursorPosition(int) override {}
  void selection(int index, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
    if (index != 0 || selectionCount() == 0) return;
    *startOffset = item()->property("selectionStart").toInt();
    *endOffset = item()->property("selectionEnd").toInt();
  }
  int selectionCount() const override {
    if (echoOf(*item()) == Echo::none) return 0;
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int offset) const override {
    QRectF place;
    if (!QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, offset)))
      return {};
    QQuickWindow* window = item()->window();
    if (window == nullptr) return {};
    const QRectF scene = item()->mapRectToScene(place);
    return {window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = offset;
    *endOffset = offset;
    return {};
  }

 private:
  // What the field lets be read: its text while it shows it, else a mask character for each
  // character (the field's own, as it draws them), nothing when it echoes nothing. Not the text
  // the field displays: while a person edits a field that hides its text only when not edited, or
  // for the moment a field shows the last character typed, that is the text itself.
  QString shown() const {
    QQuickItem* field = item();
    switch (echoOf(*field)) {
      case Echo::normal:
        return field->property("text").toString();
      case Echo::none:
        return {};
      case Echo::password:
      case Echo::passwordWhileEditing:
        break;
    }
    const QString mask = field->property("passwordCharacter").toString();
    const QChar character = mask.isEmpty() ? QChar(0x2022) : mask.front();
    return QString(field->property("length").toInt(), character);
  }

  // The mask's character at `offset`, or the whole mask for any longer boundary; nothing (at the
  // offset) outside it.
  QString piece(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const {
    const QString all = shown();
    const int count = static_cast<int>(all.size());
    if (offset < 0 || offset >= count) {
      *startOffset = *endOffset = std::clamp(offset, 0, count);
      return {};
    }
    if (boundary == QAccessible::CharBoundary) {
      *startOffset = offset;
      *endOffset = offset + 1;
      return all.mid(offset, 1);
    }
    *startOffset = 0;
    *endOffset = count;
    return all;
  }

  // A text QML set through `Accessible.…`; never the field's text, whoever put it there.
  QString attachedText(const char* name) const {
    QObject* attached = accessibleAttached(*item());
    if (attached == nullptr) return {};
    // Qt Quick answers no name for an item it flags as a password edit, whatever QML set: this
    // interface says the field is one itself, from its echo mode, so the flag goes.
    if (attached->property("passwordEdit").toBool()) attached->setProperty("passwordEdit", false);
    const QString value = attached->property(name).toString();
    if (echoOf(*item()) != Echo::normal) {
      const QString hidden = item()->property("text").toString();
      if (!hidden.isEmpty() && value.contains(hidden)) return {};
    }
    return value;
  }
};

// Follows a text input that showed its text when it was first asked for, and so got Qt's
// interface: once it hides its text, that interface goes, and the next question gets ours.
class EchoModeFollower final : public QObject {
  Q_OBJECT
 public:
  explicit EchoModeFollower(QQuickItem* item) : QObject(item), item_(item) {}

 public slots:
  void echoModeChanged() {
    if (!hidesItsText(*item_)) return;
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(item_);
    if (current == nullptr || dynamic_cast<HiddenTextInterface*>(current) != nullptr) return;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    // The bus learns of the element anew (its parent's children changed).
    QAccessibleEvent created(item_, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
  }

 private:
  QQuickItem* item_;
};

void followEchoMode(QQuickItem* item) {
  if (item->findChild<EchoModeFollower*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  const QMetaObject* meta = item->metaObject();
  const int index = meta->indexOfProperty("echoMode");
  if (index < 0) return;
  const QMetaMethod notify = meta->property(index).notifySignal();
  auto* follower = new EchoModeFollower(item);
  const QMetaObject* followerMeta = follower->metaObject();
  QObject::connect(item, notify, follower,
                   followerMeta->method(followerMeta->indexOfSlot("echoModeChanged()")));
}

// Asked for each class of the object from the most derived up, before Qt Quick's factory (which
// answers for QQuickItem, or in later Qt for QQuickTextInput itself, and is installed earlier).
QAccessibleInterface* hiddenTextFactory(const QString& className, QObject* object) {
  if (object == nullptr || className != QLatin1String("QQuickTextInput")) return nullptr;
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr || accessibleAttached(*item) == nullptr) return nullptr;
  if (!hidesItsText(*item)) {
    followEchoMode(item);
    return nullptr;
  }
  return new HiddenTextInterface(item);
}

}  // namespace

void installHiddenTextAccessibility() {
  // Last installed is asked first: taken out and put back, it comes after any installed since.
  QAccessible::removeFactory(&hiddenTextFactory);
  QAccessible::installFactory(&hiddenTextFactory);
}

bool hidesItsText(const QObject& object) { return isTextInput(object) && echoOf(object) != Echo::normal; }

}  // namespace murmelvane::app

#include "HiddenTextAccessibility.moc"
