// The recorder bar's tags-and-people panel: the running session's tags (tags.txt) with the frequent
// tags offered from frequent-tags.txt, and the people of the meeting (metadata.json) with the people
// seen in earlier sessions offered as the person is typed. Every change is written at once, off the
// main thread, and what the panel lists afterwards is what the files hold; a change that did not
// reach the files says so in the status line.
//
// Threading: main thread. The files are read and written on the model's own queue, one job after
// the other, so results come back in the order the person asked for them.
#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/people/ParticipantDirectoryLoader.h"
#include "app/people/SessionPeopleService.h"
#include "core/people/ParticipantDirectory.h"
#include "core/session/SessionContext.h"
#include "platform/Lifeline.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class PanelTimers;

class OverlayTagsPeopleModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the recorder bar's model")
  Q_PROPERTY(QStringList tags READ tagsForView NOTIFY tagsChanged FINAL)
  Q_PROPERTY(QStringList tagSuggestions READ tagSuggestionsForView NOTIFY tagsChanged FINAL)
  Q_PROPERTY(QStringList people READ peopleForView NOTIFY peopleChanged FINAL)
  Q_PROPERTY(QStringList peopleSuggestions READ peopleSuggestionsForView NOTIFY peopleSuggestionsChanged FINAL)
  Q_PROPERTY(QString newTag READ newTagForView WRITE setNewTag NOTIFY newTagChanged FINAL)
  Q_PROPERTY(QString newPerson READ newPersonForView WRITE setNewPerson NOTIFY newPersonChanged FINAL)
  Q_PROPERTY(QString panelStatus READ panelStatusForView NOTIFY panelStatusChanged FINAL)
  Q_PROPERTY(bool panelStatusIsFailure READ panelStatusIsFailure NOTIFY panelStatusChanged FINAL)
  // The status line's symbol: a check mark, or a warning for a change that was not made.
  Q_PROPERTY(QString panelStatusSymbol READ panelStatusSymbol NOTIFY panelStatusChanged FINAL)

 public:
  static constexpr std::chrono::milliseconds statusDuration{1800};
  static constexpr int peopleSuggestionLimit = 4;
  static constexpr const char* frequentTagsFileName = "frequent-tags.txt";

  struct Environment {
    // The data directory, asked on the model's queue; the settings file's when empty.
    std::function<std::filesystem::path()> dataDirectory;
    // The interface's people directory; none offers no people.
    ParticipantDirectoryLoader::Cache* directory = nullptr;
    // Main thread: the meeting under way in the calendar, merged into the people shown.
    std::function<std::optional<SessionContext>()> ongoingCalendarContext;
    // Main thread: the address of the first connected calendar account, adopted by a session
    // that has none.
    std::function<std::optional<std::string>()> accountEmail;
    PanelTimers* timers = nullptr;  // the application's when null
  };

  explicit OverlayTagsPeopleModel(Environment environment, QObject* parent = nullptr);
  ~OverlayTagsPeopleModel() override;

  // The bar came on screen: empties both lists, reads the session's tags and people and the
  // frequent tags, and loads the people directory.
  void appear();
  // The recorder moved to another session (or none): both lists are read again for it.
  void setSessionFolder(const std::optional<std::filesystem::path>& folder);
  const std::optional<std::filesystem::path>& sessionFolder() const { return sessionFolder_; }

  Q_INVOKABLE void addTypedTag();
  Q_INVOKABLE void addSuggestedTag(const QString& tag);
  Q_INVOKABLE void removeTag(const QString& tag);
  Q_INVOKABLE void addTypedPerson();
  Q_INVOKABLE void addPerson(const QString& name);
  Q_INVOKABLE void removePerson(const QString& display);

  // The rules, without state.
  // frequent-tags.txt: lines trimmed of spaces and tabs, empty lines and "#" comments skipped,
  // everything else as written (duplicates included).
  static std::vector<std::string> parseFrequentTags(std::string_view text);
  // The typed tag as stored: trimmed of spaces and tabs, lower-cased.
  static std::string typedTag(std::string_view text);
  // The frequent tags not on the session (exact comparison), in their order.
  static std::vector<std::string> availableSuggestions(const std::vector<std::string>& suggested,
                                                       const std::vector<std::string>& tags);

  const std::vector<std::string>& tags() const { return tags_; }
  const std::vector<std::string>& suggestedTags() const { return suggestedTags_; }
  const std::vector<SessionPerson>& people() const { return people_; }
  const std::optional<std::string>& panelStatus() const { return panelStatus_; }
  std::vector<std::string> peopleSuggestions() const;

  QStringList tagsForView() const;
  QStringList tagSuggestionsForView() const;
  QStringList peopleForView() const;
  QStringList peopleSuggestionsForView() const;
  QString newTagForView() const { return QString::fromStdString(newTag_); }
  QString newPersonForView() const { return QString::fromStdString(newPerson_); }
  void setNewTag(const QString& text);
  void setNewPerson(const QString& text);
  QString panelStatusForView() const { return QString::fromStdString(panelStatus_.value_or("")); }
  bool panelStatusIsFailure() const { return panelStatus_ && statusIsFailure_; }
  QString panelStatusSymbol() const;

 signals:
  void tagsChanged();
  void peopleChanged();
  void peopleSuggestionsChanged();
  void newTagChanged();
  void newPersonChanged();
  void panelStatusChanged();
  // A list's length changed: the bar's height follows.
  void contentChanged();

 private:
  struct TagEditOutcome;
  void loadTags();
  void loadPeople();
  void loadFrequentTags();
  void loadPeopleDirectory();
  // Runs an edit of tags.txt on the queue; `saved` is the status shown when it wrote.
  void editTags(std::function<bool(std::vector<std::string>&)> change, std::optional<std::string> saved,
                const std::string& failurePrefix);
  // Runs an edit of the session's people on the queue, then reloads them; `saved` is the status shown
  // when it succeeded.
  void editPeople(std::function<void(const std::filesystem::path& folder)> change,
                  std::optional<std::string> saved, const std::string& failurePrefix);
  void setTags(std::vector<std::string> tags);
  void setPeople(std::vector<SessionPerson> people);
  void showPanelStatus(std::string message, bool failure);
  std::filesystem::path dataDirectory() const;

  Environment environment_;
  PanelTimers& timers_;
  std::optional<std::filesystem::path> sessionFolder_;
  // Grows at each session change: results for an earlier session are dropped.
  std::uint64_t sessionGeneration_ = 0;
  std::vector<std::string> tags_;
  std::vector<std::string> suggestedTags_;
  std::vector<SessionPerson> people_;
  ParticipantDirectory peopleDirectory_;
  std::string newTag_;
  std::string newPerson_;
  std::optional<std::string> panelStatus_;
  bool statusIsFailure_ = false;
  std::uint64_t statusGeneration_ = 0;
  platform::SerialQueue files_{"Overlay tags and people"};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
