// The recorder's choices as every recorder view shows them: the microphones with the chosen one, the
// recording folders with the active one, the Whisper language, the recap provider and the
// processing mode the next recording will use. The engine builds one over the recorder, the folders
// and the preferences; the recorder column, the recorder bar, the tray menu and the settings pages
// read it instead of each reading those sources and building their menus again, and a new view
// binds to its list models. It is also where the stored mode is kept in step with the provider:
// whenever either changes, the audio recap (or a mode this version does not know) stored next to a
// provider other than Gemini is stored as the hybrid mode it is processed in.
//
// Threading: main thread. It reads only what its sources already hold in memory.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/transcription/ProcessingMode.h"
#include "core/recap/AIProvider.h"
#include "core/session/RecordingCategory.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AudioRecorderModel;
class CategoryManager;
class PreferencesModel;

class RecorderChoices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the engine")

  // {value, title, checked, enabled}: the menu of the main window's column, the stale choice
  // included while the chosen microphone is missing.
  Q_PROPERTY(murmelvane::app::KeyedListModel* microphones READ microphonesModel CONSTANT FINAL)
  Q_PROPERTY(bool isSelectedMicrophoneMissing READ isSelectedMicrophoneMissing NOTIFY microphonesChanged FINAL)
  // {slug, name, checked}: the main folder, then each listed folder.
  Q_PROPERTY(murmelvane::app::KeyedListModel* folders READ foldersModel CONSTANT FINAL)
  Q_PROPERTY(QString activeFolderSlug READ activeFolderSlugForView NOTIFY activeFolderChanged FINAL)
  Q_PROPERTY(QString activeFolderName READ activeFolderNameForView NOTIFY activeFolderChanged FINAL)
  // Empty, or why some stored folders are not offered.
  Q_PROPERTY(QString folderLimitNotice READ folderLimitNoticeForView NOTIFY folderLimitNoticeChanged FINAL)
  // {label, value, selected, separatorAfter}
  Q_PROPERTY(murmelvane::app::KeyedListModel* languages READ languagesModel CONSTANT FINAL)
  Q_PROPERTY(QString whisperLanguage READ whisperLanguageForView NOTIFY whisperLanguageChanged FINAL)
  // The raw value of the mode the next recording is processed in.
  Q_PROPERTY(QString processingMode READ processingModeForView NOTIFY processingModeChanged FINAL)
  Q_PROPERTY(QString aiProvider READ aiProviderForView NOTIFY aiProviderChanged FINAL)

 public:
  static constexpr const char* systemDefaultMicrophone = "__system_default__";

  struct Device {
    std::string id;
    std::string name;
    bool operator==(const Device&) const = default;
  };
  // The input-device manager's published state.
  struct Microphones {
    std::vector<Device> devices;
    std::string selectionID = systemDefaultMicrophone;
    std::optional<std::string> defaultDeviceName;
    std::optional<std::string> currentDeviceName;
    bool isSelectedDeviceMissing = false;
    bool operator==(const Microphones&) const = default;
  };
  struct MicrophoneChoice {
    std::string value;
    std::string title;
    bool checked = false;
    bool enabled = true;
    bool operator==(const MicrophoneChoice&) const = default;
  };

  // --- the menus' rules, shared by every recorder view ---
  // The system default ("System Default — <name>", or alone without a known default device), then
  // each device in the manager's order; the entry whose value is the selection is checked. With
  // `staleSelection`, a missing chosen microphone ends the menu as the disabled, checked entry
  // "Selected microphone disconnected" (the column keeps showing the stale choice; the bar shows
  // no check mark instead).
  static std::vector<MicrophoneChoice> microphoneChoices(const std::vector<Device>& devices,
                                                         const std::string& selectionID,
                                                         const std::optional<std::string>& defaultDeviceName,
                                                         bool staleSelection);
  // {value, title, checked, enabled} maps, for views bound to a list.
  static QVariantList microphoneEntries(const std::vector<MicrophoneChoice>& choices);
  // The main folder first, then each folder in the given order.
  static std::vector<RecordingCategory> folderOptions(const std::vector<RecordingCategory>& categories);
  // The rows {slug, name, checked} of the options, keyed by slug; `activeSlug` is checked.
  static std::vector<KeyedListModel::Row> folderRows(const std::vector<RecordingCategory>& options,
                                                     const std::string& activeSlug);
  // {label, value, selected, separatorAfter} for Auto, EN and ES, `selectedLanguage` selected; a
  // separator follows every entry but the last.
  static QVariantList languageEntries(const std::string& selectedLanguage);
  // The modes a menu offers, in the order it lists them: the audio recap is Gemini's alone.
  static std::vector<ProcessingMode> offeredProcessingModes(AIProvider provider);

  struct Sources {
    AudioRecorderModel* recorder = nullptr;
    CategoryManager* categories = nullptr;
    platform::Preferences* preferences = nullptr;
    PreferencesModel* preferencesModel = nullptr;  // tells preference changes made elsewhere
  };
  // Any source may be absent: no devices, no folders, the preferences' defaults.
  explicit RecorderChoices(Sources sources, QObject* parent = nullptr);
  ~RecorderChoices() override;

  const Microphones& microphones() const { return microphones_; }
  const std::vector<RecordingCategory>& folders() const { return folders_; }
  const std::string& activeFolderSlug() const { return activeFolderSlug_; }
  const std::string& folderLimitNotice() const { return folderLimitNotice_; }
  const std::string& whisperLanguage() const { return whisperLanguage_; }
  ProcessingMode processingMode() const { return processingMode_; }
  AIProvider aiProvider() const { return aiProvider_; }

  KeyedListModel* microphonesModel() { return &microphonesModel_; }
  KeyedListModel* foldersModel() { return &foldersModel_; }
  KeyedListModel* languagesModel() { return &languagesModel_; }
  bool isSelectedMicrophoneMissing() const { return microphones_.isSelectedDeviceMissing; }

  // --- the choices, made the same way from every view ---
  // "__system_default__" or a device's id.
  Q_INVOKABLE void selectMicrophone(const QString& value);
  // Any text: made a slug by the one rule of both programs; "" is the main folder.
  Q_INVOKABLE void selectFolder(const QString& text);
  Q_INVOKABLE void selectLanguage(const QString& value);
  // A mode's raw value; any other text is refused.
  Q_INVOKABLE void selectProcessingMode(const QString& value);
  // A view came on screen: the device list is read again.
  Q_INVOKABLE void refreshDevices();

 signals:
  void microphonesChanged();
  void foldersChanged();
  void activeFolderChanged();
  void folderLimitNoticeChanged();
  void whisperLanguageChanged();
  void processingModeChanged();
  void aiProviderChanged();

 private:
  void readMicrophones();
  void readFolders();
  void readPreferences();
  QString activeFolderSlugForView() const { return QString::fromStdString(activeFolderSlug_); }
  QString activeFolderNameForView() const;
  QString folderLimitNoticeForView() const { return QString::fromStdString(folderLimitNotice_); }
  QString whisperLanguageForView() const { return QString::fromStdString(whisperLanguage_); }
  QString processingModeForView() const { return QString::fromStdString(rawValue(processingMode_)); }
  QString aiProviderForView() const { return QString::fromStdString(AIProviders::rawValue(aiProvider_)); }

  Sources sources_;
  Microphones microphones_;
  std::vector<RecordingCategory> folders_;
  std::string activeFolderSlug_;
  std::string folderLimitNotice_;
  std::string whisperLanguage_ = "auto";
  ProcessingMode processingMode_ = ProcessingMode::gemini;
  AIProvider aiProvider_ = AIProvider::gemini;
  KeyedListModel microphonesModel_{{"value", "title", "checked", "enabled"}};
  KeyedListModel foldersModel_{{"slug", "name", "checked"}};
  KeyedListModel languagesModel_{{"label", "value", "selected", "separatorAfter"}};
};

}  // namespace murmelvane::app
