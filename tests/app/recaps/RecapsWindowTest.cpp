// label: ui
// shares: desktop-windows
// The Recaps page in the real application's main window, used as a person does on a private
// desktop: the page opened from the sidebar's row (found over the accessibility bus, clicked
// through XTest); a row clicked, then the arrow keys move the shown meeting and stop at the ends;
// "Copy recap" puts the recap on the X clipboard, read as a pasting program reads it; "Export to
// PDF" opens the save panel, whose "Save" runs the real tool and has the file manager select the
// PDF; Delete asks, and "Move to Trash" moves the session into the freedesktop Trash of the
// private home and shows the next meeting. A second case listens on the bus as a screen reader
// does while the arrows walk the list: each row reached is told of as focused and selected. A third
// retries a failed Google Drive upload against the loopback Google and Drive, with the
// connection's tokens in a keyring of the desktop's own. The page's tree is diffed against tests/fixtures/ui/recaps-page.a11y.txt;
// screenshots light and dark.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/support/DBusMock.h"
#include "core/session/KeyringNames.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/Process.h"
#include "platform/google/DriveCredentials.h"
#include "support/FakeDrive.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using testing::findNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// A session folder in the data folder, with a recap, a transcript and its record.
fs::path writeSession(const fs::path& data, const std::string& day, const std::string& title, const std::string& recap,
                      Json metadata = Json::object()) {
  const fs::path folder = data / day / ("10-00 - " + title);
  testing::writeFile(folder / "recap.md", recap);
  testing::writeFile(folder / "transcript.md", "Transcript of " + title + "\n");
  metadata["recordedAt"] = day.substr(0, 4) + "-" + day.substr(5, 2) + "-" + day.substr(8, 2) + "T10:00:00Z";
  metadata["durationSeconds"] = 1810;
  testing::writeFile(folder / "metadata.json", metadata.dump());
  return folder;
}

// The meeting's row in the list ("<title>, <date>"); the rows are buttons to the accessibility bus.
std::function<bool(const AccessibleNode&)> row(const std::string& title) {
  return [prefix = title + ", "](const AccessibleNode& node) {
    return (node.role == "list item" || node.role == "push button") && node.name.rfind(prefix, 0) == 0;
  };
}
// The detail pane's title right of the list.
std::function<bool(const AccessibleNode&)> shown(const std::string& title) {
  return [title](const AccessibleNode& node) {
    return (node.role == "heading" || node.role == "label") && node.name == title && node.windowX > 214 + 170 + 224;
  };
}
std::function<bool(const AccessibleNode&)> named(const std::string& name) {
  return [name](const AccessibleNode& node) { return node.name == name; };
}

class RecapsWindowTest : public ::testing::Test {
 protected:
  bool waitFor(const std::function<bool(const AccessibleNode&)>& element, int timeoutMilliseconds = 60000) {
    return desktop_->waitForTree(
                       [&](const AccessibleNode& tree) { return findNode(tree, element).has_value(); },
                       timeoutMilliseconds)
        .has_value();
  }
  bool gone(const std::function<bool(const AccessibleNode&)>& element) {
    return desktop_->waitForTree([&](const AccessibleNode& tree) { return !findNode(tree, element).has_value(); })
        .has_value();
  }
  std::string dump() const {
    const auto tree = windows_.tree(desktop_->pid());
    return tree ? RealWindows::dump(*tree) : std::string("(no tree)");
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::TemporaryHome home_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
};

TEST_F(RecapsWindowTest, BrowseCopyExportAndTrashAsAPerson) {
  MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, testing::MainWindowDesktop::Options{});
  const fs::path data = desktop_->dataDirectory();
  const std::string weeklyRecap = "# Weekly sync\n\n## Decisions\n\n- Ship **v2** on Friday\n";
  const std::string kickoffRecap =
      "# Kickoff\n\n## Goals\n\n- Agree on the scope\n  - Budget\n\nSee [the notes](https://example.com/notes).\n";
  writeSession(data, "2025/03/04", "Weekly sync", weeklyRecap);
  const fs::path kickoff = writeSession(data, "2025/03/03", "Kickoff", kickoffRecap);
  writeSession(data, "2025/03/02", "Retro", "# Retro\n\n- Keep the demos\n");
  testing::DBusMockServer fileManager(MURMELVANE_TEST_FIXTURES "/dbusmock/file_manager1.py",
                                      "org.freedesktop.FileManager1");
  ASSERT_TRUE(fileManager.start());
  ASSERT_EQ(desktop_->open(), "");

