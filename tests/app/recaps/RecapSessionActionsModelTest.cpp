// The Recaps page's actions over a real data directory and the real library: export file names,
// announcements and copy feedback on a clock moved by hand, copies of the recap read off the main
// thread and of the transcript, the Trash through the real discard, renames, recap generation and
// export through stand-in tools and the real one, and the Drive retry without a destination.
// label: integration
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/recaps/RecapsPageFixture.h"
#include "platform/Json.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

class RecapSessionActionsModelTest : public recapstest::RecapsPageFixture {};

TEST(RecapSessionActionsRulesTest, ExportNames) {
  RecapSession titled;
  titled.title = "Weekly sync";
  titled.recordedAt = *platform::Dates::parseISO8601("2025-03-04T14:05:00Z");
  titled.summaryURL = fs::path("/d/s/2025-03-04_14-05_weekly-sync.recap.md");
  EXPECT_EQ(RecapSessionActionsModel::defaultExportFileName(titled, RecapExportFormat::docx),
            "2025-03-04_14-05_weekly-sync.recap.docx");
  titled.summaryURL = fs::path("/d/s/summary.md");
  EXPECT_EQ(RecapSessionActionsModel::defaultExportFileName(titled, RecapExportFormat::pdf),
            "2025-03-04_14-05_weekly-sync.recap.pdf");
  titled.title = "???";
  titled.summaryURL = fs::path("/d/s/recap.md");
  EXPECT_EQ(RecapSessionActionsModel::defaultExportFileName(titled, RecapExportFormat::pdf), "2025-03-04_14-05_meeting.recap.pdf");

  const std::vector<std::tuple<std::string, RecapExportFormat, std::string>> chosen = {
      {"/o/notes.txt", RecapExportFormat::docx, "/o/notes.docx"},
      {"/o/notes", RecapExportFormat::docx, "/o/notes.docx"},
      {"/o/Notes.PDF", RecapExportFormat::pdf, "/o/Notes.PDF"},
      {"/o/a.b.pdf", RecapExportFormat::pdf, "/o/a.b.pdf"},
  };
  for (const auto& [path, format, expected] : chosen) {
    EXPECT_EQ(RecapSessionActionsModel::withExportExtension(path, format), fs::path(expected)) << path;
  }
}

TEST_F(RecapSessionActionsModelTest, PreviewCopyAndAnnouncementsOnTheClock) {
  session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup\n- **Ship** it\n<img src=x>"}, {"transcript.md", "T"}});
  session("2025/03/03/10-00 - Only transcript", {{"transcript.md", "Hello transcript"}});
  session("2025/03/02/10-00 - Unreadable", {{"recap.md", std::string("\xff\xfe bad", 6)}});
  page();

  EXPECT_EQ(detail().detailBody(), "preview");
  ASSERT_EQ(detail().previewRows()->count(), 3);
  EXPECT_EQ(detail().previewRows()->rows()[1].values[0].toString(), "bullet");
  EXPECT_EQ(detail().previewRows()->rows()[2].values[4].toString(), "\\<img src=x>");
  EXPECT_EQ(actions().copyTitle(), "Copy recap");
  EXPECT_TRUE(actions().showsTranscriptCopyEntry());

  actions().copyFromDetail();
  EXPECT_EQ(clipboard_, "# Standup\n- **Ship** it\n<img src=x>") << "the loaded text, without a read";
  EXPECT_EQ(actions().copyTitle(), "Copied");
  EXPECT_EQ(actions().copyTint(), "green");
  EXPECT_EQ(actions().announcementMessage(), "Recap copied");
  timers_.advance(std::chrono::milliseconds(1699));
  EXPECT_EQ(actions().copyTitle(), "Copied");
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(actions().copyTitle(), "Copy recap");
  timers_.advance(std::chrono::milliseconds(699));
  EXPECT_EQ(actions().announcementMessage(), "Recap copied");
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(actions().announcementMessage(), "") << "2.4 s";

  actions().copyTranscript();
  EXPECT_EQ(actions().transcriptCopyTitle(), "Copying");
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isCopying(); }));
  EXPECT_EQ(clipboard_, "T");
  EXPECT_EQ(actions().announcementMessage(), "Transcript copied");

  // A failed copy is an error announcement that stays 4 s; a newer one is not removed by its timer.
  page_->sessions()->moveSelection(1);
  settle();
  EXPECT_EQ(detail().detailBody(), "missing");
  EXPECT_EQ(actions().copyTitle(), "Copy transcript");
  EXPECT_EQ(actions().transcriptCopyTitle(), "Copy transcript") << "feedback of another session is dropped";
  page_->sessions()->moveSelection(1);
  settle();
  EXPECT_EQ(detail().detailBody(), "failed") << "a recap that is not UTF-8";
  actions().copyFromDetail();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isCopying(); }));
  EXPECT_EQ(actions().copyTitle(), "Copy failed");
  EXPECT_EQ(actions().announcementMessage(), "Could not copy the recap");
  EXPECT_TRUE(actions().announcementIsError());
  timers_.advance(std::chrono::milliseconds(3000));
  actions().announce("Newer", false);
  timers_.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(actions().announcementMessage(), "Newer") << "the error's timer leaves the newer announcement";
  timers_.advance(std::chrono::milliseconds(1400));
  EXPECT_EQ(actions().announcementMessage(), "");
}

