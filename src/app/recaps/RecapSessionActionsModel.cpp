// The Recaps page's actions: copies, the Trash, renames, recap generation, export, the Drive retry
// and what opens files, folders and links.
#include "app/recaps/RecapSessionActionsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include "app/drive/CloudSyncModel.h"
#include "app/kit/DesktopLaunch.h"
#include "app/kit/FileManagerReveal.h"
#include "app/kit/FilePanels.h"
#include "app/kit/PanelTimers.h"
#include "app/people/SessionPeopleService.h"
#include "app/recaps/RecapSessionDetailModel.h"
#include "app/recaps/RecapSessionFilterModel.h"
#include "app/sessions/SessionTitle.h"
#include "app/tool/MurmelvaneCLIRunner.h"
#include "app/tool/RecapCLIExport.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SettingsFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

RecapDriveRetryError::RecapDriveRetryError()
    : Error(errorDomain, noDestination,
            "This recording no longer has a Google Drive destination. Open Cloud Sync and choose a folder "
            "before retrying.") {}

namespace {

QString actionText(const std::string& text) {
  return QString::fromStdString(text);
}

std::string extensionText(RecapExportFormat format) {
  return std::string(rawValue(format));
}

std::string upper(RecapExportFormat format) {
  return Text::uppercased(extensionText(format));
}

}  // namespace

RecapSessionActionsModel::RecapSessionActionsModel(Dependencies dependencies, RecapLibrary& library,
                                                   RecapSessionFilterModel& sessions,
                                                   RecapSessionDetailModel& detail, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      library_(library),
      sessions_(sessions),
      detail_(detail) {
  if (!deps_.tasks) throw std::invalid_argument("RecapSessionActionsModel needs a task scope");
  if (!deps_.timers) deps_.timers = &PanelTimers::system();
  connect(&detail_, &RecapSessionDetailModel::shownSessionRefreshed, this,
          &RecapSessionActionsModel::followShownSession);
}

RecapSessionActionsModel::~RecapSessionActionsModel() {
  lifeline_.end();
}

const std::optional<RecapSession>& RecapSessionActionsModel::shownSession() const {
  return detail_.selectedSession();
}

void RecapSessionActionsModel::followShownSession() {
  const auto& shown = shownSession();
  if (!shown) {
    copyFeedback_.reset();
    activeCopyOperation_.reset();
  } else {
    if (copyFeedback_ && copyFeedback_->request.sessionID != shown->id) copyFeedback_.reset();
    if (activeCopyOperation_ && activeCopyOperation_->request.sessionID != shown->id)
      activeCopyOperation_.reset();
  }
  changes_.publish();
}

std::vector<fs::path> RecapSessionActionsModel::toolCandidates() const {
  return deps_.toolCandidates.empty() ? MurmelvaneCLIRunner::candidateBinaries() : deps_.toolCandidates;
}

// --- derived values ------------------------------------------------------------------------------------

std::string RecapSessionActionsModel::defaultExportFileName(const RecapSession& session,
                                                            RecapExportFormat format) {
  std::string stem;
  if (session.summaryURL) {
    const std::string candidate = Text::trim(session.summaryURL->stem().string());
    if (!candidate.empty() && candidate != "recap" && candidate != "summary") stem = candidate;
  }
  if (stem.empty()) stem = SessionFileNaming::prefix(session.title, session.recordedAt) + ".recap";
  return stem + "." + extensionText(format);
}

fs::path RecapSessionActionsModel::withExportExtension(const fs::path& chosen, RecapExportFormat format) {
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (Text::lowercased(extension) == extensionText(format)) return chosen;
  fs::path result = chosen;
  result.replace_extension(extensionText(format));
  return result;
}

// --- view properties ---------------------------------------------------------------------------------

QString RecapSessionActionsModel::announcementMessage() const {
  return actionAnnouncement_ ? actionText(actionAnnouncement_->message) : QString();
}

std::string RecapSessionActionsModel::copyButtonTitle(const std::string& sessionID, CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (activeCopyOperation_ && activeCopyOperation_->request == request) return "Copying";
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "Copy failed" : "Copied";
  }
  return target == CopyTarget::recap ? "Copy recap" : "Copy transcript";
}

