// The tags-and-people panel's rules and its file work.
#include "app/panels/OverlayTagsPeopleModel.h"

#include <algorithm>
#include <set>

#include "app/kit/PanelTimers.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionTags.h"
#include "core/session/DataDirectoryReader.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

const platform::Log& tagsLog() {
  static const platform::Log log("panels", "Overlay");
  return log;
}

constexpr const char* noSessionReason = "no session is being recorded";

QStringList toList(const std::vector<std::string>& values) {
  QStringList list;
  for (const auto& value : values) list.push_back(QString::fromStdString(value));
  return list;
}

}  // namespace

struct OverlayTagsPeopleModel::TagEditOutcome {
  std::optional<std::vector<std::string>> tags;  // what the file holds, when it could be read
  bool wrote = false;
  std::optional<std::string> failure;
};

OverlayTagsPeopleModel::OverlayTagsPeopleModel(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      timers_(environment_.timers ? *environment_.timers : PanelTimers::system()) {}

OverlayTagsPeopleModel::~OverlayTagsPeopleModel() { lifeline_.end(); }

// --- rules ---------------------------------------------------------------------------------------

std::vector<std::string> OverlayTagsPeopleModel::parseFrequentTags(std::string_view text) {
  std::vector<std::string> tags;
  for (const auto& line : Text::split(text, "\n")) {
    std::string tag = Text::trim(line, Text::Set::whitespace);
    if (tag.empty() || tag.front() == '#') continue;
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::string OverlayTagsPeopleModel::typedTag(std::string_view text) {
  return Text::lowercased(Text::trim(text, Text::Set::whitespace));
}

std::vector<std::string> OverlayTagsPeopleModel::availableSuggestions(const std::vector<std::string>& suggested,
                                                                      const std::vector<std::string>& tags) {
  std::vector<std::string> available;
  for (const auto& tag : suggested) {
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) available.push_back(tag);
  }
  return available;
}

std::vector<std::string> OverlayTagsPeopleModel::peopleSuggestions() const {
  std::set<std::string> excluding;
  for (const auto& person : people_) excluding.insert(person.display);
  std::vector<std::string> displays;
  for (const auto& entry : peopleDirectory_.suggestions(newPerson_, excluding, peopleSuggestionLimit))
    displays.push_back(entry.display);
  return displays;
}

// --- loading -------------------------------------------------------------------------------------

fs::path OverlayTagsPeopleModel::dataDirectory() const {
  return dataDirectoryReader(environment_.dataDirectory)();
}

void OverlayTagsPeopleModel::appear() {
  ++sessionGeneration_;
  setTags({});
  setPeople({});
  loadTags();
  loadPeople();
  loadFrequentTags();
  loadPeopleDirectory();
}

void OverlayTagsPeopleModel::setSessionFolder(const std::optional<fs::path>& folder) {
  if (folder == sessionFolder_) return;
  sessionFolder_ = folder;
  ++sessionGeneration_;
  setTags({});
  setPeople({});
  loadTags();
  loadPeople();
}

void OverlayTagsPeopleModel::loadTags() {
  if (!sessionFolder_) return;
  const fs::path file = preferredSessionFile(*sessionFolder_, SessionFileKind::tags);
  const auto generation = sessionGeneration_;
  files_.async([this, file, generation, ref = lifeline_.ref()] {
    SessionTags::ReadResult read = SessionTags::read(file);
    ref.post([this, read = std::move(read), generation] {
      if (generation != sessionGeneration_) return;
      // A file that cannot be read leaves the list as it was (just emptied): its tags are kept on
      // disk and an edit will not overwrite them.
      if (read.problem) {
        tagsLog().error("The session's tags could not be read: " + *read.problem);
        return;
      }
      setTags(read.tags);
    });
  });
}

void OverlayTagsPeopleModel::loadPeople() {
  if (!sessionFolder_) return;
  const fs::path folder = *sessionFolder_;
  const std::optional<SessionContext> calendar =
      environment_.ongoingCalendarContext ? environment_.ongoingCalendarContext() : std::nullopt;
  const auto generation = sessionGeneration_;
  files_.async([this, folder, calendar, generation, ref = lifeline_.ref()] {
    std::vector<SessionPerson> people;
    if (auto context = SessionPeopleService::mergedSessionContext(folder, calendar)) {
      for (const MeetingParticipant& participant : context->participants)
        people.push_back({participant.displayValue(), participant.affiliation, participant.source});
    }
    ref.post([this, people = std::move(people), generation]() mutable {
      if (generation == sessionGeneration_) setPeople(std::move(people));
    });
  });
}

void OverlayTagsPeopleModel::loadFrequentTags() {
  files_.async([this, ref = lifeline_.ref()] {
    const fs::path file = dataDirectory() / frequentTagsFileName;
    std::optional<std::vector<std::string>> tags;
    try {
      std::error_code error;
      if (fs::exists(file, error)) {
        const std::string text = platform::AtomicFile::read(file);
        // Not UTF-8 text counts as no file.
        if (Text::isValidUtf8(text)) tags = parseFrequentTags(text);
      }
    } catch (const Error& failure) {
      tagsLog().error("The frequent tags could not be read: " + failure.description());
    }
    if (!tags) return;
    ref.post([this, tags = std::move(*tags)]() mutable {
      suggestedTags_ = std::move(tags);
      emit tagsChanged();
      emit contentChanged();
    });
  });
}

void OverlayTagsPeopleModel::loadPeopleDirectory() {
  if (environment_.directory == nullptr) return;
  ParticipantDirectoryLoader::Cache* cache = environment_.directory;
  files_.async([this, cache, ref = lifeline_.ref()] {
    ParticipantDirectory directory = cache->directory(dataDirectory());
    ref.post([this, directory = std::move(directory)]() mutable {
      peopleDirectory_ = std::move(directory);
      emit peopleSuggestionsChanged();
    });
  });
}

// --- tags ----------------------------------------------------------------------------------------

void OverlayTagsPeopleModel::addTypedTag() {
  const std::string tag = typedTag(newTag_);
  setNewTag({});
  if (tag.empty() || std::find(tags_.begin(), tags_.end(), tag) != tags_.end()) return;
  editTags(
      [tag](std::vector<std::string>& tags) {
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return false;
        tags.push_back(tag);
        return true;
      },
      "Tag saved", "Tag not saved");
}

void OverlayTagsPeopleModel::addSuggestedTag(const QString& value) {
  const std::string tag = value.toStdString();
  if (std::find(tags_.begin(), tags_.end(), tag) != tags_.end()) return;
  // A suggestion goes in as the frequent-tags file writes it.
  editTags(
      [tag](std::vector<std::string>& tags) {
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return false;
        tags.push_back(tag);
        return true;
      },
      std::nullopt, "Tag not saved");
}

void OverlayTagsPeopleModel::removeTag(const QString& value) {
  const std::string tag = value.toStdString();
  editTags(
      [tag](std::vector<std::string>& tags) {
        const auto before = tags.size();
        std::erase(tags, tag);
        return tags.size() != before;
      },
      std::nullopt, "Tag not removed");
}

void OverlayTagsPeopleModel::editTags(std::function<bool(std::vector<std::string>&)> change,
                                      std::optional<std::string> saved, const std::string& failurePrefix) {
  if (!sessionFolder_) {
    showPanelStatus(failurePrefix + ": " + noSessionReason, true);
    return;
  }
  const fs::path folder = *sessionFolder_;
  const auto generation = sessionGeneration_;
  files_.async([this, folder, change = std::move(change), saved = std::move(saved), failurePrefix, generation,
                ref = lifeline_.ref()] {
    TagEditOutcome outcome;
    try {
      SessionTags::EditResult edited = SessionTags::edit(folder, change);
      if (edited.problem) {
        outcome.failure = "tags.txt could not be read";
        tagsLog().error("The session's tags were left unchanged: " + *edited.problem);
      } else {
        outcome.tags = std::move(edited.tags);
        outcome.wrote = edited.changed;
      }
    } catch (const Error& failure) {
      outcome.failure = failure.description();
      // What the file holds after a failed write.
      SessionTags::ReadResult read = SessionTags::read(preferredSessionFile(folder, SessionFileKind::tags));
      if (!read.problem) outcome.tags = std::move(read.tags);
    }
    ref.post([this, outcome = std::move(outcome), saved, failurePrefix, generation]() mutable {
      if (generation != sessionGeneration_) return;
      if (outcome.tags) setTags(std::move(*outcome.tags));
      if (outcome.failure) {
        showPanelStatus(failurePrefix + ": " + *outcome.failure, true);
      } else if (saved) {
        showPanelStatus(*saved, false);
      }
    });
  });
}

void OverlayTagsPeopleModel::setTags(std::vector<std::string> tags) {
  if (tags == tags_) return;
  const bool resized = tags.size() != tags_.size();
  tags_ = std::move(tags);
  emit tagsChanged();
  if (resized) emit contentChanged();
}

// --- people --------------------------------------------------------------------------------------

void OverlayTagsPeopleModel::addTypedPerson() { addPerson(QString::fromStdString(newPerson_)); }

void OverlayTagsPeopleModel::addPerson(const QString& value) {
  const std::string name = Text::trim(value.toStdString(), Text::Set::whitespace);
  setNewPerson({});
  if (name.empty()) return;
  if (!sessionFolder_) {
    showPanelStatus(std::string("Not added: ") + noSessionReason, true);
    return;
  }
  const std::optional<std::string> account = environment_.accountEmail ? environment_.accountEmail() : std::nullopt;
  editPeople(
      [name, account](const fs::path& folder) {
        SessionPeopleService::addPerson(name, std::nullopt, folder, account);
      },
      "Added to this meeting", "Not added");
}

void OverlayTagsPeopleModel::removePerson(const QString& value) {
  if (!sessionFolder_) return;
  const std::string display = value.toStdString();
  editPeople([display](const fs::path& folder) { SessionPeopleService::removePerson(display, folder); },
             std::nullopt, "Not removed");
}

void OverlayTagsPeopleModel::editPeople(std::function<void(const fs::path&)> change,
                                        std::optional<std::string> saved, const std::string& failurePrefix) {
  if (!sessionFolder_) return;
  const fs::path folder = *sessionFolder_;
  const auto generation = sessionGeneration_;
  ParticipantDirectoryLoader::Cache* cache = environment_.directory;
  files_.async([this, folder, change = std::move(change), saved = std::move(saved), failurePrefix, generation,
                cache, ref = lifeline_.ref()] {
    std::optional<std::string> failure;
    try {
      change(folder);
      if (cache) cache->invalidate();
    } catch (const Error& error) {
      failure = error.description();
    }
    ref.post([this, failure, saved, failurePrefix, generation] {
      if (generation != sessionGeneration_) return;
      loadPeople();
      if (failure) {
        showPanelStatus(failurePrefix + ": " + *failure, true);
      } else if (saved) {
        showPanelStatus(*saved, false);
      }
    });
  });
}

void OverlayTagsPeopleModel::setPeople(std::vector<SessionPerson> people) {
  if (people == people_) return;
  const bool resized = people.size() != people_.size();
  people_ = std::move(people);
  emit peopleChanged();
  emit peopleSuggestionsChanged();
  if (resized) emit contentChanged();
}

// --- fields and status ---------------------------------------------------------------------------

void OverlayTagsPeopleModel::setNewTag(const QString& text) {
  const std::string value = text.toStdString();
  if (value == newTag_) return;
  newTag_ = value;
  emit newTagChanged();
}

void OverlayTagsPeopleModel::setNewPerson(const QString& text) {
  const std::string value = text.toStdString();
  if (value == newPerson_) return;
  newPerson_ = value;
  emit newPersonChanged();
  emit peopleSuggestionsChanged();
}

void OverlayTagsPeopleModel::showPanelStatus(std::string message, bool failure) {
  // Each status has its own expiry: an older one's never clears a newer one, even with the same text.
  const auto generation = ++statusGeneration_;
  panelStatus_ = std::move(message);
  statusIsFailure_ = failure;
  emit panelStatusChanged();
  emit contentChanged();
  timers_.after(statusDuration, [this, generation, ref = lifeline_.ref()] {
    if (!ref.isAlive() || generation != statusGeneration_) return;
    panelStatus_.reset();
    emit panelStatusChanged();
    emit contentChanged();
  });
}

QString OverlayTagsPeopleModel::panelStatusSymbol() const {
  return panelStatusIsFailure() ? QStringLiteral("exclamationmark.triangle.fill")
                                : QStringLiteral("checkmark.circle.fill");
}

QStringList OverlayTagsPeopleModel::tagsForView() const { return toList(tags_); }

QStringList OverlayTagsPeopleModel::tagSuggestionsForView() const {
  return toList(availableSuggestions(suggestedTags_, tags_));
}

QStringList OverlayTagsPeopleModel::peopleForView() const {
  QStringList list;
  for (const auto& person : people_) list.push_back(QString::fromStdString(person.display));
  return list;
}

QStringList OverlayTagsPeopleModel::peopleSuggestionsForView() const { return toList(peopleSuggestions()); }

}  // namespace murmelvane::app
