// The Recaps page's state, derived values and flows.
#include "app/recaps/RecapsPageModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <stdexcept>

#include "app/drive/CloudSyncModel.h"
#include "app/kit/DesktopLaunch.h"
#include "app/kit/FileManagerReveal.h"
#include "app/kit/FilePanels.h"
#include "app/kit/PanelTimers.h"
#include "app/people/SessionPeopleService.h"
#include "app/recaps/SessionPeopleEditorModel.h"
#include "app/sessions/RecapFolderRules.h"
#include "app/sessions/SessionTitle.h"
#include "app/tool/MurmelvaneCLIRunner.h"
#include "app/tool/RecapCLIExport.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/TaskScope.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

RecapDriveRetryError::RecapDriveRetryError()
    : Error(errorDomain, noDestination,
            "This recording no longer has a Google Drive destination. Open Cloud Sync and choose a folder "
            "before retrying.") {}

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string extensionText(RecapExportFormat format) { return std::string(rawValue(format)); }

std::string upper(RecapExportFormat format) { return Text::uppercased(extensionText(format)); }

// Reads a whole file as UTF-8 text; nothing on any failure.
std::optional<std::string> readText(const fs::path& file) {
  try {
    std::string text = platform::AtomicFile::read(file);
    if (!Text::isValidUtf8(text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const std::vector<std::string>& driveHosts() {
  static const std::vector<std::string> hosts = {"drive.google.com", "docs.google.com"};
  return hosts;
}

}  // namespace

RecapsPageModel::RecapsPageModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      library_(deps_.library         ? deps_.library
               : deps_.dataDirectory ? new RecapLibrary(deps_.dataDirectory, deps_.tasks, this)
                                     : new RecapLibrary(deps_.tasks, this)),
      // The list hears of the library's sessions before the page refreshes from it.
      sessionList_(new RecapSessionListModel(*library_, this)),
      sessions_(new RecapSessionFilterModel(*sessionList_, *library_, this)),
      chipRows_(new KeyedListModel({"chipKey", "label", "symbol", "isAsset", "help", "isLink"}, this)),
      previewRows_(new KeyedListModel({"kind", "level", "styleLevel", "marker", "source"}, this)) {
  if (!deps_.tasks) throw std::invalid_argument("RecapsPageModel needs a task scope");
  if (!deps_.timers) deps_.timers = &PanelTimers::system();
  connect(library_, &RecapLibrary::sessionsChanged, this, [this] {
    sessions_->librarySessionsChanged();
    refresh();
  });
  connect(sessions_, &RecapSessionFilterModel::filterChanged, this, &RecapsPageModel::refresh);
  connect(library_, &RecapLibrary::selectedIDChanged, this, &RecapsPageModel::refresh);
  connect(library_, &RecapLibrary::reloadGenerationChanged, this, &RecapsPageModel::refresh);
  connect(library_, &RecapLibrary::isLoadingChanged, this, &RecapsPageModel::refresh);
  // The library outlives the page; a page opened afresh starts with nothing picked, so it shows the
  // newest meeting rather than the one picked on an earlier visit.
  if (deps_.library) library_->setSelectedID(std::nullopt);
  refresh();
}

RecapsPageModel::~RecapsPageModel() { lifeline_.end(); }

// --- derived values ------------------------------------------------------------------------------------

std::string RecapsPageModel::detailDateText(platform::TimePoint date) {
  if (date == RecapLibraryScan::distantPast()) return "";
  return platform::Dates::formatInLocale(date, platform::Dates::Length::medium, platform::Dates::Length::shortForm);
}

std::string RecapsPageModel::normalizedProviderKey(std::string_view name) {
  std::u32string kept;
  for (char32_t c : Text::toUtf32(Text::lowercased(name))) {
    if (Text::isAlphanumeric(c) && !Text::isMark(c)) kept.push_back(c);
  }
  return Text::fromUtf32(kept);
}

std::optional<std::string> RecapsPageModel::providerAssetName(std::string_view providerName) {
  static const std::map<std::string, std::string> assets = {
      {"codex", "ProviderCodex"},       {"claude", "ProviderClaude"}, {"claudecode", "ProviderClaude"},
      {"antigravity", "ProviderAntigravity"}, {"gemini", "ProviderGemini"}, {"chatgpt", "ProviderOpenAI"},
      {"openai", "ProviderOpenAI"}};
  auto found = assets.find(normalizedProviderKey(providerName));
  if (found == assets.end()) return std::nullopt;
  return found->second;
}

bool RecapsPageModel::isOpenableDriveLink(const std::string& link) {
  const QUrl url(q(link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || !url.userInfo().isEmpty()) return false;
  const std::string host = url.host().toLower().toStdString();
  return std::find(driveHosts().begin(), driveHosts().end(), host) != driveHosts().end();
}

std::string RecapsPageModel::defaultExportFileName(const RecapSession& session, RecapExportFormat format) {
  std::string stem;
  if (session.summaryURL) {
    const std::string candidate = Text::trim(session.summaryURL->stem().string());
    if (!candidate.empty() && candidate != "recap" && candidate != "summary") stem = candidate;
  }
  if (stem.empty()) stem = SessionFileNaming::prefix(session.title, session.recordedAt) + ".recap";
  return stem + "." + extensionText(format);
}

fs::path RecapsPageModel::withExportExtension(const fs::path& chosen, RecapExportFormat format) {
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (Text::lowercased(extension) == extensionText(format)) return chosen;
  fs::path result = chosen;
  result.replace_extension(extensionText(format));
  return result;
}

std::string RecapsPageModel::folderSlug(const RecapSession& session) const {
  // The recording folder is the hint's first component inside the data directory; a year or a
  // session outside the data directory belongs to no recording folder.
  if (!session.folderHint || session.folderHint->starts_with("/")) return "";
  const std::string name = RecapSessionListModel::folderName(session);
  return name == RecapFolderRules::mainFolderName ? "" : name;
}

std::vector<RecapsPageModel::Chip> RecapsPageModel::metadataChips(const RecapSession& session) const {
  std::vector<Chip> chips;
  chips.push_back({"date", detailDateText(session.recordedAt), "calendar", false, "", std::nullopt});
  if (const auto duration = RecapSessionListModel::durationText(session.durationSeconds)) {
    chips.push_back({"duration", *duration, "clock", false, "", std::nullopt});
  }
  if (session.providerName) {
    std::string text = *session.providerName;
    if (session.modelName && !session.modelName->empty()) text += " \u00B7 " + *session.modelName;
    const auto asset = providerAssetName(*session.providerName);
    chips.push_back({"provider", text, asset.value_or("sparkles"), asset.has_value(), "", std::nullopt});
  }
  if (session.folderHint) {
    chips.push_back({"folder", RecapSessionListModel::folderName(session), "folder", false, "", std::nullopt});
  }
  if (const auto& sync = session.cloudSync) {
    const std::string status = Text::lowercased(sync->status);
    const std::string name = sync->destinationName.value_or("Google Drive");
    Chip chip{"drive", "Drive", "GoogleDrive", true, "", std::nullopt};
    if (status == "uploaded") {
      chip.help = "Uploaded to " + name;
    } else if (status == "failed") {
      chip = {"drive", "Drive failed", "exclamationmark.icloud", false,
              sync->error ? "Drive upload failed: " + *sync->error : "Drive upload failed", std::nullopt};
    } else if (status == "uploading") {
      chip.text = "Drive pending";
      chip.help = "Upload to " + name + " is in progress";
    } else if (status == "skipped") {
      chip = {"drive", "Drive skipped", "icloud.slash", false, sync->error.value_or("Drive upload was skipped"),
              std::nullopt};
    } else {
      chip.help = "Google Drive sync: " + sync->status;
    }
    const auto link = sync->primaryFileURLString ? sync->primaryFileURLString : sync->destinationURLString;
    if (link && isOpenableDriveLink(*link)) chip.link = link;
    chips.push_back(std::move(chip));
  }
  for (auto& chip : chips) {
    if (chip.help.empty()) chip.help = chip.text;
  }
  return chips;
}

bool RecapsPageModel::shouldShowDriveStatus(const RecapSession& session) const {
  if (session.cloudSync) return Text::lowercased(session.cloudSync->status) == "failed";
  if (!deps_.cloudSync) return false;
  const CloudSyncSettings& state = deps_.cloudSync->state();
  const FolderCloudRoute route = CloudSyncManager::route(state, folderSlug(session));
  return CloudSyncManager::destination(state, route.destinationId).has_value();
}

// --- view properties ---------------------------------------------------------------------------------

QString RecapsPageModel::bodyState() const {
  if (!library_->sessions().empty()) return "browser";
  return library_->isLoading() ? "loading" : "empty";
}

QString RecapsPageModel::selectedTitle() const {
  const auto shown = selectedSession();
  return shown ? q(shown->title) : QString();
}

bool RecapsPageModel::selectedHasRecap() const {
  const auto shown = selectedSession();
  return shown && shown->hasRecap();
}

bool RecapsPageModel::selectedHasTranscript() const {
  const auto shown = selectedSession();
  return shown && shown->transcriptURL;
}

bool RecapsPageModel::showsDriveBanner() const {
  const auto shown = selectedSession();
  return shown && shouldShowDriveStatus(*shown);
}

QString RecapsPageModel::driveBannerMessage() const {
  const auto shown = selectedSession();
  if (shown && shown->cloudSync && shown->cloudSync->error) return q(*shown->cloudSync->error);
  return "This recap has a Drive destination but no successful upload record.";
}

bool RecapsPageModel::isRetryingShownDrive() const {
  const auto shown = selectedSession();
  return shown && retryingDriveSessionID_ == shown->id;
}

QString RecapsPageModel::detailBody() const {
  const auto shown = selectedSession();
  if (!shown) return "";
  if (!shown->hasRecap()) return "missing";
  const bool mine = selectedSummaryID_ == shown->id;
  if (mine && isLoadingSelectedSummary_ && !selectedSummaryText_) return "loading";
  if (mine && selectedSummaryText_) return "preview";
  if (mine && isLoadingSelectedSummary_) return "loading";
  return mine ? "failed" : "loading";
}

QString RecapsPageModel::announcementMessage() const {
  return actionAnnouncement_ ? q(actionAnnouncement_->message) : QString();
}

QString RecapsPageModel::peopleLabel() const {
  const auto shown = selectedSession();
  if (!shown || shown->peopleCount == 0) return "People";
  return QStringLiteral("People (%1)").arg(shown->peopleCount);
}

QString RecapsPageModel::peopleHelp() const {
  return isRecapStale() ? "The people in this meeting changed after the recap was generated."
                        : "Who was in this meeting.";
}

bool RecapsPageModel::isRecapStale() const {
  const auto shown = selectedSession();
  return shown && shown->isRecapStale;
}

std::string RecapsPageModel::copyButtonTitle(const std::string& sessionID, CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (activeCopyOperation_ && activeCopyOperation_->request == request) return "Copying";
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "Copy failed" : "Copied";
  }
  return target == CopyTarget::recap ? "Copy recap" : "Copy transcript";
}

std::string RecapsPageModel::copyButtonSymbol(const std::string& sessionID, CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (activeCopyOperation_ && activeCopyOperation_->request == request) return "clock";
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "exclamationmark.triangle.fill" : "checkmark.circle.fill";
  }
  return target == CopyTarget::recap ? "doc.on.doc" : "quote.bubble";
}

std::string RecapsPageModel::copyButtonTint(const std::string& sessionID, CopyTarget target) const {
  const CopyRequest request{sessionID, target};
  if (copyFeedback_ && copyFeedback_->request == request) {
    return copyFeedback_->status == CopyStatus::failed ? "red" : "green";
  }
  return "accent";
}

namespace {
RecapsPageModel::CopyTarget copyTargetOf(const RecapSession& session) {
  return session.hasRecap() ? RecapsPageModel::CopyTarget::recap : RecapsPageModel::CopyTarget::transcript;
}
}  // namespace

QString RecapsPageModel::copyTitle() const {
  const auto shown = selectedSession();
  return shown ? q(copyButtonTitle(shown->id, copyTargetOf(*shown))) : QString();
}

QString RecapsPageModel::copySymbol() const {
  const auto shown = selectedSession();
  return shown ? q(copyButtonSymbol(shown->id, copyTargetOf(*shown))) : QString();
}

QString RecapsPageModel::copyTint() const {
  const auto shown = selectedSession();
  return shown ? q(copyButtonTint(shown->id, copyTargetOf(*shown))) : QString("accent");
}

bool RecapsPageModel::canCopy() const {
  const auto shown = selectedSession();
  return shown && (shown->hasRecap() || shown->transcriptURL);
}

bool RecapsPageModel::showsTranscriptCopyEntry() const {
  const auto shown = selectedSession();
  return shown && shown->hasRecap() && shown->transcriptURL;
}

QString RecapsPageModel::transcriptCopyTitle() const {
  const auto shown = selectedSession();
  return shown ? q(copyButtonTitle(shown->id, CopyTarget::transcript)) : QString();
}

QString RecapsPageModel::exportMenuTitle(RecapExportFormat format) const {
  if (activeExportFormat_ == format) return q("Exporting " + upper(format));
  return q("Export to " + upper(format));
}

QString RecapsPageModel::trashTitle() const {
  const auto shown = selectedSession();
  return shown && deletingSessionID_ == shown->id ? "Moving to Trash" : "Move to Trash";
}

bool RecapsPageModel::isGeneratingShownRecap() const {
  const auto shown = selectedSession();
  return shown && generatingRecapSessionID_ == shown->id;
}

QString RecapsPageModel::recapGenerationErrorText() const {
  const auto shown = selectedSession();
  if (!shown || !recapGenerationError_ || generatingRecapSessionID_) return {};
  return recapGenerationError_->first == shown->id ? q(recapGenerationError_->second) : QString();
}

QString RecapsPageModel::deleteConfirmationMessage() const {
  if (!pendingDeleteSession_) return {};
  std::string message = "\u201C" + pendingDeleteSession_->title +
                        "\u201D goes to the Trash with its audio, transcript and recap. You can put it back from "
                        "the Trash.";
  if (deps_.isProcessing && deps_.isProcessing(pendingDeleteSession_->folderURL)) {
    message += " It is still being processed; that stops first.";
  }
  return q(message);
}

QString RecapsPageModel::alertText(const std::optional<Alert>& alert) {
  return alert ? q(alert->message) : QString();
}

void RecapsPageModel::setRenameTitleText(const QString& text) {
  if (renameTitleText_ == text.toStdString()) return;
  renameTitleText_ = text.toStdString();
  changes_.publish();
}

bool RecapsPageModel::canRename() const {
  if (!renameSession_) return false;
  const std::string trimmed = Text::trim(renameTitleText_);
  return !trimmed.empty() && trimmed != renameSession_->title;
}

bool RecapsPageModel::isRenamingSheetSession() const {
  return renameSession_ && renamingSessionID_ == renameSession_->id;
}

QString RecapsPageModel::renameCalendarNotice() const {
  if (!renameSession_ || !renameSession_->calendarTitle) return {};
  if (*renameSession_->calendarTitle == Text::trim(renameTitleText_)) return {};
  return q("Calendar invite says \"" + *renameSession_->calendarTitle +
           "\" \u2014 renaming does not change the event.");
}

// --- refresh -----------------------------------------------------------------------------------------

void RecapsPageModel::refresh() {
  sessions_->refresh();
  shown_ = sessions_->shownSession();
  const auto& shown = shown_;

  std::vector<KeyedListModel::Row> chips;
  if (shown) {
    for (const auto& chip : metadataChips(*shown)) {
      chips.push_back(
          {q(chip.key), {q(chip.key), q(chip.text), q(chip.icon), chip.isAsset, q(chip.help), chip.link.has_value()}});
    }
  }
  chipRows_->setRows(std::move(chips));

  std::vector<KeyedListModel::Row> blocks;
  if (shown && selectedSummaryID_ == shown->id && selectedSummaryText_) {
    int index = 0;
    for (const auto& block : MarkdownRecapPreview::blocks(*selectedSummaryText_)) {
      static const char* kinds[] = {"blank", "rule", "heading", "bullet", "numbered", "paragraph"};
      blocks.push_back({QString::number(index++),
                        {kinds[static_cast<int>(block.kind)], block.level, MarkdownRecapPreview::styleLevel(block.level),
                         q(block.marker), q(MarkdownRecapPreview::inlineMarkdownSource(block.text))}});
    }
  }
  previewRows_->setRows(std::move(blocks));

  // The recap-loading task is keyed by the shown session, its recap file and the scan.
  const std::string key = (shown ? shown->id : "") + "|" +
                          (shown && shown->summaryURL ? shown->summaryURL->string() : "") + "|" +
                          std::to_string(library_->reloadGeneration());
  if (key != summaryKey_) {
    summaryKey_ = key;
    loadSelectedSummary();
  }
  changes_.publish();
}

void RecapsPageModel::loadSelectedSummary() {
  const auto shown = selectedSession();
  if (!shown) {
    selectedSummaryID_.reset();
    selectedSummaryText_.reset();
    copyFeedback_.reset();
    activeCopyOperation_.reset();
    isLoadingSelectedSummary_ = false;
    return;
  }
  if (selectedSummaryID_ != shown->id) {
    if (copyFeedback_ && copyFeedback_->request.sessionID != shown->id) copyFeedback_.reset();
    if (activeCopyOperation_ && activeCopyOperation_->request.sessionID != shown->id) activeCopyOperation_.reset();
    selectedSummaryID_ = shown->id;
    selectedSummaryText_.reset();
  }
  if (!shown->summaryURL) {
    selectedSummaryText_.reset();
    isLoadingSelectedSummary_ = false;
    return;
  }
  isLoadingSelectedSummary_ = true;
  const std::string id = shown->id;
  const fs::path file = *shown->summaryURL;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, id, file](std::stop_token) {
    auto text = readText(file);
    owner.post([this, id, text = std::move(text)]() mutable {
      // A newer read owns the state once the selection moved on.
      if (selectedSummaryID_ != id) return;
      selectedSummaryText_ = std::move(text);
      isLoadingSelectedSummary_ = false;
      refresh();
    });
  });
}