std::string RecapSessionActionsModel::copyButtonSymbol(const std::string& sessionID,
                                                       CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (activeCopyOperation_ && activeCopyOperation_->request == request) return "clock";
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "exclamationmark.triangle.fill"
                                                       : "checkmark.circle.fill";
  }
  return target == CopyTarget::recap ? "doc.on.doc" : "quote.bubble";
}

std::string RecapSessionActionsModel::copyButtonTint(const std::string& sessionID, CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "red" : "green";
  }
  return "accent";
}

namespace {
RecapSessionActionsModel::CopyTarget copyTargetOf(const RecapSession& session) {
  return session.hasRecap() ? RecapSessionActionsModel::CopyTarget::recap
                            : RecapSessionActionsModel::CopyTarget::transcript;
}
}  // namespace

QString RecapSessionActionsModel::copyTitle() const {
  const auto shown = shownSession();
  return shown ? actionText(copyButtonTitle(shown->id, copyTargetOf(*shown))) : QString();
}

QString RecapSessionActionsModel::copySymbol() const {
  const auto shown = shownSession();
  return shown ? actionText(copyButtonSymbol(shown->id, copyTargetOf(*shown))) : QString();
}

QString RecapSessionActionsModel::copyTint() const {
  const auto shown = shownSession();
  return shown ? actionText(copyButtonTint(shown->id, copyTargetOf(*shown))) : QString("accent");
}

bool RecapSessionActionsModel::canCopy() const {
  const auto shown = shownSession();
  return shown && (shown->hasRecap() || shown->transcriptURL);
}

bool RecapSessionActionsModel::showsTranscriptCopyEntry() const {
  const auto shown = shownSession();
  return shown && shown->hasRecap() && shown->transcriptURL;
}

QString RecapSessionActionsModel::transcriptCopyTitle() const {
  const auto shown = shownSession();
  return shown ? actionText(copyButtonTitle(shown->id, CopyTarget::transcript)) : QString();
}

QString RecapSessionActionsModel::exportMenuTitle(RecapExportFormat format) const {
  if (activeExportFormat_ == format) return actionText("Exporting " + upper(format));
  return actionText("Export to " + upper(format));
}

QString RecapSessionActionsModel::trashTitle() const {
  const auto shown = shownSession();
  return shown && deletingSessionID_ == shown->id ? "Moving to Trash" : "Move to Trash";
}

bool RecapSessionActionsModel::isGeneratingShownRecap() const {
  const auto shown = shownSession();
  return shown && generatingRecapSessionID_ == shown->id;
}

QString RecapSessionActionsModel::recapGenerationErrorText() const {
  const auto shown = shownSession();
  if (!shown || !recapGenerationError_ || generatingRecapSessionID_) return {};
  return recapGenerationError_->first == shown->id ? actionText(recapGenerationError_->second) : QString();
}

QString RecapSessionActionsModel::deleteConfirmationMessage() const {
  if (!pendingDeleteSession_) return {};
  std::string message =
      "\u201C" + pendingDeleteSession_->title +
      "\u201D goes to the Trash with its audio, transcript and recap. You can put it back from "
      "the Trash.";
  if (deps_.isProcessing && deps_.isProcessing(pendingDeleteSession_->folderURL)) {
    message += " It is still being processed; that stops first.";
  }
  return actionText(message);
}

bool RecapSessionActionsModel::isRetryingShownDrive() const {
  const auto shown = shownSession();
  return shown && retryingDriveSessionID_ == shown->id;
}

QString RecapSessionActionsModel::alertText(const std::optional<Alert>& alert) {
  return alert ? actionText(alert->message) : QString();
}

void RecapSessionActionsModel::setRenameTitleText(const QString& text) {
  if (renameTitleText_ == text.toStdString()) return;
  renameTitleText_ = text.toStdString();
  changes_.publish();
}

bool RecapSessionActionsModel::canRename() const {
  if (!renameSession_) return false;
  const std::string trimmed = Text::trim(renameTitleText_);
  return !trimmed.empty() && trimmed != renameSession_->title;
}

