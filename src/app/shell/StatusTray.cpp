// The tray icon and its menu.
#include "app/shell/StatusTray.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

#include "app/style/StyleModel.h"
#include "app/style/Symbols.h"

namespace murmelvane::app {

namespace {

// What makes an entry the same item from one build of the tree to the next: its kind, tag, action
// and choice; not its title or states, which are updated in place. A line that only informs (a
// day's heading, the next meeting) is told apart by its title.
QString entryKey(const StatusMenuEntry& entry) {
  std::string key = std::to_string(static_cast<int>(entry.kind)) + "\x1f" + std::to_string(entry.tag) + "\x1f" +
                    entry.action + "\x1f" + entry.argument + "\x1f" + entry.account;
  if (entry.kind == StatusMenuEntry::Kind::item && entry.action.empty() && entry.tag == 0) key += "\x1f" + entry.title;
  return QString::fromStdString(key);
}

constexpr const char* entryKeyProperty = "murmelvaneEntryKey";

void removeMenuAction(QMenu& menu, QAction* action) {
  menu.removeAction(action);
  if (QMenu* submenu = action->menu(); submenu != nullptr && submenu->parent() == &menu) {
    submenu->deleteLater();  // takes its own action along
  } else if (action->parent() == &menu) {
    action->deleteLater();
  }
}

QColor trayTintColour(StatusItemLook::Tint tint) {
  switch (tint) {
    case StatusItemLook::Tint::red: return QColor("#ff3b30");
    case StatusItemLook::Tint::orange: return QColor("#ff9500");
    case StatusItemLook::Tint::none: break;
  }
  return {};
}

bool schemeIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

// Our drawn pixels under the name of the theme icon they show. The tray item publishes that name
// beside the pixels: a panel that finds it in the desktop's own theme draws it in the panel's colours;
// any other panel draws the pixels.
class ThemeNamedIconEngine : public QIconEngine {
 public:
  ThemeNamedIconEngine(QString name, QIcon drawn) : name_(std::move(name)), drawn_(std::move(drawn)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    drawn_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn_.actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn_.pixmap(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return drawn_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  bool isNull() override { return drawn_.isNull(); }
  QString key() const override { return QStringLiteral("murmelvane-theme-named"); }
  QIconEngine* clone() const override { return new ThemeNamedIconEngine(name_, drawn_); }

 private:
  QString name_;
  QIcon drawn_;
};

}  // namespace

StatusTray::StatusTray(StatusMenuModel& menu, StatusItemModel& item, QObject* parent)
    : QObject(parent), menuModel_(menu), itemModel_(item) {
  menu_.setTitle("Murmelvane");
  tray_.setContextMenu(&menu_);
  // A click on the icon opens the menu too, where the host sends it as an activation.
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
  });
  connect(&menuModel_, &StatusMenuModel::changed, this, [this] {
    syncMenu();
    syncIcon();
  });
  connect(&itemModel_, &StatusItemModel::changed, this, &StatusTray::syncIcon);
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
  syncMenu();
  syncIcon();
}

StatusTray::~StatusTray() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
  tray_.hide();
}

bool StatusTray::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
    // The menu's symbols too were drawn in the scheme's text colour.
    icons_.clear();
    syncMenu();
    syncIcon();
  }
  return QObject::eventFilter(watched, event);
}

bool StatusTray::isHostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusTray::show() { tray_.show(); }
void StatusTray::hide() { tray_.hide(); }

