// The recorder's choices, read once for every recorder view.
#include "app/state/RecorderChoices.h"

#include <QVariantMap>

#include <exception>
#include <utility>

#include "app/audio/AudioRecorderModel.h"
#include "app/categories/CategoryManager.h"
#include "app/state/PreferencesModel.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

const platform::Log& choicesLog() {
  static const platform::Log log("shell", "RecorderChoices");
  return log;
}

// A stored text as it is; a missing key, or a value of another type, reads as none.
std::optional<std::string> storedText(platform::Preferences* preferences, const char* key) {
  if (!preferences) return std::nullopt;
  try {
    return preferences->stringValue(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// --- the menus' rules ----------------------------------------------------------------------------

std::vector<RecorderChoices::MicrophoneChoice> RecorderChoices::microphoneChoices(
    const std::vector<Device>& devices, const std::string& selectionID,
    const std::optional<std::string>& defaultDeviceName, bool staleSelection) {
  std::vector<MicrophoneChoice> choices;
  choices.push_back({systemDefaultMicrophone,
                     defaultDeviceName ? "System Default \u2014 " + *defaultDeviceName : std::string("System Default"),
                     selectionID == systemDefaultMicrophone, true});
  for (const auto& device : devices) choices.push_back({device.id, device.name, selectionID == device.id, true});
  // The stale choice stays shown as chosen, but cannot be chosen again.
  if (staleSelection) choices.push_back({selectionID, "Selected microphone disconnected", true, false});
  return choices;
}

QVariantList RecorderChoices::microphoneEntries(const std::vector<MicrophoneChoice>& choices) {
  QVariantList entries;
  for (const auto& choice : choices) {
    entries.push_back(QVariantMap{{"value", qs(choice.value)},
                                  {"title", qs(choice.title)},
                                  {"checked", choice.checked},
                                  {"enabled", choice.enabled}});
  }
  return entries;
}

std::vector<RecordingCategory> RecorderChoices::folderOptions(const std::vector<RecordingCategory>& categories) {
  std::vector<RecordingCategory> options;
  options.reserve(categories.size() + 1);
  options.push_back(RecordingCategory::mainFolder());
  options.insert(options.end(), categories.begin(), categories.end());
  return options;
}

std::vector<KeyedListModel::Row> RecorderChoices::folderRows(const std::vector<RecordingCategory>& options,
                                                             const std::string& activeSlug) {
  std::vector<KeyedListModel::Row> rows;
  rows.reserve(options.size());
  for (const auto& option : options) {
    const QString slug = qs(option.slug);
    rows.push_back({slug, {slug, qs(option.name), option.slug == activeSlug}});
  }
  return rows;
}

QVariantList RecorderChoices::languageEntries(const std::string& selectedLanguage) {
  static const std::vector<std::pair<std::string, std::string>> options = {{"Auto", "auto"}, {"EN", "en"}, {"ES", "es"}};
  QVariantList list;
  for (const auto& [label, value] : options) {
    list.push_back(QVariantMap{{"label", qs(label)},
                               {"value", qs(value)},
                               {"selected", selectedLanguage == value},
                               {"separatorAfter", value != options.back().second}});
  }
  return list;
}

std::vector<ProcessingMode> RecorderChoices::offeredProcessingModes(AIProvider provider) {
  std::vector<ProcessingMode> offered;
  for (const ProcessingMode mode : allProcessingModes()) {
    if (mode == ProcessingMode::gemini && provider != AIProvider::gemini) continue;
    offered.push_back(mode);
  }
  return offered;
}

// --- state ---------------------------------------------------------------------------------------

RecorderChoices::RecorderChoices(Sources sources, QObject* parent) : QObject(parent), sources_(sources) {
  readMicrophones();
  readFolders();
  readPreferences();
  if (AudioRecorderModel* recorder = sources_.recorder)
    connect(recorder, &AudioRecorderModel::devicesChanged, this, &RecorderChoices::readMicrophones);
  if (CategoryManager* categories = sources_.categories) {
    for (auto signal : {&CategoryManager::categoriesChanged, &CategoryManager::activeCategorySlugChanged,
                        &CategoryManager::folderLimitNoticeChanged})
      connect(categories, signal, this, &RecorderChoices::readFolders);
  }
  if (PreferencesModel* preferences = sources_.preferencesModel)
    connect(preferences, &PreferencesModel::preferenceChanged, this, &RecorderChoices::readPreferences);
}

RecorderChoices::~RecorderChoices() = default;

void RecorderChoices::readMicrophones() {
  Microphones next;
  if (AudioRecorderModel* recorder = sources_.recorder) {
    const auto& manager = recorder->recorder().devices();
    for (const auto& device : manager.devices()) next.devices.push_back({device.id, device.name});
    if (const auto device = manager.defaultDevice()) next.defaultDeviceName = device->name;
    if (const auto device = manager.currentDevice()) next.currentDeviceName = device->name;
    next.selectionID = manager.selectionID();
    next.isSelectedDeviceMissing = manager.isSelectedDeviceMissing();
  }
  if (next == microphones_ && microphonesModel_.count() > 0) return;
  microphones_ = std::move(next);
  std::vector<KeyedListModel::Row> rows;
  for (const auto& choice : microphoneChoices(microphones_.devices, microphones_.selectionID,
                                              microphones_.defaultDeviceName, microphones_.isSelectedDeviceMissing)) {
    // The stale entry shares its value with nothing listed, but keep it apart from a device of that id.
    const QString key = choice.enabled ? qs(choice.value) : QStringLiteral("stale:") + qs(choice.value);
    rows.push_back({key, {qs(choice.value), qs(choice.title), choice.checked, choice.enabled}});
  }
  microphonesModel_.setRows(std::move(rows));
  emit microphonesChanged();
}

void RecorderChoices::readFolders() {
  std::vector<RecordingCategory> folders;
  std::string activeSlug;
  std::string notice;
  if (CategoryManager* categories = sources_.categories) {
    folders = categories->categories();
    activeSlug = categories->activeCategorySlug();
    notice = CategoryManager::folderLimitNotice(categories->storedFolderCount(), folders.size());
  }
  const bool listChanged = folders != folders_ || foldersModel_.count() == 0;
  const bool activeChanged = activeSlug != activeFolderSlug_;
  const bool noticeChanged = notice != folderLimitNotice_;
  if (listChanged) folders_ = std::move(folders);
  if (activeChanged) activeFolderSlug_ = std::move(activeSlug);
  if (noticeChanged) folderLimitNotice_ = std::move(notice);
  if (listChanged || activeChanged) foldersModel_.setRows(folderRows(folderOptions(folders_), activeFolderSlug_));
  if (listChanged) emit foldersChanged();
  if (activeChanged || listChanged) emit activeFolderChanged();
  if (noticeChanged) emit folderLimitNoticeChanged();
}

void RecorderChoices::readPreferences() {
  const std::string language = storedText(sources_.preferences, PreferenceKeys::whisperLanguage)
                                   .value_or(std::string(PreferenceDefaults::whisperLanguage));
  const AIProvider provider = AIProviders::fromRawValue(storedText(sources_.preferences, PreferenceKeys::aiProvider).value_or(""))
                                  .value_or(AIProvider::gemini);
  const auto storedMode = storedText(sources_.preferences, PreferenceKeys::processingMode);
  const ProcessingMode mode = ProcessingModeResolution::resolve(storedMode, provider == AIProvider::gemini);
  const auto rewrite = ProcessingModeResolution::settingsRewrite(storedMode, provider == AIProvider::gemini);
  if (rewrite && sources_.preferences) {
    // Announced like any write: this runs again then, and finds nothing more to do.
    try {
      sources_.preferences->set(PreferenceKeys::processingMode, *rewrite);
    } catch (const std::exception& error) {
      choicesLog().error(std::string("Could not store the processing mode the provider needs: ") + error.what());
    }
  }
  const bool languageChanged = language != whisperLanguage_ || languagesModel_.count() == 0;
  if (languageChanged) {
    whisperLanguage_ = language;
    std::vector<KeyedListModel::Row> rows;
    for (const QVariant& entry : languageEntries(whisperLanguage_)) {
      const QVariantMap map = entry.toMap();
      rows.push_back({map["value"].toString(), {map["label"], map["value"], map["selected"], map["separatorAfter"]}});
    }
    languagesModel_.setRows(std::move(rows));
    emit whisperLanguageChanged();
  }
  if (provider != aiProvider_) {
    aiProvider_ = provider;
    emit aiProviderChanged();
  }
  if (mode != processingMode_) {
    processingMode_ = mode;
    emit processingModeChanged();
  }
}

QString RecorderChoices::activeFolderNameForView() const {
  for (const auto& folder : folders_) {
    if (folder.slug == activeFolderSlug_) return qs(folder.name);
  }
  return qs(std::string(RecordingCategory::mainFolderName));
}

// --- the choices ---------------------------------------------------------------------------------

void RecorderChoices::selectMicrophone(const QString& value) {
  if (sources_.recorder) sources_.recorder->selectMicrophone(value);
}

void RecorderChoices::selectFolder(const QString& text) {
  // The one slug rule of both programs, the same in every locale; the main folder stays "".
  if (sources_.categories)
    sources_.categories->activate(QString::fromStdString(RecordingCategory::normalizedSlug(text.toStdString())));
}

void RecorderChoices::selectLanguage(const QString& value) {
  if (!sources_.preferences) return;
  try {
    sources_.preferences->set(PreferenceKeys::whisperLanguage, value.toStdString());
  } catch (const std::exception&) {
    // The preferences file could not be written: the choice stays as it was, and shows so.
  }
  readPreferences();
}

void RecorderChoices::selectProcessingMode(const QString& value) {
  if (!sources_.preferences || !app::processingMode(value.toStdString())) return;
  try {
    sources_.preferences->set(PreferenceKeys::processingMode, value.toStdString());
  } catch (const std::exception& error) {
    choicesLog().error(std::string("Could not store the processing mode: ") + error.what());
  }
  readPreferences();
}

void RecorderChoices::refreshDevices() {
  if (sources_.recorder) sources_.recorder->refreshDevices();
}

}  // namespace murmelvane::app