  ASSERT_TRUE(desktop_->openPage("Recaps"));
  ASSERT_TRUE(waitFor(row("Retro"))) << dump();
  ASSERT_TRUE(waitFor(shown("Weekly sync"))) << "the newest meeting is shown first\n" << dump();
  testing::ui::expectMatchesFixture(windows_.settledDump(desktop_->pid()), "recaps-page.a11y.txt");

  // A click on a row shows it and gives the list the keys; the arrows walk it and stop at its ends.
  ASSERT_TRUE(desktop_->click(row("Weekly sync")));
  desktop_->type(XK_Up);
  desktop_->type(XK_Down);
  EXPECT_TRUE(waitFor(shown("Kickoff"))) << dump();
  desktop_->type(XK_Down);
  EXPECT_TRUE(waitFor(shown("Retro"))) << dump();
  desktop_->type(XK_Down);
  desktop_->type(XK_Up);
  EXPECT_TRUE(waitFor(shown("Kickoff"))) << "Down at the end stays on the last meeting\n" << dump();
  ASSERT_TRUE(waitFor(named("Budget"))) << "the recap's preview\n" << dump();

  // Copy: the recap as the file holds it, for any program that pastes.
  ASSERT_TRUE(desktop_->click("push button", "Copy recap"));
  std::optional<std::string> pasted;
  EXPECT_TRUE(testing::eventually([&] {
    pasted = windows_.desktop().x().clipboardText(2000);
    return pasted == kickoffRecap;
  }, 60s)) << "the clipboard holds " << pasted.value_or("nothing");
  EXPECT_TRUE(desktop_->shoot("RecapsWindow", "kickoff"));

  // Export: the save panel offers the session's folder and the recap's dated name; "Save" runs the
  // real tool.
  ASSERT_TRUE(desktop_->click(named("More recap actions")));
  ASSERT_TRUE(desktop_->click("menu item", "Export to PDF")) << dump();
  ASSERT_TRUE(waitFor([](const AccessibleNode& node) { return node.role == "dialog" && node.name == "Export Recap"; }))
      << "no save panel\n" << dump();
  ASSERT_TRUE(desktop_->click("push button", "Save")) << dump();
  const fs::path pdf = kickoff / "2025-03-03_10-00_kickoff.recap.pdf";
  const QString pdfURL = QUrl::fromLocalFile(QString::fromStdString(pdf.string())).toString(QUrl::FullyEncoded);
  // Once written, the PDF is shown in the file manager.
  EXPECT_TRUE(testing::eventually([&] {
    const auto calls = fileManager.methodCalls("/org/freedesktop/FileManager1", "ShowItems");
    return !calls.empty() && calls.back().at(0).toStringList() == QStringList{pdfURL};
  }, 180s)) << "the file manager was not asked to show " << pdfURL.toStdString() << "\n" << dump();
  ASSERT_TRUE(fs::exists(pdf)) << "the export wrote no " << pdf;
  EXPECT_EQ(testing::readFile(pdf).substr(0, 5), "%PDF-");
  platform::ProcessOptions text;
  text.executable = "pdftotext";
  text.arguments = {pdf.string(), "-"};
  text.timeout = 60s;
  const auto read = platform::Process::run(text);
  EXPECT_NE(read.standardOutput.find("Agree on the scope"), std::string::npos) << read.standardOutput;

