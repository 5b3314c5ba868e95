// The /proc reader over a fake tree: processes and their parents, cameras in use, meeting
// applications (also as a recording asks again and again), and a tree that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/RunningProcesses.h"
#include "platform/TempDir.h"
#include "support/FakeProc.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using testing::FakeProc;

TEST(RunningProcessesTest, ListsProcessesWithParentsExecutablesAndArguments) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(42, "/usr/bin/python3 (deleted)", {"python3", "a b", ""}, 1);
  proc.add(7, "", {"/usr/lib/firefox-esr/firefox-esr"}, 1);  // another user's: no exe link
  proc.add(9, "", {}, 2, {}, "kthreadd");                    // a kernel thread: only its short name

  const auto processes = RunningProcesses(proc.root()).list();
  ASSERT_EQ(processes.size(), 4u);
  EXPECT_EQ(processes[0].pid, 1);
  EXPECT_EQ(processes[0].parent, 0);
  EXPECT_EQ(processes[1].pid, 7);
  EXPECT_EQ(processes[1].name, "firefox-esr");
  EXPECT_EQ(processes[2].name, "kthreadd");
  EXPECT_EQ(processes[2].parent, 2);
  EXPECT_EQ(processes[3].executablePath, "/usr/bin/python3");
  EXPECT_EQ(processes[3].arguments, (std::vector<std::string>{"python3", "a b", ""}));
  EXPECT_FALSE(RunningProcesses(proc.root()).process(1234));
}

// A process that ended between the open and the read of its cmdline (ESRCH) ended a whole recording
// with "basic_filebuf::underflow error reading the file"; a file that opens but cannot be read
// (here a folder, EISDIR) takes the same path.
TEST(RunningProcessesTest, AProcessFileThatOpensButCannotBeReadIsPassedOver) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(42, "/usr/bin/zoom", {"/usr/bin/zoom"}, 1);
  for (const char* file : {"cmdline", "stat", "comm"}) {
    std::filesystem::remove(proc.root() / "42" / file);
    std::filesystem::create_directory(proc.root() / "42" / file);
  }
  const auto processes = RunningProcesses(proc.root()).list();
  ASSERT_EQ(processes.size(), 2u);
  EXPECT_EQ(processes[1].executablePath, "/usr/bin/zoom");
  EXPECT_TRUE(processes[1].arguments.empty());
}

TEST(RunningProcessesTest, CameraIsInUseWhenAProcessOtherThanTheMediaServerHoldsAVideoDevice) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0, {"/dev/null", "socket:[123]"});
  proc.add(50, "/usr/bin/pipewire", {"/usr/bin/pipewire"}, 1, {"/dev/video0", "/dev/video1"});
  proc.add(51, "/usr/bin/wireplumber", {"/usr/bin/wireplumber"}, 1, {"/dev/video0"});
  proc.add(60, "/usr/bin/cat", {"cat"}, 1, {"/dev/vhost-net", "/dev/snd/pcmC0D0c"});
  EXPECT_FALSE(RunningProcesses(proc.root()).cameraInUse());

  proc.add(70, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1, {"/dev/null", "/dev/video2"});
  EXPECT_TRUE(RunningProcesses(proc.root()).cameraInUse());
}

// Without a video device nothing can hold one: the open files of the processes are not read, and
// the answer is the one reading them would give.
TEST(RunningProcessesTest, NoVideoDeviceMeansNoCameraWithoutReadingOpenFiles) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(70, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1, {"/dev/video2"});
  platform::TempDir devices;
  testing::writeFile(devices.path() / "null", "");
  std::filesystem::create_directory(devices.path() / "snd");
  EXPECT_FALSE(RunningProcesses(proc.root(), devices.path()).cameraInUse());
  testing::writeFile(devices.path() / "video2", "");
  EXPECT_TRUE(RunningProcesses(proc.root(), devices.path()).cameraInUse());
  EXPECT_TRUE(RunningProcesses(proc.root(), "/nonexistent/dev").cameraInUse())
      << "a device folder that cannot be listed proves nothing";
  EXPECT_THROW(RunningProcesses("/nonexistent/proc", devices.path()).cameraInUse(), RunningProcessesError);
}

