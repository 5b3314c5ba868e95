// label: ui
// shares: gemini-key desktop-windows
// The AI tab as a person meets it on a private X server, in a real process over the real engine
// (the settings window that will hold it comes later; a program of the tests stands in). Its
// accessibility tree, with the Gemini section first, is diffed against
// tests/fixtures/ui/ai-settings.a11y.txt. Choosing Codex by clicking its tile runs the check; with
// no Codex installed the setup sheet comes up (tree: ai-settings-codex-sheet.a11y.txt), heard as
// its default button takes the focus; Return puts
// exactly the prompt on the clipboard, as another program reads it, and Escape closes the sheet;
// Codex's pickers are then named by their rows' labels and read what they show. Screenshots of the page and the sheet, light and dark.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::testing::ui {
namespace {

using namespace std::chrono_literals;

void typeKey(const RealWindows& windows, unsigned long key) {
  windows.desktop().x().key(key, true);
  windows.desktop().x().key(key, false);
}

bool focused(const RealWindows& windows, std::uint32_t window) {
  return eventually([&] { return windows.focusedWindow() == window; }, 5s);
}

TEST(AISettingsWindowTest, ChoosingAnAgentThatIsNotReadyOffersItsSetupPrompt) {
  RealWindows windows(1280, 1024);
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // No agent on PATH: the check finds Codex missing.
  ScriptsOnPath path(true);
  // A screen reader listens from the start.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  auto app = windows.launch(MURMELVANE_AI_SETTINGS_WINDOW_PATH, {});
  ASSERT_TRUE(app->isRunning());
  ASSERT_EQ(app->readLine(), "ready");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  const auto window = shown.front();
  EXPECT_EQ(windows.hints(window).title, "AI");

  expectMatchesFixture(windows.settledDump(app->pid()), "ai-settings.a11y.txt");
  auto scheme = [&](bool dark) {
    app->send(dark ? "dark" : "light");
    return app->readLine() == (dark ? "scheme dark" : "scheme light");
  };
  EXPECT_TRUE(windows.shoot(window, "AISettingsWindow", "gemini", scheme));

  ASSERT_TRUE(windows.click(app->pid(), "push button", "Codex"));
  ASSERT_EQ(app->lineStarting("sheet "), "sheet codex shown");
  // The sheet is heard as it comes: the focus goes to its default button, and the bus is told.
  std::optional<AccessibleNode> copyButton;
  EXPECT_TRUE(eventually([&] {
    copyButton = windows.focused(app->pid());
    return copyButton && copyButton->role == "push button" && copyButton->name == "Copy Prompt";
  }, 20s)) << (copyButton ? copyButton->role + " \"" + copyButton->name + "\"" : std::string("nothing focused"));
  if (copyButton) {
    EXPECT_TRUE(listener.waitFor(app->pid(), [&](const std::vector<RealWindows::AccessibleEvent>& events) {
      return std::any_of(events.begin(), events.end(),
                         [&](const auto& event) { return event.kind == "Focus" && event.concerns(*copyButton); });
    })) << RealWindows::EventListener::describe(*listener.waitFor(app->pid(), [](const auto&) { return true; }, 0));
  }
  expectMatchesFixture(windows.settledDump(app->pid()), "ai-settings-codex-sheet.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "AISettingsWindow", "codex-sheet", scheme));

  app->send("prompt codex");
  const std::string answer = app->lineStarting("prompt ");
  ASSERT_FALSE(answer.empty());
  const std::string prompt = nlohmann::json::parse(answer.substr(7)).get<std::string>();
  ASSERT_GT(prompt.size(), 100u);

  // Another program on the same display holds the clipboard first.
  ScopedEnvironment display("DISPLAY", windows.desktop().displayName());
  ScopedEnvironment platformName("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "clipboard-reader";
  char* argv[] = {name, nullptr};
  QGuiApplication reader(argc, argv);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("what the clipboard held");

  ASSERT_TRUE(focused(windows, window));
  typeKey(windows, XK_Return);
  const bool copied = eventually([&] {
    QCoreApplication::processEvents();
    return clipboard->text().toStdString() == prompt;
  }, 10s);
  EXPECT_TRUE(copied) << clipboard->text().toStdString();

  typeKey(windows, XK_Escape);
  EXPECT_EQ(app->lineStarting("sheet "), "sheet codex closed");
  // The bus hears of the sheet's end a moment after the program says it: the page as it settles.
  const auto tree = windows.waitForTree(
      app->pid(),
      [](const AccessibleNode& root) {
        return !RealWindows::find(root, "heading", "Codex needs setup") &&
               RealWindows::find(root, "heading", "Codex Settings");
      },
      30000);
  ASSERT_TRUE(tree) << windows.dumpNow(app->pid());
  EXPECT_FALSE(RealWindows::find(*tree, "heading", "Codex needs setup")) << RealWindows::dump(*tree);
  EXPECT_TRUE(RealWindows::find(*tree, "heading", "Codex Settings")) << RealWindows::dump(*tree);
  EXPECT_TRUE(windows.shoot(window, "AISettingsWindow", "codex", scheme));
  // Codex's pickers are told apart by their rows' labels, not by what they show (three show "Use
  // Codex default"); what each shows is read with it.
  const std::vector<std::pair<std::string, std::string>> pickers = {
      {"Model", "Use Codex default"}, {"Reasoning", "Use Codex default"}, {"Speed", "Use Codex default"},
      {"Template", "detailed"}};
  for (const auto& [label, shows] : pickers) {
    const auto picker = RealWindows::find(*tree, "combo box", label);
    ASSERT_TRUE(picker) << "no picker named " << label << "\n" << RealWindows::dump(*tree);
    const auto texts = windows.textsOffered(*picker);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::pair<std::string, std::string>{"Description", shows}),
              texts.end())
        << label << ": " << ::testing::PrintToString(texts);
  }
  app->send("quit");
}

}  // namespace
}  // namespace murmelvane::testing::ui
