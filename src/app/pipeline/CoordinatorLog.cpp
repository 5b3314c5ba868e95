// The coordinator's log, shared by the pipeline's stages.
#include "app/pipeline/CoordinatorLog.h"

#include <cstdio>

namespace murmelvane::app {

const platform::Log& coordinatorLog() {
  static const platform::Log log("AppCoordinator", "Coordinator");
  return log;
}

void printCoordinatorLine(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace murmelvane::app
