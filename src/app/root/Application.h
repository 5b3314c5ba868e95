// Application start-up: the Qt application object, the status item and orderly shutdown.
#pragma once

namespace murmelvane::app {

// Runs the application until Quit or SIGTERM/SIGINT/SIGHUP (a recording is saved first); returns the
// exit status.
int runApplication(int argc, char** argv);

}  // namespace murmelvane::app
