// label: ui
// shares: gemini-key desktop-windows
// The Gemini key field as any program on the accessibility bus reads it, in the AI tab's real window
// on a private X server: a person Tabs to the field and types a key; the model holds the key as
// typed, while nothing the bus gives of the field (its name, description, attributes, the Text
// interface's whole text and every piece of it by offset and boundary, a value) holds the key or a
// piece of it. The field says what it is (a password text named for its key, editable, focused) and
// stands where it is drawn, linked both ways into the window's tree.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::testing::ui {
namespace {

using namespace std::chrono_literals;

// AT-SPI's role of a password text.
constexpr int passwordTextRole = 40;

// Lower-case letters and digits only: each one's key symbol is its own code.
constexpr const char* typedKey = "zq7xk3vw9mleak2";

// The element at that place on the bus, with the element that holds it in the tree.
struct Found {
  AccessibleNode element;
  std::optional<AccessibleNode> holder;
};

std::optional<Found> findPath(const AccessibleNode& root, const std::string& path) {
  for (const auto& child : root.children) {
    if (child.path == path) return Found{child, root};
    if (auto found = findPath(child, path)) return found;
  }
  return std::nullopt;
}

// The Gemini key the page's model holds now.
std::string modelKey(LineProcess& app) {
  app.send("gemini-key");
  const std::string line = app.lineStarting("gemini-key ");
  if (line.empty()) return "(no answer)";
  return nlohmann::json::parse(line.substr(11)).get<std::string>();
}

// Whether `text` holds the key or any piece of it of four characters or more.
bool holdsPieceOf(const std::string& text, const std::string& key) {
  for (std::size_t start = 0; start + 4 <= key.size(); ++start) {
    if (text.find(key.substr(start, 4)) != std::string::npos) return true;
  }
  return false;
}

TEST(AIKeyFieldWindowTest, TheTypedKeyReachesTheModelButNeverTheAccessibilityBus) {
  RealWindows windows(1280, 1024);
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  ScriptsOnPath path(true);
  auto app = windows.launch(MURMELVANE_AI_SETTINGS_WINDOW_PATH, {});
  ASSERT_TRUE(app->isRunning());
  ASSERT_EQ(app->readLine(), "ready");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  const auto window = shown.front();
  ASSERT_TRUE(eventually([&] { return windows.focusedWindow() == window; }, 5s));
  ASSERT_TRUE(windows.waitForElement(app->pid(), "heading", "Gemini API Key")) << windows.dumpNow(app->pid());

  // Tab, as a person does, to the first text field of the page: the key's, below the providers.
  RealWindows::FocusFollower follower(windows, app->pid());
  windows.press(XK_Tab);
  auto at = follower.focused();
  for (int step = 0; at && at->role != "password text" && at->role != "text" && step < 20; ++step)
    at = follower.afterKey(*at, XK_Tab);
  ASSERT_TRUE(at) << "Tab reached no field\n" << windows.dumpNow(app->pid());
  ASSERT_TRUE(at->role == "password text" || at->role == "text") << windows.dumpNow(app->pid());
  const std::string fieldPath = at->path;
  EXPECT_EQ(windows.roleCode(*at), passwordTextRole);
  EXPECT_EQ(at->name, "Gemini API key");

  // Whatever the keyring held is replaced by what is typed.
  windows.press(XK_a, {XK_Control_L});
  windows.press(XK_BackSpace);
  const std::string key = typedKey;
  for (const char character : key) windows.press(static_cast<unsigned long>(character));
  std::string held;
  const bool stored = eventually([&] { return (held = modelKey(*app)) == key; }, 10s);
  EXPECT_TRUE(stored) << "the model holds \"" << held << "\"";

  const auto tree = windows.tree(app->pid());
  ASSERT_TRUE(tree);
  const auto found = findPath(*tree, fieldPath);
  ASSERT_TRUE(found) << "the field left the tree\n" << RealWindows::dump(*tree);
  const AccessibleNode& field = found->element;
  EXPECT_EQ(windows.roleCode(field), passwordTextRole);
  EXPECT_EQ(field.name, "Gemini API key");
  EXPECT_TRUE(field.showing);
  EXPECT_TRUE(field.is(AccessibleState::focused));
  EXPECT_TRUE(field.is(AccessibleState::focusable));
  EXPECT_TRUE(field.is(AccessibleState::editable));
  EXPECT_TRUE(field.is(AccessibleState::enabled));
  // Where it is drawn: inside the window, the width of the page's column.
  EXPECT_GT(field.width, 300);
  EXPECT_GT(field.height, 10);
  EXPECT_GT(field.windowX, 0);
  EXPECT_GT(field.windowY, 0);
  const auto [windowWidth, windowHeight] = windows.size(window);
  EXPECT_LE(field.windowX + field.width, windowWidth);
  EXPECT_LE(field.windowY + field.height, windowHeight);
  // Linked upwards to the element that lists it.
  ASSERT_TRUE(found->holder);
  EXPECT_EQ(windows.parentPath(field), found->holder->path);

  const auto texts = windows.textsOffered(field);
  ASSERT_FALSE(texts.empty());
  bool readText = false;
  for (const auto& [where, text] : texts) {
    EXPECT_FALSE(holdsPieceOf(text, key)) << where << " gives \"" << text << "\"";
    if (where == "Text.GetText(0, -1)") {
      readText = true;
      // The mask, a character for each one typed, or nothing.
      std::size_t characters = 0;
      for (const char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u ? 1 : 0;
      EXPECT_TRUE(characters == 0 || characters == key.size()) << text;
      EXPECT_EQ(text.find_first_of(key), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(readText) << "the field offers no Text interface";
  const std::string dump = RealWindows::dump(*tree);
  EXPECT_FALSE(holdsPieceOf(dump, key)) << dump;
  app->send("quit");
}

}  // namespace
}  // namespace murmelvane::testing::ui
