// The application's own alert: a small window above the others, on every workspace, with a
// symbol, a title, a selectable message and a row of buttons. `show` returns at once; the button a
// person presses later closes the alert and then runs its action; closing the window runs none.
// Several alerts may be open at once. It is shown without taking the focus from what the person is
// typing into, then asks for the focus so that Return presses its first button; a window manager
// that prevents focus stealing may refuse, and then one click on the alert is needed.
//
// Threading: main thread (show, the actions, the window's signals).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <functional>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace murmelvane::app {

class NonModalAlert {
 public:
  enum class Style { warning, critical, informational };

  struct Button {
    QString title;
    std::function<void()> action;
  };

  // The alert window's width; its height follows the message.
  static constexpr int width = 440;

  // Shows the alert and returns; the first button is the default one (Return presses it).
  // `closed` runs when it is closed with the window's close button (no button's action runs).
  static void show(const QString& title, const QString& message, Style style, std::vector<Button> buttons,
                   std::function<void()> closed = {});

  // The QML engine the alerts are made in (the application's). Until one is given, and after it is
  // cleared (before the engine goes), an alert is only written to the log. Changing it closes the
  // open alerts without running any action.
  static void useEngine(QQmlEngine* engine);
  // The same, the engine `views` hands out when each alert shows (the application makes its views'
  // engine only when something is shown, and ends it when nothing is).
  static void useEngine(std::function<QQmlEngine*()> views);
  // The alerts on screen, oldest first.
  static std::vector<QQuickWindow*> openWindows();
  static std::size_t openCount() { return openWindows().size(); }

  NonModalAlert() = delete;
};

// One alert's content as its view shows it.
class NonModalAlertModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("An alert's model is made by NonModalAlert::show")

  Q_PROPERTY(QString title READ title CONSTANT FINAL)
  Q_PROPERTY(QString message READ message CONSTANT FINAL)
  // "warning", "critical" or "informational": the symbol and its colour.
  Q_PROPERTY(QString styleName READ styleName CONSTANT FINAL)
  // The buttons as they stand from left to right, the last of the list first: each a map with
  // "title", "index" (its place in the list) and "isDefault" (the first of the list).
  Q_PROPERTY(QVariantList buttons READ buttons CONSTANT FINAL)
  Q_PROPERTY(int windowWidth READ windowWidth CONSTANT FINAL)

 public:
  NonModalAlertModel(QString title, QString message, NonModalAlert::Style style, QStringList buttonTitles,
                     QObject* parent = nullptr);

  QString title() const { return title_; }
  QString message() const { return message_; }
  QString styleName() const;
  QVariantList buttons() const;
  int windowWidth() const { return NonModalAlert::width; }

  // A press of the button at `index` of the list; one press per alert counts.
  Q_INVOKABLE void press(int index);
  // Return: the first button, when there is one.
  Q_INVOKABLE void pressDefault();

 signals:
  void pressed(int index);

 private:
  QString title_;
  QString message_;
  NonModalAlert::Style style_;
  QStringList buttonTitles_;
  bool answered_ = false;
};

}  // namespace murmelvane::app