bool RecapSessionActionsModel::isRenamingSheetSession() const {
  return renameSession_ && renamingSessionID_ == renameSession_->id;
}

QString RecapSessionActionsModel::renameCalendarNotice() const {
  if (!renameSession_ || !renameSession_->calendarTitle) return {};
  if (*renameSession_->calendarTitle == Text::trim(renameTitleText_)) return {};
  return actionText("Calendar invite says \"" + *renameSession_->calendarTitle +
                    "\" \u2014 renaming does not change the event.");
}

// --- actions -------------------------------------------------------------------------------------------

void RecapSessionActionsModel::openRecordingsFolder() {
  const auto dataDirectory = deps_.dataDirectory;
  platform::Lifeline::Ref owner = lifeline_.ref();
  // settings.json names the folder; it is read off the main thread.
  deps_.tasks.run([this, owner, dataDirectory](std::stop_token) {
    std::optional<fs::path> folder;
    try {
      folder = dataDirectory ? dataDirectory() : std::optional<fs::path>(SettingsFile::dataDirectory());
    } catch (const std::exception&) {
    }
    if (!folder) return;
    owner.post([this, folder] {
      if (deps_.openFile) {
        deps_.openFile(*folder);
      } else {
        FileManagerReveal::openFolder(*folder);
      }
    });
  });
}

void RecapSessionActionsModel::revealInFiles(const std::optional<RecapSession>& session) {
  if (!session) return;
  const fs::path target = session->summaryURL.value_or(session->transcriptURL.value_or(session->folderURL));
  if (deps_.revealInFiles) {
    deps_.revealInFiles(target);
  } else {
    FileManagerReveal::show(target);
  }
}

void RecapSessionActionsModel::revealShownInFiles() {
  revealInFiles(shownSession());
}

void RecapSessionActionsModel::revealRowInFiles(const QString& sessionID) {
  revealInFiles(sessions_.session(sessionID.toStdString()));
}

void RecapSessionActionsModel::requestTrash(const QString& sessionID) {
  const auto row = sessions_.session(sessionID.toStdString());
  if (!row) return;
  library_.setSelectedID(row->id);
  if (!deletingSessionID_) pendingDeleteSession_ = row;
  detail_.refresh();
}

void RecapSessionActionsModel::requestTrashOfSelection() {
  const auto shown = shownSession();
  if (!shown || deletingSessionID_) return;
  pendingDeleteSession_ = shown;
  changes_.publish();
}

void RecapSessionActionsModel::confirmDelete() {
  const auto pending = pendingDeleteSession_;
  pendingDeleteSession_.reset();
  if (pending) moveToTrash(*pending);
  changes_.publish();
}

void RecapSessionActionsModel::cancelDelete() {
  pendingDeleteSession_.reset();
  changes_.publish();
}

void RecapSessionActionsModel::forgetSessionState(const std::string& sessionID) {
  detail_.forgetSession(sessionID);
  if (copyFeedback_ && copyFeedback_->request.sessionID == sessionID) copyFeedback_.reset();
}

void RecapSessionActionsModel::moveToTrash(const RecapSession& session) {
  if (deletingSessionID_) return;
  deletingSessionID_ = session.id;
  deleteError_.reset();
  changes_.publish();
  if (!deps_.discardSession) {
    deletingSessionID_.reset();
    deleteError_ = Alert{nextID(), "Moving to the Trash is not available."};
    changes_.publish();
    return;
  }
  const std::string id = session.id;
  deps_.discardSession(
      session.folderURL,
      platform::Lifeline::Ref(lifeline_.ref()).guard([this, id](SessionDiscarding::Outcome outcome) {
        if (outcome.error) {
          deletingSessionID_.reset();
          deleteError_ = Alert{nextID(), *outcome.error};
          changes_.publish();
          return;
        }
        forgetSessionState(id);
        if (activeCopyOperation_ && activeCopyOperation_->request.sessionID == id)
          activeCopyOperation_.reset();
        pendingDeleteSession_.reset();
        deletingSessionID_.reset();
        library_.removeSession(id);
        library_.reload();
        announce(outcome.movesLater ? "Stopping processing, then moving to Trash" : "Moved to Trash", false);
      }));
}

