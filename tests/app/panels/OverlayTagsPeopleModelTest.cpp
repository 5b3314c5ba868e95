// label: ui
// The recorder bar's tags and people over real session folders: the frequent tags offered, typed
// tags lower-cased and suggestions kept as written, duplicates removed together, the status shown
// for 1.8 s (a newer one for its own full time), what the lists show being what the files hold, and
// every failure shown instead of a success: no session, a tags.txt that cannot be read (left
// untouched), metadata.json that cannot be read. People are offered from earlier sessions, at most
// four, never one already named.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/OverlayTagsPeopleModel.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/people/SessionPeopleService.h"
#include "app/support/QtTestLoop.h"
#include "platform/AtomicFile.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Tags = std::vector<std::string>;

TEST(OverlayTagsPeopleRulesTest, TheTagRules) {
  EXPECT_EQ(OverlayTagsPeopleModel::parseFrequentTags("# favourites\n\n  Client \t\nclient\nClient\n#x\n"),
            (Tags{"Client", "client", "Client"}));
  EXPECT_EQ(OverlayTagsPeopleModel::parseFrequentTags("a\r\nb"), (Tags{"a\r", "b"})) << "a carriage return stays";
  EXPECT_EQ(OverlayTagsPeopleModel::typedTag(" \tFollow Up "), "follow up");
  EXPECT_EQ(OverlayTagsPeopleModel::typedTag("   "), "");
  EXPECT_EQ(OverlayTagsPeopleModel::availableSuggestions({"Client", "client", "Client", "Legal"}, {"client"}),
            (Tags{"Client", "Client", "Legal"}));
}

class OverlayTagsPeopleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::murmelvane::testing::qtApplication();
    session_ = data_.path() / "2026" / "12" / "15" / "10-00-00";
    fs::create_directories(session_);
    OverlayTagsPeopleModel::Environment environment;
    environment.dataDirectory = [root = data_.path()] { return root; };
    environment.directory = &directory_;
    environment.timers = &timers_;
    model_ = std::make_unique<OverlayTagsPeopleModel>(environment);
  }

  fs::path tagsFile() const { return session_ / "tags.txt"; }
  std::string fileText(const fs::path& file) const { return platform::AtomicFile::read(file); }
  void writeTags(const std::string& text) const { platform::AtomicFile::write(tagsFile(), text); }
  void open() {
    model_->setSessionFolder(session_);
    model_->appear();
  }
  bool settle(const std::function<bool()>& done) { return ::murmelvane::testing::runUntil(done, 10000); }
  bool statusIs(const std::string& text) {
    return settle([&] { return model_->panelStatus() == text; });
  }

  platform::TempDir data_{"overlay-tags"};
  fs::path session_;
  ParticipantDirectoryLoader::Cache directory_;
  fakes::ManualPanelTimers timers_;
  std::unique_ptr<OverlayTagsPeopleModel> model_;
};

TEST_F(OverlayTagsPeopleModelTest, TypedTagsAreLowerCasedSuggestionsKeptAndDuplicatesRemovedTogether) {
  platform::AtomicFile::write(data_.path() / "frequent-tags.txt", "# mine\n\n Client \nclient\nClient\n");
  writeTags("client\n\n  legal\n\n");
  open();
  ASSERT_TRUE(settle([&] { return model_->tags() == Tags{"client", "legal"} && !model_->suggestedTags().empty(); }))
      << "a final line feed and blank lines give no empty tags";
  EXPECT_EQ(model_->tagSuggestionsForView(), (QStringList{"Client", "Client"}));

  model_->setNewTag(" Follow Up ");
  model_->addTypedTag();
  EXPECT_TRUE(model_->newTagForView().isEmpty());
  ASSERT_TRUE(statusIs("Tag saved"));
  EXPECT_FALSE(model_->panelStatusIsFailure());
  EXPECT_EQ(fileText(tagsFile()), "client\nlegal\nfollow up");
  EXPECT_EQ(model_->tags(), (Tags{"client", "legal", "follow up"}));
  timers_.advance(1799ms);
  EXPECT_TRUE(model_->panelStatus());
  timers_.advance(1ms);
  EXPECT_FALSE(model_->panelStatus()) << "gone after 1.8 s";

  model_->setNewTag("follow up");
  model_->addTypedTag();
  EXPECT_TRUE(model_->newTagForView().isEmpty());
  EXPECT_FALSE(model_->panelStatus()) << "already there: the field is only cleared";

  model_->addSuggestedTag("Client");
  ASSERT_TRUE(settle([&] { return model_->tags().size() == 4; }));
  EXPECT_EQ(fileText(tagsFile()), "client\nlegal\nfollow up\nClient") << "both client and Client";

  writeTags("legal\nx\nlegal");
  model_->setSessionFolder(std::nullopt);
  model_->setSessionFolder(session_);
  ASSERT_TRUE(settle([&] { return model_->tags() == Tags{"legal", "x", "legal"}; }));
  model_->removeTag("legal");
  ASSERT_TRUE(settle([&] { return model_->tags() == Tags{"x"}; }));
  model_->removeTag("x");
  ASSERT_TRUE(settle([&] { return model_->tags().empty(); }));
  EXPECT_TRUE(fs::exists(tagsFile()));
  EXPECT_EQ(fileText(tagsFile()), "") << "the last tag leaves an empty file";
}

