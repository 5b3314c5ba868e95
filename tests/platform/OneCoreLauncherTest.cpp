// The launcher the tests start a one-thread tool through: the child stays among the cores the test
// run was given (a run pinned to some cores, or a load round beside other work, must not see its
// children land on a core it was never given).
// label: integration
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/Process.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {
namespace {

TEST(OneCoreLauncherTest, TheChildRunsOnTheCoreThisThreadWasGiven) {
  cpu_set_t given;
  CPU_ZERO(&given);
  ASSERT_EQ(::sched_getaffinity(0, sizeof given, &given), 0);
  // The last of our cores: the one a launcher naming a fixed first core would miss.
  int last = -1;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &given)) last = core;
  }
  ASSERT_GE(last, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);

  const std::vector<std::string> launcher = onOneOfOurCores();
  platform::ProcessOptions options;
  options.executable = launcher.front();
  options.arguments.assign(launcher.begin() + 1, launcher.end());
  options.arguments.insert(options.arguments.end(), {"grep", "Cpus_allowed_list", "/proc/self/status"});
  const auto result = platform::Process::run(options);
  ::sched_setaffinity(0, sizeof given, &given);

  ASSERT_TRUE(result.succeeded()) << result.standardError;
  EXPECT_EQ(result.standardOutput, "Cpus_allowed_list:\t" + std::to_string(last) + "\n");
}

}  // namespace
}  // namespace murmelvane::testing
