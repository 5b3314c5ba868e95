// label: ui
// The tray's menu as it follows the tree from one build to the next: every entry that stays keeps
// its action (the tray host's number for the item), updated in place, so that a click read from
// the menu just before meetings arrived, a submenu's choices changed or an item went still lands on
// the item; only what came or went is added or removed, in the tree's order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/StatusTray.h"

namespace murmelvane::app {
namespace {

// A menu needs the widgets' application; the process has no other.
void widgetsApplication() {
  static int argc = 1;
  static char name[] = "status-tray-menu-test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

StatusMenuEntry menuItem(const std::string& title, const std::string& action, const std::string& argument = {}) {
  StatusMenuEntry entry;
  entry.title = title;
  entry.action = action;
  entry.argument = argument;
  return entry;
}

StatusMenuEntry menuLine(const std::string& title) { return menuItem(title, ""); }

StatusMenuEntry menuSeparator() {
  StatusMenuEntry entry;
  entry.kind = StatusMenuEntry::Kind::separator;
  return entry;
}

StatusMenuEntry submenu(const std::string& title, int tag, std::vector<StatusMenuEntry> children) {
  StatusMenuEntry entry;
  entry.kind = StatusMenuEntry::Kind::submenu;
  entry.title = title;
  entry.tag = tag;
  entry.children = std::move(children);
  return entry;
}

// The menu's texts, a submenu's in brackets after it; "-" for a separator.
std::string texts(const QMenu& menu) {
  std::string out;
  for (const QAction* action : menu.actions()) {
    if (!out.empty()) out += " | ";
    out += action->isSeparator() ? "-" : action->text().toStdString();
    if (action->menu() != nullptr) out += " [" + texts(*action->menu()) + "]";
  }
  return out;
}

QAction* actionTitled(const QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action;
  }
  return nullptr;
}

// The tray's own use: every entry's action updated, each new one with an action connected once.
class MirroredMenu {
 public:
  void show(const std::vector<StatusMenuEntry>& entries) {
    made_ = 0;
    StatusTray::mirror(menu_, entries, [this](QAction& action, const StatusMenuEntry& entry, bool isNew) {
      if (isNew) {
        ++made_;
        if (!entry.action.empty())
          QObject::connect(&action, &QAction::triggered, [this, name = entry.action + " " + entry.argument] {
            ++chosen_[name];
          });
      }
      action.setText(QString::fromStdString(entry.title));
      action.setVisible(entry.visible);
    });
  }
  QMenu& menu() { return menu_; }
  int made() const { return made_; }
  int chosen(const std::string& name) const { return chosen_.contains(name) ? chosen_.at(name) : 0; }

