// The session people editor over real session files: adding and removing people, the suggestions,
// the regeneration's progress texts, and stand-in tools that answer "regenerated" true, false or
// nothing, with the staleness read again after the run.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/recaps/SessionPeopleEditorModel.h"
#include "app/support/QtTestLoop.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::writeFile;

TEST(SessionPeopleEditorRulesTest, ShortDurationsAndProgress) {
  const std::vector<std::pair<double, std::string>> durations = {
      {0.2, "1s"}, {45, "45s"}, {59.4, "59s"}, {59.5, "1m"}, {61, "1m 1s"}, {65, "1m 5s"}, {120, "2m"}, {3600, "60m"},
  };
  for (const auto& [seconds, text] : durations) EXPECT_EQ(SessionPeopleEditorModel::shortDuration(seconds), text);

  const std::string lead = "Rewriting the recap with these people\u2026 ";
  struct Row {
    std::optional<double> estimate;
    double elapsed;
    std::string text;
    double fraction;
  };
  for (const Row& row : std::vector<Row>{
           {40, 10, lead + "about 30s left", 0.25},
           {40, 40, lead + "taking longer than the usual 40s", 0.95},
           {40, 90, lead + "taking longer than the usual 40s", 0.95},
           {std::nullopt, 75, lead + "1m 15s elapsed", 0},
       }) {
    EXPECT_EQ(SessionPeopleEditorModel::progressText(row.estimate, row.elapsed), row.text);
    EXPECT_DOUBLE_EQ(SessionPeopleEditorModel::progressFraction(row.estimate, row.elapsed), row.fraction);
  }
}

