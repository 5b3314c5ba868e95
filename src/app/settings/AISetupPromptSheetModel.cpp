// The setup sheet of one agent.
#include "app/settings/AISetupPromptSheetModel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace murmelvane::app {

namespace {

struct SheetTexts {
  const char* title;
  const char* message;
  int width;
  int minHeight;
};

const SheetTexts& texts(int agent) {
  static const SheetTexts codex{
      "Codex needs setup", "Copy this prompt into an AI/code assistant to fix the local Codex CLI setup.", 560,
      400};
  static const SheetTexts claude{"Claude Code needs setup",
                                 "Copy this prompt into an AI/code assistant to fix the local Claude Code setup "
                                 "without enabling API billing.",
                                 580, 420};
  static const SheetTexts antigravity{
      "Antigravity needs setup",
      "Copy this prompt into an AI/code assistant to install the Antigravity CLI or sign it in.", 560, 400};
  switch (agent) {
    case AISetupAgent::Claude:
      return claude;
    case AISetupAgent::Antigravity:
      return antigravity;
    default:
      return codex;
  }
}

}  // namespace

AISetupPromptSheetModel::AISetupPromptSheetModel(QObject* parent)
    : QObject(parent), copy_(&AISetupPromptSheetModel::copyToDesktopClipboard) {}

AISetupPromptSheetModel::AISetupPromptSheetModel(AISettingsController& controller, int agent, CopyText copy,
                                                 QObject* parent)
    : QObject(parent), agent_(agent), copy_(copy ? std::move(copy) : &AISetupPromptSheetModel::copyToDesktopClipboard) {
  setController(&controller);
}

void AISetupPromptSheetModel::setController(AISettingsController* controller) {
  if (controller_ == controller) return;
  controller_ = controller;
  connectController();
  emit controllerChanged();
  emit promptChanged();
  emit shownChanged();
}

void AISetupPromptSheetModel::setAgent(int agent) {
  if (agent_ == agent) return;
  agent_ = agent;
  connectController();
  emit agentChanged();
  emit promptChanged();
  emit shownChanged();
}

void AISetupPromptSheetModel::connectController() {
  QObject::disconnect(promptConnection_);
  QObject::disconnect(shownConnection_);
  if (!controller_) return;
  // The prompt follows the latest check result of the agent.
  switch (agent_) {
    case AISetupAgent::Claude:
      promptConnection_ = connect(controller_, &AISettingsController::claudeVerificationChanged, this,
                                  &AISetupPromptSheetModel::promptChanged);
      shownConnection_ = connect(controller_, &AISettingsController::showClaudeSetupPromptChanged, this,
                                 &AISetupPromptSheetModel::shownChanged);
      break;
    case AISetupAgent::Antigravity:
      promptConnection_ = connect(controller_, &AISettingsController::antigravityVerificationChanged, this,
                                  &AISetupPromptSheetModel::promptChanged);
      shownConnection_ = connect(controller_, &AISettingsController::showAntigravitySetupPromptChanged, this,
                                 &AISetupPromptSheetModel::shownChanged);
      break;
    default:
      promptConnection_ = connect(controller_, &AISettingsController::codexVerificationChanged, this,
                                  &AISetupPromptSheetModel::promptChanged);
      shownConnection_ = connect(controller_, &AISettingsController::showCodexSetupPromptChanged, this,
                                 &AISetupPromptSheetModel::shownChanged);
      break;
  }
}

QString AISetupPromptSheetModel::title() const {
  return QString::fromUtf8(texts(agent_).title);
}

QString AISetupPromptSheetModel::message() const {
  return QString::fromUtf8(texts(agent_).message);
}

int AISetupPromptSheetModel::sheetWidth() const {
  return texts(agent_).width;
}

int AISetupPromptSheetModel::minHeight() const {
  return texts(agent_).minHeight;
}

QString AISetupPromptSheetModel::prompt() const {
  if (!controller_) return {};
  return QString::fromStdString(controller_->setupPrompt(agent_));
}

bool AISetupPromptSheetModel::shown() const {
  if (!controller_) return false;
  switch (agent_) {
    case AISetupAgent::Claude:
      return controller_->showClaudeSetupPrompt();
    case AISetupAgent::Antigravity:
      return controller_->showAntigravitySetupPrompt();
    default:
      return controller_->showCodexSetupPrompt();
  }
}

void AISetupPromptSheetModel::setShown(bool shown) {
  if (!controller_) return;
  switch (agent_) {
    case AISetupAgent::Claude:
      controller_->setShowClaudeSetupPrompt(shown);
      break;
    case AISetupAgent::Antigravity:
      controller_->setShowAntigravitySetupPrompt(shown);
      break;
    default:
      controller_->setShowCodexSetupPrompt(shown);
      break;
  }
}

void AISetupPromptSheetModel::copyPrompt() {
  // Read again at the click: a check that ended while the sheet was open changed it.
  if (controller_ && copy_) copy_(prompt());
}

void AISetupPromptSheetModel::close() {
  setShown(false);
}

void AISetupPromptSheetModel::copyToDesktopClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->clear();
  clipboard->setText(text);
}

}  // namespace murmelvane::app