// A recording asks every few seconds: the processes are read again only after a video device was
// opened or closed, or the devices changed. The fake tree can gain a holder without an open, which
// shows when nothing was read.
TEST(RunningProcessesTest, AWatchReadsTheProcessesAgainOnlyAfterAVideoDeviceIsOpenedOrClosed) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  platform::TempDir devices;
  testing::writeFile(devices.path() / "video0", "");
  CameraUseWatch watch(RunningProcesses(proc.root(), devices.path()));
  EXPECT_FALSE(watch.cameraInUse());

  proc.add(70, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1, {"/dev/video0"});
  EXPECT_FALSE(watch.cameraInUse()) << "read again without an open or a close";
  { std::ifstream opened(devices.path() / "video0"); }
  EXPECT_TRUE(watch.cameraInUse());
  EXPECT_TRUE(watch.cameraInUse());

  std::filesystem::remove_all(proc.root() / "70");
  testing::writeFile(devices.path() / "video1", "");  // a new device: watched, and everything read again
  EXPECT_FALSE(watch.cameraInUse());

  // Without devices to watch, every question reads the processes.
  CameraUseWatch unwatched{RunningProcesses(proc.root())};
  EXPECT_FALSE(unwatched.cameraInUse());
  proc.add(71, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1, {"/dev/video1"});
  EXPECT_TRUE(unwatched.cameraInUse());
}

TEST(RunningProcessesTest, MeetingAppsAreListedOncePerApplicationInProcessOrder) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(100, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome"}, 1);
  // Chrome's helpers: the zygote and renderers run the same executable under the browser.
  proc.add(101, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome", "--type=zygote"}, 100);
  proc.add(102, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome", "--type=renderer"}, 101);
  proc.add(200, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1);
  proc.add(201, "/opt/zoom/ZoomWebviewHost", {"/opt/zoom/ZoomWebviewHost"}, 200);
  proc.add(300, "/usr/bin/teams-for-linux", {"/usr/bin/teams-for-linux"}, 1);
  proc.add(301, "/usr/bin/teams-for-linux", {"/usr/bin/teams-for-linux", "--type=gpu-process"}, 300);
  proc.add(400, "/opt/Webex/bin/CiscoCollabHost", {"/opt/Webex/bin/CiscoCollabHost"}, 1);
  proc.add(500, "/usr/bin/gedit", {"gedit"}, 1);
  // Another user's process: no exe link, so its first argument names it.
  proc.add(600, "", {"/usr/lib/firefox-esr/firefox-esr"}, 1);

  const RunningProcesses processes(proc.root());
  EXPECT_EQ(processes.meetingApps(false), (std::vector<std::string>{"Zoom", "Teams", "Webex"}));
  EXPECT_EQ(processes.meetingApps(true),
            (std::vector<std::string>{"Google Meet", "Zoom", "Teams", "Webex", "Google Meet"}));
}

// A recording asks every 10 s; the watch looks again only at what changed, and still answers as a
// scan of every process does at each step.
TEST(RunningProcessesTest, AWatchFindsMeetingAppsThatStartLaterAndForgetsThoseThatEnd) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(500, "/usr/bin/gedit", {"gedit"}, 1);
  MeetingAppWatch watch{RunningProcesses(proc.root())};
  const auto agrees = [&](bool camera, const std::vector<std::string>& expected) {
    const auto found = watch.meetingApps(camera);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found, RunningProcesses(proc.root()).meetingApps(camera));
  };
  agrees(true, {});
  agrees(true, {});

  proc.add(200, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1);
  proc.add(201, "/opt/zoom/ZoomWebviewHost", {"/opt/zoom/ZoomWebviewHost"}, 200);
  agrees(false, {"Zoom"});
  proc.add(300, "/usr/bin/teams-for-linux", {"teams-for-linux"}, 1);
  proc.add(301, "/usr/bin/teams-for-linux", {"teams-for-linux", "--type=gpu-process"}, 300);
  agrees(false, {"Zoom", "Teams"});
  agrees(false, {"Zoom", "Teams"});

  // Zoom quits; the web view it left behind is handed to init and now stands for Zoom alone.
  std::filesystem::remove_all(proc.root() / "200");
  testing::writeFile(proc.root() / "201" / "stat", "201 (ZoomWebviewHost) S 1 1 1 0 -1\n");
  agrees(false, {"Zoom", "Teams"});
  std::filesystem::remove_all(proc.root() / "201");
  std::filesystem::remove_all(proc.root() / "300");
  std::filesystem::remove_all(proc.root() / "301");
  agrees(false, {});

  // A browser's start script, seen before it replaced itself with the browser, is seen again at
  // the next check; the browser counts while a camera is in use.
  proc.add(400, "/usr/bin/bash", {"/bin/sh", "/usr/bin/google-chrome"}, 1);
  agrees(true, {});
  std::filesystem::remove(proc.root() / "400" / "exe");
  std::filesystem::create_symlink("/opt/google/chrome/chrome", proc.root() / "400" / "exe");
  agrees(true, {"Google Meet"});
  agrees(false, {});
}

