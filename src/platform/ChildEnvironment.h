// What a child process gets of our environment: a program that only reads and writes the files
// it is given (ffmpeg, ffprobe) gets the few variables it runs with; a desktop program (xdg-open, a
// package manager) gets the session's variables without the ones that hold secrets.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace murmelvane::platform {

struct ChildEnvironment {
  // Whether a variable's name says it holds a secret: it ends in "_API_KEY", "_TOKEN", "_SECRET" or
  // "_PASSWORD" (Log registers such values as secrets).
  static bool namesSecret(std::string_view name);
  // This process's search path, home, locale, time zone and temporary folder and nothing else.
  static std::map<std::string, std::string> forTools();
  // This process's environment without the variables that hold secrets.
  static std::map<std::string, std::string> withoutSecrets();
};

}  // namespace murmelvane::platform
