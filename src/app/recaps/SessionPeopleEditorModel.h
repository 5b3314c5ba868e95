// The people editor of one recorded session: the people stored in its meeting context, adding a
// typed or suggested person and removing one, and the recap's regeneration through the tool with
// its progress against the expected time. Every change is on disk before the list shows it; the
// list is read back after each change.
//
// Threading: main thread; reads, edits and the tool run on workers.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/people/SessionPeopleService.h"
#include "core/people/ParticipantDirectory.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class PanelTimers;

class SessionPeopleEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the Recaps page")

  Q_PROPERTY(QString sessionTitle READ sessionTitle CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* people READ peopleRows CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* suggestions READ suggestionRows CONSTANT FINAL)
  Q_PROPERTY(QString suggestionsTitle READ suggestionsTitle NOTIFY suggestionsTitleChanged FINAL)
  Q_PROPERTY(QString newPerson READ newPerson WRITE setNewPerson NOTIFY newPersonChanged FINAL)
  // The sides a person added can be given, {value, label}: automatic, internal, external.
  Q_PROPERTY(murmelvane::app::KeyedListModel* sides READ sideRows CONSTANT FINAL)
  // "automatic", "internal" or "external".
  Q_PROPERTY(QString affiliation READ affiliation WRITE setAffiliation NOTIFY affiliationChanged FINAL)
  // Its place in the side list.
  Q_PROPERTY(int affiliationIndex READ affiliationIndex NOTIFY affiliationChanged FINAL)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged FINAL)
  Q_PROPERTY(bool isStale READ isStale NOTIFY isStaleChanged FINAL)
  Q_PROPERTY(bool isRegenerating READ isRegenerating NOTIFY isRegeneratingChanged FINAL)
  Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY canRegenerateChanged FINAL)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
  Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged FINAL)
  Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged FINAL)
  Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged FINAL)

 public:
  static constexpr int suggestionLimit = 6;
  static constexpr std::chrono::milliseconds tickInterval{500};

  struct Dependencies {
    std::filesystem::path sessionFolder;
    std::string sessionTitle;
    // Called after a regeneration that wrote a new recap.
    std::function<void()> onRecapRegenerated;
    // The people seen across sessions; called on a worker.
    std::function<ParticipantDirectory()> loadDirectory;
    // Empties the shared directory caches after a change.
    std::function<void()> invalidateDirectory;
    // The first connected calendar account's address, for a session without a recording account.
    std::function<std::optional<std::string>()> accountEmail;
    // Seconds a regeneration of the session is expected to take.
    std::function<std::optional<double>()> regenerationEstimate;
    // The preference "ai_provider".
    std::function<std::optional<std::string>()> aiProvider;
    std::vector<std::filesystem::path> toolCandidates;  // the installed tools when empty
    std::chrono::milliseconds timeLimit{SessionPeopleService::regenerationTimeLimit};
    PanelTimers* timers = nullptr;  // the application's when null
    // The scope the reads, edits and regenerations run in (required): its owner stops and joins
    // them before what they reach goes.
    platform::TaskScope tasks;
  };

  explicit SessionPeopleEditorModel(Dependencies dependencies, QObject* parent = nullptr);
  ~SessionPeopleEditorModel() override;

  // "1s", "45s", "1m 5s", "60m": whole seconds, halves away from zero, at least 1.
  static std::string shortDuration(double seconds);
  static std::string progressText(std::optional<double> estimate, double elapsed);
  static double progressFraction(std::optional<double> estimate, double elapsed);

  QString sessionTitle() const { return QString::fromStdString(deps_.sessionTitle); }
  KeyedListModel* peopleRows() const { return peopleRows_; }
  KeyedListModel* suggestionRows() const { return suggestionRows_; }
  KeyedListModel* sideRows() const { return sideRows_; }
  const std::vector<SessionPerson>& people() const { return people_; }
  std::vector<ParticipantDirectory::Entry> suggestions() const;
  QString suggestionsTitle() const { return newPerson_.empty() ? "Recent" : "Matches"; }
  QString newPerson() const { return QString::fromStdString(newPerson_); }
  void setNewPerson(const QString& text);
  QString affiliation() const { return QString::fromStdString(affiliation_); }
  void setAffiliation(const QString& choice);
  int affiliationIndex() const;
  bool canAdd() const;
  bool isStale() const { return isStale_; }
  bool isRegenerating() const { return isRegenerating_; }
  bool canRegenerate() const { return isStale_ && !isRegenerating_; }
  QString errorMessage() const { return QString::fromStdString(errorMessage_.value_or("")); }
  QString statusMessage() const { return QString::fromStdString(statusMessage_.value_or("")); }
  double progressFraction() const { return progressFraction(estimate_, elapsed_); }
  QString progressText() const { return QString::fromStdString(progressText(estimate_, elapsed_)); }
  bool hasLoadedDirectory() const { return directoryLoaded_; }
  bool isBusy() const { return pendingEdits_ > 0; }

  Q_INVOKABLE void appear();
  Q_INVOKABLE void addNewPerson();
  Q_INVOKABLE void addSuggestion(const QString& display);
  Q_INVOKABLE void remove(const QString& display);
  Q_INVOKABLE void regenerate();
  // The sheet closed: the editor goes now, or once a running regeneration has reported.
  void close();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void suggestionsTitleChanged();
  void newPersonChanged();
  void affiliationChanged();  // with its place in the side list
  void canAddChanged();
  void isStaleChanged();
  void isRegeneratingChanged();
  void canRegenerateChanged();
  void errorMessageChanged();
  void statusMessageChanged();
  void progressChanged();  // the regeneration's bar and its text

 private:
  void reloadPeople();
  void refresh();
  void tick();
  void edit(std::function<void()> change);

  Dependencies deps_;
  KeyedListModel* peopleRows_;
  KeyedListModel* suggestionRows_;
  KeyedListModel* sideRows_;
  std::vector<SessionPerson> people_;
  std::string newPerson_;
  std::string affiliation_ = "automatic";
  bool isStale_ = false;
  bool isRegenerating_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> statusMessage_;
  ParticipantDirectory directory_;
  bool directoryLoaded_ = false;
  std::optional<std::chrono::milliseconds> startedAt_;
  std::optional<double> estimate_;
  double elapsed_ = 0;
  int pendingEdits_ = 0;
  bool closed_ = false;
  PropertyChanges changes_{*this, SessionPeopleEditorModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