QIcon StatusTray::symbolIcon(const std::string& symbol, const QColor& colour) {
  QIcon icon;
  const auto file = SymbolTable::installed().file(symbol);
  if (!file) return icon;
  QSvgRenderer renderer(QString::fromStdString(file->string()));
  const QColor ink = colour.isValid() ? colour : QGuiApplication::palette().color(QPalette::WindowText);
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // The symbol's shape in one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon StatusTray::colourBar(const QColor& colour) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pixmap(16 * scale, 16 * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(6.5 * scale, 1 * scale, 3 * scale, 14 * scale), 1.5 * scale, 1.5 * scale);
    painter.fillPath(bar, colour);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

void StatusTray::apply(QAction& action, const StatusMenuEntry& entry) {
  if (entry.kind == StatusMenuEntry::Kind::separator) {
    action.setVisible(entry.visible);
    return;
  }
  action.setText(QString::fromStdString(entry.title));
  action.setEnabled(entry.enabled);
  action.setVisible(entry.visible);
  action.setCheckable(entry.checkable);
  action.setChecked(entry.checked);
  action.setToolTip(QString::fromStdString(entry.toolTip.empty() ? entry.title : entry.toolTip));
  // A hint only: the global shortcuts are the application's own, not the menu's.
  action.setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
  action.setShortcutContext(Qt::WidgetShortcut);
  QFont font = action.font();
  font.setStrikeOut(entry.struckOut);
  action.setFont(font);
  const QString icon = QString::fromStdString(entry.icon);
  if (icon.isEmpty()) {
    action.setIcon({});
  } else {
    if (!icons_.contains(icon)) {
      icons_.insert(icon, icon.startsWith('#') ? colourBar(QColor(icon)) : symbolIcon(entry.icon, {}));
    }
    action.setIcon(icons_.value(icon));
  }
  action.setIconText(QString::fromStdString(entry.iconText.empty() ? entry.title : entry.iconText));
}

void StatusTray::mirror(QMenu& menu, const std::vector<StatusMenuEntry>& entries, const ActionUpdate& update) {
  const QList<QAction*> existing = menu.actions();
  const auto oldCount = static_cast<std::size_t>(existing.size());
  const std::size_t newCount = entries.size();
  std::vector<QString> oldKeys, newKeys;
  for (const QAction* action : existing) oldKeys.push_back(action->property(entryKeyProperty).toString());
  for (const auto& entry : entries) newKeys.push_back(entryKey(entry));
  // The longest run of entries that both trees hold in the same order stays: common[i][j] is its
  // length from old item i and new entry j on. (Separators are alike, so a nearest match would
  // drop the items between two of them.)
  std::vector<std::vector<std::size_t>> common(oldCount + 1, std::vector<std::size_t>(newCount + 1, 0));
  for (std::size_t i = oldCount; i-- > 0;) {
    for (std::size_t j = newCount; j-- > 0;) {
      common[i][j] = oldKeys[i] == newKeys[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::size_t i = 0;
  for (std::size_t j = 0; j < newCount; ++j) {
    const StatusMenuEntry& entry = entries[j];
    // What is not in the run has gone from the tree.
    while (i < oldCount && oldKeys[i] != newKeys[j] && common[i + 1][j] >= common[i][j + 1]) {
      removeMenuAction(menu, existing[static_cast<qsizetype>(i)]);
      ++i;
    }
    QAction* action = nullptr;
    bool isNew = false;
    if (i < oldCount && oldKeys[i] == newKeys[j]) {
      action = existing[static_cast<qsizetype>(i++)];
    } else {
      QAction* before = i < oldCount ? existing[static_cast<qsizetype>(i)] : nullptr;
      if (entry.kind == StatusMenuEntry::Kind::submenu) {
        auto* submenu = new QMenu(QString::fromStdString(entry.title), &menu);
        action = submenu->menuAction();
      } else {
        action = new QAction(QString::fromStdString(entry.title), &menu);
        action->setSeparator(entry.kind == StatusMenuEntry::Kind::separator);
      }
      menu.insertAction(before, action);
      action->setProperty(entryKeyProperty, newKeys[j]);
      isNew = true;
    }
    update(*action, entry, isNew);
    if (entry.kind == StatusMenuEntry::Kind::submenu && action->menu() != nullptr)
      mirror(*action->menu(), entry.children, update);
  }
  for (; i < oldCount; ++i) removeMenuAction(menu, existing[static_cast<qsizetype>(i)]);
}

void StatusTray::syncMenu() {
  mirror(menu_, menuModel_.entries(), [this](QAction& action, const StatusMenuEntry& entry, bool isNew) {
    if (isNew && entry.kind == StatusMenuEntry::Kind::item && !entry.action.empty()) {
      connect(&action, &QAction::triggered, this,
              [this, name = entry.action, argument = entry.argument, account = entry.account] {
                menuModel_.trigger(name, argument, account);
              },
              // After the menu's own handling: what the item does may change the menu.
              Qt::QueuedConnection);
    }
    apply(action, entry);
  });
}

QString StatusTray::themeName(const std::string& symbol) {
  return QStringLiteral("murmelvane-") + QString::fromStdString(symbol).replace('.', '-') +
         QStringLiteral("-symbolic");
}

QColor StatusTray::panelInk(bool darkPanel) {
  return StyleModel::schemePalette(darkPanel).color(QPalette::Active, QPalette::WindowText);
}

QIcon StatusTray::trayIcon(const StatusItemLook& look, bool darkPanel) {
  const bool tinted = look.tint != StatusItemLook::Tint::none;
  QIcon drawn = symbolIcon(look.symbol, tinted ? trayTintColour(look.tint) : panelInk(darkPanel));
  // A tint is ours to draw: a theme icon drawn by the panel would lose it.
  const auto icon = SymbolTable::installed().icon(look.symbol);
  if (tinted || !icon || drawn.isNull()) return drawn;
  const QString name = icon->ends_with(".svg") ? themeName(look.symbol) : QString::fromStdString(*icon);
  return QIcon(new ThemeNamedIconEngine(name, drawn));
}

void StatusTray::syncIcon() {
  const StatusItemLook& look = itemModel_.look();
  // The panel's scheme is taken to be the desktop's, which panels follow.
  const bool dark = schemeIsDark();
  const QString key = QString::fromStdString(look.symbol) + "/" + QString::number(static_cast<int>(look.tint)) +
                      (dark ? "/dark" : "/light");
  if (!icons_.contains(key)) icons_.insert(key, trayIcon(look, dark));
  tray_.setIcon(icons_.value(key));
  // Set only when it changed: each setting tells the panel to read it again.
  const QString text = panelText(look, menuModel_.toolTip());
  if (text != tray_.toolTip()) tray_.setToolTip(text);
}

QString StatusTray::panelText(const StatusItemLook& look, const QString& menuToolTip) {
  const QString description = QString::fromStdString(look.description);
  const QString tip = look.toolTip ? QString::fromStdString(*look.toolTip) : menuToolTip;
  if (description.isEmpty()) return tip;
  if (tip.isEmpty() || tip == description) return description;
  // An alarm's tooltip begins with the description already ("Recording problem: …").
  if (tip.startsWith(description + ":")) return tip;
  return description + "\n" + tip;
}

}  // namespace murmelvane::app