  // Trash: with the list focused, Delete asks first; the session goes to the Trash and the next
  // meeting shows. The desktop has no window manager to give the window back the keys after the
  // save panel: a click on the shown row does (it gives the list the keys), once the window has
  // taken them.
  ASSERT_TRUE(desktop_->click(row("Kickoff")));
  EXPECT_TRUE(testing::eventually([&] { return windows_.desktop().x().focusedWindow() == desktop_->window(); }, 20s))
      << "the window did not take the keys";
  desktop_->type(XK_Delete);
  ASSERT_TRUE(waitFor(named("Move this meeting to the Trash?"))) << dump();
  ASSERT_TRUE(desktop_->click("push button", "Move to Trash"));
  EXPECT_TRUE(gone(row("Kickoff"))) << dump();
  EXPECT_TRUE(waitFor(shown("Retro"))) << dump();
  const fs::path trash = home_.path() / ".local/share/Trash";
  EXPECT_FALSE(fs::exists(kickoff));
  EXPECT_TRUE(fs::exists(trash / "files" / kickoff.filename() / "recap.md"));
  const std::string info = testing::readFile(trash / "info" / (kickoff.filename().string() + ".trashinfo"));
  EXPECT_NE(info.find("Path="), std::string::npos) << info;
}

// What a screen reader hears as the arrows walk the list, listening on the bus as it does: the row
// that comes to be selected is told of as focused and selected, the one before as no longer
// selected, and the row says so when asked.
TEST_F(RecapsWindowTest, TheArrowsTellAScreenReaderWhichMeetingIsSelected) {
  MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
  RealWindows::EventListener listener(windows_);
  ASSERT_TRUE(listener.isListening());
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, testing::MainWindowDesktop::Options{});
  const fs::path data = desktop_->dataDirectory();
  writeSession(data, "2025/03/04", "Weekly sync", "# Weekly sync\n");
  writeSession(data, "2025/03/03", "Kickoff", "# Kickoff\n");
  writeSession(data, "2025/03/02", "Retro", "# Retro\n");
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(desktop_->openPage("Recaps"));
  ASSERT_TRUE(waitFor(shown("Weekly sync"))) << dump();
  const pid_t pid = desktop_->pid();
  const auto rowNamed = [&](const std::string& title) {
    const auto tree = windows_.tree(pid);
    return tree ? findNode(*tree, row(title)) : std::nullopt;
  };
  const auto told = [](const std::vector<RealWindows::AccessibleEvent>& events, const AccessibleNode& element,
                       const std::string& kind, const std::string& detail, int value) {
    return std::any_of(events.begin(), events.end(), [&](const RealWindows::AccessibleEvent& event) {
      return event.concerns(element) && event.kind == kind && event.detail == detail && event.value == value;
    });
  };

  // A click gives the list the keys: the shown row is the one a screen reader follows.
  ASSERT_TRUE(desktop_->click(row("Weekly sync")));
  const auto weekly = rowNamed("Weekly sync");
  ASSERT_TRUE(weekly) << dump();
  EXPECT_TRUE(listener.waitFor(pid, [&](const auto& events) { return told(events, *weekly, "Focus", "", 0); }))
      << RealWindows::EventListener::describe(*listener.waitFor(pid, [](const auto&) { return true; }, 0));
  RealWindows::FocusFollower follow(windows_, pid);
  auto at = follow.focused();
  ASSERT_TRUE(at && at->path == weekly->path) << (at ? at->role + " " + at->name : "nothing has the focus");
  EXPECT_TRUE(at->is(testing::ui::AccessibleState::selected));

  for (const auto& [key, from, to] : std::vector<std::tuple<unsigned long, std::string, std::string>>{
           {XK_Down, "Weekly sync", "Kickoff"}, {XK_Down, "Kickoff", "Retro"}, {XK_Up, "Retro", "Kickoff"}}) {
    SCOPED_TRACE(from + " to " + to);
    const auto before = rowNamed(from);
    const auto after = rowNamed(to);
    ASSERT_TRUE(before && after) << dump();
    listener.forget();
    desktop_->type(key);
    const auto heard = listener.waitFor(pid, [&](const auto& events) {
      return told(events, *after, "Focus", "", 0) && told(events, *after, "StateChanged", "selected", 1) &&
             told(events, *before, "StateChanged", "selected", 0);
    });
    EXPECT_TRUE(heard) << RealWindows::EventListener::describe(
        *listener.waitFor(pid, [](const auto&) { return true; }, 0));
    at = follow.focused(&*before);
    ASSERT_TRUE(at && at->path == after->path) << (at ? at->role + " " + at->name : "nothing has the focus");
    EXPECT_TRUE(at->is(testing::ui::AccessibleState::selected));
    EXPECT_TRUE(waitFor(shown(to))) << dump();
  }
}

