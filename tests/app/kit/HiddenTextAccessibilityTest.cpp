// A hidden-text field's accessible face over plain Qt Quick text inputs in a window on the offscreen
// platform, asked as the accessibility bus asks it: for each echo mode that hides, every text it
// answers (whole, by range, at, before and after each offset for each boundary, the value) is the
// mask or nothing; its name and description are QML's, unless they would give the text away; its
// role, states, place and links into the window's tree are the field's. The echo mode is followed
// both ways while the window lives, and a field that shows its text keeps Qt's own interface.
#include "app/kit/HiddenTextAccessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>

#include "app/support/QtTestLoop.h"

namespace murmelvane::app {
namespace {

constexpr const char* secret = "hunter2 sekrit. words";

class HiddenTextAccessibilityTest : public ::testing::Test {
 protected:
  HiddenTextAccessibilityTest() { installHiddenTextAccessibility(); }

  // A window holding one text input with these QML lines, shown; null when the QML did not load.
  QQuickItem* field(const std::string& lines) {
    QQmlComponent component(&engine_);
    const std::string qml = "import QtQuick\nWindow { x: 30; y: 20; width: 300; height: 120; visible: true\n"
                            "  Rectangle { x: 10; y: 15; width: 250; height: 60\n"
                            "    TextInput { objectName: \"field\"; x: 5; y: 7; width: 200; height: 30\n"
                            "      text: \"" + std::string(secret) + "\"\n" + lines + "\n    }\n  }\n}\n";
    component.setData(QByteArray::fromStdString(qml), QUrl("qrc:/hidden-text-test.qml"));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    EXPECT_TRUE(window_) << component.errorString().toStdString();
    if (!window_) return nullptr;
    testing::runUntil([this] { return window_->isExposed(); }, 5000);
    // As a screen reader's coming does: the inputs made before it ready themselves for it.
    QAccessible::setActive(true);
    return window_->findChild<QQuickItem*>("field");
  }

  // The application comes before the engine.
  bool applicationMade_ = (testing::qtApplication(), true);
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

// Every text the interface answers, each with where it came from.
std::vector<std::pair<std::string, QString>> everyText(QAccessibleInterface& element) {
  std::vector<std::pair<std::string, QString>> texts;
  for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                    QAccessible::Accelerator})
    texts.emplace_back("text(" + std::to_string(kind) + ")", element.text(kind));
  QAccessibleTextInterface* text = element.textInterface();
  if (text == nullptr) return texts;
  texts.emplace_back("text(0, -1)", text->text(0, -1));
  texts.emplace_back("text(0, count)", text->text(0, text->characterCount()));
  const int length = static_cast<int>(std::string(secret).size());
  for (int offset = 0; offset <= length; ++offset) {
    texts.emplace_back("text(offset, end)", text->text(offset, length));
    for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                          QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
      int start = 0, end = 0;
      const std::string at = "(" + std::to_string(offset) + ", " + std::to_string(boundary) + ")";
      texts.emplace_back("textAtOffset" + at, text->textAtOffset(offset, boundary, &start, &end));
      texts.emplace_back("textBeforeOffset" + at, text->textBeforeOffset(offset, boundary, &start, &end));
      texts.emplace_back("textAfterOffset" + at, text->textAfterOffset(offset, boundary, &start, &end));
    }
  }
  return texts;
}

// Whether a text holds any piece of three characters of the secret.
bool givesAway(const QString& text) {
  const QString hidden = QString::fromUtf8(secret);
  for (int start = 0; start + 3 <= hidden.size(); ++start) {
    const QString piece = hidden.mid(start, 3);
    if (piece.trimmed().size() == 3 && text.contains(piece)) return true;
  }
  return false;
}

TEST_F(HiddenTextAccessibilityTest, EachHidingEchoModeAnswersTheMaskOrNothing) {
  const qsizetype length = QString::fromUtf8(secret).size();
  const struct {
    const char* lines;
    QString whole;  // the whole text the interface answers
  } cases[] = {
      {"echoMode: TextInput.Password; passwordCharacter: \"*\"", QString(length, u'*')},
      {"echoMode: TextInput.PasswordEchoOnEdit; passwordCharacter: \"#\"", QString(length, u'#')},
      {"echoMode: TextInput.NoEcho", QString()},
      // The delay shows the last character typed for a moment: the bus never does.
      {"echoMode: TextInput.Password; passwordCharacter: \"*\"; passwordMaskDelay: 100000", QString(length, u'*')},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.lines);
    QQuickItem* input = field(std::string("Accessible.name: \"PIN\"; Accessible.description: \"Four digits\"; ") +
                              each.lines);
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(hidesItsText(*input));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(input);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->textInterface(), nullptr);
    EXPECT_EQ(element->textInterface()->text(0, -1), each.whole);
    EXPECT_EQ(element->textInterface()->characterCount(), each.whole.size());
    EXPECT_EQ(element->text(QAccessible::Value), each.whole);
    EXPECT_EQ(element->text(QAccessible::Name), "PIN");
    EXPECT_EQ(element->text(QAccessible::Description), "Four digits");
    for (const auto& [where, text] : everyText(*element))
      EXPECT_FALSE(givesAway(text)) << where << " gives \"" << text.toStdString() << "\"";
    EXPECT_EQ(element->role(), QAccessible::EditableText);
    const QAccessible::State state = element->state();
    EXPECT_TRUE(state.passwordEdit);
    EXPECT_TRUE(state.editable);
    EXPECT_FALSE(state.invisible);
    EXPECT_FALSE(state.disabled);
  }
}

