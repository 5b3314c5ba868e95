// Entry point of the command-line tool. The commands that need none of the large libraries (sound
// server, PDF, network, keyring, speech) run here; every other command runs in the tool's module,
// which this program loads only then. The dynamic loader's work grows with every library a program
// links, so the quick answers (`--version`, `list`, `info`, `tag`) map a handful instead of ninety.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "cli/Entry.h"
#include "cli/ToolModule.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The module beside the program (the build tree), else where the installation puts it.
fs::path modulePath() {
  const fs::path folder = murmelvane::platform::Paths::executablePath().parent_path();
  const fs::path beside = folder / MURMELVANE_TOOL_MODULE_NAME;
  std::error_code error;
  if (fs::exists(beside, error)) return beside;
  return (folder / MURMELVANE_TOOL_MODULE_INSTALL_DIR / MURMELVANE_TOOL_MODULE_NAME).lexically_normal();
}

int runModule(int argc, char** argv) {
  const fs::path path = modulePath();
  // RTLD_LOCAL keeps the module's own copies of our libraries to itself.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* detail = ::dlerror();
    std::fprintf(stderr, "Error: The tool's module %s could not be loaded (%s). Reinstall the tool.\n",
                 path.c_str(), detail != nullptr ? detail : "unknown error");
    return 1;
  }
  auto* entry = reinterpret_cast<murmelvane::cli::ToolModuleMain>(::dlsym(module, murmelvane::cli::toolModuleEntry));
  if (entry == nullptr) {
    std::fprintf(stderr, "Error: The tool's module %s is not this version's. Reinstall the tool.\n", path.c_str());
    return 1;
  }
  // Never unloaded: its static objects live until the process ends.
  return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (murmelvane::cli::runsWithoutModule(argc, argv)) return murmelvane::cli::runWithoutModule(argc, argv);
  return runModule(argc, argv);
}
