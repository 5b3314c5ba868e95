// The Automations page's model: folder rows, exposed paths, runs, the prompt and the path editors.
#include "app/settings/AutomationSettingsModel.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/automations/LocalAutomationHistoryStore.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/automations/LocalAutomationRunner.h"
#include "app/categories/CategoryManager.h"
#include "app/kit/FilePanels.h"
#include "app/kit/PanelTimers.h"
#include "app/state/UiContext.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

using Mode = LocalAutomationFolderRule::Mode;

QString automationText(const std::string& text) { return QString::fromStdString(text); }

constexpr std::array<std::pair<const char*, std::int64_t>, 4> timeoutOptions{{
    {"30 seconds", 30},
    {"60 seconds", 60},
    {"2 minutes", 120},
    {"5 minutes", 300},
}};

struct RunLook {
  const char* word;
  const char* symbol;
  const char* color;
};

RunLook runLook(LocalAutomationRunStatus status) {
  switch (status) {
    case LocalAutomationRunStatus::success:
      return {"Success", "checkmark.circle.fill", "green"};
    case LocalAutomationRunStatus::failed:
      return {"Failed", "xmark.circle.fill", "red"};
    case LocalAutomationRunStatus::timedOut:
      return {"Timed out", "timer", "orange"};
    case LocalAutomationRunStatus::skipped:
      return {"Skipped", "minus.circle", "secondary"};
  }
  return {"Skipped", "minus.circle", "secondary"};
}

QString runStartText(platform::TimePoint startedAt) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(startedAt.time_since_epoch()).count();
  return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

}  // namespace

// MARK: The texts

const std::string& AutomationScriptContract::prompt() {
  static const std::string text =
      "Help me write a local automation script for Murmelvane, a Linux meeting recorder.\n"
      "\n"
      "Murmelvane runs this script after a meeting recap is successfully created. The script is selected in "
      "Murmelvane Settings > Automations and can be configured globally or per Murmelvane folder.\n"
      "\n"
      "Runtime contract:\n"
      "- The script runs locally on Linux.\n"
      "- The current working directory is the finished meeting folder.\n"
      "- The script may be run with your login shell if it is not directly executable.\n"
      "- Murmelvane treats a non-zero exit code or timeout as a processing warning, but the meeting recap still "
      "stays saved.\n"
      "- Environment variables may be present depending on user settings and available files:\n"
      "  - MURMELVANE_SESSION_DIR: absolute path to the meeting folder.\n"
      "  - MURMELVANE_RECAP_PATH: absolute path to the final recap.md file.\n"
      "  - MURMELVANE_TRANSCRIPT_PATH: absolute path to transcript.md.\n"
      "  - MURMELVANE_METADATA_PATH: absolute path to metadata.json.\n"
      "  - MURMELVANE_AUDIO_PATH: absolute path to recording.m4a or recording.wav.\n"
      "  - MURMELVANE_FOLDER_SLUG: local Murmelvane folder slug, empty for the main folder.\n"
      "  - MURMELVANE_FOLDER_NAME: display name of the Murmelvane folder.\n"
      "  - MURMELVANE_AUTOMATION_TRIGGER: currently after_recap.\n"
      "  - MURMELVANE_APP_VERSION: app version when available.\n"
      "\n"
      "Please write a production-friendly bash script that:\n"
      "- Starts with #!/usr/bin/env bash and set -euo pipefail.\n"
      "- Quotes all paths safely.\n"
      "- Tolerates optional missing variables.\n"
      "- Prints concise logs so Murmelvane warnings are understandable.\n"
      "- Does not upload audio or transcript unless I explicitly ask for it.\n"
      "- Exits 0 when there is nothing to do.\n"
      "\n"
      "My goal for the script is:\n"
      "[Replace this with what I want, for example: send the recap to Slack, create a CRM note, call my local "
      "server, copy recaps to another folder, create Linear tasks, or draft a follow-up file.]\n"
      "\n"
      "Return:\n"
      "1. The complete bash script.\n"
      "2. The command to save it under ~/scripts/murmelvane-after-recap.sh.\n"
      "3. The chmod command to make it executable.\n"
      "4. A safe test command using sample environment variables.";
  return text;
}