TEST_F(HiddenTextAccessibilityTest, ANameOrDescriptionThatWouldGiveTheTextAwayIsLeftEmpty) {
  QQuickItem* input = field("echoMode: TextInput.Password; Accessible.name: text; "
                            "Accessible.description: \"Key: \" + text");
  ASSERT_NE(input, nullptr);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), "");
  EXPECT_EQ(element->text(QAccessible::Description), "");
}

TEST_F(HiddenTextAccessibilityTest, StandsWhereTheFieldIsDrawnAndIsLinkedIntoTheWindowsTree) {
  QQuickItem* input = field("echoMode: TextInput.Password; Accessible.name: \"PIN\"; activeFocusOnTab: true");
  ASSERT_NE(input, nullptr);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(element, nullptr);
  ASSERT_TRUE(element->isValid());
  EXPECT_EQ(element->window(), window_.get());
  EXPECT_EQ(element->rect(), QRect(window_->mapToGlobal(QPoint(15, 22)), QSize(200, 30)));
  EXPECT_EQ(element->childCount(), 0);

  // The rectangle between says nothing to the bus: the field's holder is the window.
  QAccessibleInterface* holder = element->parent();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder, QAccessible::queryAccessibleInterface(window_.get()));
  const int index = holder->indexOfChild(element);
  ASSERT_GE(index, 0);
  EXPECT_EQ(holder->child(index), element);

  EXPECT_TRUE(element->state().focusable);
  EXPECT_FALSE(element->state().focused);
  input->forceActiveFocus();
  EXPECT_TRUE(element->state().focused);
  input->setProperty("readOnly", true);
  EXPECT_FALSE(element->state().editable);
  EXPECT_TRUE(element->state().readOnly);
  input->setEnabled(false);
  EXPECT_TRUE(element->state().disabled);
  input->setVisible(false);
  EXPECT_TRUE(element->state().invisible);
  EXPECT_EQ(element->rect(), QRect());
}

TEST_F(HiddenTextAccessibilityTest, FollowsTheEchoModeBothWays) {
  QQuickItem* input = field("Accessible.name: \"Token\"");
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(hidesItsText(*input));
  // Shown text is Qt's to answer, as it is on the screen.
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->textInterface(), nullptr);
  EXPECT_EQ(shown->textInterface()->text(0, -1), QString::fromUtf8(secret));
  EXPECT_FALSE(shown->state().passwordEdit);

  input->setProperty("echoMode", 2);  // Password
  QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(hidden->textInterface(), nullptr);
  for (const auto& [where, text] : everyText(*hidden))
    EXPECT_FALSE(givesAway(text)) << where << " gives \"" << text.toStdString() << "\"";
  EXPECT_TRUE(hidden->state().passwordEdit);
  EXPECT_EQ(hidden->text(QAccessible::Name), "Token");

  // Shown again, as a "show the key" button would: the same element answers what the screen shows.
  input->setProperty("echoMode", 0);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(input), hidden);
  EXPECT_EQ(hidden->textInterface()->text(0, -1), QString::fromUtf8(secret));
  EXPECT_FALSE(hidden->state().passwordEdit);
  input->setProperty("echoMode", 1);  // NoEcho
  EXPECT_EQ(hidden->textInterface()->text(0, -1), QString());
}

TEST_F(HiddenTextAccessibilityTest, OtherItemsKeepQtsInterfaces) {
  QQuickItem* input = field("echoMode: TextInput.Password");
  ASSERT_NE(input, nullptr);
  QQuickItem* holder = input->parentItem();
  EXPECT_FALSE(hidesItsText(*holder));
  EXPECT_FALSE(hidesItsText(*window_));
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
}

}  // namespace
}  // namespace murmelvane::app
