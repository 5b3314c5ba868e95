// The Recaps page's model over a real data directory and the real library: what a change announces
// across the page's objects, announcements on a clock moved by hand, the recap preview read off the
// main thread, copies, the Trash through the real discard, renames, recap generation and export
// through stand-in tools and the real one, and the Drive retry without a destination.
// label: integration
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

class RecapsPageModelTest : public recapstest::RecapsPageFixture {};

// The NOTIFY signals of the page's objects as one set (no two of them share a signal's name).
class PageSpy {
 public:
  explicit PageSpy(RecapsPageModel& page) {
    spies_.push_back(std::make_unique<testing::NotifySpy>(page, RecapsPageModel::staticMetaObject));
    spies_.push_back(std::make_unique<testing::NotifySpy>(*page.sessions(), RecapSessionFilterModel::staticMetaObject));
  }
  std::set<std::string> during(const std::function<void()>& action) {
    for (auto& spy : spies_) spy->clear();
    action();
    std::set<std::string> names;
    for (auto& spy : spies_) names.merge(spy->emitted());
    return names;
  }
  qsizetype count(const std::string& signal) const {
    qsizetype sent = 0;
    for (const auto& spy : spies_) {
      if (spy->emitted().contains(signal)) sent += spy->count(signal);
    }
    return sent;
  }

 private:
  std::vector<std::unique_ptr<testing::NotifySpy>> spies_;
};

// The detail's date chip is the medium date and short time of the user's locale, in the local zone.
TEST(RecapsPageRulesTest, TheDateChipSpeaksTheUsersLocale) {
  testing::ScopedEnvironment zone("TZ", "Europe/Berlin");
  const auto recorded = *platform::Dates::parseISO8601("2025-03-04T14:05:00Z");
  const struct {
    const char* locale;
    std::string expected;
  } cases[] = {
      {"de_DE.UTF-8", "04.03.2025, 15:05"},
      {"fr_FR.UTF-8", "4 mars 2025, 15:05"},
      {"en_GB.UTF-8", "4 Mar 2025, 15:05"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment locale("LC_ALL", c.locale);
    EXPECT_EQ(RecapsPageModel::detailDateText(recorded), c.expected) << c.locale;
  }
  testing::ScopedEnvironment american("LC_ALL", "en_US.UTF-8");
  const std::string english = RecapsPageModel::detailDateText(recorded);
  EXPECT_TRUE(english.starts_with("Mar 4, 2025, 3:05")) << english;
  EXPECT_TRUE(english.ends_with("PM")) << english;
  EXPECT_EQ(RecapsPageModel::detailDateText(RecapLibraryScan::distantPast()), "");
}

TEST(RecapsPageRulesTest, ProvidersExportNamesAndDriveLinks) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> providers = {
      {"Claude Code", "ProviderClaude"}, {"claude", "ProviderClaude"},       {"ChatGPT", "ProviderOpenAI"},
      {"OpenAI", "ProviderOpenAI"},      {"Antigravity", "ProviderAntigravity"}, {"Codex", "ProviderCodex"},
      {"Gemini 2", std::nullopt},        {"Whisper", std::nullopt},
  };
  for (const auto& [name, asset] : providers) EXPECT_EQ(RecapsPageModel::providerAssetName(name), asset) << name;
  EXPECT_EQ(RecapsPageModel::normalizedProviderKey("Claude Code"), "claudecode");

  RecapSession titled;
  titled.title = "Weekly sync";
  titled.recordedAt = *platform::Dates::parseISO8601("2025-03-04T14:05:00Z");
  titled.summaryURL = fs::path("/d/s/2025-03-04_14-05_weekly-sync.recap.md");
  EXPECT_EQ(RecapsPageModel::defaultExportFileName(titled, RecapExportFormat::docx),
            "2025-03-04_14-05_weekly-sync.recap.docx");
  titled.summaryURL = fs::path("/d/s/summary.md");
  EXPECT_EQ(RecapsPageModel::defaultExportFileName(titled, RecapExportFormat::pdf),
            "2025-03-04_14-05_weekly-sync.recap.pdf");
  titled.title = "???";
  titled.summaryURL = fs::path("/d/s/recap.md");
  EXPECT_EQ(RecapsPageModel::defaultExportFileName(titled, RecapExportFormat::pdf), "2025-03-04_14-05_meeting.recap.pdf");

  const std::vector<std::tuple<std::string, RecapExportFormat, std::string>> chosen = {
      {"/o/notes.txt", RecapExportFormat::docx, "/o/notes.docx"},
      {"/o/notes", RecapExportFormat::docx, "/o/notes.docx"},
      {"/o/Notes.PDF", RecapExportFormat::pdf, "/o/Notes.PDF"},
      {"/o/a.b.pdf", RecapExportFormat::pdf, "/o/a.b.pdf"},
  };
  for (const auto& [path, format, expected] : chosen) {
    EXPECT_EQ(RecapsPageModel::withExportExtension(path, format), fs::path(expected)) << path;
  }

  for (const char* link : {"https://drive.google.com/file/d/1/view", "https://docs.google.com/document/d/2"}) {
    EXPECT_TRUE(RecapsPageModel::isOpenableDriveLink(link)) << link;
  }
  for (const char* link : {"http://drive.google.com/x", "file:///etc/passwd", "https://evil.example/drive.google.com",
                           "https://drive.google.com.evil.example/x", "javascript:alert(1)", "https://user@drive.google.com/x",
                           "sh -c x"}) {
    EXPECT_FALSE(RecapsPageModel::isOpenableDriveLink(link)) << link;
  }
}

