// A button's accessible face over plain Qt Quick Controls in a window on the offscreen platform,
// asked as the accessibility bus asks it: its enabled state is the button's as it stands (its own
// or its holder's), it offers each of its actions once whatever handlers the view gives it, and an
// action runs after the call that asked for it has returned, once, as the view's handler, the stock
// control's own press, or a click; a view's focused, checked and selected marks are read; what the
// button holds and what holds it link into the window's tree as Qt Quick's elements do.
#include "app/kit/ControlAccessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "app/support/QtTestLoop.h"

namespace murmelvane::app {
namespace {

class ControlAccessibilityTest : public ::testing::Test {
 protected:
  ControlAccessibilityTest() { installControlAccessibility(); }

  // A window holding these QML lines inside an item, shown; false when the QML did not load.
  bool show(const std::string& lines) {
    QQmlComponent component(&engine_);
    const std::string qml = "import QtQuick\nimport QtQuick.Controls\n"
                            "Window { x: 30; y: 20; width: 400; height: 300; visible: true\n"
                            "  property int presses: 0\n  property int toggles: 0\n  property int clicks: 0\n"
                            "  Item { objectName: \"holder\"; x: 10; y: 15; width: 380; height: 260\n" +
                            lines + "\n  }\n}\n";
    component.setData(QByteArray::fromStdString(qml), QUrl("qrc:/control-accessibility-test.qml"));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    EXPECT_TRUE(window_) << component.errorString().toStdString();
    if (!window_) return false;
    testing::runUntil([this] { return window_->isExposed(); }, 5000);
    // As a screen reader's coming does: the controls made before it ready themselves for it.
    QAccessible::setActive(true);
    // Which puts each control's role back to its kind's; the views keep theirs (KeptRole).
    for (QQuickItem* each : window_->findChildren<QQuickItem*>()) {
      const QVariant role = each->property("keptRole");
      if (role.isValid()) QQmlProperty(each, "Accessible.role", qmlContext(each)).write(role);
    }
    return true;
  }
  QQuickItem* item(const char* name) const { return window_->findChild<QQuickItem*>(name); }
  QAccessibleInterface* element(const char* name) const {
    QQuickItem* found = item(name);
    return found != nullptr ? QAccessible::queryAccessibleInterface(found) : nullptr;
  }
  int count(const char* name) const { return window_->property(name).toInt(); }
  // Lets the event loop run what was posted to it.
  static void settle() {
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  }

  bool applicationMade_ = (testing::qtApplication(), true);
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

TEST_F(ControlAccessibilityTest, TheEnabledStateIsTheButtonsAsItStands) {
  ASSERT_TRUE(show("Button { objectName: \"mute\"; text: \"Mute\"; Accessible.name: text; enabled: false }\n"
                   "Item { objectName: \"row\"; y: 60; width: 200; height: 40\n"
                   "  Button { objectName: \"inside\"; text: \"Add\"; Accessible.name: text } }"));
  QAccessibleInterface* mute = element("mute");
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->text(QAccessible::Name), "Mute");
  EXPECT_EQ(mute->role(), QAccessible::Button);
  EXPECT_TRUE(mute->state().disabled);
  item("mute")->setEnabled(true);
  EXPECT_FALSE(mute->state().disabled);

