// The root command's banner, built as text so its lines can be checked.
#pragma once

#include <string>

#include "cli/Detection.h"

namespace murmelvane::cli {

// The one live status line: recording, meeting likely, meeting app without camera, or nothing.
std::string bannerStatusLine(const Detection& detection);
// The whole banner (printBanner prints it for the real machine).
std::string bannerText(const Detection& detection);

}  // namespace murmelvane::cli