TEST_F(RecapsPageModelTest, PreviewCopyAndAnnouncementsOnTheClock) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup\n- **Ship** it\n<img src=x>"}, {"transcript.md", "T"}});
  session("2025/03/03/10-00 - Only transcript", {{"transcript.md", "Hello transcript"}});
  session("2025/03/02/10-00 - Unreadable", {{"recap.md", std::string("\xff\xfe bad", 6)}});
  RecapsPageModel& model = page();

  EXPECT_EQ(model.detailBody(), "preview");
  ASSERT_EQ(model.previewRows()->count(), 3);
  EXPECT_EQ(model.previewRows()->rows()[1].values[0].toString(), "bullet");
  EXPECT_EQ(model.previewRows()->rows()[2].values[4].toString(), "\\<img src=x>");
  EXPECT_EQ(model.copyTitle(), "Copy recap");
  EXPECT_TRUE(model.showsTranscriptCopyEntry());

  model.copyFromDetail();
  EXPECT_EQ(clipboard_, "# Standup\n- **Ship** it\n<img src=x>") << "the loaded text, without a read";
  EXPECT_EQ(model.copyTitle(), "Copied");
  EXPECT_EQ(model.copyTint(), "green");
  EXPECT_EQ(model.announcementMessage(), "Recap copied");
  timers_.advance(std::chrono::milliseconds(1699));
  EXPECT_EQ(model.copyTitle(), "Copied");
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(model.copyTitle(), "Copy recap");
  timers_.advance(std::chrono::milliseconds(699));
  EXPECT_EQ(model.announcementMessage(), "Recap copied");
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(model.announcementMessage(), "") << "2.4 s";

  model.copyTranscript();
  EXPECT_EQ(model.transcriptCopyTitle(), "Copying");
  ASSERT_TRUE(testing::runUntil([&] { return !model.isCopying(); }));
  EXPECT_EQ(clipboard_, "T");
  EXPECT_EQ(model.announcementMessage(), "Transcript copied");

  // A failed copy is an error announcement that stays 4 s; a newer one is not removed by its timer.
  page_->sessions()->moveSelection(1);
  settle();
  EXPECT_EQ(model.detailBody(), "missing");
  EXPECT_EQ(model.copyTitle(), "Copy transcript");
  EXPECT_EQ(model.transcriptCopyTitle(), "Copy transcript") << "feedback of another session is dropped";
  model.sessions()->moveSelection(1);
  settle();
  EXPECT_EQ(model.detailBody(), "failed") << "a recap that is not UTF-8";
  model.copyFromDetail();
  ASSERT_TRUE(testing::runUntil([&] { return !model.isCopying(); }));
  EXPECT_EQ(model.copyTitle(), "Copy failed");
  EXPECT_EQ(model.announcementMessage(), "Could not copy the recap");
  EXPECT_TRUE(model.announcementIsError());
  timers_.advance(std::chrono::milliseconds(3000));
  model.announce("Newer", false);
  timers_.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(model.announcementMessage(), "Newer") << "the error's timer leaves the newer announcement";
  timers_.advance(std::chrono::milliseconds(1400));
  EXPECT_EQ(model.announcementMessage(), "");
}