  // Disabled with what holds it.
  QAccessibleInterface* inside = element("inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_FALSE(inside->state().disabled);
  item("row")->setEnabled(false);
  EXPECT_TRUE(inside->state().disabled);
  item("inside")->setVisible(false);
  EXPECT_TRUE(inside->state().invisible);
  EXPECT_EQ(inside->rect(), QRect());
}

TEST_F(ControlAccessibilityTest, EachActionIsOfferedOnceWhateverTheViewAnswers) {
  ASSERT_TRUE(show("Button { objectName: \"answered\"; text: \"Choose\"\n"
                   "  Accessible.onPressAction: presses += 1; Accessible.onToggleAction: toggles += 1 }\n"
                   "Switch { objectName: \"switch\"; y: 50; text: \"Keep audio\"\n"
                   "  Accessible.onPressAction: presses += 1; Accessible.onToggleAction: toggles += 1 }\n"
                   "AbstractButton { objectName: \"row\"; y: 100; width: 100; height: 20; focusPolicy: Qt.NoFocus\n"
                   "  property int keptRole: Accessible.ListItem; Accessible.name: \"Kickoff\"\n"
                   "  Accessible.focusable: false }\n"
                   "AbstractButton { objectName: \"chip\"; y: 130; width: 100; height: 20; focusPolicy: Qt.NoFocus\n"
                   "  property int keptRole: Accessible.StaticText; Accessible.name: \"30 min\"\n"
                   "  Accessible.focusable: false }"));
  const QString press = QAccessibleActionInterface::pressAction();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  const QString focus = QAccessibleActionInterface::setFocusAction();
  const struct {
    const char* name;
    QStringList actions;
  } cases[] = {
      {"answered", {press, focus}},
      {"switch", {toggle, press, focus}},
      {"row", {press}},
      {"chip", {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    QAccessibleInterface* found = element(each.name);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->actionInterface(), nullptr);
    EXPECT_EQ(found->actionInterface()->actionNames(), each.actions);
  }
}

TEST_F(ControlAccessibilityTest, AnActionRunsOnceAfterTheCallReturned) {
  ASSERT_TRUE(show("Button { objectName: \"answered\"; text: \"Choose\"\n"
                   "  Accessible.onPressAction: presses += 1; onClicked: clicks += 1 }\n"
                   "Button { objectName: \"stock\"; y: 50; text: \"OK\"; onClicked: clicks += 1 }\n"
                   "CheckBox { objectName: \"check\"; y: 100; text: \"Compact\" }\n"
                   "Button { objectName: \"off\"; y: 150; text: \"Pause\"; enabled: false; onClicked: clicks += 1 }"));
  QAccessibleInterface* answered = element("answered");
  ASSERT_NE(answered, nullptr);
  answered->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(count("presses"), 0) << "the action ran inside the bus's call";
  settle();
  EXPECT_EQ(count("presses"), 1);
  EXPECT_EQ(count("clicks"), 0) << "the view's answer is the action: no click beside it";

  QAccessibleInterface* stock = element("stock");
  ASSERT_NE(stock, nullptr);
  stock->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(count("clicks"), 0);
  settle();
  EXPECT_EQ(count("clicks"), 1);

  QAccessibleInterface* check = element("check");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->state().checked);
  check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  settle();
  EXPECT_TRUE(item("check")->property("checked").toBool());
  EXPECT_TRUE(check->state().checked);

  QAccessibleInterface* off = element("off");
  ASSERT_NE(off, nullptr);
  off->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  EXPECT_EQ(count("clicks"), 1) << "a disabled button does nothing";

  // SetFocus gives it the keys.
  stock->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  settle();
  EXPECT_TRUE(item("stock")->hasActiveFocus());
  EXPECT_TRUE(stock->state().focused);

  // A button gone before its turn came does nothing.
  answered->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  delete item("answered");
  settle();
  EXPECT_EQ(count("presses"), 1);
}

TEST_F(ControlAccessibilityTest, TheViewsMarksAreRead) {
  ASSERT_TRUE(show("AbstractButton { objectName: \"tile\"; width: 100; height: 60\n"
                   "  Accessible.name: \"Codex\"\n"
                   "  Accessible.checkable: true; Accessible.checked: true\n"
                   "  Text { objectName: \"badge\"; y: 40; text: \"Recommended\"; Accessible.name: text } }\n"
                   "AbstractButton { objectName: \"row\"; y: 100; width: 100; height: 20; focusPolicy: Qt.NoFocus\n"
                   "  property int keptRole: Accessible.ListItem; Accessible.name: \"Kickoff\"\n"
                   "  Accessible.focusable: true; Accessible.focused: true\n"
                   "  Accessible.selectable: true; Accessible.selected: true }"));
  QAccessibleInterface* tile = element("tile");
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->state().checkable);
  EXPECT_TRUE(tile->state().checked);
  ASSERT_EQ(tile->childCount(), 1);
  QAccessibleInterface* badge = tile->child(0);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->object(), item("badge"));
  EXPECT_EQ(badge->parent(), tile);
  EXPECT_EQ(tile->indexOfChild(badge), 0);
  const QRect badgeRect = badge->rect();
  EXPECT_EQ(tile->childAt(badgeRect.center().x(), badgeRect.center().y()), badge);
  EXPECT_EQ(tile->rect(), QRect(window_->mapToGlobal(QPoint(10, 15)), QSize(100, 60)));

  // The holder between says nothing to the bus: the tile's holder is the window.
  QAccessibleInterface* holder = tile->parent();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder, QAccessible::queryAccessibleInterface(window_.get()));
  EXPECT_GE(holder->indexOfChild(tile), 0);

  QAccessibleInterface* row = element("row");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(item("row")->hasActiveFocus());
  EXPECT_TRUE(row->state().focusable);
  EXPECT_TRUE(row->state().focused);
  EXPECT_TRUE(row->state().selectable);
  EXPECT_TRUE(row->state().selected);
}

}  // namespace
}  // namespace murmelvane::app
