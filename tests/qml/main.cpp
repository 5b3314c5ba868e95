// The view tests: one QQuickTest program; each tests/qml/<area>/tst_<Surface>.qml is run on its
// own (-input FILE) as the CTest test qml/<Surface>. With --contact-sheet it composes the UI
// tests' screenshots into one picture instead, and those of the end-to-end tests into another.
// MURMELVANE_TEST_START_SCHEME=dark starts the session in the dark scheme (qml/<Surface>.started-dark).
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

#include <cstring>

#include "platform/ThreadChecks.h"
#include "support/ui/QmlTestSupport.h"
#include "support/ui/UiArtifacts.h"

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    murmelvane::testing::UiTest::installOnce();
    // The views run on the GUI thread as in the application: a blocking call there (or any other
    // broken thread contract) ends the test at the call.
    murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  }
  void qmlEngineAvailable(QQmlEngine* engine) { murmelvane::testing::UiTest::attach(*engine); }
};

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--contact-sheet") == 0) {
    QGuiApplication application(argc, argv);
    // No screenshots (a run of other tests only) is not a failure. The end-to-end tests' surfaces
    // also get a sheet of their own, so that a person sees the whole application at one glance.
    murmelvane::testing::ui::writeContactSheet();
    murmelvane::testing::ui::writeContactSheet(murmelvane::testing::ui::artifactsDirectory() / "e2e");
    return 0;
  }
  QQuickStyle::setStyle("Basic");
  // The application outlives the tests' engine and the poster of its workers' results: made here,
  // not inside the test runner, which would end it before them.
  QGuiApplication application(argc, argv);
  // Each surface's test runs in a session started light and in one started dark.
  murmelvane::testing::ui::startInSchemeFromEnvironment();
  Setup setup;
  const int result = quick_test_main_with_setup(argc, argv, "qml", MURMELVANE_QML_TESTS_DIR, &setup);
  murmelvane::testing::UiTest::shutdown();
  return result;
}

#include "main.moc"
