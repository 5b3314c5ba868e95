// The tray icon and its menu on the desktop: a QSystemTrayIcon (a StatusNotifierItem, its menu
// exported over D-Bus) whose menu mirrors the tray menu's tree and whose icon shows the status
// look, pre-tinted. Choosing an item hands its action to the menu model.
//
// Threading: main thread.
#pragma once

#include <QIcon>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/StatusItemModel.h"
#include "app/shell/StatusMenuModel.h"

namespace murmelvane::app {

class StatusTray : public QObject {
  Q_OBJECT

 public:
  StatusTray(StatusMenuModel& menu, StatusItemModel& item, QObject* parent = nullptr);
  ~StatusTray() override;

  // Whether a tray host (a StatusNotifierWatcher, or an XEmbed tray) takes the icon.
  static bool isHostAvailable();
  void show();
  void hide();

  QMenu& menu() { return menu_; }
  QSystemTrayIcon& icon() { return tray_; }

  // The symbol drawn in one colour (none: the desktop's text colour), at the tray's sizes.
  static QIcon symbolIcon(const std::string& symbol, const QColor& colour);
  // The tray's icon for a look on a panel of this scheme: its symbol drawn in its tint, or
  // untinted in the scheme's text colour under the name of the icon that shows it in the desktop's
  // theme, so that a panel that finds the name draws it in its own colours. Our own artwork is
  // installed into the theme as symbolic icons under names of its own (see themeName).
  static QIcon trayIcon(const StatusItemLook& look, bool darkPanel);
  // The name our own artwork for a symbol is installed under among the desktop theme's symbolic
  // icons: "waveform.circle.fill" is "murmelvane-waveform-circle-fill-symbolic".
  static QString themeName(const std::string& symbol);
  // What untinted symbols are drawn in on a panel of this scheme: its text colour.
  static QColor panelInk(bool darkPanel);
  // A calendar's 3×14 colour bar.
  static QIcon colourBar(const QColor& colour);
  // The item's tooltip title, which is what a panel shows and tells its screen reader about the
  // icon (the item's Title is the application's name, and its tooltip has no separate text on
  // this Qt): the icon's description ("Recording", "Murmelvane"…) on the first line, then the
  // tooltip (the alarm's, else the menu's) when it says more than the description.
  static QString panelText(const StatusItemLook& look, const QString& menuToolTip);

  // Brings `menu` in line with `entries`, level by level: an entry that stays (the same kind, tag,
  // action and choice) keeps its action, updated in place, and only what came or went is added or
  // removed. The tray host numbers the items by their actions, so a click on an item read from the
  // menu a moment ago still lands when something else in the menu came or went meanwhile (the
  // calendar's meetings arriving, say), and an open menu is not torn down. `update` is called for
  // every entry's action, with whether the action is new.
  using ActionUpdate = std::function<void(QAction& action, const StatusMenuEntry& entry, bool isNew)>;
  static void mirror(QMenu& menu, const std::vector<StatusMenuEntry>& entries, const ActionUpdate& update);

 protected:
  // A change of the desktop's scheme draws the icons again in its colours.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncMenu();
  void syncIcon();
  void apply(QAction& action, const StatusMenuEntry& entry);

  StatusMenuModel& menuModel_;
  StatusItemModel& itemModel_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  QMap<QString, QIcon> icons_;
};

}  // namespace murmelvane::app