// The script gets the session's variables and the rest of the application's environment without
// its credentials: the card names all of them.
const std::vector<AutomationScriptContract::Row>& AutomationScriptContract::rows() {
  static const std::vector<Row> rows{
      {"Working directory", "The meeting folder. Your script can use relative paths from there."},
      {"Environment variables",
       "MURMELVANE_SESSION_DIR, MURMELVANE_FOLDER_SLUG, MURMELVANE_FOLDER_NAME and MURMELVANE_AUTOMATION_TRIGGER, "
       "MURMELVANE_APP_VERSION when known, and MURMELVANE_RECAP_PATH, MURMELVANE_TRANSCRIPT_PATH, "
       "MURMELVANE_METADATA_PATH and MURMELVANE_AUDIO_PATH when enabled and available. The rest of your "
       "environment is passed on without API keys, tokens or passwords."},
      {"Failure behavior",
       "A non-zero exit code or timeout becomes a processing warning. Murmelvane still keeps the recap and "
       "continues cleanup/sync."},
  };
  return rows;
}

std::vector<AutomationFolderOption> AutomationSettingsModel::folderOptions(
    const std::vector<RecordingCategory>& categories) {
  std::vector<AutomationFolderOption> options{{"", "Main folder", "YYYY/MM/DD"}};
  for (const auto& category : categories) {
    if (category.slug.empty()) continue;
    options.push_back({category.slug, category.name, category.slug + "/YYYY/MM/DD"});
  }
  return options;
}

AutomationFolderRow AutomationSettingsModel::folderRow(const LocalAutomationSettings& settings,
                                                       const AutomationFolderOption& option) {
  AutomationFolderRow row;
  const auto rule = settings.rule(option.slug);
  row.mode = rule.mode;
  row.scriptPath = rule.scriptPath;
  row.effective = settings.scriptPath(option.slug);
  row.active = row.effective.has_value() && settings.isEnabled;
  const bool hasDefault = !settings.defaultScriptPath.empty();
  if (row.effective) {
    row.status = "Runs: " + *row.effective;
  } else {
    switch (row.mode) {
      case Mode::inherit:
        row.status = hasDefault ? "Uses the default script."
                                : "Off until you set a default script or choose a custom script.";
        break;
      case Mode::disabled:
        row.status = "Automation is off for this folder.";
        break;
      case Mode::custom:
        row.status = "Choose a script or paste its path above.";
        break;
    }
  }
  switch (row.mode) {
    case Mode::inherit:
      row.menuTitle = hasDefault ? "Use default" : "Off";
      row.menuSymbol = hasDefault ? "arrow.triangle.branch" : "nosign";
      break;
    case Mode::disabled:
      row.menuTitle = "Off";
      row.menuSymbol = "nosign";
      break;
    case Mode::custom:
      row.menuTitle = "Custom script";
      row.menuSymbol = "terminal";
      break;
  }
  row.inheritTitle = hasDefault ? "Use default" : "Use default (off)";
  row.placeholder = "~/scripts/" + (option.slug.empty() ? std::string("main") : option.slug) + "-after-recap.sh";
  return row;
}