// --- actions -------------------------------------------------------------------------------------------

void RecapsPageModel::pageShown() { library_->reload(); }

void RecapsPageModel::openRecordingsFolder() {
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

void RecapsPageModel::revealInFiles(const std::optional<RecapSession>& session) {
  if (!session) return;
  const fs::path target = session->summaryURL.value_or(session->transcriptURL.value_or(session->folderURL));
  if (deps_.revealInFiles) {
    deps_.revealInFiles(target);
  } else {
    FileManagerReveal::show(target);
  }
}

void RecapsPageModel::revealRowInFiles(const QString& sessionID) {
  revealInFiles(sessions_->session(sessionID.toStdString()));
}

void RecapsPageModel::requestTrash(const QString& sessionID) {
  const auto row = sessions_->session(sessionID.toStdString());
  if (!row) return;
  library_->setSelectedID(row->id);
  if (!deletingSessionID_) pendingDeleteSession_ = row;
  refresh();
}

void RecapsPageModel::requestTrashOfSelection() {
  const auto shown = selectedSession();
  if (!shown || deletingSessionID_) return;
  pendingDeleteSession_ = shown;
  changes_.publish();
}

void RecapsPageModel::confirmDelete() {
  const auto pending = pendingDeleteSession_;
  pendingDeleteSession_.reset();
  if (pending) moveToTrash(*pending);
  changes_.publish();
}

void RecapsPageModel::cancelDelete() {
  pendingDeleteSession_.reset();
  changes_.publish();
}

void RecapsPageModel::forgetSessionState(const std::string& sessionID) {
  if (selectedSummaryID_ == sessionID) {
    selectedSummaryID_.reset();
    selectedSummaryText_.reset();
    isLoadingSelectedSummary_ = false;
  }
  if (copyFeedback_ && copyFeedback_->request.sessionID == sessionID) copyFeedback_.reset();
}

void RecapsPageModel::moveToTrash(const RecapSession& session) {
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
  deps_.discardSession(session.folderURL, platform::Lifeline::Ref(lifeline_.ref()).guard(
                                              [this, id](SessionDiscarding::Outcome outcome) {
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
                                                library_->removeSession(id);
                                                library_->reload();
                                                announce(outcome.movesLater ? "Stopping processing, then moving to Trash"
                                                                            : "Moved to Trash",
                                                         false);
                                              }));
}

void RecapsPageModel::after(std::chrono::milliseconds delay, std::function<void()> work) {
  deps_.timers->after(delay, platform::Lifeline::Ref(lifeline_.ref()).guard(std::move(work)));
}

void RecapsPageModel::announce(const std::string& message, bool isError) {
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

void RecapsPageModel::finishCopy(bool failed, const std::string& sessionID, CopyTarget target) {
  const CopyFeedback feedback{nextID(), {sessionID, target}, failed ? CopyStatus::failed : CopyStatus::copied};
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

void RecapsPageModel::copyToPasteboard(const std::string& text, const std::string& sessionID, CopyTarget target) {
  if (text.empty()) {
    finishCopy(true, sessionID, target);
    return;
  }
  bool written = false;
  if (deps_.copyText) {
    written = deps_.copyText(text);
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(q(text));
    written = true;
  }
  finishCopy(!written, sessionID, target);
}

void RecapsPageModel::copyFile(const fs::path& file, const std::string& sessionID, CopyTarget target,
                               bool cachesRecapText) {
  const CopyOperation operation{nextID(), {sessionID, target}};
  activeCopyOperation_ = operation;
  changes_.publish();
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, file, operation, cachesRecapText](std::stop_token) {
    auto text = readText(file);
    owner.post([this, operation, cachesRecapText, text = std::move(text)] {
      // A later copy, a new selection or a Trash of the session cleared or replaced it.
      if (activeCopyOperation_ != operation) return;
      activeCopyOperation_.reset();
      const std::string& sessionID = operation.request.sessionID;
      if (!text || text->empty()) {
        finishCopy(true, sessionID, operation.request.target);
        return;
      }
      if (cachesRecapText && selectedSummaryID_ == sessionID) {
        selectedSummaryText_ = text;
        refresh();
      }
      copyToPasteboard(*text, sessionID, operation.request.target);
    });
  });
}

void RecapsPageModel::copyFromDetail() {
  const auto shown = selectedSession();
  if (!shown) return;
  if (!shown->hasRecap()) {
    copyTranscript();
    return;
  }
  if (selectedSummaryID_ == shown->id && selectedSummaryText_) {
    copyToPasteboard(*selectedSummaryText_, shown->id, CopyTarget::recap);
    return;
  }
  copyFile(*shown->summaryURL, shown->id, CopyTarget::recap, true);
}

void RecapsPageModel::copyTranscript() {
  const auto shown = selectedSession();
  if (!shown || !shown->transcriptURL) return;
  copyFile(*shown->transcriptURL, shown->id, CopyTarget::transcript, false);
}

void RecapsPageModel::beginExport(const QString& formatName) {
  const auto format = recapExportFormat(formatName.toStdString());
  const auto shown = selectedSession();
  if (!format || !shown || !shown->summaryURL || activeExportFormat_) return;
  std::optional<fs::path> chosen;
  if (deps_.chooseExportDestination) {
    chosen = deps_.chooseExportDestination(*shown, *format);
  } else {
    const QString upperName = q(upper(*format));
    if (const auto file = FilePanels::save("Export Recap", q((shown->folderURL / defaultExportFileName(*shown, *format)).string()),
                                           QStringLiteral("%1 (*.%2)").arg(upperName, q(extensionText(*format)))))
      chosen = fs::path(file->toStdString());
  }
  if (!chosen) return;
  const fs::path output = withExportExtension(*chosen, *format);
  activeExportFormat_ = format;
  exportError_.reset();
  changes_.publish();

  const fs::path folder = shown->folderURL;
  const auto candidates = deps_.toolCandidates.empty() ? MurmelvaneCLIRunner::candidateBinaries() : deps_.toolCandidates;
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

void RecapsPageModel::beginRename() {
  const auto shown = selectedSession();
  if (!shown || renamingSessionID_) return;
  renameTitleText_ = shown->title;
  renameSession_ = shown;
  changes_.publish();
}

void RecapsPageModel::cancelRename() {
  if (isRenamingSheetSession()) return;  // the sheet stays up while its rename runs
  renameSession_.reset();
  changes_.publish();
}

void RecapsPageModel::submitRename() {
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
      library_->reload();
    });
  });
}