// A change announces only the properties whose values it changed, a group's signal once however
// many of its properties moved; a change or a scan that moves no value announces nothing, and a scan
// that finds the same sessions only its loading.
TEST_F(RecapsPageModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup"}, {"transcript.md", "T"}});
  session("Work/2025/03/03/10-00 - Only transcript", {{"transcript.md", "Hello transcript"}});
  RecapsPageModel& model = page();
  ASSERT_EQ(shownTitle(), "Standup");
  ASSERT_EQ(model.detailBody(), "preview");
  PageSpy spy(model);

  // What showing the other session moves: its title, recap, body and copy button.
  const std::set<std::string> otherSessionShown = {"selectedTitleChanged", "selectedHasRecapChanged",
                                                   "detailBodyChanged", "copyButtonChanged",
                                                   "showsTranscriptCopyEntryChanged"};
  const auto plus = [](std::set<std::string> names, const std::string& name) {
    names.insert(name);
    return names;
  };
  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the same search again", [&] { model.sessions()->setSearchText(""); }, {}},
      {"all folders again", [&] { model.sessions()->selectFolderFilter(RecapSessionFilterModel::allFoldersID); }, {}},
      {"a scan that finds the same sessions", [&] { loaded(); }, {"isLoadingChanged"}},
      {"a search every session matches", [&] { model.sessions()->setSearchText("10-00"); }, {"searchTextChanged"}},
      {"the search cleared", [&] { model.sessions()->clearSearch(); }, {"searchTextChanged"}},
      {"the Work folder", [&] { model.sessions()->selectFolderFilter("Work"); },
       plus(otherSessionShown, "folderFilterChanged")},
      {"all folders, the recap read again",
       [&] {
         model.sessions()->selectFolderFilter(RecapSessionFilterModel::allFoldersID);
         settle();
       },
       plus(otherSessionShown, "folderFilterChanged")},
      {"the rename sheet", [&] { model.beginRename(); }, {"isRenameSheetOpenChanged", "renameTitleTextChanged"}},
      {"a new title typed", [&] { model.setRenameTitleText("Retro"); }, {"renameTitleTextChanged", "canRenameChanged"}},
      {"another new title", [&] { model.setRenameTitleText("Retro 2"); }, {"renameTitleTextChanged"}},
      {"the sheet cancelled", [&] { model.cancelRename(); }, {"isRenameSheetOpenChanged", "canRenameChanged"}},
      {"the Trash asked", [&] { model.requestTrashOfSelection(); }, {"deleteConfirmationChanged"}},
      {"the Trash cancelled", [&] { model.cancelDelete(); }, {"deleteConfirmationChanged"}},
      {"an announcement", [&] { model.announce("Saved", false); }, {"announcementChanged"}},
      {"the same words as an error", [&] { model.announce("Saved", true); }, {"announcementChanged"}},
      {"the first one's time up", [&] { timers_.advance(RecapsPageModel::announcementLifetime); }, {}},
      {"the error's time up",
       [&] { timers_.advance(RecapsPageModel::errorAnnouncementLifetime - RecapsPageModel::announcementLifetime); },
       {"announcementChanged"}},
      {"no export error to dismiss", [&] { model.dismissExportError(); }, {}},
  };
  for (const auto& step : cases) EXPECT_EQ(spy.during(step.change), step.announced) << step.what;

  // The copy button's title, symbol and tint moved together: their signal went once.
  spy.during([&] { model.copyFromDetail(); });
  EXPECT_EQ(model.copyTitle(), "Copied");
  EXPECT_EQ(spy.count("copyButtonChanged"), 1);
  EXPECT_EQ(spy.count("announcementChanged"), 1);
}

