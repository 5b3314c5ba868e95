// The session people editor: its list, edits, suggestions and the recap's regeneration.
#include "app/recaps/SessionPeopleEditorModel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "app/kit/PanelTimers.h"
#include "app/tool/MurmelvaneCLIRunner.h"
#include "core/session/SessionContextStore.h"
#include "platform/TaskScope.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

struct PeopleRead {
  std::vector<SessionPerson> people;
  bool isStale = false;
};

PeopleRead readPeople(const fs::path& folder) {
  PeopleRead read;
  read.people = SessionPeopleService::people(folder);
  if (const auto metadata = SessionPeopleService::metadataDictionary(folder)) {
    read.isStale = SessionContextStore::isRecapStale(*metadata);
  }
  return read;
}

std::string errorText(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

}  // namespace

SessionPeopleEditorModel::SessionPeopleEditorModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      peopleRows_(new KeyedListModel({"display", "affiliation", "isCalendar", "removeHelp", "isLast"}, this)),
      suggestionRows_(new KeyedListModel({"suggestion", "help"}, this)),
      sideRows_(new KeyedListModel({"value", "label"}, this)) {
  if (!deps_.tasks) throw std::invalid_argument("SessionPeopleEditorModel needs a task scope");
  if (!deps_.timers) deps_.timers = &PanelTimers::system();
  sideRows_->setRows({{"automatic", {"automatic", "Auto"}},
                      {"internal", {"internal", "Internal"}},
                      {"external", {"external", "External"}}});
  changes_.settle();
}

SessionPeopleEditorModel::~SessionPeopleEditorModel() { lifeline_.end(); }

std::string SessionPeopleEditorModel::shortDuration(double seconds) {
  long long whole = std::llround(seconds);
  if (whole < 1) whole = 1;
  if (whole <= 59) return std::to_string(whole) + "s";
  const long long rest = whole % 60;
  return std::to_string(whole / 60) + "m" + (rest ? " " + std::to_string(rest) + "s" : "");
}

std::string SessionPeopleEditorModel::progressText(std::optional<double> estimate, double elapsed) {
  const std::string lead = "Rewriting the recap with these people\u2026 ";
  if (!estimate) return lead + shortDuration(elapsed) + " elapsed";
  const double remaining = *estimate - elapsed;
  if (remaining > 0) return lead + "about " + shortDuration(remaining) + " left";
  return lead + "taking longer than the usual " + shortDuration(*estimate);
}

double SessionPeopleEditorModel::progressFraction(std::optional<double> estimate, double elapsed) {
  if (!estimate || !(*estimate > 0)) return 0;
  return std::min(elapsed / *estimate, 0.95);
}

std::vector<ParticipantDirectory::Entry> SessionPeopleEditorModel::suggestions() const {
  std::set<std::string> excluded;
  for (const auto& person : people_) excluded.insert(person.display);
  return directory_.suggestions(newPerson_, excluded, suggestionLimit);
}

void SessionPeopleEditorModel::setNewPerson(const QString& text) {
  if (newPerson_ == text.toStdString()) return;
  newPerson_ = text.toStdString();
  refresh();
}

void SessionPeopleEditorModel::setAffiliation(const QString& choice) {
  if (sideRows_->indexOf(choice) < 0) return;
  affiliation_ = choice.toStdString();
  changes_.publish();
}

int SessionPeopleEditorModel::affiliationIndex() const {
  return std::max(sideRows_->indexOf(QString::fromStdString(affiliation_)), 0);
}

bool SessionPeopleEditorModel::canAdd() const { return !Text::trim(newPerson_, Text::Set::whitespace).empty(); }

void SessionPeopleEditorModel::refresh() {
  std::vector<KeyedListModel::Row> rows;
  for (std::size_t i = 0; i < people_.size(); ++i) {
    const SessionPerson& person = people_[i];
    const bool calendar = person.source == ParticipantSource::calendar;
    const QString display = QString::fromStdString(person.display);
    QString help = "Remove " + display;
    if (calendar) help += ", who was invited but did not attend";
    rows.push_back({display,
                    {display, QString::fromStdString(rawValue(person.affiliation)), calendar, help,
                     i + 1 == people_.size()}});
  }
  // Rows are keyed by display; a second row with the same display would break the keys.
  std::vector<KeyedListModel::Row> unique;
  for (auto& row : rows) {
    if (std::none_of(unique.begin(), unique.end(), [&](const auto& kept) { return kept.key == row.key; }))
      unique.push_back(std::move(row));
  }
  peopleRows_->setRows(std::move(unique));

  std::vector<KeyedListModel::Row> chips;
  for (const auto& entry : suggestions()) {
    const QString display = QString::fromStdString(entry.display);
    chips.push_back({display,
                     {display, QStringLiteral("Seen in %1 session%2").arg(entry.count).arg(entry.count == 1 ? "" : "s")}});
  }
  suggestionRows_->setRows(std::move(chips));
  changes_.publish();
}

