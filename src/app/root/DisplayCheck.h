// Whether the application can reach a display before Qt tries: Qt's own failure aborts the process
// with advice that does not fit (reinstalling), where the user needs to hear that a desktop session
// is missing.
#pragma once

#include <optional>
#include <string>

namespace murmelvane::app {

// Why no display can be reached, or nullopt when one can (or the Qt platform chosen through
// QT_QPA_PLATFORM needs none, such as "offscreen"). Opens and closes an X connection to find out.
std::optional<std::string> missingDisplay();

}  // namespace murmelvane::app
