// What a child process gets of our environment: a program that only reads and writes the files
// it is given (ffmpeg, ffprobe) gets the few variables it runs with, and the network helper those
// and the ones that say how to reach the network; a desktop program (xdg-open, a package manager)
// gets the session's variables without the ones that hold secrets.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace murmelvane::platform {

struct ChildEnvironment {
  // Whether a variable's name says it holds a secret: it ends in "_API_KEY", "_TOKEN" or "_PASSWORD",
  // or has the word "SECRET" anywhere (Log registers such values as secrets).
  static bool namesSecret(std::string_view name);
  // This process's search path, home, locale, time zone and temporary folder and nothing else.
  static std::map<std::string, std::string> forTools();
  // forTools() and the proxy settings and certificate paths libcurl and the TLS libraries read (and
  // the sanitizers' settings, for the builds that check the helper too): the network helper's. A key
  // travels in the request itself, so no other variable, whatever it holds, is passed on.
  static std::map<std::string, std::string> forNetwork();
  // This process's environment without the variables that hold secrets.
  static std::map<std::string, std::string> withoutSecrets();
};

}  // namespace murmelvane::platform
