// label: integration
// shares: file-manager-service
// Showing a file in the file manager: through a FileManager1 service on the test session bus
// (python-dbusmock), and without one, the folder handed to xdg-open (a stand-in on PATH).
#include "app/kit/FileManagerReveal.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <optional>

#include "app/support/DBusMock.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Outcome = FileManagerReveal::Outcome;

class FileManagerRevealTest : public ::testing::Test {
 protected:
  FileManagerRevealTest() {
    testing::ensureCoreApplication();
    scripts_.add("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + opened_.string() + "\"\n");
  }

  std::optional<Outcome> show(const fs::path& file) {
    std::optional<Outcome> outcome;
    FileManagerReveal::show(file, [&outcome](Outcome result) { outcome = result; });
    testing::spinUntil([&outcome] { return outcome.has_value(); });
    return outcome;
  }

  testing::TemporaryHome home_;
  testing::ScriptsOnPath scripts_;
  fs::path opened_ = home_.path() / "opened.txt";
  fs::path file_ = home_.writeFile("support/recap glossary.txt", "Acme\n");
};

TEST_F(FileManagerRevealTest, TheFileManagerSelectsTheFile) {
  testing::DBusMockServer server(MURMELVANE_TEST_FIXTURES "/dbusmock/file_manager1.py", "org.freedesktop.FileManager1");
  ASSERT_TRUE(server.start());
  EXPECT_EQ(show(file_), Outcome::selected);
  const auto calls = server.methodCalls("/org/freedesktop/FileManager1", "ShowItems");
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls.front().at(0).toStringList(),
            QStringList{QUrl::fromLocalFile(QString::fromStdString(file_.string())).toString(QUrl::FullyEncoded)});
  EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerServiceTheFolderIsOpened) {
  EXPECT_EQ(show(file_), Outcome::folderOpened);
  ASSERT_TRUE(testing::spinUntil([this] { return !testing::readFile(opened_).empty(); }));
  EXPECT_EQ(testing::readFile(opened_), file_.parent_path().string() + "\n");
}

}  // namespace
}  // namespace murmelvane::app