TEST_F(RecapSessionActionsModelTest, TrashSelectsTheNextRowAndRefusesOutsideTheData) {
  session("2025/03/04/10-00 - A", {{"recap.md", "a"}});
  const fs::path b = session("2025/03/03/10-00 - B", {{"recap.md", "b"}});
  session("2025/03/02/10-00 - C", {{"recap.md", "c"}});
  page();
  page_->sessions()->moveSelection(1);
  ASSERT_EQ(shownTitle(), "B");

  actions().requestTrashOfSelection();
  EXPECT_EQ(actions().deleteConfirmationMessage(),
            "\u201C" "B\u201D goes to the Trash with its audio, transcript and recap. You can put it back from the Trash.");
  tracker_.processingFolders["job"] = b.string();
  EXPECT_NE(actions().deleteConfirmationMessage().toStdString().find(" It is still being processed; that stops first."),
            std::string::npos);
  tracker_.processingFolders.clear();
  actions().confirmDelete();
  EXPECT_TRUE(actions().isDeleting());
  actions().requestTrashOfSelection();
  EXPECT_FALSE(actions().isConfirmingDelete()) << "no second request while one moves";
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isDeleting(); }));
  EXPECT_EQ(actions().announcementMessage(), "Moved to Trash");
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(home_.path() / ".local/share/Trash/files/10-00 - B")) << "in the freedesktop Trash";
  EXPECT_EQ(shownTitle(), "C") << "the row that followed";
  settle();
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "C"}));

  // A folder that vanished meanwhile cannot be moved: the alert tells it, the list stays.
  fs::remove_all(data() / "2025/03/02");
  actions().requestTrash(QString::fromStdString((data() / "2025/03/02/10-00 - C").string()));
  actions().confirmDelete();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isDeleting(); }));
  EXPECT_EQ(actions().deleteErrorText(), "The meeting folder no longer exists.");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(RecapSessionActionsModelTest, RenameRows) {
  const fs::path plain = session("2025/03/04/10-00-00", {{"recap.md", "r"}, {"metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z"})"}});
  session("2025/03/03/09-00-00", {{"recap.md", "r"}});  // no metadata file
  session("2025/03/04/10-00 - Taken", {{"transcript.md", "t"}});
  page();
  ASSERT_EQ(rowTitles(), (std::vector<std::string>{"10-00-00", "Taken", "09-00-00"})) << "equal dates by title";
  ASSERT_EQ(shownTitle(), "10-00-00");

  actions().beginRename();
  EXPECT_EQ(actions().renameTitleText(), "10-00-00");
  EXPECT_FALSE(actions().canRename()) << "unchanged";
  actions().setRenameTitleText(" \n ");
  EXPECT_FALSE(actions().canRename());
  actions().submitRename();
  EXPECT_TRUE(actions().isRenameSheetOpen()) << "a blank title does nothing";
  EXPECT_FALSE(actions().isRenaming());

  // Refused while the session is still processed: the folder must not move under its job.
  tracker_.processingFolders["job"] = plain.string();
  actions().setRenameTitleText("Weekly sync");
  actions().submitRename();
  EXPECT_FALSE(actions().isRenameSheetOpen());
  EXPECT_EQ(actions().announcementMessage(),
            "Rename failed: This meeting is still being processed. Rename it once processing has finished.");
  EXPECT_TRUE(fs::exists(plain));
  tracker_.processingFolders.clear();

  actions().beginRename();
  actions().setRenameTitleText("  Weekly sync ");
  EXPECT_TRUE(actions().canRename());
  actions().submitRename();
  EXPECT_TRUE(actions().isRenamingSheetSession());
  actions().submitRename();  // a second submit while one runs is ignored
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isRenaming(); }));
  EXPECT_FALSE(actions().isRenameSheetOpen());
  settle();
  const fs::path renamed = data() / "2025/03/04/10-00 - Weekly sync";
  EXPECT_TRUE(fs::exists(renamed / "2025-03-04_10-00_weekly-sync.recap.md"));
  ASSERT_TRUE(RecapMetadata::read(renamed));
  EXPECT_EQ(RecapMetadata::read(renamed)->userTitle, "Weekly sync");
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Taken", "Weekly sync", "09-00-00"}));

  // No metadata file: the title cannot be stored and nothing is renamed.
  page_->sessions()->moveSelection(1);
  page_->sessions()->moveSelection(1);
  ASSERT_EQ(shownTitle(), "09-00-00");
  actions().beginRename();
  actions().setRenameTitleText("Taken");
  actions().submitRename();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isRenaming(); }));
  EXPECT_EQ(actions().announcementMessage(), "Rename failed: This session has no metadata file to store a title in.");
  EXPECT_TRUE(actions().announcementIsError());
  timers_.advance(std::chrono::seconds(10));
  EXPECT_EQ(actions().announcementMessage(), "Rename failed: This session has no metadata file to store a title in.")
      << "stays until replaced";
  EXPECT_TRUE(fs::exists(data() / "2025/03/03/09-00-00"));
}