TEST_F(OverlayTagsPeopleModelTest, AnEditKeepsWhatTheOtherProgramWroteMeanwhile) {
  writeTags("first");
  open();
  ASSERT_TRUE(settle([&] { return model_->tags() == Tags{"first"}; }));
  // The tool adds a tag after the panel read the file.
  writeTags("first\nfrom-the-tool");
  model_->setNewTag("from the bar");
  model_->addTypedTag();
  ASSERT_TRUE(statusIs("Tag saved"));
  EXPECT_EQ(fileText(tagsFile()), "first\nfrom-the-tool\nfrom the bar");
  EXPECT_EQ(model_->tags(), (Tags{"first", "from-the-tool", "from the bar"})) << "the list shows the file";
}

TEST_F(OverlayTagsPeopleModelTest, FailuresAreShownAndAnUnreadableTagsFileIsNeverOverwritten) {
  // No session yet.
  model_->setNewTag("orphan");
  model_->addTypedTag();
  EXPECT_EQ(model_->panelStatus(), "Tag not saved: no session is being recorded");
  EXPECT_TRUE(model_->panelStatusIsFailure());
  EXPECT_EQ(model_->panelStatusSymbol(), "exclamationmark.triangle.fill");
  EXPECT_TRUE(model_->tags().empty());
  model_->addPerson("Ana");
  EXPECT_EQ(model_->panelStatus(), "Not added: no session is being recorded");

  // A tags file that is not UTF-8 text keeps its bytes.
  const std::string damaged = "keep\n\xff\xfe tags";
  writeTags(damaged);
  open();
  model_->setNewTag("new");
  model_->addTypedTag();
  ASSERT_TRUE(statusIs("Tag not saved: tags.txt could not be read"));
  EXPECT_TRUE(model_->panelStatusIsFailure());
  EXPECT_EQ(fileText(tagsFile()), damaged);
  model_->removeTag("keep");
  ASSERT_TRUE(statusIs("Tag not removed: tags.txt could not be read"));
  EXPECT_EQ(fileText(tagsFile()), damaged);

  // Two statuses within 1.8 s: the newer one stays its full time.
  timers_.advance(1000ms);
  model_->addPerson("  ");  // a blank name: nothing
  writeTags("ok");
  model_->setNewTag("second");
  model_->addTypedTag();
  ASSERT_TRUE(statusIs("Tag saved"));
  timers_.advance(900ms);  // the first status's expiry
  EXPECT_EQ(model_->panelStatus(), "Tag saved");
  timers_.advance(1800ms);
  EXPECT_FALSE(model_->panelStatus());
}

TEST_F(OverlayTagsPeopleModelTest, PeopleAreAddedToTheMeetingOrTheFailureIsShown) {
  open();
  model_->setNewPerson("  Ana Lima <ana@example.com> ");
  model_->addTypedPerson();
  EXPECT_TRUE(model_->newPersonForView().isEmpty());
  ASSERT_TRUE(statusIs("Added to this meeting"));
  ASSERT_TRUE(settle([&] { return model_->people().size() == 1; }));
  EXPECT_EQ(SessionPeopleService::people(session_).size(), 1u) << "in metadata.json";
  EXPECT_EQ(model_->peopleForView().front().toStdString(), SessionPeopleService::people(session_).front().display);

  model_->removePerson(model_->peopleForView().front());
  ASSERT_TRUE(settle([&] { return model_->people().empty(); }));
  EXPECT_TRUE(SessionPeopleService::people(session_).empty());

  // A metadata file that does not parse is never replaced, and the panel says the person was not added.
  platform::AtomicFile::write(session_ / "metadata.json", "{ not json");
  model_->addPerson("Bo");
  ASSERT_TRUE(settle([&] { return model_->panelStatus() && model_->panelStatus()->starts_with("Not added: "); }));
  EXPECT_TRUE(model_->panelStatusIsFailure());
  EXPECT_TRUE(model_->people().empty());
  EXPECT_EQ(fileText(session_ / "metadata.json"), "{ not json");
}

TEST_F(OverlayTagsPeopleModelTest, PeopleFromEarlierSessionsAreOfferedAtMostFourAndNotTwice) {
  const std::vector<std::string> names = {"Ana Lima", "Bo Chen", "Cai Diaz", "Dee Ek", "Eva Fox", "Ana Lima"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path earlier = data_.path() / "2026" / "12" / "01" / ("0" + std::to_string(i) + "-00-00");
    fs::create_directories(earlier);
    SessionPeopleService::addPerson(names[i], std::nullopt, earlier, std::nullopt);
  }
  open();
  ASSERT_TRUE(settle([&] { return model_->peopleSuggestions().size() == 4; }));
  EXPECT_EQ(model_->peopleSuggestions().front(), "Ana Lima") << "the most frequent first";

  model_->addPerson("Ana Lima");
  ASSERT_TRUE(settle([&] { return model_->people().size() == 1; }));
  for (const auto& offered : model_->peopleSuggestions()) EXPECT_NE(offered, "Ana Lima");

  model_->setNewPerson("fo");
  EXPECT_EQ(model_->peopleSuggestions(), (Tags{"Eva Fox"}));
}

}  // namespace
}  // namespace murmelvane::app
