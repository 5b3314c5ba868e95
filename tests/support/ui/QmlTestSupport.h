// What the view tests (QQuickTest, tests/qml/<area>/tst_<Surface>.qml) get from their setup: the
// `UiTest` singleton (import MurmelvaneUiTest) that makes the real models, takes screenshots and
// compares colours, and a clock for animations that finishes each one at its first frame.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QImage;
class QQmlEngine;
class QQuickItem;

namespace murmelvane::app {
class ApplicationEngine;
class MainThreadPoster;
class UiContext;
}  // namespace murmelvane::app

namespace murmelvane::testing {

class TemporaryHome;

class UiTest : public QObject {
  Q_OBJECT

 public:
  UiTest();
  ~UiTest() override;

  // Registers the singleton and turns animations off; once, after the Qt application exists.
  static void installOnce();
  // Gives this QML engine the UiContext of the test's engine (built when a model first needs it).
  static void attach(QQmlEngine& qml);
  // Ends the test's engine, then stops posting work through the Qt application: call it once the
  // tests ran, while the application still lives. A worker that finishes later (a page's run list
  // still being read) then never posts to an application that is gone.
  static void shutdown();

  // A new model of the named class (for example "HarnessSampleModel"), owned by QML: made with its
  // invokable constructor taking the UiContext (over the real engine built with the test
  // session's services) when it has one, else with its default one. Null when there is no such
  // class.
  Q_INVOKABLE QObject* create(const QString& className);
  // Screenshots of the item as it is now into the artifacts folder: in the scheme the session
  // started in, then in the other one after a live change (the session's own comes back after).
  // Each is also a check of every text shown in it, enabled, against the contrast floor (4.5, or 3
  // for large text: 24 px, or 18.66 px bold) over what is drawn under it, and of the marks a person
  // finds the controls by (focus rings, the arrows of pickers and menus, the grooves of switches,
  // the outlines of fields and pickers) at 3 against what they are drawn on; one below its floor
  // fails the calling test with an error naming it. What a scrolling area cuts is left out.
  Q_INVOKABLE bool shoot(QQuickItem* item, const QString& surface, const QString& state);
  // How long a wait that a quiet machine meets within `quietMilliseconds` may take now (stretched
  // by the machine's load, as the C++ tests' waits are).
  Q_INVOKABLE int patience(int quietMilliseconds) const;
  // Whether two colours are within `tolerance` on each channel.
  Q_INVOKABLE bool colorNear(const QColor& actual, const QColor& expected, int tolerance = 2) const;
  // Whether every text shown inside `surface` (an item, or a popup such as a menu or a dialog)
  // reads on what lies under it: "checked" counts the texts seen, "unreadable" lists each one whose
  // contrast ratio (1 to 21, as the accessibility guidelines measure it) is below 3, with the
  // ratio, and "onLightFills" each one drawn on a light fill (relative luminance above 0.5). Under
  // a text lie the fills of the rectangles and the controls' backgrounds around it, each over the
  // one outside it, down to the surface's own background ("fill").
  Q_INVOKABLE QVariantMap readability(QObject* surface) const;
  // Shows the open surface in its session's scheme, the other one and its own again (light, dark
  // and light in a session started light), as when the desktop's scheme changes while it is open,
  // and says what was wrong in each: a text that did not read (see readability), a surface in the other scheme's lightness, in the dark scheme a text on a light
  // fill (a field or button left in the light scheme's colours), or no text at all. Empty when all
  // was right. Each scheme gets a few seconds to reach the views.
  Q_INVOKABLE QString schemeFaults(QObject* surface);
  // The colour at the centre of the item, as drawn now.
  Q_INVOKABLE QColor centreColor(QQuickItem* item) const;
  // Switches the desktop's colour scheme (views repaint on their next frame).
  Q_INVOKABLE void setDark(bool dark);
  // Whether the session started in the dark scheme (each surface is tested in a session started
  // in either), and the switch back to that scheme, for a test that changed it.
  Q_INVOKABLE bool startedDark() const;
  Q_INVOKABLE void restoreScheme();
  // Writes a file under the test engine's home (the folders made as needed); returns its path.
  Q_INVOKABLE QString writeHomeFile(const QString& relativePath, const QString& contents);
  // The colour at a point of the item (in its own coordinates), as drawn now. QtTest's grabImage
  // places an item by its position in its parent, right only for the window's own children.
  Q_INVOKABLE QColor colorAt(QQuickItem* item, double x, double y) const;
  // The contrast ratio of a colour (text, a symbol) drawn over an opaque one: 1 to 21.
  Q_INVOKABLE double contrast(const QColor& foreground, const QColor& background) const;
  // How many pixels of the item, as drawn now, stand out from `ground` by at least this contrast
  // ratio: the ink of a symbol or text on its fill.
  Q_INVOKABLE int inkPixels(QQuickItem* item, const QColor& ground, double minimumContrast = 2) const;
  // What a screen reader is offered of the item, through the same accessibility interface the
  // desktop's bridge reads: the names of its actions ("Press", "Toggle"…; none without an
  // interface), and doing one of them (false when it is not offered), which has run when the call
  // returns. The bridge itself (AT-SPI) is read in the real-window tests.
  Q_INVOKABLE QStringList accessibleActions(QObject* item) const;
  // The role that interface gives the item (an Accessible.… role; Accessible.NoRole without one).
  Q_INVOKABLE int accessibleRole(QObject* item) const;
  // Turns the process's accessibility on as a screen reader does on the desktop: controls made
  // afterwards give themselves their roles from the start. The first accessibleActions call does
  // it too, for the controls made by then.
  Q_INVOKABLE void startScreenReader() const;
  Q_INVOKABLE bool doAccessibleAction(QObject* item, const QString& action) const;

 private:
  app::UiContext& context();
  // Each enabled text of the surface below the floor over the pixels under it in `window`.
  static QStringList contrastFaults(QQuickItem* surface, const QImage& window);

  std::unique_ptr<app::MainThreadPoster> poster_;
  std::unique_ptr<TemporaryHome> home_;
  std::unique_ptr<app::ApplicationEngine> engine_;
  std::unique_ptr<app::UiContext> context_;
  QQmlEngine* qml_ = nullptr;
};

}  // namespace murmelvane::testing
