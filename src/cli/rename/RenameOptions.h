// The rename command's options as parsed.
#pragma once

#include <optional>
#include <string>

namespace murmelvane::cli {

struct RenameOptions {
  std::string session = "latest";
  bool apply = false;
  bool force = false;
  bool filesOnly = false;
  std::optional<std::string> category;
  bool json = false;
};

}  // namespace murmelvane::cli
