// The Automations page: the two explanatory banners with the AI prompt and its copy button, the
// default script with the master switch, the time limit and the exposed paths, the script contract,
// one row per recording folder choosing which script runs there, and the recent runs. Every change
// goes to the automation settings at once; nothing on the page is ever disabled.
//
// Threading: QObjects of the main thread. Script paths are checked, and the run history read, on
// workers; the page shows their answers when they arrive.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automations/LocalAutomationRunRecord.h"
#include "app/automations/LocalAutomationSettings.h"
#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "core/session/RecordingCategory.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class AutomationSettingsModel;
class CategoryManager;
class LocalAutomationManager;
class PanelTimers;
class UiContext;

// One row of the folder list.
struct AutomationFolderOption {
  std::string slug;  // "" for the main folder
  std::string name;
  std::string pathPreview;
  // The slug, or "__main__" for the main folder (no slug can be that).
  std::string id() const { return slug.empty() ? "__main__" : slug; }
  bool operator==(const AutomationFolderOption&) const = default;
};

// What a folder row shows, worked out from the settings.
struct AutomationFolderRow {
  LocalAutomationFolderRule::Mode mode = LocalAutomationFolderRule::Mode::inherit;
  std::string scriptPath;                  // the rule's own (custom) path
  std::optional<std::string> effective;    // the script that would run
  bool active = false;
  std::string status;                      // "Runs: …" or the table's text
  std::string menuTitle;
  std::string menuSymbol;
  std::string inheritTitle;                // the first menu item
  std::string placeholder;
};

// The texts of the banners, the prompt and the contract card.
struct AutomationScriptContract {
  static const std::string& prompt();
  struct Row {
    std::string title;
    std::string detail;
  };
  static const std::vector<Row>& rows();
};

