// The tray icon and its menu.
#include "app/shell/StatusTray.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>

#include <utility>

#include "app/style/Symbols.h"

namespace murmelvane::app {

namespace {

// The shape of a tree: kinds, tags and actions, not titles or states.
void describeMenuShape(const std::vector<StatusMenuEntry>& entries, std::string& shape) {
  for (const auto& entry : entries) {
    shape += std::to_string(static_cast<int>(entry.kind)) + ":" + std::to_string(entry.tag) + ":" + entry.action;
    if (!entry.children.empty()) {
      shape += "(";
      describeMenuShape(entry.children, shape);
      shape += ")";
    }
    shape += ";";
  }
}

void collectMenuEntries(const std::vector<StatusMenuEntry>& entries, std::vector<const StatusMenuEntry*>& flat) {
  for (const auto& entry : entries) {
    flat.push_back(&entry);
    collectMenuEntries(entry.children, flat);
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
  syncMenu();
  syncIcon();
}

StatusTray::~StatusTray() { tray_.hide(); }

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

void StatusTray::fill(QMenu& menu, const std::vector<StatusMenuEntry>& entries, std::vector<QAction*>& actions) {
  for (const auto& entry : entries) {
    QAction* action = nullptr;
    if (entry.kind == StatusMenuEntry::Kind::separator) {
      action = menu.addSeparator();
    } else if (entry.kind == StatusMenuEntry::Kind::submenu) {
      QMenu* submenu = menu.addMenu(QString::fromStdString(entry.title));
      action = submenu->menuAction();
      actions.push_back(action);
      apply(*action, entry);
      fill(*submenu, entry.children, actions);
      continue;
    } else {
      action = menu.addAction(QString::fromStdString(entry.title));
      if (!entry.action.empty()) {
        connect(action, &QAction::triggered, this,
                [this, name = entry.action, argument = entry.argument, account = entry.account] {
                  menuModel_.trigger(name, argument, account);
                },
                // After the menu's own handling: a rebuild may replace the item that was chosen.
                Qt::QueuedConnection);
      }
    }
    actions.push_back(action);
    apply(*action, entry);
  }
}

void StatusTray::syncMenu() {
  const auto& entries = menuModel_.entries();
  std::string shape;
  describeMenuShape(entries, shape);
  if (shape != shape_) {
    for (QMenu* submenu : menu_.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) submenu->deleteLater();
    menu_.clear();
    actions_.clear();
    fill(menu_, entries, actions_);
    shape_ = shape;
  } else {
    std::vector<const StatusMenuEntry*> flat;
    collectMenuEntries(entries, flat);
    for (std::size_t i = 0; i < flat.size() && i < actions_.size(); ++i) apply(*actions_[i], *flat[i]);
  }
}

QIcon StatusTray::trayIcon(const StatusItemLook& look) {
  QIcon drawn = symbolIcon(look.symbol, trayTintColour(look.tint));
  // A tint is ours to draw: a theme icon drawn by the panel would lose it. Own artwork has no name
  // in the desktop's theme.
  const auto icon = SymbolTable::installed().icon(look.symbol);
  if (look.tint != StatusItemLook::Tint::none || !icon || icon->ends_with(".svg") || drawn.isNull()) return drawn;
  return QIcon(new ThemeNamedIconEngine(QString::fromStdString(*icon), drawn));
}

void StatusTray::syncIcon() {
  const StatusItemLook& look = itemModel_.look();
  const QString key = QString::fromStdString(look.symbol) + "/" + QString::number(static_cast<int>(look.tint));
  if (!icons_.contains(key)) icons_.insert(key, trayIcon(look));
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