class SessionPeopleEditorModelTest : public ::testing::Test {
 protected:
  SessionPeopleEditorModelTest() {
    testing::qtApplication();
    writeFile(folder() / "metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z", "ai": {"contextRevision": 1},
      "meetingContext": {"title": "Standup", "revision": 2, "participants": [
        {"name": "Ana Ruiz", "email": "ana@example.com", "affiliation": "internal", "source": "calendar"}]}})");
    writeFile(folder() / "transcript.md", "T");
  }
  fs::path folder() const { return home_.path() / "data/2025/03/04/10-00 - Standup"; }

  fs::path tool(const std::string& name, const std::string& body) {
    const fs::path path = home_.path() / "tools" / name;
    writeFile(path, "#!/bin/sh\nif [ \"$2\" = --help ]; then echo 'USAGE: murmelvane recap --if-stale'; exit 0; fi\n" +
                        body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Writes a new recap and records the people's revision it was made from, as the tool does, once
  // `go()` exists.
  fs::path toolWritingOnceTold() {
    return tool("writes", "while [ ! -e '" + go().string() + "' ]; do sleep 0.05; done\n"
                          "sed -i 's/\"contextRevision\": 1/\"contextRevision\": 2/' \"$2/metadata.json\"\n"
                          "printf '# Recap' > \"$2/recap.md\"\n"
                          "echo '{\"regenerated\": true}'\n");
  }
  fs::path go() const { return home_.path() / "go"; }

  SessionPeopleEditorModel& editor(std::vector<fs::path> tools = {}, std::optional<double> estimate = 40) {
    SessionPeopleEditorModel::Dependencies dependencies;
    dependencies.sessionFolder = folder();
    dependencies.sessionTitle = "Standup";
    dependencies.onRecapRegenerated = [this] { ++regenerated_; };
    dependencies.loadDirectory = [] {
      ParticipantDirectory directory;
      for (int i = 0; i < 8; ++i) {
        MeetingParticipant person;
        person.name = "Person " + std::to_string(i);
        for (int seen = 0; seen <= i; ++seen) directory.add(person);
      }
      MeetingParticipant ana;
      ana.name = "ana ruiz";
      ana.email = "ana@example.com";
      directory.add(ana);
      return directory;
    };
    dependencies.invalidateDirectory = [this] { ++invalidated_; };
    dependencies.regenerationEstimate = [estimate] { return estimate; };
    dependencies.toolCandidates = std::move(tools);
    dependencies.timers = &timers_;
    dependencies.tasks = tasks_;
    editor_ = std::make_unique<SessionPeopleEditorModel>(std::move(dependencies));
    editor_->appear();
    idle();
    EXPECT_TRUE(testing::runUntil([&] { return editor_->hasLoadedDirectory(); }));
    return *editor_;
  }
  void idle() { ASSERT_TRUE(testing::runUntil([&] { return !editor_->isBusy() && !editor_->isRegenerating(); })); }
  std::vector<std::string> displays() const {
    std::vector<std::string> result;
    for (const auto& person : editor_->people()) result.push_back(person.display);
    return result;
  }

  testing::TemporaryHome home_;
  fakes::ManualPanelTimers timers_;
  // The editor's work ends before the session it edits goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<SessionPeopleEditorModel> editor_;
  int regenerated_ = 0;
  int invalidated_ = 0;
};

TEST_F(SessionPeopleEditorModelTest, AddsAndRemovesPeopleAndOffersSuggestions) {
  SessionPeopleEditorModel& model = editor();
  EXPECT_EQ(displays(), (std::vector<std::string>{"Ana Ruiz <ana@example.com>"}));
  EXPECT_TRUE(model.isStale());
  const auto& row = model.peopleRows()->rows().front();
  EXPECT_EQ(row.values[3].toString(), "Remove Ana Ruiz <ana@example.com>, who was invited but did not attend");
  EXPECT_TRUE(row.values[4].toBool()) << "the last row draws no divider";

  EXPECT_EQ(model.suggestionsTitle(), "Recent");
  ASSERT_EQ(model.suggestionRows()->count(), 6) << "at most six, and Ana (listed) not among them";
  EXPECT_EQ(model.suggestionRows()->rows()[0].values[0].toString(), "Person 7");
  EXPECT_EQ(model.suggestionRows()->rows()[0].values[1].toString(), "Seen in 8 sessions");
  model.setNewPerson(" ");
  EXPECT_EQ(model.suggestionsTitle(), "Matches");
  EXPECT_FALSE(model.canAdd());
  model.addNewPerson();
  EXPECT_EQ(model.errorMessage(), "") << "blank text does nothing";
  model.setNewPerson("person 0");
  ASSERT_EQ(model.suggestionRows()->count(), 1);
  EXPECT_EQ(model.suggestionRows()->rows()[0].values[1].toString(), "Seen in 1 session");

  model.setAffiliation("external");
  model.setNewPerson("Bo Lind <bo@example.org>");
  model.addNewPerson();
  idle();
  EXPECT_EQ(displays(), (std::vector<std::string>{"Ana Ruiz <ana@example.com>", "Bo Lind <bo@example.org>"}));
  EXPECT_EQ(model.newPerson(), "");
  EXPECT_EQ(model.affiliation(), "external") << "the choice stays";
  EXPECT_EQ(model.people()[1].affiliation, ParticipantAffiliation::external);
  EXPECT_EQ(invalidated_, 1);

  model.addSuggestion("Person 3");
  idle();
  EXPECT_EQ(displays().size(), 3u);
  model.remove("Ana Ruiz <ana@example.com>");
  idle();
  EXPECT_EQ(displays(), (std::vector<std::string>{"Bo Lind <bo@example.org>", "Person 3"}));
  EXPECT_EQ(invalidated_, 3);
}

TEST_F(SessionPeopleEditorModelTest, AddingToASessionThatIsGoneShowsTheServicesMessage) {
  fs::remove_all(folder());
  SessionPeopleEditorModel& model = editor();
  EXPECT_TRUE(model.people().empty());
  EXPECT_FALSE(model.isStale());
  EXPECT_FALSE(model.canRegenerate());
  model.setNewPerson("Ana");
  model.addNewPerson();
  idle();
  EXPECT_EQ(model.errorMessage(), "This session has no metadata to write to.");
  EXPECT_EQ(model.newPerson(), "Ana") << "the field keeps its text";
}

TEST_F(SessionPeopleEditorModelTest, RegenerationReportsWhatTheToolAnswered) {
  const fs::path upToDate = tool("up-to-date", "echo '{\"regenerated\": false}'\n");
  const fs::path silent = tool("silent", "echo '{\"path\": \"x\"}'\n");
  SessionPeopleEditorModel& model = editor({upToDate});
  model.regenerate();
  EXPECT_FALSE(model.canRegenerate());
  idle();
  EXPECT_EQ(model.statusMessage(), "Recap was already up to date");
  EXPECT_EQ(regenerated_, 0);

  editor({silent}).regenerate();
  idle();
  EXPECT_EQ(editor_->statusMessage(), "");
  EXPECT_EQ(editor_->errorMessage(), "The recap command did not say whether it wrote a new recap.");
  EXPECT_TRUE(editor_->canRegenerate()) << "still stale, offered again";
  EXPECT_EQ(regenerated_, 0);
}

TEST_F(SessionPeopleEditorModelTest, APersonAddedDuringTheRunStillShowsTheStaleNotice) {
  const fs::path writes = toolWritingOnceTold();
  SessionPeopleEditorModel& model = editor({writes}, 40);
  model.regenerate();
  EXPECT_EQ(model.progressText().toStdString(), "Rewriting the recap with these people\u2026 about 40s left");
  timers_.advance(std::chrono::seconds(10));
  EXPECT_EQ(model.progressText().toStdString(), "Rewriting the recap with these people\u2026 about 30s left");
  EXPECT_DOUBLE_EQ(model.progressFraction(), 0.25);

  model.setNewPerson("Cy <cy@example.com>");
  model.addNewPerson();
  ASSERT_TRUE(testing::runUntil([&] { return !model.isBusy(); }));
  writeFile(go(), "");
  idle();
  EXPECT_EQ(model.statusMessage(), "Recap regenerated");
  EXPECT_EQ(regenerated_, 1);
  ASSERT_TRUE(testing::runUntil([&] { return !model.isBusy(); }));
  EXPECT_TRUE(model.isStale()) << "the person added meanwhile is not in the recap";
  EXPECT_EQ(model.progressFraction(), 0);
}

// A change of the field, of the choice, of the list on disk or of a regeneration announces only the
// properties whose values it changed, the bar and its text through their one signal; a change or a
// reading that moves no value announces nothing.
TEST_F(SessionPeopleEditorModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  const fs::path writes = toolWritingOnceTold();
  SessionPeopleEditorModel& model = editor({writes}, 40);
  testing::NotifySpy spy(model, SessionPeopleEditorModel::staticMetaObject);

  // In order, each from where the one before left the editor.
  const testing::AnnouncedStep steps[] = {
      {"the same choice again", [&] { model.setAffiliation("automatic"); }, {}},
      {"a choice it does not know", [&] { model.setAffiliation("nonsense"); }, {}},
      {"the list read again", [&] {
         model.appear();
         idle();
       }, {}},
      {"blank text", [&] { model.setNewPerson(" "); }, {"newPersonChanged", "suggestionsTitleChanged"}},
      {"a name", [&] { model.setNewPerson("Bo Lind <bo@example.org>"); }, {"newPersonChanged", "canAddChanged"}},
      {"another choice", [&] { model.setAffiliation("external"); }, {"affiliationChanged"}},
      {"the regeneration started", [&] { model.regenerate(); },
       {"isRegeneratingChanged", "canRegenerateChanged", "progressChanged"}},
      {"ten seconds on", [&] { timers_.advance(std::chrono::seconds(10)); }, {"progressChanged"}},
      {"the regeneration done", [&] {
         writeFile(go(), "");
         idle();
         ASSERT_TRUE(testing::runUntil([&] { return !model.isBusy(); }));
       },
       // Offered again for the moment the list is read back, which finds the recap fresh.
       {"isRegeneratingChanged", "canRegenerateChanged", "isStaleChanged", "statusMessageChanged", "progressChanged"}},
      {"the person added", [&] {
         model.addNewPerson();
         idle();
       }, {"newPersonChanged", "canAddChanged", "suggestionsTitleChanged", "isStaleChanged", "canRegenerateChanged",
           "statusMessageChanged"}},
  };
  for (const auto& step : steps)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  EXPECT_TRUE(model.isStale());
  EXPECT_EQ(regenerated_, 1);
  EXPECT_EQ(model.affiliationIndex(), 2) << "external, the side list's third";
  EXPECT_EQ(model.sideRows()->get(2), (QVariantMap{{"value", "external"}, {"label", "External"}}));
}
}  // namespace
}  // namespace murmelvane::app
