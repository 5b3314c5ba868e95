// The lock an owner holds beside what it owns (a folder or a file, "<name>.owner") for as long as it
// has it, and how others tell from it whether the owner still runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace murmelvane::platform {

// Held (flock) through the owner's open descriptor: the system lets it go however the owner ends,
// and it tells a live owner from a gone one in whatever process-id namespace either runs (a container
// or a toolbox that shares the folder), where a process id written down means nothing or names
// another process. Beside, not inside: what is owned stays as it was made.
class OwnerLock {
 public:
  static constexpr const char* suffix = ".owner";
  // A lock is made, then held, then written to: a free one that is still empty and younger than
  // this is one being taken, and its owner runs.
  static constexpr std::chrono::seconds takingTime{10};

  static std::filesystem::path of(const std::filesystem::path& owned);

  // Makes the lock beside `owned` (new, mode 0600) and holds it; nullopt when it cannot be made or
  // held (the name is taken, a file system without locks): nothing then tells whether the owner
  // runs (Owner::unknown). Never throws.
  static std::optional<OwnerLock> take(const std::filesystem::path& owned);

  enum class Owner {
    running,  // the lock is held (or being taken)
    gone,     // the lock is free: its owner ended without giving it up
    unknown,  // no lock beside it (an older version's, or one that could not be made), or it cannot be tested
  };
  // Never throws; never blocks.
  static Owner ownerOf(const std::filesystem::path& owned);

  // The lock of an owner that is gone, taken by the caller who removes what the owner left (two
  // sweeps never both do); it goes with the returned object. Only a plain file, unchanged for
  // `unchangedFor`, and with `onlyThisUser` one of this user. Never throws.
  static std::optional<OwnerLock> takeFromGoneOwner(const std::filesystem::path& owned,
                                                    std::chrono::seconds unchangedFor, bool onlyThisUser);

  // The owner lets go: the file is removed while still held, so that no reader takes it for the
  // lock of a gone owner meanwhile (a file that another put in its place stays).
  ~OwnerLock();
  void release();
  // Lets go and leaves the file, free: the next sweep tries again what this one could not finish.
  void leave();
  OwnerLock(OwnerLock&& other) noexcept;
  OwnerLock& operator=(OwnerLock&& other) noexcept;
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  OwnerLock(int descriptor, std::filesystem::path file) : descriptor_(descriptor), file_(std::move(file)) {}

  int descriptor_ = -1;
  std::filesystem::path file_;
};

}  // namespace murmelvane::platform
