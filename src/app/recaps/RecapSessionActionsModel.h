// What a person does on the Recaps page, and how its buttons, menus, alerts and sheets read while
// they do it: copy the recap or the transcript, move a meeting to the Trash, rename it, generate a
// missing recap, export through the tool, retry a Drive upload, edit the people, open the recording
// folder, files and checked links, and show a file in the file manager. The actions work on the
// shown meeting of the detail pane (or a list row's); their announcements and copy feedback go on
// a clock.
//
// Threading: main thread. File reads, renames, the tool and the Drive upload run on workers of the
// page's task scope, and their results are applied only while the page still shows what they were
// started for.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/coordinator/SessionDiscarding.h"
#include "app/kit/PropertyChanges.h"
#include "app/recaps/SessionPeopleEditorModel.h"
#include "app/sessions/RecapSession.h"
#include "app/state/RecapLibrary.h"
#include "core/recap/RecapExportFormat.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class CloudSyncModel;
class PanelTimers;
class RecapSessionDetailModel;
class RecapSessionFilterModel;

// The error of a Drive retry for a session whose folder no longer has a destination.
class RecapDriveRetryError : public Error {
 public:
  static constexpr const char* errorDomain = "RecapDriveRetryError";
  enum Code { noDestination = 1 };
  RecapDriveRetryError();
};

class RecapSessionActionsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Recaps page")

  // The action bar.
  Q_PROPERTY(QString announcement READ announcementMessage NOTIFY announcementChanged FINAL)
  Q_PROPERTY(bool announcementIsError READ announcementIsError NOTIFY announcementChanged FINAL)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copyButtonChanged FINAL)
  Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY copyButtonChanged FINAL)
  Q_PROPERTY(QString copyTint READ copyTint NOTIFY copyButtonChanged FINAL)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY canCopyChanged FINAL)
  Q_PROPERTY(bool showsTranscriptCopyEntry READ showsTranscriptCopyEntry NOTIFY
                 showsTranscriptCopyEntryChanged FINAL)
  Q_PROPERTY(QString transcriptCopyTitle READ transcriptCopyTitle NOTIFY transcriptCopyTitleChanged FINAL)
  Q_PROPERTY(bool isCopying READ isCopying NOTIFY isCopyingChanged FINAL)
  Q_PROPERTY(QString pdfExportTitle READ pdfExportTitle NOTIFY activeExportChanged FINAL)
  Q_PROPERTY(QString docxExportTitle READ docxExportTitle NOTIFY activeExportChanged FINAL)
  Q_PROPERTY(bool isExporting READ isExporting NOTIFY activeExportChanged FINAL)
  Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY isRenamingChanged FINAL)
  Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged FINAL)
  Q_PROPERTY(QString trashTitle READ trashTitle NOTIFY trashTitleChanged FINAL)
  Q_PROPERTY(bool isGeneratingRecap READ isGeneratingRecap NOTIFY isGeneratingRecapChanged FINAL)
  Q_PROPERTY(
      bool isGeneratingShownRecap READ isGeneratingShownRecap NOTIFY isGeneratingShownRecapChanged FINAL)
  Q_PROPERTY(
      QString recapGenerationError READ recapGenerationErrorText NOTIFY recapGenerationErrorChanged FINAL)
  Q_PROPERTY(bool isRetryingDrive READ isRetryingDrive NOTIFY isRetryingDriveChanged FINAL)
  Q_PROPERTY(bool isRetryingShownDrive READ isRetryingShownDrive NOTIFY isRetryingShownDriveChanged FINAL)

  // Alerts, the confirmation and the sheets.
  Q_PROPERTY(
      QString deleteConfirmationMessage READ deleteConfirmationMessage NOTIFY deleteConfirmationChanged FINAL)
  Q_PROPERTY(bool isConfirmingDelete READ isConfirmingDelete NOTIFY deleteConfirmationChanged FINAL)
  Q_PROPERTY(QString exportError READ exportErrorText NOTIFY exportErrorChanged FINAL)
  Q_PROPERTY(QString deleteError READ deleteErrorText NOTIFY deleteErrorChanged FINAL)
  Q_PROPERTY(QString driveRetryError READ driveRetryErrorText NOTIFY driveRetryErrorChanged FINAL)
  Q_PROPERTY(bool isRenameSheetOpen READ isRenameSheetOpen NOTIFY isRenameSheetOpenChanged FINAL)
  Q_PROPERTY(QString renameTitleText READ renameTitleText WRITE setRenameTitleText NOTIFY
                 renameTitleTextChanged FINAL)
  Q_PROPERTY(bool canRename READ canRename NOTIFY canRenameChanged FINAL)
  Q_PROPERTY(
      bool isRenamingSheetSession READ isRenamingSheetSession NOTIFY isRenamingSheetSessionChanged FINAL)
  Q_PROPERTY(QString renameCalendarNotice READ renameCalendarNotice NOTIFY renameCalendarNoticeChanged FINAL)
  Q_PROPERTY(murmelvane::app::SessionPeopleEditorModel* peopleEditor READ peopleEditor NOTIFY
                 peopleEditorChanged FINAL)

 public:
  static constexpr std::chrono::milliseconds announcementLifetime{2400};
  static constexpr std::chrono::milliseconds errorAnnouncementLifetime{4000};
  static constexpr std::chrono::milliseconds copyFeedbackLifetime{1700};

  enum class CopyTarget { recap, transcript };
  enum class CopyStatus { copied, failed };
  struct CopyRequest {
    std::string sessionID;
    CopyTarget target = CopyTarget::recap;
    bool operator==(const CopyRequest&) const = default;
  };
  struct CopyOperation {
    std::uint64_t id = 0;
    CopyRequest request;
    bool operator==(const CopyOperation&) const = default;
  };
  struct CopyFeedback {
    std::uint64_t id = 0;
    CopyRequest request;
    CopyStatus status = CopyStatus::copied;
    bool operator==(const CopyFeedback&) const = default;
  };
  struct Announcement {
    std::uint64_t id = 0;
    std::string message;
    bool isError = false;
    bool operator==(const Announcement&) const = default;
  };
  // One failure alert; a fresh id for each failure, so a repeated message is shown again.
  struct Alert {
    std::uint64_t id = 0;
    std::string message;
  };

  struct Dependencies {
    // The data directory at each scan (read on the worker); settings.json's when empty.
    RecapLibrary::DataDirectory dataDirectory;
    // Moves a session to the Trash or, while it is recorded or processed, marks it to go there.
    std::function<void(const std::filesystem::path&, std::function<void(SessionDiscarding::Outcome)>)>
        discardSession;
    // Whether a session folder is still being processed.
    std::function<bool(const std::filesystem::path&)> isProcessing;
    // The save panel: the chosen file, or nothing when cancelled. Runs on the main thread.
    std::function<std::optional<std::filesystem::path>(const RecapSession&, RecapExportFormat)>
        chooseExportDestination;
    // The tool copies to try for export and recap generation; the installed ones when empty.
    std::vector<std::filesystem::path> toolCandidates;
    std::chrono::milliseconds exportTimeLimit{std::chrono::minutes(10)};
    std::chrono::milliseconds recapTimeLimit{std::chrono::minutes(30)};
    // The preference "ai_provider".
    std::function<std::optional<std::string>()> aiProvider;
    // Drive: the routes and destinations, the folder picker and the upload. Absent: no banner and
    // retries fail as without a destination.
    CloudSyncModel* cloudSync = nullptr;
    // Opens the settings window on the Cloud Sync page.
    std::function<void()> openCloudSyncSettings;
    // Puts text on the clipboard; false when it could not.
    std::function<bool(const std::string&)> copyText;
    // Shows a file selected in the file manager, and opens files, folders and checked links.
    std::function<void(const std::filesystem::path&)> revealInFiles;
    std::function<void(const std::filesystem::path&)> openFile;
    std::function<void(const std::string&)> openLink;
    PanelTimers* timers = nullptr;  // the application's when null
    // The scope the page's file work, tool runs and Drive retries run in (required): its owner stops
    // and joins them before what they reach goes.
    platform::TaskScope tasks;
    // Makes the people editor of a session (the page supplies the callback that reloads).
    std::function<SessionPeopleEditorModel*(const RecapSession&, std::function<void()> onRegenerated,
                                            QObject*)>
        makePeopleEditor;
  };

  // Over the library, the list (for a row's actions) and the pane's shown session; all three
  // outlive the actions.
  RecapSessionActionsModel(Dependencies dependencies, RecapLibrary& library,
                           RecapSessionFilterModel& sessions, RecapSessionDetailModel& detail,
                           QObject* parent = nullptr);
  ~RecapSessionActionsModel() override;

  // --- derived values (every read recomputes them) -------------------------------------------------
  static std::string defaultExportFileName(const RecapSession& session, RecapExportFormat format);
  // The chosen file with the format's extension (a differing one replaced, case ignored).
  static std::filesystem::path withExportExtension(const std::filesystem::path& chosen,
                                                   RecapExportFormat format);
  // The copy state's title, symbol and tint for a session and target.
  std::string copyButtonTitle(const std::string& sessionID, CopyTarget target) const;
  std::string copyButtonSymbol(const std::string& sessionID, CopyTarget target) const;
  std::string copyButtonTint(const std::string& sessionID, CopyTarget target) const;

  // --- state ---------------------------------------------------------------------------------------
  const std::optional<CopyOperation>& activeCopyOperation() const { return activeCopyOperation_; }
  const std::optional<CopyFeedback>& copyFeedback() const { return copyFeedback_; }
  const std::optional<Announcement>& actionAnnouncement() const { return actionAnnouncement_; }
  const std::optional<RecapExportFormat>& activeExportFormat() const { return activeExportFormat_; }
  const std::optional<Alert>& exportAlert() const { return exportError_; }
  const std::optional<Alert>& deleteAlert() const { return deleteError_; }
  const std::optional<Alert>& driveRetryAlert() const { return driveRetryError_; }
  const std::optional<RecapSession>& pendingDeleteSession() const { return pendingDeleteSession_; }
  const std::optional<RecapSession>& renameSession() const { return renameSession_; }
  const std::optional<std::string>& deletingSessionID() const { return deletingSessionID_; }
  const std::optional<std::string>& renamingSessionID() const { return renamingSessionID_; }
  const std::optional<std::string>& generatingRecapSessionID() const { return generatingRecapSessionID_; }
  const std::optional<std::pair<std::string, std::string>>& recapGenerationError() const {
    return recapGenerationError_;
  }
  const std::optional<std::string>& retryingDriveSessionID() const { return retryingDriveSessionID_; }
  SessionPeopleEditorModel* peopleEditor() const { return peopleEditor_; }

  // --- view properties -------------------------------------------------------------------------------
  QString announcementMessage() const;
  bool announcementIsError() const { return actionAnnouncement_ && actionAnnouncement_->isError; }
  QString copyTitle() const;
  QString copySymbol() const;
  QString copyTint() const;
  bool canCopy() const;
  bool showsTranscriptCopyEntry() const;
  QString transcriptCopyTitle() const;
  bool isCopying() const { return activeCopyOperation_.has_value(); }
  QString pdfExportTitle() const { return exportMenuTitle(RecapExportFormat::pdf); }
  QString docxExportTitle() const { return exportMenuTitle(RecapExportFormat::docx); }
  QString exportMenuTitle(RecapExportFormat format) const;
  bool isExporting() const { return activeExportFormat_.has_value(); }
  bool isRenaming() const { return renamingSessionID_.has_value(); }
  bool isDeleting() const { return deletingSessionID_.has_value(); }
  QString trashTitle() const;
  bool isGeneratingRecap() const { return generatingRecapSessionID_.has_value(); }
  bool isGeneratingShownRecap() const;
  QString recapGenerationErrorText() const;
  bool isRetryingDrive() const { return retryingDriveSessionID_.has_value(); }
  bool isRetryingShownDrive() const;
  QString deleteConfirmationMessage() const;
  bool isConfirmingDelete() const { return pendingDeleteSession_.has_value(); }
  QString exportErrorText() const { return alertText(exportError_); }
  QString deleteErrorText() const { return alertText(deleteError_); }
  QString driveRetryErrorText() const { return alertText(driveRetryError_); }
  bool isRenameSheetOpen() const { return renameSession_.has_value(); }
  QString renameTitleText() const { return QString::fromStdString(renameTitleText_); }
  void setRenameTitleText(const QString& text);
  bool canRename() const;
  bool isRenamingSheetSession() const;
  QString renameCalendarNotice() const;

  // --- actions ---------------------------------------------------------------------------------------
  Q_INVOKABLE void openRecordingsFolder();
  Q_INVOKABLE void revealShownInFiles();
  Q_INVOKABLE void revealRowInFiles(const QString& sessionID);
  // Asks to move a row's session, or the shown one (the Delete key), to the Trash.
  Q_INVOKABLE void requestTrash(const QString& sessionID);
  Q_INVOKABLE void requestTrashOfSelection();
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void copyFromDetail();
  Q_INVOKABLE void copyTranscript();
  Q_INVOKABLE void beginExport(const QString& format);
  Q_INVOKABLE void beginRename();
  Q_INVOKABLE void submitRename();
  Q_INVOKABLE void cancelRename();
  Q_INVOKABLE void regenerateRecap();
  Q_INVOKABLE void openPeopleEditor();
  Q_INVOKABLE void closePeopleEditor();
  Q_INVOKABLE void retryDriveUpload();
  Q_INVOKABLE void fixDriveConnection();
  Q_INVOKABLE void openCloudSyncSettings();
  Q_INVOKABLE void openChipLink(const QString& key);
  Q_INVOKABLE void openPreviewLink(const QString& link);
  Q_INVOKABLE void openShownRecapFile();
  Q_INVOKABLE void openShownTranscriptFile();
  Q_INVOKABLE void dismissExportError();
  Q_INVOKABLE void dismissDeleteError();
  Q_INVOKABLE void dismissDriveRetryError();

  void moveToTrash(const RecapSession& session);
  void announce(const std::string& message, bool isError);

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void announcementChanged();  // its text and its tone
  void copyButtonChanged();    // the copy button's title, symbol and tint
  void canCopyChanged();
  void showsTranscriptCopyEntryChanged();
  void transcriptCopyTitleChanged();
  void isCopyingChanged();
  void activeExportChanged();  // whether an export runs and the export menu's titles
  void isRenamingChanged();
  void isDeletingChanged();
  void trashTitleChanged();
  void isGeneratingRecapChanged();
  void isGeneratingShownRecapChanged();
  void recapGenerationErrorChanged();
  void isRetryingDriveChanged();
  void isRetryingShownDriveChanged();
  void deleteConfirmationChanged();  // whether the question is up and its message
  void exportErrorChanged();
  void deleteErrorChanged();
  void driveRetryErrorChanged();
  void isRenameSheetOpenChanged();
  void renameTitleTextChanged();
  void canRenameChanged();
  void isRenamingSheetSessionChanged();
  void renameCalendarNoticeChanged();
  void peopleEditorChanged();  // the view opens the editor's sheet at each one

 private:
  const std::optional<RecapSession>& shownSession() const;
  // The pane moved to another session (or none): copy feedback of any other goes.
  void followShownSession();
  void copyFile(const std::filesystem::path& file, const std::string& sessionID, CopyTarget target,
                bool cachesRecapText);
  void copyToPasteboard(const std::string& text, const std::string& sessionID, CopyTarget target);
  void finishCopy(bool failed, const std::string& sessionID, CopyTarget target);
  void revealInFiles(const std::optional<RecapSession>& session);
  void forgetSessionState(const std::string& sessionID);
  void openFile(const std::filesystem::path& file);
  std::vector<std::filesystem::path> toolCandidates() const;
  static QString alertText(const std::optional<Alert>& alert);
  void after(std::chrono::milliseconds delay, std::function<void()> work);
  std::uint64_t nextID() { return ++lastID_; }

  Dependencies deps_;
  RecapLibrary& library_;
  RecapSessionFilterModel& sessions_;
  RecapSessionDetailModel& detail_;

  std::optional<CopyFeedback> copyFeedback_;
  std::optional<Announcement> actionAnnouncement_;
  std::optional<CopyOperation> activeCopyOperation_;
  std::optional<RecapExportFormat> activeExportFormat_;
  std::optional<Alert> exportError_;
  std::optional<RecapSession> pendingDeleteSession_;
  std::optional<RecapSession> renameSession_;
  std::string renameTitleText_;
  std::optional<std::string> renamingSessionID_;
  std::optional<std::string> deletingSessionID_;
  std::optional<Alert> deleteError_;
  std::optional<std::string> retryingDriveSessionID_;
  std::optional<std::string> generatingRecapSessionID_;
  std::optional<std::pair<std::string, std::string>> recapGenerationError_;
  std::optional<Alert> driveRetryError_;
  SessionPeopleEditorModel* peopleEditor_ = nullptr;
  std::uint64_t lastID_ = 0;
  PropertyChanges changes_{*this, RecapSessionActionsModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
