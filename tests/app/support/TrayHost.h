// The tray host's side of the application's tray icon, for the tray tests: the item's properties
// and its menu read and clicked over the session bus the way a panel does (StatusNotifierItem and
// the menu protocol).
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestEnvironment.h"

namespace murmelvane::testing {

// One node of a menu as the menu protocol lays it out.
struct TrayMenuNode {
  int id = 0;
  QVariantMap properties;
  std::vector<TrayMenuNode> children;

  QString label() const { return properties.value("label").toString(); }
  bool enabled() const { return properties.value("enabled", true).toBool(); }
  bool visible() const { return properties.value("visible", true).toBool(); }
  int toggleState() const { return properties.value("toggle-state", -1).toInt(); }

  const TrayMenuNode* find(const QString& wanted) const {
    if (label() == wanted) return this;
    for (const auto& child : children) {
      if (const auto* found = child.find(wanted)) return found;
    }
    return nullptr;
  }
  const TrayMenuNode* findPrefix(const QString& prefix) const {
    if (label().startsWith(prefix)) return this;
    for (const auto& child : children) {
      if (const auto* found = child.findPrefix(prefix)) return found;
    }
    return nullptr;
  }
};

inline TrayMenuNode readMenuNode(const QDBusArgument& argument) {
  TrayMenuNode node;
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    node.children.push_back(readMenuNode(child.variant().value<QDBusArgument>()));
  }
  argument.endArray();
  argument.endStructure();
  return node;
}

// The panel's side: the item's properties and its menu over the private bus. The application
// answers on its main thread, which a busy machine holds up: each call waits patience(5 s).
class TrayHost {
 public:
  TrayHost(const std::string& address, QString service)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), "tray-host")),
        service_(std::move(service)) {}
  ~TrayHost() { QDBusConnection::disconnectFromBus("tray-host"); }

  QVariant itemProperty(const QString& name) const {
    auto call = QDBusMessage::createMethodCall(service_, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    call << "org.kde.StatusNotifierItem" << name;
    const auto reply = bus_.call(call, QDBus::Block, callLimit());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  QString menuPath() const { return itemProperty("Menu").value<QDBusObjectPath>().path(); }
  // The tooltip's title and text, joined.
  QString toolTip() const {
    const auto [title, text] = toolTipParts();
    return title + "\n" + text;
  }
  // The tooltip's title alone: what a panel shows for the icon and gives its screen reader.
  QString toolTipTitle() const { return toolTipParts().first; }
  std::pair<QString, QString> toolTipParts() const {
    const auto argument = itemProperty("ToolTip").value<QDBusArgument>();
    QString icon, title, text;
    argument.beginStructure();
    argument >> icon;
    argument.beginArray();
    while (!argument.atEnd()) {
      int width = 0, height = 0;
      QByteArray pixels;
      argument.beginStructure();
      argument >> width >> height >> pixels;
      argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
  }
  std::optional<TrayMenuNode> layout() const {
    const QString path = menuPath();
    if (path.isEmpty()) return std::nullopt;
    auto call = QDBusMessage::createMethodCall(service_, path, "com.canonical.dbusmenu", "GetLayout");
    call << 0 << -1 << QStringList();
    const auto reply = bus_.call(call, QDBus::Block, callLimit());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return std::nullopt;
    return readMenuNode(reply.arguments().at(1).value<QDBusArgument>());
  }
  // Whether the application took the click: a click that never reached it (no menu path read, an
  // unanswered call) is one the test must not wait on.
  bool click(int id) const {
    const QString path = menuPath();
    if (path.isEmpty()) return false;
    auto call = QDBusMessage::createMethodCall(service_, path, "com.canonical.dbusmenu", "Event");
    call << id << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
    return bus_.call(call, QDBus::Block, callLimit()).type() == QDBusMessage::ReplyMessage;
  }
  void aboutToShow(int id) const {
    auto call = QDBusMessage::createMethodCall(service_, menuPath(), "com.canonical.dbusmenu", "AboutToShow");
    call << id;
    bus_.call(call, QDBus::Block, callLimit());
  }
  // Polls the menu until `holds` is true of it, for patience(`limit`).
  bool waitForMenu(const std::function<bool(const TrayMenuNode&)>& holds, std::chrono::seconds limit = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + patience(limit);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto menu = layout(); menu && holds(*menu)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static int callLimit() { return static_cast<int>(patience(std::chrono::milliseconds(5000)).count()); }

  QDBusConnection bus_;
  QString service_;
};

}  // namespace murmelvane::testing