std::string AutomationSettingsModel::exposeSummary(const LocalAutomationSettings& settings) {
  std::vector<std::string> words;
  if (settings.includeRecapPath) words.emplace_back("recap");
  if (settings.includeTranscriptPath) words.emplace_back("transcript");
  if (settings.includeMetadataPath) words.emplace_back("metadata");
  if (settings.includeAudioPath) words.emplace_back("audio");
  if (words.empty()) return "none";
  std::string joined;
  for (const auto& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

std::string AutomationSettingsModel::durationText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fs", seconds);
  return text;
}

std::string AutomationSettingsModel::runLine(const LocalAutomationRunRecord& record, const std::string& start) {
  return record.folderName + " \u00B7 " + start + " \u00B7 " + durationText(record.durationSeconds);
}

std::optional<std::string> AutomationSettingsModel::checkScriptPath(const std::string& normalizedPath) {
  return LocalAutomationRunner::validateScriptPath(normalizedPath).message;
}

// MARK: The path editor

AutomationScriptPathEditorModel::AutomationScriptPathEditorModel(QString title, Actions actions, Check check,
                                                                 platform::TaskScope tasks, QObject* parent)
    : QObject(parent),
      title_(std::move(title)),
      actions_(std::move(actions)),
      check_(std::move(check)),
      tasks_(std::move(tasks)) {
  if (check_ && !tasks_) throw std::invalid_argument("AutomationScriptPathEditorModel needs a task scope");
  changes_.settle();
}

void AutomationScriptPathEditorModel::setPlaceholder(const QString& placeholder) {
  if (placeholder == placeholder_) return;
  placeholder_ = placeholder;
  changes_.publish();
}

void AutomationScriptPathEditorModel::follow(const QString& path, bool restart) {
  const bool moved = path != path_;
  path_ = path;
  if ((moved || restart) && draft_ != path_) {
    draft_ = path_;
    check();
  }
  changes_.publish();
}

void AutomationScriptPathEditorModel::edit(const QString& text) {
  if (text == draft_) return;
  draft_ = text;
  const std::string typed = text.toStdString();
  // A relative path would name another file in each session's folder, where scripts run: it is
  // kept in the field with its warning but never stored.
  if (platform::Text::trim(typed).empty() || !LocalAutomationSettings::normalizedScriptPath(typed).empty()) {
    if (actions_.update) actions_.update(typed);
  }
  check();
  changes_.publish();
}

void AutomationScriptPathEditorModel::clear() {
  draft_.clear();
  if (actions_.update) actions_.update("");
  if (actions_.clear) actions_.clear();
  check();
  changes_.publish();
}

void AutomationScriptPathEditorModel::choose() {
  if (actions_.choose) actions_.choose();
}

void AutomationScriptPathEditorModel::check() {
  const std::string typed = draft_.toStdString();
  const std::uint64_t generation = ++generation_;
  if (platform::Text::trim(typed).empty()) {
    warning_.clear();
    return;
  }
  const std::string normalized = LocalAutomationSettings::normalizedScriptPath(typed);
  if (normalized.empty()) {
    warning_ = QString::fromLatin1(relativePathWarning);
    return;
  }
  if (!check_) return;
  // The file system is asked off the main thread; only the answer for the text now shown is taken.
  ++checking_;
  tasks_.run<std::optional<std::string>>(
      lifeline_.ref(), [check = check_, normalized](std::stop_token) { return check(normalized); },
      [this, generation](std::optional<std::string> message) {
        --checking_;
        if (generation != generation_) return;
        warning_ = automationText(message.value_or(""));
        changes_.publish();
      });
}

// MARK: The page

AutomationSettingsModel::AutomationSettingsModel(UiContext* context, QObject* parent)
    : AutomationSettingsModel(
          Dependencies{context->automations(), context->categories(), {}, {}, {}, nullptr, context->tasks()},
          parent) {}

AutomationSettingsModel::AutomationSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  if (!dependencies_.tasks) throw std::invalid_argument("AutomationSettingsModel needs a task scope");
  if (!dependencies_.timers) dependencies_.timers = &PanelTimers::system();
  if (!dependencies_.recentRuns) dependencies_.recentRuns = &LocalAutomationHistoryStore::recentRuns;
  LocalAutomationManager* manager = dependencies_.manager;
  AutomationScriptPathEditorModel::Actions actions;
  actions.update = [manager](const std::string& text) { manager->setDefaultScriptPath(automationText(text)); };
  actions.clear = [manager] { manager->setDefaultScriptPath(QString()); };
  actions.choose = [this, manager] {
    if (const auto chosen = choose()) {
      const std::string path = LocalAutomationSettings::normalizedScriptPath(*chosen);
      manager->update([&path](LocalAutomationSettings& settings) { settings.defaultScriptPath = path; });
    }
  };
  defaultEditor_ = std::make_unique<AutomationScriptPathEditorModel>("Default script", std::move(actions),
                                                                     &checkScriptPath, dependencies_.tasks);
  defaultEditor_->setPlaceholder("~/scripts/murmelvane-after-recap.sh");
  defaultEditor_->follow(automationText(manager->settings().defaultScriptPath), true);

  connect(manager, &LocalAutomationManager::settingsChanged, this, [this] {
    defaultEditor_->follow(automationText(settings().defaultScriptPath));
    rebuildFolders();
    changes_.publish();
  });
  connect(manager, &LocalAutomationManager::storageProblemChanged, this, [this] { changes_.publish(); });
  connect(dependencies_.categories, &CategoryManager::categoriesChanged, this, &AutomationSettingsModel::rebuildFolders);
  rebuildFolders();
  changes_.settle();
}

