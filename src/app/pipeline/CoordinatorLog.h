// The log the processing pipeline writes under the coordinator's category and tag, and its lines
// for standard output.
#pragma once

#include <string>

#include "platform/Log.h"

namespace murmelvane::app {

// "[Coordinator] " lines in the "AppCoordinator" category; any thread.
const platform::Log& coordinatorLog();

// One of the coordinator's few lines for standard output, flushed at once so that a terminal or a
// test reading the output sees it before the next step; any thread.
void printCoordinatorLine(const std::string& line);

}  // namespace murmelvane::app
