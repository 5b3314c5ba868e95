// The shown meeting's pane: its chips, banner, People button and recap preview.
#include "app/recaps/RecapSessionDetailModel.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <map>

#include "app/drive/CloudSyncModel.h"
#include "app/recaps/MarkdownRecapPreview.h"
#include "app/recaps/RecapSessionFilterModel.h"
#include "app/recaps/RecapSessionListModel.h"
#include "app/sessions/RecapFolderRules.h"
#include "app/sessions/RecapLibraryScan.h"
#include "app/state/RecapLibrary.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

QString paneText(const std::string& text) {
  return QString::fromStdString(text);
}

const std::vector<std::string>& driveHosts() {
  static const std::vector<std::string> hosts = {"drive.google.com", "docs.google.com"};
  return hosts;
}

}  // namespace

std::optional<std::string> RecapSessionDetailModel::readText(const fs::path& file) {
  try {
    std::string text = platform::AtomicFile::read(file);
    if (!Text::isValidUtf8(text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

RecapSessionDetailModel::RecapSessionDetailModel(RecapSessionFilterModel& sessions, RecapLibrary& library,
                                                 CloudSyncModel* cloudSync, platform::TaskScope tasks,
                                                 QObject* parent)
    : QObject(parent),
      sessions_(sessions),
      library_(library),
      cloudSync_(cloudSync),
      tasks_(std::move(tasks)),
      chipRows_(new KeyedListModel({"chipKey", "label", "symbol", "isAsset", "help", "isLink"}, this)),
      previewRows_(new KeyedListModel({"kind", "level", "styleLevel", "marker", "source"}, this)) {}

RecapSessionDetailModel::~RecapSessionDetailModel() {
  lifeline_.end();
}

// --- derived values ------------------------------------------------------------------------------------

std::string RecapSessionDetailModel::detailDateText(platform::TimePoint date) {
  if (date == RecapLibraryScan::distantPast()) return "";
  return platform::Dates::formatInLocale(date, platform::Dates::Length::medium,
                                         platform::Dates::Length::shortForm);
}

std::string RecapSessionDetailModel::normalizedProviderKey(std::string_view name) {
  std::u32string kept;
  for (char32_t c : Text::toUtf32(Text::lowercased(name))) {
    if (Text::isAlphanumeric(c) && !Text::isMark(c)) kept.push_back(c);
  }
  return Text::fromUtf32(kept);
}

std::optional<std::string> RecapSessionDetailModel::providerAssetName(std::string_view providerName) {
  static const std::map<std::string, std::string> assets = {
      {"codex", "ProviderCodex"},       {"claude", "ProviderClaude"},
      {"claudecode", "ProviderClaude"}, {"antigravity", "ProviderAntigravity"},
      {"gemini", "ProviderGemini"},     {"chatgpt", "ProviderOpenAI"},
      {"openai", "ProviderOpenAI"}};
  auto found = assets.find(normalizedProviderKey(providerName));
  if (found == assets.end()) return std::nullopt;
  return found->second;
}

bool RecapSessionDetailModel::isOpenableDriveLink(const std::string& link) {
  const QUrl url(paneText(link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || !url.userInfo().isEmpty()) return false;
  const std::string host = url.host().toLower().toStdString();
  return std::find(driveHosts().begin(), driveHosts().end(), host) != driveHosts().end();
}

std::string RecapSessionDetailModel::folderSlug(const RecapSession& session) {
  // The recording folder is the hint's first component inside the data directory; a year or a
  // session outside the data directory belongs to no recording folder.
  if (!session.folderHint || session.folderHint->starts_with("/")) return "";
  const std::string name = RecapSessionListModel::folderName(session);
  return name == RecapFolderRules::mainFolderName ? "" : name;
}

std::vector<RecapSessionDetailModel::Chip> RecapSessionDetailModel::metadataChips(
    const RecapSession& session) const {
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
    chips.push_back(
        {"folder", RecapSessionListModel::folderName(session), "folder", false, "", std::nullopt});
  }
  if (const auto& sync = session.cloudSync) {
    const std::string status = Text::lowercased(sync->status);
    const std::string name = sync->destinationName.value_or("Google Drive");
    Chip chip{"drive", "Drive", "GoogleDrive", true, "", std::nullopt};
    if (status == "uploaded") {
      chip.help = "Uploaded to " + name;
    } else if (status == "failed") {
      chip = {"drive",
              "Drive failed",
              "exclamationmark.icloud",
              false,
              sync->error ? "Drive upload failed: " + *sync->error : "Drive upload failed",
              std::nullopt};
    } else if (status == "uploading") {
      chip.text = "Drive pending";
      chip.help = "Upload to " + name + " is in progress";
    } else if (status == "skipped") {
      chip = {"drive",
              "Drive skipped",
              "icloud.slash",
              false,
              sync->error.value_or("Drive upload was skipped"),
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

bool RecapSessionDetailModel::shouldShowDriveStatus(const RecapSession& session) const {
  if (session.cloudSync) return Text::lowercased(session.cloudSync->status) == "failed";
  if (!cloudSync_) return false;
  const CloudSyncSettings& state = cloudSync_->state();
  const FolderCloudRoute route = CloudSyncManager::route(state, folderSlug(session));
  return CloudSyncManager::destination(state, route.destinationId).has_value();
}

std::optional<std::string> RecapSessionDetailModel::shownRecapText() const {
  if (!shown_ || selectedSummaryID_ != shown_->id) return std::nullopt;
  return selectedSummaryText_;
}

// --- view properties ---------------------------------------------------------------------------------

bool RecapSessionDetailModel::isLoading() const {
  return library_.isLoading();
}

QString RecapSessionDetailModel::bodyState() const {
  if (!library_.sessions().empty()) return "browser";
  return library_.isLoading() ? "loading" : "empty";
}

QString RecapSessionDetailModel::selectedTitle() const {
  return shown_ ? paneText(shown_->title) : QString();
}

bool RecapSessionDetailModel::selectedHasRecap() const {
  return shown_ && shown_->hasRecap();
}

bool RecapSessionDetailModel::selectedHasTranscript() const {
  return shown_ && shown_->transcriptURL;
}

bool RecapSessionDetailModel::showsDriveBanner() const {
  return shown_ && shouldShowDriveStatus(*shown_);
}

QString RecapSessionDetailModel::driveBannerMessage() const {
  if (shown_ && shown_->cloudSync && shown_->cloudSync->error) return paneText(*shown_->cloudSync->error);
  return "This recap has a Drive destination but no successful upload record.";
}

QString RecapSessionDetailModel::detailBody() const {
  const auto& shown = shown_;
  if (!shown) return "";
  if (!shown->hasRecap()) return "missing";
  const bool mine = selectedSummaryID_ == shown->id;
  if (mine && isLoadingSelectedSummary_ && !selectedSummaryText_) return "loading";
  if (mine && selectedSummaryText_) return "preview";
  if (mine && isLoadingSelectedSummary_) return "loading";
  return mine ? "failed" : "loading";
}

QString RecapSessionDetailModel::peopleLabel() const {
  if (!shown_ || shown_->peopleCount == 0) return "People";
  return QStringLiteral("People (%1)").arg(shown_->peopleCount);
}

QString RecapSessionDetailModel::peopleHelp() const {
  return isRecapStale() ? "The people in this meeting changed after the recap was generated."
                        : "Who was in this meeting.";
}

bool RecapSessionDetailModel::isRecapStale() const {
  return shown_ && shown_->isRecapStale;
}

// --- refresh -----------------------------------------------------------------------------------------

void RecapSessionDetailModel::refresh() {
  sessions_.refresh();
  shown_ = sessions_.shownSession();
  const auto& shown = shown_;

  std::vector<KeyedListModel::Row> chips;
  if (shown) {
    for (const auto& chip : metadataChips(*shown)) {
      chips.push_back({paneText(chip.key),
                       {paneText(chip.key), paneText(chip.text), paneText(chip.icon), chip.isAsset,
                        paneText(chip.help), chip.link.has_value()}});
    }
  }
  chipRows_->setRows(std::move(chips));

  std::vector<KeyedListModel::Row> blocks;
  if (const auto text = shownRecapText()) {
    int index = 0;
    for (const auto& block : MarkdownRecapPreview::blocks(*text)) {
      static const char* kinds[] = {"blank", "rule", "heading", "bullet", "numbered", "paragraph"};
      blocks.push_back(
          {QString::number(index++),
           {kinds[static_cast<int>(block.kind)], block.level, MarkdownRecapPreview::styleLevel(block.level),
            paneText(block.marker), paneText(MarkdownRecapPreview::inlineMarkdownSource(block.text))}});
    }
  }
  previewRows_->setRows(std::move(blocks));

  // The recap-loading task is keyed by the shown session, its recap file and the scan.
  const std::string key = (shown ? shown->id : "") + "|" +
                          (shown && shown->summaryURL ? shown->summaryURL->string() : "") + "|" +
                          std::to_string(library_.reloadGeneration());
  if (key != summaryKey_) {
    summaryKey_ = key;
    loadSelectedSummary();
  }
  changes_.publish();
  emit shownSessionRefreshed();
}

void RecapSessionDetailModel::loadSelectedSummary() {
  const auto& shown = shown_;
  if (!shown) {
    selectedSummaryID_.reset();
    selectedSummaryText_.reset();
    isLoadingSelectedSummary_ = false;
    return;
  }
  if (selectedSummaryID_ != shown->id) {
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
  tasks_.run([this, owner, id, file](std::stop_token) {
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

void RecapSessionDetailModel::cacheRecapText(const std::string& sessionID, std::string text) {
  if (selectedSummaryID_ != sessionID) return;
  selectedSummaryText_ = std::move(text);
  refresh();
}

void RecapSessionDetailModel::forgetSession(const std::string& sessionID) {
  if (selectedSummaryID_ != sessionID) return;
  selectedSummaryID_.reset();
  selectedSummaryText_.reset();
  isLoadingSelectedSummary_ = false;
}

}  // namespace murmelvane::app