void RecapSessionActionsModel::after(std::chrono::milliseconds delay, std::function<void()> work) {
  deps_.timers->after(delay, platform::Lifeline::Ref(lifeline_.ref()).guard(std::move(work)));
}

void RecapSessionActionsModel::announce(const std::string& message, bool isError) {
  const Announcement announcement{nextID(), message, isError};
  actionAnnouncement_ = announcement;
  changes_.publish();
  after(isError ? errorAnnouncementLifetime : announcementLifetime, [this, announcement] {
    // A newer announcement is never removed by an older one's timer.
    if (actionAnnouncement_ != announcement) return;
    actionAnnouncement_.reset();
    changes_.publish();
  });
}

void RecapSessionActionsModel::finishCopy(bool failed, const std::string& sessionID, CopyTarget target) {
  const CopyFeedback feedback{
      nextID(), {sessionID, target}, failed ? CopyStatus::failed : CopyStatus::copied};
  const bool recap = target == CopyTarget::recap;
  announce(failed ? (recap ? "Could not copy the recap" : "Could not copy the transcript")
                  : (recap ? "Recap copied" : "Transcript copied"),
           failed);
  copyFeedback_ = feedback;
  changes_.publish();
  after(copyFeedbackLifetime, [this, feedback] {
    if (copyFeedback_ != feedback) return;
    copyFeedback_.reset();
    changes_.publish();
  });
}

void RecapSessionActionsModel::copyToPasteboard(const std::string& text, const std::string& sessionID,
                                                CopyTarget target) {
  if (text.empty()) {
    finishCopy(true, sessionID, target);
    return;
  }
  bool written = false;
  if (deps_.copyText) {
    written = deps_.copyText(text);
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(actionText(text));
    written = true;
  }
  finishCopy(!written, sessionID, target);
}

void RecapSessionActionsModel::copyFile(const fs::path& file, const std::string& sessionID, CopyTarget target,
                                        bool cachesRecapText) {
  const CopyOperation operation{nextID(), {sessionID, target}};
  activeCopyOperation_ = operation;
  changes_.publish();
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, file, operation, cachesRecapText](std::stop_token) {
    auto text = RecapSessionDetailModel::readText(file);
    owner.post([this, operation, cachesRecapText, text = std::move(text)] {
      // A later copy, a new selection or a Trash of the session cleared or replaced it.
      if (activeCopyOperation_ != operation) return;
      activeCopyOperation_.reset();
      const std::string& sessionID = operation.request.sessionID;
      if (!text || text->empty()) {
        finishCopy(true, sessionID, operation.request.target);
        return;
      }
      if (cachesRecapText) detail_.cacheRecapText(sessionID, *text);
      copyToPasteboard(*text, sessionID, operation.request.target);
    });
  });
}

void RecapSessionActionsModel::copyFromDetail() {
  const auto shown = shownSession();
  if (!shown) return;
  if (!shown->hasRecap()) {
    copyTranscript();
    return;
  }
  if (const auto text = detail_.shownRecapText()) {
    copyToPasteboard(*text, shown->id, CopyTarget::recap);
    return;
  }
  copyFile(*shown->summaryURL, shown->id, CopyTarget::recap, true);
}

void RecapSessionActionsModel::copyTranscript() {
  const auto shown = shownSession();
  if (!shown || !shown->transcriptURL) return;
  copyFile(*shown->transcriptURL, shown->id, CopyTarget::transcript, false);
}