TEST_F(RecapsWindowTest, AFailedDriveUploadIsRetriedToItsDestination) {
  MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
  testing::MainWindowDesktop::Options options;
  options.settings = Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "cloudSync": {
        "driveConnections": [{"id": "conn-1", "email": "ana@acme.io", "createdAt": 0, "grantedScopes": []}],
        "driveDestinations": [{"id": "dest-1", "name": "Team", "connectionId": "conn-1", "folderId": "folder1",
                               "displayPath": "My Drive / Team", "createdAt": 0,
                               "uploadPolicy": {"includeRecap": false, "includeMetadata": true,
                                                "includeTranscript": true, "includeAudio": true}}],
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}]}})");
  desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options);
  // The desktop's bus gets a keyring of its own, holding the connection's tokens.
  testing::KeyringOnThisBus keyring;
  MURMELVANE_NEEDS_SESSION_SERVICE(keyring.isRunning(), "gnome-keyring");
  testing::FakeGoogle google;
  testing::FakeDrive drive([&google](const std::string& token) { return google.isAccessTokenValid(token); });
  google.setDriveFolder("folder1",
                        {{"id", "folder1"}, {"trashed", false}, {"capabilities", {{"canAddChildren", true}}}});
  google.acceptAccessToken("at-1", "ana@acme.io");
  const platform::DriveCredentials tokens{"at-1", "rt-1", std::chrono::system_clock::now() + 1h};
  ASSERT_TRUE(platform::Keychain::system()
                  .write(KeyringNames::currentService, platform::DriveCredentials::keychainAccount("conn-1"),
                         tokens.encode(), "Murmelvane Drive")
                  .ok());

  const fs::path standup = writeSession(
      desktop_->dataDirectory(), "2025/03/04", "Standup", "# Standup\n\n- Nothing blocked\n",
      Json{{"cloudSync", {{"status", "failed"}, {"error", "The upload was interrupted."}}}});
  testing::writeFile(standup / "recording.m4a", std::string(40000, 'a'));
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(desktop_->openPage("Recaps"));

  ASSERT_TRUE(waitFor(named("Could not upload to Google Drive"))) << dump();
  EXPECT_TRUE(waitFor(named("The upload was interrupted."))) << dump();
  EXPECT_TRUE(desktop_->shoot("RecapsWindow", "drive failed"));
  ASSERT_TRUE(desktop_->click("push button", "Retry upload")) << dump();

  EXPECT_TRUE(gone(named("Could not upload to Google Drive"))) << "the banner stays after the retry\n" << dump();
  // The banner goes when the upload starts; its files arrive one request after another.
  std::vector<std::string> names;
  const auto uploaded = [&names](const std::string& ending) {
    return std::any_of(names.begin(), names.end(), [&ending](const std::string& name) {
      return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    });
  };
  const bool arrived = testing::eventually([&] {
    names.clear();
    for (const auto& [id, file] : drive.files()) names.push_back(file.name);
    return uploaded(".m4a") && uploaded("transcript.md");
  }, 30s);
  EXPECT_TRUE(arrived) << ::testing::PrintToString(names);
  for (const auto& [id, file] : drive.files()) EXPECT_EQ(file.parents, std::vector<std::string>{"folder1"}) << file.name;
  const Json record = Json::parse(testing::readFile(standup / "metadata.json"));
  EXPECT_NE(record["cloudSync"].value("status", ""), "failed") << record.dump(2);
  EXPECT_FALSE(waitFor(named("Drive upload failed"), 2000)) << "no failure alert\n" << dump();
}

}  // namespace
}  // namespace murmelvane::app