void SessionPeopleEditorModel::appear() {
  reloadPeople();
  if (!deps_.loadDirectory) return;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, load = deps_.loadDirectory](std::stop_token) {
    ParticipantDirectory directory = load();
    owner.post([this, directory = std::move(directory)]() mutable {
      directory_ = std::move(directory);
      directoryLoaded_ = true;
      refresh();
    });
  });
}

void SessionPeopleEditorModel::reloadPeople() {
  ++pendingEdits_;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, folder = deps_.sessionFolder](std::stop_token) {
    PeopleRead read = readPeople(folder);
    owner.post([this, read = std::move(read)]() mutable {
      --pendingEdits_;
      people_ = std::move(read.people);
      isStale_ = read.isStale;
      refresh();
    });
  });
}

// Runs an edit on a worker; a failure is shown and leaves the list and the field as they were.
void SessionPeopleEditorModel::edit(std::function<void()> change) {
  ++pendingEdits_;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, change = std::move(change)](std::stop_token) {
    std::optional<std::string> failure;
    try {
      change();
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    owner.post([this, failure] {
      --pendingEdits_;
      if (failure) {
        errorMessage_ = failure;
        changes_.publish();
        return;
      }
      if (deps_.invalidateDirectory) deps_.invalidateDirectory();
      reloadPeople();
    });
  });
}

void SessionPeopleEditorModel::addNewPerson() {
  const std::string text = Text::trim(newPerson_, Text::Set::whitespace);
  if (text.empty()) return;
  errorMessage_.reset();
  statusMessage_.reset();
  std::optional<ParticipantAffiliation> affiliation;
  if (affiliation_ == "internal") affiliation = ParticipantAffiliation::internal;
  if (affiliation_ == "external") affiliation = ParticipantAffiliation::external;
  const std::optional<std::string> account = deps_.accountEmail ? deps_.accountEmail() : std::nullopt;
  const fs::path folder = deps_.sessionFolder;
  const std::string typed = newPerson_;
  changes_.publish();
  ++pendingEdits_;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, text, affiliation, account, folder, typed](std::stop_token) {
    std::optional<std::string> failure;
    try {
      SessionPeopleService::addPerson(text, affiliation, folder, account);
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    owner.post([this, failure, typed] {
      --pendingEdits_;
      if (failure) {
        errorMessage_ = failure;
        changes_.publish();
        return;
      }
      // The field empties only when it still holds what was added.
      if (newPerson_ == typed) newPerson_.clear();
      if (deps_.invalidateDirectory) deps_.invalidateDirectory();
      reloadPeople();
    });
  });
}

void SessionPeopleEditorModel::addSuggestion(const QString& display) {
  newPerson_ = display.toStdString();
  addNewPerson();
}

void SessionPeopleEditorModel::remove(const QString& display) {
  errorMessage_.reset();
  statusMessage_.reset();
  changes_.publish();
  edit([folder = deps_.sessionFolder, named = display.toStdString()] { SessionPeopleService::removePerson(named, folder); });
}

void SessionPeopleEditorModel::regenerate() {
  if (isRegenerating_) return;
  errorMessage_.reset();
  statusMessage_.reset();
  isRegenerating_ = true;
  estimate_ = deps_.regenerationEstimate ? deps_.regenerationEstimate() : std::nullopt;
  elapsed_ = 0;
  startedAt_ = deps_.timers->uptime();
  changes_.publish();
  deps_.timers->after(tickInterval, lifeline_.ref().guard([this] { tick(); }));

  const std::optional<std::string> provider = deps_.aiProvider ? deps_.aiProvider() : std::nullopt;
  const auto candidates = deps_.toolCandidates.empty() ? MurmelvaneCLIRunner::candidateBinaries() : deps_.toolCandidates;
  platform::Lifeline::Ref owner = lifeline_.ref();
  deps_.tasks.run([this, owner, folder = deps_.sessionFolder, provider, candidates,
                   limit = deps_.timeLimit](std::stop_token) {
    std::optional<bool> regenerated;
    std::string failure;
    try {
      regenerated = SessionPeopleService::regenerateRecap(folder, provider, candidates, limit);
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    owner.post([this, regenerated, failure] {
      isRegenerating_ = false;
      startedAt_.reset();
      estimate_.reset();
      elapsed_ = 0;
      if (!regenerated) {
        errorMessage_ = failure;
      } else {
        statusMessage_ = *regenerated ? "Recap regenerated" : "Recap was already up to date";
        // Read again after the run: a person added meanwhile still shows the stale notice.
        reloadPeople();
        if (*regenerated && deps_.onRecapRegenerated) deps_.onRecapRegenerated();
      }
      changes_.publish();
      if (closed_) deleteLater();
    });
  });
}

void SessionPeopleEditorModel::tick() {
  if (!startedAt_) return;
  elapsed_ = std::chrono::duration<double>(deps_.timers->uptime() - *startedAt_).count();
  changes_.publish();
  deps_.timers->after(tickInterval, lifeline_.ref().guard([this] { tick(); }));
}

void SessionPeopleEditorModel::close() {
  closed_ = true;
  if (!isRegenerating_) deleteLater();
}

}  // namespace murmelvane::app
