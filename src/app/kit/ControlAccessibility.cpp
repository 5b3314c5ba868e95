// The accessible face of a button, built on Qt's public accessibility API: the control is read
// through its properties and its `Accessible.…` attached object, as QML reads them.
#include "app/kit/ControlAccessibility.h"

#include <QAccessible>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>

#include "app/kit/QuickAccessibleItem.h"

namespace murmelvane::app {

namespace {

// QObject::receivers is protected: a class derived from QObject may name it, and so take it to
// ask any object.
class SignalReceivers : public QObject {
 public:
  static int of(const QObject& object, const char* signal) { return (object.*(&SignalReceivers::receivers))(signal); }
};

bool isCheck(QAccessible::Role role) { return role == QAccessible::CheckBox || role == QAccessible::RadioButton; }

// The roles a click acts on: what a person presses.
bool isPressed(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Cell:
    case QAccessible::TreeItem:
      return true;
    default:
      return isCheck(role);
  }
}

// The role of a control's kind, as Qt Quick Controls give it.
QAccessible::Role kindRole(const QObject& control) {
  if (control.inherits("QQuickSwitch") || control.inherits("QQuickCheckBox") ||
      control.inherits("QQuickSwitchDelegate") || control.inherits("QQuickCheckDelegate"))
    return QAccessible::CheckBox;
  if (control.inherits("QQuickRadioButton") || control.inherits("QQuickRadioDelegate")) return QAccessible::RadioButton;
  if (control.inherits("QQuickTabButton")) return QAccessible::PageTab;
  if (control.inherits("QQuickMenuItem")) return QAccessible::MenuItem;
  if (control.inherits("QQuickItemDelegate")) return QAccessible::ListItem;
  return control.property("checkable").toBool() ? QAccessible::CheckBox : QAccessible::Button;
}

// What a click on the button does, done as the bus's action asks: the view's answer to the action
// when it gives one (the scheme's buttons and the rows that choose a page answer it), else the stock
// control's own, else a click (a checkable button changes its state first).
void act(QQuickItem& control, const QString& action) {
  if (action == QAccessibleActionInterface::setFocusAction()) {
    control.forceActiveFocus(Qt::OtherFocusReason);
    return;
  }
  const bool press = action == QAccessibleActionInterface::pressAction();
  if ((!press && action != QAccessibleActionInterface::toggleAction()) || !control.isEnabled()) return;
  if (QObject* attached = accessibleAttached(control)) {
    const char* signal = press ? SIGNAL(pressAction()) : SIGNAL(toggleAction());
    if (SignalReceivers::of(*attached, signal) > 0) {
      QMetaObject::invokeMethod(attached, press ? "pressAction" : "toggleAction");
      return;
    }
  }
  if (press && control.metaObject()->indexOfMethod("accessiblePressAction()") >= 0) {
    QMetaObject::invokeMethod(&control, "accessiblePressAction");
    return;
  }
  if (control.property("checkable").toBool() &&
      !(control.property("autoExclusive").toBool() && control.property("checked").toBool())) {
    QMetaObject::invokeMethod(&control, "toggle");
    QMetaObject::invokeMethod(&control, "toggled");
  }
  QMetaObject::invokeMethod(&control, "clicked");
}

// Tells the bus when the button comes to be enabled or disabled; one for each button that has an
// interface. A class of the meta-object system, so that the button's own children (its background,
// its content) are not taken for it.
class EnabledFollower final : public QObject {
  Q_OBJECT
 public:
  explicit EnabledFollower(QQuickItem* control) : QObject(control) {
    connect(control, &QQuickItem::enabledChanged, this, [control] {
      QAccessible::State changed;
      changed.disabled = true;
      QAccessibleStateChangeEvent event(control, changed);
      QAccessible::updateAccessibility(&event);
    });
  }
};

class ControlInterface final : public QuickAccessibleItem, public QAccessibleActionInterface {
 public:
  explicit ControlInterface(QQuickItem* control) : QuickAccessibleItem(control) {
    if (control->findChild<EnabledFollower*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
      new EnabledFollower(control);
  }

  int childCount() const override { return static_cast<int>(accessibleChildItems(*item()).size()); }
  QAccessibleInterface* child(int index) const override {
    return accessibleChild(accessibleChildItems(*item()), index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return accessibleIndexOf(accessibleChildItems(*item()), child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return accessibleChildAt(accessibleChildItems(*item()), x, y);
  }

  // The view's role (KeptRole keeps it), else the one of the control's kind.
  QAccessible::Role role() const override { return roleOf(accessibleAttached(*item())); }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: {
        // The view's name, else the button's text (Qt Quick names a stock button by its text only
        // when a screen reader was there before the button was made).
        const QString name = accessibleProperty(*item(), "name").toString();
        return name.isEmpty() ? item()->property("text").toString() : name;
      }
      case QAccessible::Description:
        return accessibleProperty(*item(), "description").toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::State state() const override {
    QQuickItem* control = item();
    const QObject* attached = accessibleAttached(*control);
    const auto says = [attached](const char* name) { return attached != nullptr && attached->property(name).toBool(); };
    QAccessible::State state;
    state.invisible = isHidden();
    state.offscreen = !state.invisible && isOffscreen();
    state.disabled = !control->isEnabled();
    // What Tab reaches, and what a person presses that the view says takes the focus (a list's row):
    // a button drawn as a text (a chip) is not focusable for having been a button.
    state.focusable = control->activeFocusOnTab() || (says("focusable") && isPressed(roleOf(attached)));
    state.focused = control->hasActiveFocus() || says("focused");
    // A checkable button's check as it shows; the view's marks for one that is not (a chosen tile).
    const bool checkable = control->property("checkable").toBool();
    state.checkable = checkable || says("checkable");
    state.checked = (checkable && control->property("checked").toBool()) || says("checked");
    state.checkStateMixed = says("checkStateMixed");
    state.pressed = says("pressed");
    state.selectable = says("selectable");
    state.selected = says("selected");
    state.defaultButton = says("defaultButton");
    state.readOnly = says("readOnly");
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    QStringList names;
    const QAccessible::Role kind = role();
    if (isCheck(kind)) names << toggleAction();
    if (isPressed(kind)) names << pressAction();
    if (state().focusable) names << setFocusAction();
    return names;
  }
  // The bus's call returns first: what the action opens (a file panel, an alert) must not hold the
  // screen reader that asked.
  void doAction(const QString& action) override {
    QPointer<QQuickItem> control(item());
    QMetaObject::invokeMethod(
        control,
        [control, action] {
          if (control) act(*control, action);
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAccessible::Role roleOf(const QObject* attached) const {
    bool known = false;
    const int role = attached != nullptr ? attached->property("role").toInt(&known) : 0;
    if (known && role != QAccessible::NoRole) return static_cast<QAccessible::Role>(role);
    return kindRole(*item());
  }
};

// Asked for each class of the object from the most derived up, before Qt Quick's factory.
QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  if (object == nullptr || className != QLatin1String("QQuickAbstractButton")) return nullptr;
  auto* control = qobject_cast<QQuickItem*>(object);
  if (control == nullptr) return nullptr;
  const QObject* attached = accessibleAttached(*control);
  if (attached == nullptr || attached->property("ignored").toBool()) return nullptr;
  return new ControlInterface(control);
}

}  // namespace

void installControlAccessibility() {
  // Last installed is asked first: taken out and put back, it comes after any installed since.
  QAccessible::removeFactory(&controlFactory);
  QAccessible::installFactory(&controlFactory);
}

void AccessibleNotices::focusCame(QQuickItem* item) {
  if (item == nullptr) return;
  // After the focus change that made the item the followed one (its list took the keys), which Qt
  // Quick tells of as it happens: the bus hears this one last.
  QPointer<QQuickItem> followed(item);
  QMetaObject::invokeMethod(
      item,
      [followed] {
        if (!followed || !accessibleProperty(*followed, "focused").toBool()) return;
        QAccessibleEvent event(followed.data(), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
      },
      Qt::QueuedConnection);
}

void AccessibleNotices::selectionChanged(QQuickItem* item) {
  if (item == nullptr) return;
  const bool selected = accessibleProperty(*item, "selected").toBool();
  QAccessibleEvent event(item, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
  QAccessible::updateAccessibility(&event);
}

}  // namespace murmelvane::app

#include "ControlAccessibility.moc"
