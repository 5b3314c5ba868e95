// The private scratch home of the fuzz entries.
#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/TempDir.h"

namespace murmelvane::fuzz {

namespace fs = std::filesystem;

const fs::path& FuzzScratch::home() {
  // Leaked on purpose: the folder must outlive every static destructor that might still read it,
  // and the TempDir removes it when the process ends normally through the atexit handler below.
  static platform::TempDir* folder = [] {
    auto* made = new platform::TempDir("murmelvane-fuzz-");
    const fs::path home = made->path() / "home";
    for (const char* sub : {".config", ".local/share", ".local/state", ".cache", "runtime"}) {
      fs::create_directories(home / sub);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // No entry talks to a desktop service; a bus address that leads nowhere keeps it that way.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
    std::atexit([] { folder->remove(); });
    return made;
  }();
  static const fs::path home = folder->path() / "home";
  return home;
}

fs::path FuzzScratch::freshFolder(std::string_view name) {
  const fs::path folder = home() / "scratch" / name;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder;
}

void FuzzScratch::write(const fs::path& path, Bytes data) {
  write(path, text(data));
}

void FuzzScratch::write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace murmelvane::fuzz