void RecapSessionActionsModel::beginExport(const QString& formatName) {
  const auto format = recapExportFormat(formatName.toStdString());
  const auto shown = shownSession();
  if (!format || !shown || !shown->summaryURL || activeExportFormat_) return;
  std::optional<fs::path> chosen;
  if (deps_.chooseExportDestination) {
    chosen = deps_.chooseExportDestination(*shown, *format);
  } else {
    const QString upperName = actionText(upper(*format));
    if (const auto file = FilePanels::save(
            "Export Recap", actionText((shown->folderURL / defaultExportFileName(*shown, *format)).string()),
            QStringLiteral("%1 (*.%2)").arg(upperName, actionText(extensionText(*format)))))
      chosen = fs::path(file->toStdString());
  }
  if (!chosen) return;
  const fs::path output = withExportExtension(*chosen, *format);
  activeExportFormat_ = format;
  exportError_.reset();
  changes_.publish();

  const fs::path folder = shown->folderURL;
  const auto candidates = toolCandidates();
  const auto limit = deps_.exportTimeLimit;
  const RecapExportFormat chosenFormat = *format;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, folder, output, chosenFormat, candidates, limit](std::stop_token) {
    std::optional<fs::path> written;
    std::string failure;
    try {
      written = exportRecapWithCLI(folder, output, chosenFormat, candidates, limit);
    } catch (const Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    owner.post([this, written, failure, chosenFormat] {
      activeExportFormat_.reset();
      if (!written) {
        exportError_ = Alert{nextID(), failure};
        changes_.publish();
        return;
      }
      announce("Exported to " + upper(chosenFormat), false);
      if (deps_.revealInFiles) {
        deps_.revealInFiles(*written);
      } else {
        FileManagerReveal::show(*written);
      }
    });
  });
}

void RecapSessionActionsModel::beginRename() {
  const auto shown = shownSession();
  if (!shown || renamingSessionID_) return;
  renameTitleText_ = shown->title;
  renameSession_ = shown;
  changes_.publish();
}

void RecapSessionActionsModel::cancelRename() {
  if (isRenamingSheetSession()) return;  // the sheet stays up while its rename runs
  renameSession_.reset();
  changes_.publish();
}

void RecapSessionActionsModel::submitRename() {
  if (!renameSession_ || renamingSessionID_) return;
  const std::string title = Text::trim(renameTitleText_);
  if (title.empty()) return;
  const RecapSession target = *renameSession_;
  const auto fail = [this](const std::string& description) {
    renamingSessionID_.reset();
    renameSession_.reset();
    actionAnnouncement_ = Announcement{nextID(), "Rename failed: " + description, true};
    changes_.publish();
  };
  // Renaming moves the folder under a running job, which would later write into the old path.
  if (deps_.isProcessing && deps_.isProcessing(target.folderURL)) {
    fail("This meeting is still being processed. Rename it once processing has finished.");
    return;
  }
  renamingSessionID_ = target.id;
  changes_.publish();
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, target, title, fail](std::stop_token) {
    std::optional<std::string> failure;
    try {
      const std::string clean = SessionTitle::sanitizedTitle(title);
      // A meeting another program works on (the tool transcribes it) keeps its name until it is done.
      auto hold = SessionHold::attemptBriefly(target.folderURL);
      if (hold.busy)
        throw Error("SessionHold", EBUSY,
                    SessionHold::busyText(target.folderURL, target.folderURL.filename().string()));
      SessionTitle::setUserTitle(clean, target.folderURL);
      SessionTitle::applyTitle(clean, target.folderURL, target.recordedAt, hold.hold ? &*hold.hold : nullptr);
    } catch (const Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    owner.post([this, target, failure, fail] {
      if (failure) {
        fail(*failure);
        return;
      }
      forgetSessionState(target.id);
      renamingSessionID_.reset();
      renameSession_.reset();
      renameTitleText_.clear();
      changes_.publish();
      library_.reload();
    });
  });
}

void RecapSessionActionsModel::regenerateRecap() {
  const auto shown = shownSession();
  if (!shown || shown->hasRecap() || !shown->transcriptURL || generatingRecapSessionID_) return;
  generatingRecapSessionID_ = shown->id;
  recapGenerationError_.reset();
  changes_.publish();
  const std::optional<std::string> provider = deps_.aiProvider ? deps_.aiProvider() : std::nullopt;
  const auto candidates = toolCandidates();
  const auto limit = deps_.recapTimeLimit;
  const std::string id = shown->id;
  const fs::path folder = shown->folderURL;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, id, folder, provider, candidates, limit](std::stop_token) {
    std::optional<std::string> failure;
    try {
      if (!SessionPeopleService::regenerateRecap(folder, provider, candidates, limit)) {
        failure = "The recap command found nothing to regenerate, so no recap was written.";
      }
    } catch (const Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    owner.post([this, id, failure] {
      generatingRecapSessionID_.reset();
      if (failure) {
        recapGenerationError_ = std::make_pair(id, *failure);
        changes_.publish();
        return;
      }
      library_.reload();
      announce("Recap generated", false);
    });
  });
}

