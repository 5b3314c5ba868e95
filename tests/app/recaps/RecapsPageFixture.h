// What the Recaps page's tests share: a data directory in a temporary home, stand-in tools, the
// real library, discard and task scope, a clock moved by hand, and the page over them with its
// clipboard, file manager and links recorded, and its pane and actions at hand; its list models are
// checked by Qt's model tester at every change.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/coordinator/SessionDiscarding.h"
#include "app/kit/PanelFakes.h"
#include "app/recaps/RecapsPageModel.h"
#include "app/support/QtTestLoop.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app::recapstest {

namespace fs = std::filesystem;

class RecapsPageFixture : public ::testing::Test {
 protected:
  RecapsPageFixture() : zone_("TZ", "UTC") {
    testing::qtApplication();
    fs::create_directories(data());
    SessionDiscarding::Environment environment;
    environment.tracker = &tracker_;
    environment.recordingsRoot = [this] { return data(); };
    environment.tasks = tasks_;
    discarding_ = std::make_unique<SessionDiscarding>(std::move(environment));
  }

  fs::path data() const { return home_.path() / "data"; }

  fs::path session(const fs::path& relative, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path folder = data() / relative;
    fs::create_directories(folder);
    for (const auto& [name, contents] : files) testing::writeFile(folder / name, contents);
    return folder;
  }

  // A meeting whose Drive upload failed ("Token expired"), with a link of its file that is not https
  // on Drive and its destination folder's that is.
  fs::path failedDriveUpload() {
    return session("2025/03/04/10-00 - Standup",
                   {{"recap.md", "r"},
                    {"metadata.json", R"({"cloudSync": {"status": "FAILED", "error": "Token expired",
                        "files": [{"kind": "recap", "webViewLink": "file:///etc/passwd"}],
                        "destinationURL": "https://drive.google.com/drive/folders/abc"}})"}});
  }

  fs::path tool(const std::string& name, const std::string& body) {
    const fs::path path = home_.path() / "tools" / name;
    testing::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  RecapsPageModel& page(RecapsPageModel::Dependencies dependencies = {}) {
    if (!dependencies.dataDirectory) dependencies.dataDirectory = [this] { return std::optional<fs::path>(data()); };
    dependencies.timers = &timers_;
    dependencies.tasks = tasks_;
    dependencies.discardSession = [this](const fs::path& folder, std::function<void(SessionDiscarding::Outcome)> done) {
      discarding_->discardSession(folder, std::move(done));
    };
    dependencies.isProcessing = [this](const fs::path& folder) {
      return tracker_.processingKey(folder.string()).has_value();
    };
    if (!dependencies.copyText) {
      dependencies.copyText = [this](const std::string& text) {
        clipboard_ = text;
        return true;
      };
    }
    dependencies.revealInFiles = [this](const fs::path& file) { revealed_.push_back(file); };
    dependencies.openLink = [this](const std::string& link) { opened_.push_back(link); };
    page_ = std::make_unique<RecapsPageModel>(std::move(dependencies));
    checkModels();
    loaded();
    return *page_;
  }
  RecapSessionDetailModel& detail() const { return *page_->detail(); }
  RecapSessionActionsModel& actions() const { return *page_->actions(); }
  // Qt's model tester on the page's lists, for as long as the page lives.
  void checkModels() {
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(page_->sessionList()),
                                      static_cast<QAbstractItemModel*>(page_->sessions())})
      new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, page_.get());
  }
  // Scans again and waits for the result and the shown recap's text.
  void loaded() {
    const int generation = page_->library().reloadGeneration();
    page_->pageShown();
    ASSERT_TRUE(testing::runUntil([&] { return page_->library().reloadGeneration() > generation; }));
    settle();
  }
  void settle() {
    ASSERT_TRUE(testing::runUntil([&] { return !detail().isLoadingSelectedSummary() && !detail().isLoading(); }));
  }
  // A value of each row the list shows, by role.
  std::vector<QVariant> column(int role) const {
    std::vector<QVariant> values;
    const RecapSessionFilterModel& rows = *page_->sessions();
    for (int row = 0; row < rows.rowCount(); ++row) values.push_back(rows.index(row, 0).data(role));
    return values;
  }
  std::vector<std::string> rowTitles() const {
    std::vector<std::string> titles;
    for (const QVariant& title : column(RecapSessionListModel::titleRole)) titles.push_back(title.toString().toStdString());
    return titles;
  }
  std::string shownTitle() const { return detail().selectedTitle().toStdString(); }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment zone_;
  fakes::ManualPanelTimers timers_;
  // The pages' work ends before the files it reads go.
  platform::TaskRoot tasks_;
  SessionDiscardTracker tracker_;
  std::unique_ptr<SessionDiscarding> discarding_;
  std::unique_ptr<RecapsPageModel> page_;
  std::string clipboard_;
  std::vector<fs::path> revealed_;
  std::vector<std::string> opened_;
};

}  // namespace murmelvane::app::recapstest