// A session folder planted as a link out of the data folder is listed, but its rename is refused and
// said where renames say their failures; nothing changes where the link leads.
TEST_F(RecapSessionActionsModelTest, ARenameThroughALinkOutOfTheDataFolderIsRefusedAndSaid) {
  home_.writeFile(".config/murmelvane-app/settings.json",
                  platform::Json{{"dataDirectory", data().string()}}.dump());
  const fs::path outside = home_.path() / "elsewhere" / "10-00-00";
  testing::writeFile(outside / "recap.md", "r");
  testing::writeFile(outside / "metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z"})");
  const fs::path link = data() / "2025/03/04/10-00-00";
  fs::create_directories(link.parent_path());
  fs::create_symlink(outside, link);
  page();
  ASSERT_EQ(shownTitle(), "10-00-00");

  actions().beginRename();
  actions().setRenameTitleText("Weekly sync");
  actions().submitRename();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isRenaming(); }));
  EXPECT_EQ(actions().announcementMessage().toStdString(),
            "Rename failed: The folder “" + link.string() + "” is a link to “" + outside.string() +
                "”, which leads outside the data folder “" + data().string() +
                "”, so nothing is written there.");
  EXPECT_TRUE(actions().announcementIsError());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(outside / "metadata.json"), R"({"recordedAt": "2025-03-04T10:00:00Z"})");
  EXPECT_TRUE(fs::exists(outside / "recap.md")) << "its files keep their names";
}