void RecapSessionActionsModel::openPeopleEditor() {
  const auto shown = shownSession();
  if (!shown || !deps_.makePeopleEditor) return;
  closePeopleEditor();
  peopleEditor_ = deps_.makePeopleEditor(
      *shown, platform::Lifeline::Ref(lifeline_.ref()).guard([this] { library_.reload(); }), this);
  changes_.announce(&RecapSessionActionsModel::peopleEditorChanged);
}

void RecapSessionActionsModel::closePeopleEditor() {
  if (!peopleEditor_) return;
  // A running regeneration goes on; its editor lives until it has reported.
  peopleEditor_->close();
  peopleEditor_ = nullptr;
  changes_.announce(&RecapSessionActionsModel::peopleEditorChanged);
}

void RecapSessionActionsModel::retryDriveUpload() {
  const auto shown = shownSession();
  if (!shown || retryingDriveSessionID_) return;
  retryingDriveSessionID_ = shown->id;
  changes_.publish();
  platform::Kept<CloudSyncManager> service =
      deps_.cloudSync ? deps_.cloudSync->service() : platform::Kept<CloudSyncManager>();
  const fs::path folder = shown->folderURL;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, service, folder](std::stop_token stop) {
    std::optional<std::string> failure;
    try {
      if (!service || !service->uploadSession(folder, stop)) failure = RecapDriveRetryError().description();
    } catch (const Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    owner.post([this, failure] {
      retryingDriveSessionID_.reset();
      library_.reload();
      if (failure) driveRetryError_ = Alert{nextID(), *failure};
      changes_.publish();
    });
  });
}

void RecapSessionActionsModel::fixDriveConnection() {
  const auto shown = shownSession();
  if (!shown) return;
  if (deps_.cloudSync)
    deps_.cloudSync->chooseDriveFolder(RecapSessionDetailModel::folderSlug(*shown), std::nullopt);
  openCloudSyncSettings();
}

void RecapSessionActionsModel::openCloudSyncSettings() {
  if (deps_.openCloudSyncSettings) deps_.openCloudSyncSettings();
}

void RecapSessionActionsModel::openChipLink(const QString& key) {
  const auto shown = shownSession();
  if (!shown) return;
  for (const auto& chip : detail_.metadataChips(*shown)) {
    if (actionText(chip.key) == key && chip.link) openPreviewLink(actionText(*chip.link));
  }
}

void RecapSessionActionsModel::openPreviewLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  // Links come from files other programs and people write: only absolute https links open.
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return;
  if (deps_.openLink) {
    deps_.openLink(link.toStdString());
  } else {
    DesktopLaunch::open(url.toString(QUrl::FullyEncoded));
  }
}

void RecapSessionActionsModel::openFile(const fs::path& file) {
  if (deps_.openFile) {
    deps_.openFile(file);
  } else {
    DesktopLaunch::open(actionText(file.string()));
  }
}

void RecapSessionActionsModel::openShownRecapFile() {
  const auto shown = shownSession();
  if (!shown || !shown->summaryURL) return;
  openFile(*shown->summaryURL);
}

void RecapSessionActionsModel::openShownTranscriptFile() {
  const auto shown = shownSession();
  if (!shown || !shown->transcriptURL) return;
  openFile(*shown->transcriptURL);
}

void RecapSessionActionsModel::dismissExportError() {
  exportError_.reset();
  changes_.publish();
}

void RecapSessionActionsModel::dismissDeleteError() {
  deleteError_.reset();
  changes_.publish();
}

void RecapSessionActionsModel::dismissDriveRetryError() {
  driveRetryError_.reset();
  changes_.publish();
}

}  // namespace murmelvane::app
