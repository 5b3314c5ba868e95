// Where the file panels start: in the folder or at the file their caller gave when it is absolute,
// and in the home folder for nothing or a bare name, never in the working folder the application
// happened to be started from.
#include "app/kit/FilePanels.h"

#include <gtest/gtest.h>

#include <QDir>

namespace murmelvane::app {
namespace {

TEST(FilePanelsTest, APanelStartsWhereItWasToldOrInTheHomeFolder) {
  const QString home = QDir::homePath();
  const struct {
    const char* given;
    QString start;
  } cases[] = {
      {"", home},
      {"/srv/scripts", "/srv/scripts"},
      {"/srv/exports/Weekly sync.pdf", "/srv/exports/Weekly sync.pdf"},
      {"diagnostics.zip", home + "/diagnostics.zip"},
      {"Documents/diagnostics.zip", home + "/Documents/diagnostics.zip"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(FilePanels::startIn(QString::fromUtf8(entry.given)), entry.start) << entry.given;
  }
}

}  // namespace
}  // namespace murmelvane::app