TEST_F(RecapSessionActionsModelTest, GenerateRecapSucceedsOnlyWhenTheToolSaysSo) {
  const fs::path folder = session("2025/03/04/10-00 - Standup", {{"transcript.md", "T"}});
  const std::string help =
      "if [ \"$2\" = --help ]; then echo 'USAGE: murmelvane recap --if-stale'; exit 0; fi\n";
  const fs::path writes = tool("writes", help + "printf '# New' > \"$2/recap.md\"\necho '{\"regenerated\": true}'\n");
  const fs::path silent = tool("silent", help + "echo '{\"path\": \"x\"}'\n");
  const fs::path nothing = tool("nothing", help + "echo '{\"regenerated\": false}'\n");

  RecapsPageModel::Dependencies dependencies;
  dependencies.toolCandidates = {silent};
  dependencies.aiProvider = [] { return std::optional<std::string>("openai"); };
  page(dependencies);
  ASSERT_EQ(detail().detailBody(), "missing");
  actions().regenerateRecap();
  EXPECT_TRUE(actions().isGeneratingShownRecap());
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isGeneratingRecap(); }));
  EXPECT_EQ(actions().recapGenerationErrorText(), "The recap command did not say whether it wrote a new recap.");
  EXPECT_EQ(actions().announcementMessage(), "");

  dependencies.toolCandidates = {nothing};
  page(dependencies).actions()->regenerateRecap();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isGeneratingRecap(); }));
  EXPECT_EQ(actions().recapGenerationErrorText(), "The recap command found nothing to regenerate, so no recap was written.");

  dependencies.toolCandidates = {writes};
  page(dependencies).actions()->regenerateRecap();
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isGeneratingRecap(); }));
  EXPECT_EQ(actions().announcementMessage(), "Recap generated");
  EXPECT_EQ(actions().recapGenerationErrorText(), "");
  ASSERT_TRUE(testing::runUntil([&] { return detail().detailBody() == "preview"; }));
  EXPECT_TRUE(fs::exists(folder / "recap.md"));
}

TEST_F(RecapSessionActionsModelTest, ExportOneAtATimeThroughTheChooserAndTheRealTool) {
  const fs::path folder = session("2025/03/04/10-00 - Standup", {{"recap.md", "# Standup\n\n- Ship it\n"}});
  std::vector<std::string> asked;
  RecapsPageModel::Dependencies dependencies;
  dependencies.toolCandidates = {MURMELVANE_CLI_PATH};
  dependencies.chooseExportDestination = [&](const RecapSession& s, RecapExportFormat format) {
    asked.push_back(RecapSessionActionsModel::defaultExportFileName(s, format));
    return std::optional<fs::path>(home_.path() / "out" / "Standup.txt");
  };
  fs::create_directories(home_.path() / "out");
  page(dependencies);

  actions().beginExport("pdf");
  EXPECT_TRUE(actions().isExporting());
  EXPECT_EQ(actions().pdfExportTitle(), "Exporting PDF");
  actions().beginExport("docx");
  EXPECT_EQ(asked.size(), 1u) << "a second export while one runs does not even ask";
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isExporting(); }, 120000));
  EXPECT_EQ(actions().exportErrorText(), "");
  const fs::path pdf = home_.path() / "out" / "Standup.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << "the chosen .txt became .pdf";
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(actions().announcementMessage(), "Exported to PDF");
  EXPECT_EQ(revealed_, std::vector<fs::path>{pdf});
  EXPECT_EQ(asked[0], "2025-03-04_10-00_standup.recap.pdf");

  // A tool that is not there: the alert says so.
  dependencies.toolCandidates = {home_.path() / "tools" / "missing"};
  page(dependencies).actions()->beginExport("docx");
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isExporting(); }));
  EXPECT_EQ(actions().exportErrorText(), "Murmelvane CLI is not available in this app build or installed command path.");
  (void)folder;
}

TEST_F(RecapSessionActionsModelTest, DriveRetryWithoutADestinationAndCheckedLinks) {
  failedDriveUpload();
  page();
  actions().retryDriveUpload();
  EXPECT_TRUE(actions().isRetryingShownDrive());
  ASSERT_TRUE(testing::runUntil([&] { return !actions().isRetryingDrive(); }));
  EXPECT_EQ(actions().driveRetryErrorText(),
            "This recording no longer has a Google Drive destination. Open Cloud Sync and choose a folder before "
            "retrying.");

  actions().openPreviewLink("javascript:alert(1)");
  actions().openPreviewLink("http://example.com");
  actions().openPreviewLink("https://example.com/notes");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/notes"});
}

}  // namespace
}  // namespace murmelvane::app
