// Secrets of every form a person's shell holds, planted in this process's environment, and the
// session's variables every desktop program, hook and agent needs beside them: the one table that
// the tests of both programs' children read each child's /proc/PID/environ against.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestEnvironment.h"

namespace murmelvane::testing {

struct PlantedVariable {
  std::string name;
  std::string value;
  std::string secret;  // what must never be seen of it: the value, or the password in an address
};

// Variables that hold a secret, by name or by value: every value (and secret) differs from the
// others, so one that reached a child under another name is caught too.
const std::vector<PlantedVariable>& plantedSecrets();
// Variables a desktop program, the user's hook or script and an agent keep as they are, although
// their names or values look like a secret's (a proxy with its password, XDG_ACTIVATION_TOKEN,
// PULSE_COOKIE).
const std::vector<PlantedVariable>& plantedSessionVariables();

// Both tables in this process's environment while it lives.
class PlantedEnvironment {
 public:
  PlantedEnvironment();
  PlantedEnvironment(const PlantedEnvironment&) = delete;
  PlantedEnvironment& operator=(const PlantedEnvironment&) = delete;

  // The tables as a map, as Process::currentEnvironment() gives them.
  static std::map<std::string, std::string> asMap();

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

// The variables of a /proc/PID/environ text (entries ended by NUL).
std::map<std::string, std::string> environFrom(std::string_view text);

// What is wrong with the environment a child was given: every planted secret in it (by name, or
// its secret's text under any name) that is not one of `allowed`, and, with `sessionKept`, every
// session variable missing or changed. Empty when the child got what its job needs.
std::vector<std::string> environmentFaults(const std::map<std::string, std::string>& seen,
                                           const std::set<std::string>& allowed = {},
                                           bool sessionKept = true);

// The names of the planted secrets whose text is in `text`.
std::vector<std::string> plantedSecretsIn(std::string_view text);

// A stand-in's script (for ScriptsOnPath::add): copies its own /proc/PID/environ to `dump` (made
// only once it is whole) and then runs `rest` (shell lines).
std::string environDumpScript(const std::filesystem::path& dump, const std::string& rest = "");

// An agent's stand-in: records each call's environment as $FAKE_DIR/<name>-N.environ (from its own
// /proc/PID/environ), runs `probes` (shell lines answering the readiness questions and exiting),
// and fails its run after printing its environment, as a broken agent or one steered by meeting
// text might.
std::string environmentPrintingAgent(const std::string& name, const std::string& probes);
// environmentFaults of every environment such a stand-in named `name` recorded in `folder`, each
// with its file's name; a fault of its own when it never ran.
std::vector<std::string> recordedAgentFaults(const std::filesystem::path& folder, const std::string& name,
                                             const std::set<std::string>& allowed);

}  // namespace murmelvane::testing