TEST_F(RecapsPageModelTest, TrashSelectsTheNextRowAndRefusesOutsideTheData) {
  session("2025/03/04/10-00 - A", {{"recap.md", "a"}});
  const fs::path b = session("2025/03/03/10-00 - B", {{"recap.md", "b"}});
  session("2025/03/02/10-00 - C", {{"recap.md", "c"}});
  RecapsPageModel& model = page();
  model.sessions()->moveSelection(1);
  ASSERT_EQ(shownTitle(), "B");

  model.requestTrashOfSelection();
  EXPECT_EQ(model.deleteConfirmationMessage(),
            "\u201C" "B\u201D goes to the Trash with its audio, transcript and recap. You can put it back from the Trash.");
  tracker_.processingFolders["job"] = b.string();
  EXPECT_NE(model.deleteConfirmationMessage().toStdString().find(" It is still being processed; that stops first."),
            std::string::npos);
  tracker_.processingFolders.clear();
  model.confirmDelete();
  EXPECT_TRUE(model.isDeleting());
  model.requestTrashOfSelection();
  EXPECT_FALSE(model.isConfirmingDelete()) << "no second request while one moves";
  ASSERT_TRUE(testing::runUntil([&] { return !model.isDeleting(); }));
  EXPECT_EQ(model.announcementMessage(), "Moved to Trash");
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(home_.path() / ".local/share/Trash/files/10-00 - B")) << "in the freedesktop Trash";
  EXPECT_EQ(shownTitle(), "C") << "the row that followed";
  settle();
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "C"}));

  // A folder that vanished meanwhile cannot be moved: the alert tells it, the list stays.
  fs::remove_all(data() / "2025/03/02");
  model.requestTrash(QString::fromStdString((data() / "2025/03/02/10-00 - C").string()));
  model.confirmDelete();
  ASSERT_TRUE(testing::runUntil([&] { return !model.isDeleting(); }));
  EXPECT_EQ(model.deleteErrorText(), "The meeting folder no longer exists.");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(RecapsPageModelTest, RenameRows) {
  const fs::path plain = session("2025/03/04/10-00-00", {{"recap.md", "r"}, {"metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z"})"}});
  session("2025/03/03/09-00-00", {{"recap.md", "r"}});  // no metadata file
  session("2025/03/04/10-00 - Taken", {{"transcript.md", "t"}});
  RecapsPageModel& model = page();
  ASSERT_EQ(rowTitles(), (std::vector<std::string>{"10-00-00", "Taken", "09-00-00"})) << "equal dates by title";
  ASSERT_EQ(shownTitle(), "10-00-00");

  model.beginRename();
  EXPECT_EQ(model.renameTitleText(), "10-00-00");
  EXPECT_FALSE(model.canRename()) << "unchanged";
  model.setRenameTitleText(" \n ");
  EXPECT_FALSE(model.canRename());
  model.submitRename();
  EXPECT_TRUE(model.isRenameSheetOpen()) << "a blank title does nothing";
  EXPECT_FALSE(model.isRenaming());

  // Refused while the session is still processed: the folder must not move under its job.
  tracker_.processingFolders["job"] = plain.string();
  model.setRenameTitleText("Weekly sync");
  model.submitRename();
  EXPECT_FALSE(model.isRenameSheetOpen());
  EXPECT_EQ(model.announcementMessage(),
            "Rename failed: This meeting is still being processed. Rename it once processing has finished.");
  EXPECT_TRUE(fs::exists(plain));
  tracker_.processingFolders.clear();

  model.beginRename();
  model.setRenameTitleText("  Weekly sync ");
  EXPECT_TRUE(model.canRename());
  model.submitRename();
  EXPECT_TRUE(model.isRenamingSheetSession());
  model.submitRename();  // a second submit while one runs is ignored
  ASSERT_TRUE(testing::runUntil([&] { return !model.isRenaming(); }));
  EXPECT_FALSE(model.isRenameSheetOpen());
  settle();
  const fs::path renamed = data() / "2025/03/04/10-00 - Weekly sync";
  EXPECT_TRUE(fs::exists(renamed / "2025-03-04_10-00_weekly-sync.recap.md"));
  ASSERT_TRUE(RecapMetadata::read(renamed));
  EXPECT_EQ(RecapMetadata::read(renamed)->userTitle, "Weekly sync");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Taken", "Weekly sync", "09-00-00"}));

  // No metadata file: the title cannot be stored and nothing is renamed.
  model.sessions()->moveSelection(1);
  model.sessions()->moveSelection(1);
  ASSERT_EQ(shownTitle(), "09-00-00");
  model.beginRename();
  model.setRenameTitleText("Taken");
  model.submitRename();
  ASSERT_TRUE(testing::runUntil([&] { return !model.isRenaming(); }));
  EXPECT_EQ(model.announcementMessage(), "Rename failed: This session has no metadata file to store a title in.");
  EXPECT_TRUE(model.announcementIsError());
  timers_.advance(std::chrono::seconds(10));
  EXPECT_EQ(model.announcementMessage(), "Rename failed: This session has no metadata file to store a title in.")
      << "stays until replaced";
  EXPECT_TRUE(fs::exists(data() / "2025/03/03/09-00-00"));
}

TEST_F(RecapsPageModelTest, GenerateRecapSucceedsOnlyWhenTheToolSaysSo) {
  const fs::path folder = session("2025/03/04/10-00 - Standup", {{"transcript.md", "T"}});
  const std::string help =
      "if [ \"$2\" = --help ]; then echo 'USAGE: murmelvane recap --if-stale'; exit 0; fi\n";
  const fs::path writes = tool("writes", help + "printf '# New' > \"$2/recap.md\"\necho '{\"regenerated\": true}'\n");
  const fs::path silent = tool("silent", help + "echo '{\"path\": \"x\"}'\n");
  const fs::path nothing = tool("nothing", help + "echo '{\"regenerated\": false}'\n");

  RecapsPageModel::Dependencies dependencies;
  dependencies.toolCandidates = {silent};
  dependencies.aiProvider = [] { return std::optional<std::string>("openai"); };
  RecapsPageModel& model = page(dependencies);
  ASSERT_EQ(model.detailBody(), "missing");
  model.regenerateRecap();
  EXPECT_TRUE(model.isGeneratingShownRecap());
  ASSERT_TRUE(testing::runUntil([&] { return !model.isGeneratingRecap(); }));
  EXPECT_EQ(model.recapGenerationErrorText(), "The recap command did not say whether it wrote a new recap.");
  EXPECT_EQ(model.announcementMessage(), "");

  dependencies.toolCandidates = {nothing};
  page(dependencies).regenerateRecap();
  ASSERT_TRUE(testing::runUntil([&] { return !page_->isGeneratingRecap(); }));
  EXPECT_EQ(page_->recapGenerationErrorText(), "The recap command found nothing to regenerate, so no recap was written.");

  dependencies.toolCandidates = {writes};
  page(dependencies).regenerateRecap();
  ASSERT_TRUE(testing::runUntil([&] { return !page_->isGeneratingRecap(); }));
  EXPECT_EQ(page_->announcementMessage(), "Recap generated");
  EXPECT_EQ(page_->recapGenerationErrorText(), "");
  ASSERT_TRUE(testing::runUntil([&] { return page_->detailBody() == "preview"; }));
  EXPECT_TRUE(fs::exists(folder / "recap.md"));
}

TEST_F(RecapsPageModelTest, ExportOneAtATimeThroughTheChooserAndTheRealTool) {
  const fs::path folder = session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup\n\n- Ship it\n"}});
  std::vector<std::string> asked;
  RecapsPageModel::Dependencies dependencies;
  dependencies.toolCandidates = {MURMELVANE_CLI_PATH};
  dependencies.chooseExportDestination = [&](const RecapSession& s, RecapExportFormat format) {
    asked.push_back(RecapsPageModel::defaultExportFileName(s, format));
    return std::optional<fs::path>(home_.path() / "out" / "Standup.txt");
  };
  fs::create_directories(home_.path() / "out");
  RecapsPageModel& model = page(dependencies);

  model.beginExport("pdf");
  EXPECT_TRUE(model.isExporting());
  EXPECT_EQ(model.pdfExportTitle(), "Exporting PDF");
  model.beginExport("docx");
  EXPECT_EQ(asked.size(), 1u) << "a second export while one runs does not even ask";
  ASSERT_TRUE(testing::runUntil([&] { return !model.isExporting(); }, 120000));
  EXPECT_EQ(model.exportErrorText(), "");
  const fs::path pdf = home_.path() / "out" / "Standup.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << "the chosen .txt became .pdf";
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(model.announcementMessage(), "Exported to PDF");
  EXPECT_EQ(revealed_, std::vector<fs::path>{pdf});
  EXPECT_EQ(asked[0], "2025-03-04_10-00_standup.recap.pdf");

  // A tool that is not there: the alert says so.
  dependencies.toolCandidates = {home_.path() / "tools" / "missing"};
  page(dependencies).beginExport("docx");
  ASSERT_TRUE(testing::runUntil([&] { return !page_->isExporting(); }));
  EXPECT_EQ(page_->exportErrorText(), "Murmelvane CLI is not available in this app build or installed command path.");
  (void)folder;
}

TEST_F(RecapsPageModelTest, DriveRetryWithoutADestinationAndCheckedLinks) {
  session("2025/03/04/10-00 - Standup",
          {{"recap.md", "r"},
           {"metadata.json", R"({"cloudSync": {"status": "FAILED", "error": "Token expired",
               "files": [{"kind": "recap", "webViewLink": "file:///etc/passwd"}],
               "destinationURL": "https://drive.google.com/drive/folders/abc"}})"}});
  RecapsPageModel& model = page();
  EXPECT_TRUE(model.showsDriveBanner());
  EXPECT_EQ(model.driveBannerMessage(), "Token expired");
  const auto chips = model.metadataChips(*model.selectedSession());
  ASSERT_EQ(chips.back().key, "drive");
  EXPECT_EQ(chips.back().text, "Drive failed");
  EXPECT_EQ(chips.back().help, "Drive upload failed: Token expired");
  EXPECT_EQ(chips.back().link, std::nullopt) << "the primary link is not https on Drive; it is not replaced";

  model.retryDriveUpload();
  EXPECT_TRUE(model.isRetryingShownDrive());
  ASSERT_TRUE(testing::runUntil([&] { return !model.isRetryingDrive(); }));
  EXPECT_EQ(model.driveRetryErrorText(),
            "This recording no longer has a Google Drive destination. Open Cloud Sync and choose a folder before "
            "retrying.");

  model.openPreviewLink("javascript:alert(1)");
  model.openPreviewLink("http://example.com");
  model.openPreviewLink("https://example.com/notes");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/notes"});
}

}  // namespace
}  // namespace murmelvane::app
