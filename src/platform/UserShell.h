// The shell that runs the user's own commands and scripts: the login shell of the user's account
// when it names an executable file, else /bin/sh.
#pragma once

#include <filesystem>

namespace murmelvane::platform {

struct UserShell {
  static std::filesystem::path path();
};

}  // namespace murmelvane::platform