void RecapsPageModel::regenerateRecap() {
  const auto shown = selectedSession();
  if (!shown || shown->hasRecap() || !shown->transcriptURL || generatingRecapSessionID_) return;
  generatingRecapSessionID_ = shown->id;
  recapGenerationError_.reset();
  changes_.publish();
  const std::optional<std::string> provider = deps_.aiProvider ? deps_.aiProvider() : std::nullopt;
  const auto candidates = deps_.toolCandidates.empty() ? MurmelvaneCLIRunner::candidateBinaries() : deps_.toolCandidates;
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
      library_->reload();
      announce("Recap generated", false);
    });
  });
}

void RecapsPageModel::openPeopleEditor() {
  const auto shown = selectedSession();
  if (!shown || !deps_.makePeopleEditor) return;
  closePeopleEditor();
  peopleEditor_ = deps_.makePeopleEditor(
      *shown, platform::Lifeline::Ref(lifeline_.ref()).guard([this] { library_->reload(); }), this);
  changes_.announce(&RecapsPageModel::peopleEditorChanged);
}

void RecapsPageModel::closePeopleEditor() {
  if (!peopleEditor_) return;
  // A running regeneration goes on; its editor lives until it has reported.
  peopleEditor_->close();
  peopleEditor_ = nullptr;
  changes_.announce(&RecapsPageModel::peopleEditorChanged);
}