AutomationSettingsModel::~AutomationSettingsModel() { lifeline_.end(); }

const LocalAutomationSettings& AutomationSettingsModel::settings() const { return dependencies_.manager->settings(); }

std::optional<std::string> AutomationSettingsModel::choose() const {
  if (dependencies_.chooseScript) return dependencies_.chooseScript();
  // No filter: any executable may be a script. It starts in the home folder.
  const auto file = FilePanels::open(QStringLiteral("Choose Automation Script (.sh, .zsh, .command, or executable)"));
  if (!file) return std::nullopt;
  return file->toStdString();
}

std::vector<AutomationFolderOption> AutomationSettingsModel::currentOptions() const {
  return folderOptions(dependencies_.categories->categories());
}

void AutomationSettingsModel::rebuildFolders() {
  const LocalAutomationSettings& now = settings();
  std::vector<KeyedListModel::Row> rows;
  for (const auto& option : currentOptions()) {
    const AutomationFolderRow row = folderRow(now, option);
    const QString id = automationText(option.id());
    rows.push_back({id,
                    {id, automationText(option.slug), automationText(option.name), automationText(option.pathPreview),
                     automationText(LocalAutomationFolderRule::rawValue(row.mode)), row.active, automationText(row.status),
                     automationText(row.effective.value_or("")), automationText(row.menuTitle), automationText(row.menuSymbol), automationText(row.inheritTitle)}});
    // An editor shown afresh (its folder back in the custom mode) starts from the stored path.
    const auto before = shownModes_.find(option.id());
    const bool reshown = before != shownModes_.end() && before->second != Mode::custom && row.mode == Mode::custom;
    shownModes_[option.id()] = row.mode;
    if (const auto editor = folderEditors_.find(option.id()); editor != folderEditors_.end()) {
      editor->second->setPlaceholder(automationText(row.placeholder));
      editor->second->follow(automationText(row.scriptPath), reshown);
    }
  }
  folders_.setRows(std::move(rows));
}

AutomationScriptPathEditorModel* AutomationSettingsModel::folderEditor(const QString& id) {
  const std::string key = id.toStdString();
  if (const auto found = folderEditors_.find(key); found != folderEditors_.end()) return found->second.get();
  for (const auto& option : currentOptions()) {
    if (option.id() != key) continue;
    LocalAutomationManager* manager = dependencies_.manager;
    const QString slug = automationText(option.slug);
    AutomationScriptPathEditorModel::Actions actions;
    actions.update = [manager, slug](const std::string& text) { manager->setFolderScriptPath(automationText(text), slug); };
    actions.clear = [manager, slug] { manager->resetFolderRule(slug); };
    actions.choose = [this, slug] { chooseFolderScript(slug.isEmpty() ? QStringLiteral("__main__") : slug); };
    auto editor = std::make_unique<AutomationScriptPathEditorModel>("Folder script", std::move(actions),
                                                                    &checkScriptPath, dependencies_.tasks);
    const AutomationFolderRow row = folderRow(settings(), option);
    editor->setPlaceholder(automationText(row.placeholder));
    editor->follow(automationText(row.scriptPath), true);
    auto* made = editor.get();
    folderEditors_[key] = std::move(editor);
    return made;
  }
  return nullptr;
}

void AutomationSettingsModel::setEnabled(bool enabled) { dependencies_.manager->setEnabled(enabled); }
void AutomationSettingsModel::setIncludeRecapPath(bool value) { dependencies_.manager->setIncludeRecapPath(value); }
void AutomationSettingsModel::setIncludeTranscriptPath(bool value) {
  dependencies_.manager->setIncludeTranscriptPath(value);
}
void AutomationSettingsModel::setIncludeMetadataPath(bool value) { dependencies_.manager->setIncludeMetadataPath(value); }
void AutomationSettingsModel::setIncludeAudioPath(bool value) { dependencies_.manager->setIncludeAudioPath(value); }

QString AutomationSettingsModel::exposeSummary() const { return automationText(exposeSummary(settings())); }

