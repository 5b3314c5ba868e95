// One Qt application per test process on the chosen platform, the main-thread poster over its
// event loop, and a wait that runs the loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/root/MainThreadPoster.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

// Created on first use with QT_QPA_PLATFORM as it is then (offscreen in the test session, unless
// the test set it); lives until the process ends.
inline QGuiApplication& qtApplication() {
  static int argc = 1;
  static char name[] = "dictation-test";
  static char* argv[] = {name, nullptr};
  static auto* application = new QGuiApplication(argc, argv);
  static auto* poster = new app::MainThreadPoster(application);
  (void)poster;
  return *application;
}

// Runs the event loop until `done` holds or patience(`timeoutMilliseconds`) passed; returns done().
inline bool runUntil(const std::function<bool()>& done, int timeoutMilliseconds = 20000) {
  const qint64 limit = patience(std::chrono::milliseconds(timeoutMilliseconds)).count();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Runs the work already posted to the event loop, and what that work posts in turn, a few rounds
// deep: for checks that follow an announcement posted from the main thread itself.
inline void processPosted() {
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

}  // namespace murmelvane::testing
