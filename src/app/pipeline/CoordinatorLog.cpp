// The coordinator's log, shared by the pipeline's stages.
#include "app/pipeline/CoordinatorLog.h"

namespace murmelvane::app {

const platform::Log& coordinatorLog() {
  static const platform::Log log("AppCoordinator", "Coordinator");
  return log;
}

}  // namespace murmelvane::app