// The editor of one script path: the text in the field (kept while the person types, even when it
// is not stored), the stored path it follows, and the warning about the text.
class AutomationScriptPathEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Automations page's model")
  Q_PROPERTY(QString title READ title CONSTANT FINAL)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY placeholderChanged FINAL)
  Q_PROPERTY(QString path READ path NOTIFY pathChanged FINAL)
  Q_PROPERTY(QString draftPath READ draftPath WRITE edit NOTIFY draftPathChanged FINAL)
  Q_PROPERTY(QString warning READ warning NOTIFY warningChanged FINAL)

 public:
  static constexpr const char* relativePathWarning =
      "Use the script's full path, starting with / or ~. This text is not saved.";

  struct Actions {
    std::function<void(const std::string& text)> update;
    std::function<void()> clear;
    std::function<void()> choose;
  };
  // `check` runs on a worker in `tasks`: the warning about a stored-form path (none when empty).
  using Check = std::function<std::optional<std::string>(const std::string& normalizedPath)>;

  AutomationScriptPathEditorModel(QString title, Actions actions, Check check, platform::TaskScope tasks,
                                  QObject* parent = nullptr);

  QString title() const { return title_; }
  QString placeholder() const { return placeholder_; }
  QString path() const { return path_; }
  QString draftPath() const { return draft_; }
  QString warning() const { return warning_; }
  // Whether a check of the text is still under way.
  bool isChecking() const { return checking_ > 0; }

  void setPlaceholder(const QString& placeholder);
  // The stored path changed: the field takes it unless it already shows it. `restart` puts the
  // stored path in the field whatever it holds (the editor is shown afresh).
  void follow(const QString& path, bool restart = false);

  // Each change of the field's text: stored at once when it is a usable path.
  Q_INVOKABLE void edit(const QString& text);
  Q_INVOKABLE void clear();
  Q_INVOKABLE void choose();

 signals:
  // Each property's own, emitted only when its value changed.
  void placeholderChanged();
  void pathChanged();
  void draftPathChanged();
  void warningChanged();

 private:
  void check();

  QString title_;
  QString placeholder_;
  QString path_;
  QString draft_;
  QString warning_;
  Actions actions_;
  Check check_;
  platform::TaskScope tasks_;
  std::uint64_t generation_ = 0;
  int checking_ = 0;
  PropertyChanges changes_{*this, AutomationScriptPathEditorModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

class AutomationSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged FINAL)
  Q_PROPERTY(murmelvane::app::AutomationScriptPathEditorModel* defaultEditor READ defaultEditor CONSTANT FINAL)
  Q_PROPERTY(QVariantList timeoutChoices READ timeoutChoices CONSTANT FINAL)
  Q_PROPERTY(int timeoutChoiceIndex READ timeoutChoiceIndex NOTIFY timeoutSecondsChanged FINAL)
  Q_PROPERTY(int timeoutSeconds READ timeoutSecondsForView NOTIFY timeoutSecondsChanged FINAL)
  Q_PROPERTY(bool includeRecapPath READ includeRecapPath WRITE setIncludeRecapPath NOTIFY includeRecapPathChanged FINAL)
  Q_PROPERTY(bool includeTranscriptPath READ includeTranscriptPath WRITE setIncludeTranscriptPath NOTIFY
                 includeTranscriptPathChanged FINAL)
  Q_PROPERTY(bool includeMetadataPath READ includeMetadataPath WRITE setIncludeMetadataPath NOTIFY
                 includeMetadataPathChanged FINAL)
  Q_PROPERTY(bool includeAudioPath READ includeAudioPath WRITE setIncludeAudioPath NOTIFY includeAudioPathChanged FINAL)
  Q_PROPERTY(QString exposeSummary READ exposeSummary NOTIFY exposeSummaryChanged FINAL)
  // Roles: folderId ("__main__" for the main folder), slug, name, pathPreview, mode ("inherit", "disabled", "custom"), active, status,
  // runsPath (the effective script, "" when none), menuTitle, menuSymbol, inheritTitle.
  Q_PROPERTY(murmelvane::app::KeyedListModel* folders READ folders CONSTANT FINAL)
  // Roles: runId, status, statusWord, symbol, statusColor, scriptName, line, error. At most 8.
  Q_PROPERTY(murmelvane::app::KeyedListModel* runs READ runs CONSTANT FINAL)
  Q_PROPERTY(bool hasRuns READ hasRuns NOTIFY runsChanged FINAL)
  Q_PROPERTY(QString aiPrompt READ aiPrompt CONSTANT FINAL)
  Q_PROPERTY(bool aiPromptCopied READ aiPromptCopied NOTIFY aiPromptCopiedChanged FINAL)
  // Roles of the contract card: title, detail.
  Q_PROPERTY(QVariantList contractRows READ contractRows CONSTANT FINAL)
  // Why the settings file is not being written ("" while it is); "Reset" replaces it.
  Q_PROPERTY(QString storageProblem READ storageProblem NOTIFY storageProblemChanged FINAL)

 public:
  static constexpr std::size_t runsLoaded = 10;
  static constexpr std::size_t runsShown = 8;
  static constexpr std::chrono::milliseconds copiedFor{2000};

  struct Dependencies {
    LocalAutomationManager* manager = nullptr;  // required
    CategoryManager* categories = nullptr;      // required
    // The open panel: the chosen file's path, or nullopt when cancelled (a file dialog when empty).
    std::function<std::optional<std::string>()> chooseScript;
    // Replaces the clipboard's content (the desktop's clipboard when empty).
    std::function<void(const QString&)> copyText;
    // Blocks (run on a worker): the newest runs (the history file when empty).
    std::function<std::vector<LocalAutomationRunRecord>(std::size_t limit)> recentRuns;
    PanelTimers* timers = nullptr;  // the application's when null
    // The scope the file checks and history reads run in (required), whose owner stops and joins
    // them.
    platform::TaskScope tasks;
  };

  Q_INVOKABLE explicit AutomationSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit AutomationSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  ~AutomationSettingsModel() override;

  const LocalAutomationSettings& settings() const;

  bool isEnabled() const { return settings().isEnabled; }
  void setEnabled(bool enabled);
  AutomationScriptPathEditorModel* defaultEditor() { return defaultEditor_.get(); }
  // The folder's editor (made on first use); null for a slug that is not listed.
  Q_INVOKABLE murmelvane::app::AutomationScriptPathEditorModel* folderEditor(const QString& id);
  QVariantList timeoutChoices() const;
  int timeoutChoiceIndex() const;
  qint64 timeoutSeconds() const { return static_cast<qint64>(settings().timeoutSeconds); }
  int timeoutSecondsForView() const { return static_cast<int>(settings().timeoutSeconds); }
  Q_INVOKABLE void chooseTimeout(int index);
  bool includeRecapPath() const { return settings().includeRecapPath; }
  bool includeTranscriptPath() const { return settings().includeTranscriptPath; }
  bool includeMetadataPath() const { return settings().includeMetadataPath; }
  bool includeAudioPath() const { return settings().includeAudioPath; }
  void setIncludeRecapPath(bool value);
  void setIncludeTranscriptPath(bool value);
  void setIncludeMetadataPath(bool value);
  void setIncludeAudioPath(bool value);
  QString exposeSummary() const;
  KeyedListModel* folders() { return &folders_; }
  KeyedListModel* runs() { return &runs_; }
  bool hasRuns() const { return runs_.rowCount() > 0; }
  QString aiPrompt() const;
  bool aiPromptCopied() const { return copied_; }
  QVariantList contractRows() const;
  QString storageProblem() const;

  // A folder's mode by its stored name, "choose" for the open panel.
  Q_INVOKABLE void setFolderMode(const QString& id, const QString& mode);
  Q_INVOKABLE void chooseFolderScript(const QString& id);
  Q_INVOKABLE void copyPrompt();
  Q_INVOKABLE void refreshRuns();
  // Each time the page comes on screen: the settings and the folders read again, the runs too.
  Q_INVOKABLE void pageShown();
  // Writes the settings shown over a file that cannot be read (kept beside it).
  Q_INVOKABLE void resetStorage();
  // Whether the run list is being read.
  bool isLoadingRuns() const { return loadingRuns_ > 0; }

  // The rules, public for their tests.
  static std::vector<AutomationFolderOption> folderOptions(const std::vector<RecordingCategory>& categories);
  static AutomationFolderRow folderRow(const LocalAutomationSettings& settings, const AutomationFolderOption& option);
  static std::string exposeSummary(const LocalAutomationSettings& settings);
  static std::string durationText(double seconds);
  // "folder · start · duration".
  static std::string runLine(const LocalAutomationRunRecord& record, const std::string& startText);
  static std::optional<std::string> checkScriptPath(const std::string& normalizedPath);

 signals:
  // Each property's own, emitted only when its value changed; the time limit's signal serves its
  // seconds and its place among the choices. The run list's and the copy label's go at each
  // reading of the history and at each press and its reset.
  void isEnabledChanged();
  void timeoutSecondsChanged();
  void includeRecapPathChanged();
  void includeTranscriptPathChanged();
  void includeMetadataPathChanged();
  void includeAudioPathChanged();
  void exposeSummaryChanged();
  void storageProblemChanged();
  void runsChanged();
  void aiPromptCopiedChanged();

 private:
  void rebuildFolders();
  void showRuns(const std::vector<LocalAutomationRunRecord>& records);
  std::optional<std::string> choose() const;
  std::vector<AutomationFolderOption> currentOptions() const;

  Dependencies dependencies_;
  std::unique_ptr<AutomationScriptPathEditorModel> defaultEditor_;
  std::map<std::string, std::unique_ptr<AutomationScriptPathEditorModel>> folderEditors_;
  std::map<std::string, LocalAutomationFolderRule::Mode> shownModes_;
  KeyedListModel folders_{{"folderId", "slug", "name", "pathPreview", "mode", "active", "status", "runsPath", "menuTitle",
                           "menuSymbol", "inheritTitle"}};
  KeyedListModel runs_{{"runId", "status", "statusWord", "symbol", "statusColor", "scriptName", "line", "error"}};
  bool copied_ = false;
  int loadingRuns_ = 0;
  std::uint64_t runsGeneration_ = 0;
  PropertyChanges changes_{*this, AutomationSettingsModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