 private:
  QMenu menu_;
  int made_ = 0;
  std::map<std::string, int> chosen_;
};

TEST(StatusTrayMenuTest, ItemsThatStayKeepTheirActionsWhileMeetingsAndChoicesComeAndGo) {
  widgetsApplication();
  MirroredMenu tray;
  tray.show({menuItem("Start Recording", "toggleRecording"), menuSeparator(),
             submenu("Folder: Main Folder", 0, {menuItem("Main Folder", "chooseFolder", ""),
                                                menuItem("Client Work", "chooseFolder", "client-work")}),
             menuItem("Settings...", "openSettings"), menuItem("Quit Murmelvane", "quit")});
  ASSERT_EQ(texts(tray.menu()),
            "Start Recording | - | Folder: Main Folder [Main Folder | Client Work] | Settings... | Quit Murmelvane");
  EXPECT_EQ(tray.made(), 7);
  QAction* settings = actionTitled(tray.menu(), "Settings...");
  QAction* record = actionTitled(tray.menu(), "Start Recording");
  QAction* folders = actionTitled(tray.menu(), "Folder: Main Folder");
  ASSERT_TRUE(settings && record && folders && folders->menu());
  QAction* mainFolder = actionTitled(*folders->menu(), "Main Folder");

  // The calendar's meetings arrive above everything, a folder goes and another comes, the record
  // item's title changes with the recording.
  tray.show({menuLine("Today"), menuItem("10:00 Weekly sync", "openMeeting", "https://meet.example/abc"),
             menuSeparator(), menuItem("Stop Recording", "toggleRecording"), menuSeparator(),
             submenu("Folder: Main Folder", 0, {menuItem("Main Folder", "chooseFolder", ""),
                                                menuItem("Research", "chooseFolder", "research")}),
             menuItem("Settings...", "openSettings"), menuItem("Quit Murmelvane", "quit")});
  EXPECT_EQ(texts(tray.menu()),
            "Today | 10:00 Weekly sync | - | Stop Recording | - | Folder: Main Folder [Main Folder | Research] | "
            "Settings... | Quit Murmelvane");
  EXPECT_EQ(tray.made(), 4) << "the meetings' three entries and the new folder";
  EXPECT_EQ(actionTitled(tray.menu(), "Settings..."), settings);
  EXPECT_EQ(actionTitled(tray.menu(), "Stop Recording"), record);
  EXPECT_EQ(actionTitled(tray.menu(), "Folder: Main Folder"), folders);
  EXPECT_EQ(actionTitled(*folders->menu(), "Main Folder"), mainFolder);

  // A click on an item read before the change lands on it, once.
  settings->trigger();
  EXPECT_EQ(tray.chosen("openSettings "), 1);
  actionTitled(*folders->menu(), "Research")->trigger();
  EXPECT_EQ(tray.chosen("chooseFolder research"), 1);

  // The meetings go again: only their entries leave.
  tray.show({menuItem("Start Recording", "toggleRecording"), menuSeparator(),
             submenu("Folder: Main Folder", 0, {menuItem("Main Folder", "chooseFolder", "")}),
             menuItem("Settings...", "openSettings"), menuItem("Quit Murmelvane", "quit")});
  EXPECT_EQ(texts(tray.menu()), "Start Recording | - | Folder: Main Folder [Main Folder] | Settings... | Quit Murmelvane");
  EXPECT_EQ(tray.made(), 0);
  EXPECT_EQ(actionTitled(tray.menu(), "Settings..."), settings);
  EXPECT_EQ(actionTitled(tray.menu(), "Start Recording"), record);
}

struct MirrorCase {
  const char* what;
  std::vector<std::string> before, after;  // titles of items; "-" a separator
  int made;  // actions made for the second tree
};

TEST(StatusTrayMenuTest, EveryChangeOfTheTreeEndsInItsOrderWithOnlyTheNewEntriesMade) {
  widgetsApplication();
  const std::vector<MirrorCase> cases{
      {"nothing changes", {"a", "b", "c"}, {"a", "b", "c"}, 0},
      {"one comes first", {"a", "b"}, {"x", "a", "b"}, 1},
      {"one comes between", {"a", "b"}, {"a", "x", "b"}, 1},
      {"one comes last", {"a", "b"}, {"a", "b", "x"}, 1},
      {"one goes from between", {"a", "b", "c"}, {"a", "c"}, 0},
      {"all go", {"a", "b"}, {}, 0},
      {"all are new", {"a", "b"}, {"x", "y"}, 2},
      {"from nothing", {}, {"a", "b"}, 2},
      {"two trade places (one is made again)", {"a", "b", "c"}, {"b", "a", "c"}, 1},
      {"a section comes in front of separated ones", {"a", "-", "b", "-", "c"}, {"x", "-", "a", "-", "b", "-", "c"}, 2},
      {"a separated section goes", {"a", "-", "b", "-", "c"}, {"a", "-", "c"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MirroredMenu tray;
    auto tree = [](const std::vector<std::string>& titles) {
      std::vector<StatusMenuEntry> entries;
      for (const auto& title : titles) entries.push_back(title == "-" ? menuSeparator() : menuItem(title, "choose", title));
      return entries;
    };
    tray.show(tree(c.before));
    tray.show(tree(c.after));
    std::string expected;
    for (const auto& title : c.after) expected += (expected.empty() ? "" : " | ") + title;
    EXPECT_EQ(texts(tray.menu()), expected);
    EXPECT_EQ(tray.made(), c.made);
  }
}

}  // namespace
}  // namespace murmelvane::app
