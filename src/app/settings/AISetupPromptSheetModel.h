// One agent's setup sheet as its presenter shows it: the heading, the sentence and the sizes of the
// agent's sheet, the controller's current setup prompt, whether the sheet is shown (the controller's
// flag), and its two actions: copying the prompt as read at the click, and closing.
// Threading: a QObject of the main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/settings/AISettingsController.h"

namespace murmelvane::app {

class AISetupPromptSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(murmelvane::app::AISettingsController* controller READ controller WRITE setController NOTIFY
                 controllerChanged FINAL)
  // AISetupAgent.Codex, .Claude or .Antigravity.
  Q_PROPERTY(int agent READ agent WRITE setAgent NOTIFY agentChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY agentChanged FINAL)
  Q_PROPERTY(QString message READ message NOTIFY agentChanged FINAL)
  Q_PROPERTY(QString prompt READ prompt NOTIFY promptChanged FINAL)
  Q_PROPERTY(int sheetWidth READ sheetWidth NOTIFY agentChanged FINAL)
  Q_PROPERTY(int minHeight READ minHeight NOTIFY agentChanged FINAL)
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)

 public:
  // Replaces the clipboard's content with the text (the desktop's clipboard by default).
  using CopyText = std::function<void(const QString&)>;

  Q_INVOKABLE explicit AISetupPromptSheetModel(QObject* parent = nullptr);
  AISetupPromptSheetModel(AISettingsController& controller, int agent, CopyText copy = {},
                          QObject* parent = nullptr);

  AISettingsController* controller() const { return controller_; }
  void setController(AISettingsController* controller);
  int agent() const { return agent_; }
  void setAgent(int agent);

  QString title() const;
  QString message() const;
  QString prompt() const;
  int sheetWidth() const;
  int minHeight() const;
  bool shown() const;
  // Clearing it dismisses the sheet; setting it is the controller's business after a check.
  void setShown(bool shown);

  // The prompt as it reads now, on the clipboard as plain text; the sheet stays open.
  Q_INVOKABLE void copyPrompt();
  Q_INVOKABLE void close();

  static void copyToDesktopClipboard(const QString& text);

 signals:
  void controllerChanged();
  void agentChanged();
  void promptChanged();
  void shownChanged();

 private:
  void connectController();

  QPointer<AISettingsController> controller_;
  int agent_ = AISetupAgent::Codex;
  CopyText copy_;
  QMetaObject::Connection promptConnection_;
  QMetaObject::Connection shownConnection_;
};

}  // namespace murmelvane::app
