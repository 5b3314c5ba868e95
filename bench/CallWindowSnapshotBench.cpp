// Reads a call-like window with many participant tiles over a private accessibility bus, poll after
// poll, and prints the cost of the snapshot walk (mean and longest poll, nodes per snapshot, time
// per element) against the poll's budget of 280 ms. It reports and never fails on a figure; a window
// that does not start or that the tracker reads nothing of fails it.
// Usage: bench-CallWindowSnapshotBench [--smoke] [tiles] [polls] (defaults 200 and 40; the smoke
// run: 10 tiles, 2 polls).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Smoke.h"
#include "app/callspeakers/CallSpeakerTracker.h"
#include "platform/TempDir.h"
#include "support/AccessibleDesktop.h"
#include "support/TestEnvironment.h"

using namespace murmelvane;

int main(int argc, char** argv) {
#ifndef MURMELVANE_CALLWINDOW_PATH
  std::fprintf(stderr, "the call window test program is not built\n");
  return 1;
#else
  const bool smoke = bench::takeSmoke(argc, argv);
  const int tiles = argc > 1 ? std::atoi(argv[1]) : smoke ? 10 : 200;
  const int polls = argc > 2 ? std::atoi(argv[2]) : smoke ? 2 : 40;
  testing::TemporaryHome home;
  testing::AccessibleDesktop desktop;
  if (!desktop.isRunning()) {
    std::fprintf(stderr, "Xvfb or the accessibility bus is not available\n");
    return 1;
  }
  std::vector<std::string> labels;
  for (int index = 0; index < tiles; ++index)
    labels.push_back("Participant " + std::to_string(index) + (index % 2 == 0 ? ", muted" : ", unmuted"));
  auto window = desktop.launchCallWindow(labels);
  if (!window) {
    std::fprintf(stderr, "the call window did not start\n");
    return 1;
  }
  window->send("speak Participant 1");
  window->readLine();

  app::CallSpeakerTracker::Environment environment;
  environment.runTimers = false;
  environment.enabledInSettings = [] { return true; };
  app::CallSpeakerTracker tracker(std::move(environment));
  platform::TempDir folder;
  tracker.start(folder.path(), {}, [] { return platform::LiveAudioChannelActivity::unknown; });
  tracker.inspect([](const app::CallSpeakerSessionState*) {});
  const auto generation = tracker.activeGeneration();
  for (int poll = 0; poll < polls; ++poll) tracker.poll(generation);

  app::CallSpeakerSessionState session;
  tracker.inspect([&](const app::CallSpeakerSessionState* state) {
    if (state != nullptr) session = *state;
  });
  const double mean = session.timedPollCount > 0 ? session.totalPollDurationMs / session.timedPollCount : 0;
  std::printf("tiles=%d polls=%lld read=%lld\n", tiles, static_cast<long long>(session.totalPolls),
              static_cast<long long>(session.timedPollCount));
  std::printf(
      "poll mean=%.1f ms max=%.1f ms (budget 280 ms, the longest within 530 ms): %s nodes=%lld "
      "truncated=%lld\n",
      mean, session.maxPollDurationMs, session.maxPollDurationMs <= 280.0 + 250.0 ? "met" : "MISSED",
      static_cast<long long>(session.maxNodesDumped), static_cast<long long>(session.budgetTruncatedPolls));
  tracker.stop(tracker.takeActiveGeneration());
  if (session.maxNodesDumped <= 0) {
    std::fprintf(stderr, "the tracker read nothing of the call window\n");
    return 1;
  }
  std::printf("per element=%.3f ms\n", mean / static_cast<double>(session.maxNodesDumped));
  return 0;
#endif
}
