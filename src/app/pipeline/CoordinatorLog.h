// The log the processing pipeline writes under the coordinator's category and tag.
#pragma once

#include "platform/Log.h"

namespace murmelvane::app {

// "[Coordinator] " lines in the "AppCoordinator" category; any thread.
const platform::Log& coordinatorLog();

}  // namespace murmelvane::app
