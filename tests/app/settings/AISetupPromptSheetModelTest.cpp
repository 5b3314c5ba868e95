// label: ui
// An agent's setup sheet as its presenter drives it: the texts and sizes of each agent's sheet, the
// shown flag that is the controller's, the prompt that follows the latest check, and the copy that
// reads the prompt again at the click.
#include "app/settings/AISetupPromptSheetModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/support/QtTestLoop.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {
namespace {

class AISetupPromptSheetModelTest : public ::testing::Test {
 protected:
  AISetupPromptSheetModelTest() { testing::qtApplication(); }

  AISettingsController::Environment environment() {
    AISettingsController::Environment environment;
    environment.preferences = &preferences_;
    environment.tasks = tasks_;
    environment.applicationSupport = home_.path() / "support";
    environment.useStockPrompts = false;
    environment.homeDirectory = home_.path();
    return environment;
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  platform::TaskRoot tasks_;
  // The test's main thread stands for the application's: nothing may block on it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(AISetupPromptSheetModelTest, EachAgentsSheetHasItsTextsAndSize) {
  AISettingsController controller(environment());
  struct Row {
    int agent;
    const char* title;
    const char* message;
    int width, minHeight;
  };
  const Row rows[] = {
      {AISetupAgent::Codex, "Codex needs setup",
       "Copy this prompt into an AI/code assistant to fix the local Codex CLI setup.", 560, 400},
      {AISetupAgent::Claude, "Claude Code needs setup",
       "Copy this prompt into an AI/code assistant to fix the local Claude Code setup without enabling API "
       "billing.",
       580, 420},
      {AISetupAgent::Antigravity, "Antigravity needs setup",
       "Copy this prompt into an AI/code assistant to install the Antigravity CLI or sign it in.", 560, 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    AISetupPromptSheetModel sheet(controller, row.agent, [](const QString&) {});
    EXPECT_EQ(sheet.title(), row.title);
    EXPECT_EQ(sheet.message(), row.message);
    EXPECT_EQ(sheet.sheetWidth(), row.width);
    EXPECT_EQ(sheet.minHeight(), row.minHeight);
    EXPECT_EQ(sheet.prompt().toStdString(), controller.setupPrompt(row.agent));
  }
}

TEST_F(AISetupPromptSheetModelTest, TheSheetIsShownByTheControllersFlagAndClosingClearsIt) {
  AISettingsController controller(environment());
  std::vector<QString> copied;
  AISetupPromptSheetModel sheet(controller, AISetupAgent::Claude, [&copied](const QString& text) { copied.push_back(text); });
  int shownChanges = 0, promptChanges = 0;
  QObject::connect(&sheet, &AISetupPromptSheetModel::shownChanged, [&shownChanges] { ++shownChanges; });
  QObject::connect(&sheet, &AISetupPromptSheetModel::promptChanged, [&promptChanges] { ++promptChanges; });

  EXPECT_FALSE(sheet.shown());
  controller.setShowCodexSetupPrompt(true);  // another agent's flag
  EXPECT_FALSE(sheet.shown());
  controller.setShowClaudeSetupPrompt(true);
  EXPECT_TRUE(sheet.shown());
  EXPECT_EQ(shownChanges, 1);

  // A result that arrives while the sheet is open changes what it shows and what it copies.
  sheet.copyPrompt();
  ClaudeVerificationResult result;
  result.executablePath = "/home/u/.local/bin/claude";
  result.message = "Claude Code is not signed in.";
  controller.setClaudeVerification(result);
  EXPECT_EQ(promptChanges, 1);
  sheet.copyPrompt();
  sheet.copyPrompt();
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_TRUE(copied[0].contains("Claude Code has not been verified yet"));
  EXPECT_TRUE(copied[1].contains("- Executable: /home/u/.local/bin/claude"));
  EXPECT_EQ(copied[1].toStdString(), controller.claudeSetupPrompt());
  EXPECT_EQ(copied[2], copied[1]);
  EXPECT_TRUE(sheet.shown()) << "copying leaves the sheet open";

  sheet.close();
  EXPECT_FALSE(controller.showClaudeSetupPrompt());
  EXPECT_TRUE(controller.showCodexSetupPrompt());
  EXPECT_EQ(shownChanges, 2);
}

TEST_F(AISetupPromptSheetModelTest, CopyingReplacesTheDesktopClipboardWithThePromptAsPlainText) {
  AISettingsController controller(environment());
  QGuiApplication::clipboard()->setText("something from before");
  AISetupPromptSheetModel sheet(controller, AISetupAgent::Antigravity);
  sheet.copyPrompt();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), controller.antigravitySetupPrompt());
}

}  // namespace
}  // namespace murmelvane::app