// Once a process was looked at twice it is not read again at every check, only in the slow rotation
// that still finds one that replaced itself later.
TEST(RunningProcessesTest, AWatchReadsAProcessThatStaysAsItWasOnlyInItsRotation) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  // Rotated at the checks whose number (from 0) leaves its remainder: 7 here.
  const int pid = 7 + 3 * static_cast<int>(MeetingAppWatch::rotationScans);
  proc.add(pid, "/usr/bin/bash", {"bash"}, 1);
  MeetingAppWatch watch{RunningProcesses(proc.root())};
  EXPECT_EQ(watch.meetingApps(false), std::vector<std::string>{});  // check 0: new
  EXPECT_EQ(watch.meetingApps(false), std::vector<std::string>{});  // check 1: the second look
  std::filesystem::remove(proc.root() / std::to_string(pid) / "exe");
  std::filesystem::create_symlink("/opt/zoom/zoom", proc.root() / std::to_string(pid) / "exe");
  for (int check = 2; check < 7; ++check)
    EXPECT_EQ(watch.meetingApps(false), std::vector<std::string>{}) << "check " << check << " read it again";
  EXPECT_EQ(watch.meetingApps(false), std::vector<std::string>{"Zoom"});
  EXPECT_THROW(MeetingAppWatch(RunningProcesses("/nonexistent/proc")).meetingApps(false),
               RunningProcessesError);
}

TEST(RunningProcessesTest, TwoSeparateInstancesOfOneApplicationBothCount) {
  FakeProc proc;
  proc.add(10, "/usr/bin/teams", {"teams"}, 1);
  proc.add(20, "/usr/bin/teams-for-linux", {"teams-for-linux"}, 1);
  EXPECT_EQ(RunningProcesses(proc.root()).meetingApps(false), (std::vector<std::string>{"Teams", "Teams"}));
}

TEST(RunningProcessesTest, MeetingAppTableMatchesExactNames) {
  EXPECT_EQ(RunningProcesses::meetingApp("zoom")->name, "Zoom");
  EXPECT_FALSE(RunningProcesses::meetingApp("zoom")->isBrowser);
  EXPECT_TRUE(RunningProcesses::meetingApp("chromium")->isBrowser);
  EXPECT_FALSE(RunningProcesses::meetingApp("Zoom"));
  EXPECT_FALSE(RunningProcesses::meetingApp("zoomer"));
  EXPECT_FALSE(RunningProcesses::meetingApp(""));
}

TEST(RunningProcessesTest, ATreeThatCannotBeListedIsAnErrorNotAnEmptyMachine) {
  const RunningProcesses missing("/nonexistent/proc");
  EXPECT_THROW(missing.list(), RunningProcessesError);
  EXPECT_THROW(missing.cameraInUse(), RunningProcessesError);
  EXPECT_THROW(missing.meetingApps(true), RunningProcessesError);
  try {
    missing.list();
  } catch (const RunningProcessesError& error) {
    EXPECT_EQ(error.domain(), "RunningProcesses");
    EXPECT_NE(error.description().find("/nonexistent/proc"), std::string::npos);
  }
}

}  // namespace
}  // namespace murmelvane::platform
