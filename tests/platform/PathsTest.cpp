// Path lookups follow HOME and the XDG variables at call time.
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::Paths;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::TemporaryHome;

TEST(Paths, FollowHomeAndXdgVariables) {
  TemporaryHome home;
  EXPECT_EQ(Paths::home(), home.path());
  EXPECT_EQ(Paths::settingsFile(), home.path() / ".config/murmelvane-app/settings.json");
  EXPECT_EQ(Paths::applicationSupport(), home.path() / ".local/share/Quillhaven");
  EXPECT_EQ(Paths::logsDirectory(), home.path() / ".local/state/Murmelvane");
  EXPECT_EQ(Paths::defaultDataDirectory(), home.path() / "Documents/Murmelvane-App");

  ScopedEnvironment config("XDG_CONFIG_HOME", (home.path() / "cfg").string());
  EXPECT_EQ(Paths::settingsFile(), home.path() / "cfg/murmelvane-app/settings.json");
  ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(Paths::applicationSupport(), home.path() / ".local/share/Quillhaven");
}

TEST(Paths, DocumentsFromUserDirs) {
  TemporaryHome home;
  home.writeFile(".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(Paths::documentsDirectory(), home.path() / "Dokumente");
  home.writeFile(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  EXPECT_EQ(Paths::documentsDirectory(), home.path() / "Documents");
}

TEST(Paths, ExpandTilde) {
  TemporaryHome home;
  EXPECT_EQ(Paths::expandTilde("~"), home.path());
  EXPECT_EQ(Paths::expandTilde("~/Meetings"), home.path() / "Meetings");
  EXPECT_EQ(Paths::expandTilde("/abs/~x"), "/abs/~x");
  EXPECT_EQ(Paths::expandTilde("~other/x"), "~other/x");
  // And back, for what a person reads; a folder beside the home whose name starts alike is not in it.
  EXPECT_EQ(Paths::abbreviated(home.path()), "~");
  EXPECT_EQ(Paths::abbreviated(home.path() / ".config/murmelvane-app/settings.json"),
            "~/.config/murmelvane-app/settings.json");
  EXPECT_EQ(Paths::abbreviated(home.path() / "a/../b"), "~/b");
  EXPECT_EQ(Paths::abbreviated(home.path().string() + "-other/x"), home.path().string() + "-other/x");
  EXPECT_EQ(Paths::abbreviated("/etc/hosts"), "/etc/hosts");
}