QVariantList AutomationSettingsModel::timeoutChoices() const {
  QVariantList choices;
  for (const auto& [title, seconds] : timeoutOptions)
    choices.append(QVariantMap{{"title", QString::fromLatin1(title)}, {"seconds", static_cast<qint64>(seconds)}});
  return choices;
}

// A time limit written by hand that is none of the four choices marks none.
int AutomationSettingsModel::timeoutChoiceIndex() const {
  for (std::size_t index = 0; index < timeoutOptions.size(); ++index) {
    if (timeoutOptions[index].second == settings().timeoutSeconds) return static_cast<int>(index);
  }
  return -1;
}

void AutomationSettingsModel::chooseTimeout(int index) {
  if (index < 0 || index >= static_cast<int>(timeoutOptions.size())) return;
  dependencies_.manager->setTimeoutSeconds(timeoutOptions[static_cast<std::size_t>(index)].second);
}

void AutomationSettingsModel::setFolderMode(const QString& id, const QString& mode) {
  const QString slug = id == QLatin1String("__main__") ? QString() : id;
  if (mode == QLatin1String("choose")) return chooseFolderScript(id);
  dependencies_.manager->setFolderMode(mode, slug);
}

void AutomationSettingsModel::chooseFolderScript(const QString& id) {
  const QString slug = id == QLatin1String("__main__") ? QString() : id;
  if (const auto chosen = choose()) dependencies_.manager->setFolderScriptPath(automationText(*chosen), slug);
}

QString AutomationSettingsModel::aiPrompt() const { return automationText(AutomationScriptContract::prompt()); }

QVariantList AutomationSettingsModel::contractRows() const {
  QVariantList rows;
  for (const auto& row : AutomationScriptContract::rows())
    rows.append(QVariantMap{{"title", automationText(row.title)}, {"detail", automationText(row.detail)}});
  return rows;
}

QString AutomationSettingsModel::storageProblem() const {
  return automationText(dependencies_.manager->storageProblem().value_or(""));
}

void AutomationSettingsModel::copyPrompt() {
  const QString text = aiPrompt();
  if (dependencies_.copyText) {
    dependencies_.copyText(text);
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(text);
  }
  copied_ = true;
  changes_.announce(&AutomationSettingsModel::aiPromptCopiedChanged);
  // Each press has its reset of its own; an earlier press's reset may end the label early.
  dependencies_.timers->after(copiedFor, [ref = lifeline_.ref(), this] {
    if (!ref.isAlive()) return;
    copied_ = false;
    changes_.announce(&AutomationSettingsModel::aiPromptCopiedChanged);
  });
}

void AutomationSettingsModel::refreshRuns() {
  ++loadingRuns_;
  const std::uint64_t generation = ++runsGeneration_;
  dependencies_.tasks.run<std::vector<LocalAutomationRunRecord>>(
      lifeline_.ref(), [read = dependencies_.recentRuns](std::stop_token) { return read(runsLoaded); },
      [this, generation](std::vector<LocalAutomationRunRecord> records) {
        --loadingRuns_;
        if (generation == runsGeneration_) showRuns(records);
      });
}

void AutomationSettingsModel::showRuns(const std::vector<LocalAutomationRunRecord>& records) {
  std::vector<KeyedListModel::Row> rows;
  for (const auto& record : records) {
    if (rows.size() == runsShown) break;
    const RunLook shown = runLook(record.status);
    // Keyed by position too: a history written by hand may repeat an id.
    const QString id = QString::number(rows.size()) + ":" + automationText(record.id);
    rows.push_back({id,
                    {id, automationText(LocalAutomationRunRecord::rawValue(record.status)), QString::fromLatin1(shown.word),
                     QString::fromLatin1(shown.symbol), QString::fromLatin1(shown.color), automationText(record.scriptName),
                     automationText(runLine(record, runStartText(record.startedAt).toStdString())), automationText(record.error.value_or(""))}});
  }
  runs_.setRows(std::move(rows));
  changes_.announce(&AutomationSettingsModel::runsChanged);
}

void AutomationSettingsModel::pageShown() {
  dependencies_.manager->reload();
  dependencies_.categories->reload();
  refreshRuns();
}

void AutomationSettingsModel::resetStorage() { dependencies_.manager->replaceDamagedFile(); }

}  // namespace murmelvane::app