void RecapsPageModel::retryDriveUpload() {
  const auto shown = selectedSession();
  if (!shown || retryingDriveSessionID_) return;
  retryingDriveSessionID_ = shown->id;
  changes_.publish();
  platform::Kept<CloudSyncManager> service = deps_.cloudSync ? deps_.cloudSync->service() : platform::Kept<CloudSyncManager>();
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
      library_->reload();
      if (failure) driveRetryError_ = Alert{nextID(), *failure};
      changes_.publish();
    });
  });
}

void RecapsPageModel::fixDriveConnection() {
  const auto shown = selectedSession();
  if (!shown) return;
  if (deps_.cloudSync) deps_.cloudSync->chooseDriveFolder(folderSlug(*shown), std::nullopt);
  openCloudSyncSettings();
}

void RecapsPageModel::openCloudSyncSettings() {
  if (deps_.openCloudSyncSettings) deps_.openCloudSyncSettings();
}

void RecapsPageModel::openChipLink(const QString& key) {
  const auto shown = selectedSession();
  if (!shown) return;
  for (const auto& chip : metadataChips(*shown)) {
    if (q(chip.key) == key && chip.link) openPreviewLink(q(*chip.link));
  }
}

void RecapsPageModel::openPreviewLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  // Links come from files other programs and people write: only absolute https links open.
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return;
  if (deps_.openLink) {
    deps_.openLink(link.toStdString());
  } else {
    DesktopLaunch::open(url.toString(QUrl::FullyEncoded));
  }
}

void RecapsPageModel::openShownRecapFile() {
  const auto shown = selectedSession();
  if (!shown || !shown->summaryURL) return;
  if (deps_.openFile) {
    deps_.openFile(*shown->summaryURL);
  } else {
    DesktopLaunch::open(q(shown->summaryURL->string()));
  }
}

void RecapsPageModel::openShownTranscriptFile() {
  const auto shown = selectedSession();
  if (!shown || !shown->transcriptURL) return;
  if (deps_.openFile) {
    deps_.openFile(*shown->transcriptURL);
  } else {
    DesktopLaunch::open(q(shown->transcriptURL->string()));
  }
}

void RecapsPageModel::dismissExportError() {
  exportError_.reset();
  changes_.publish();
}

void RecapsPageModel::dismissDeleteError() {
  deleteError_.reset();
  changes_.publish();
}

void RecapsPageModel::dismissDriveRetryError() {
  driveRetryError_.reset();
  changes_.publish();
}

}  // namespace murmelvane::app
