// The hold of a session folder by the program that works on it.
#include "core/session/SessionHold.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

namespace murmelvane {
namespace fs = std::filesystem;

namespace {

fs::path holdFile(const fs::path& folder) {
  return folder / SessionHold::fileName;
}

// A note of a few words: what is read back is bounded whatever the file holds.
constexpr std::size_t longestNote = 200;

void writeNote(int descriptor, std::string_view holder) {
  const std::string text = std::string(holder.substr(0, longestNote)) + "\n";
  if (::ftruncate(descriptor, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, text.data(), text.size(), 0);
}

}  // namespace

std::optional<SessionHold> SessionHold::tryTake(const fs::path& folder, std::string_view holder) {
  return tryTakeAs(folder, holder, false);
}

std::optional<SessionHold> SessionHold::tryTakeAs(const fs::path& folder, std::string_view holder, bool brief) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw SessionLockError::missingFolder(folder);
  // A holder that let go removed the file it held: a lock won on it is on a name nobody else
  // finds, so the file that bears the name now is taken instead.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::optional<platform::FileLock> lock;
    try {
      lock = platform::FileLock::tryInExistingFolder(
          holdFile(folder), brief ? platform::FileLock::Mode::shared : platform::FileLock::Mode::exclusive);
    } catch (const Error& failure) {
      if (failure.code() == ENOENT || failure.code() == ENOTDIR)
        throw SessionLockError::missingFolder(folder);
      throw SessionLockError::cannotLock(folder, failure);
    }
    if (!lock) return std::nullopt;
    if (!lock->isStillAt(holdFile(folder))) continue;
    // Brief holders all say the same, so that their notes never mix.
    writeNote(lock->descriptor(), brief ? movingNote : holder);
    return SessionHold(std::move(*lock), folder, brief);
  }
  throw SessionLockError(SessionLockError::lockFailed,
                         "The session folder " + folder.string() + " could not be locked.");
}

namespace {

SessionHold::Attempt attemptWith(const std::function<std::optional<SessionHold>()>& take) {
  SessionHold::Attempt attempt;
  try {
    attempt.hold = take();
    attempt.busy = !attempt.hold;
  } catch (const SessionLockError& failure) {
    if (failure.code() != SessionLockError::lockFailed) throw;
    attempt.unheld = failure.description();
  }
  return attempt;
}

}  // namespace

SessionHold::Attempt SessionHold::attempt(const fs::path& folder, std::string_view holder) {
  return attemptWith([&] { return tryTakeAs(folder, holder, false); });
}

SessionHold::Attempt SessionHold::attemptBriefly(const fs::path& folder) {
  return attemptWith([&] { return tryTakeAs(folder, {}, true); });
}

std::optional<SessionHold> SessionHold::take(const fs::path& folder, std::string_view holder,
                                             std::stop_token stop, const std::function<void()>& waiting) {
  platform::ThreadChecks::assertMayBlock("SessionHold::take");
  bool told = false;
  while (!stop.stop_requested()) {
    if (auto hold = tryTake(folder, holder)) return hold;
    if (!told && waiting) waiting();
    told = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // The holder may move the folder (it renames the session): this path then names nothing.
    std::error_code error;
    if (!fs::is_directory(folder, error))
      throw SessionLockError(SessionLockError::folderMoved,
                             "The session folder " + folder.string() +
                                 " was renamed or moved while waiting for it; look the session up again.");
  }
  return std::nullopt;
}

std::string SessionHold::holderOf(const fs::path& folder) {
  std::string text(longestNote, '\0');
  try {
    const auto file = platform::RegularFile::open(holdFile(folder), platform::RegularFile::Links::refuse,
                                                  platform::RegularFile::textLimit);
    text.resize(platform::RegularFile::readAt(file, 0, text.data(), text.size(), holdFile(folder)));
  } catch (const std::exception&) {
    return {};
  }
  text = platform::Text::trim(text);
  if (text.empty()) return {};
  for (const std::string_view known : {processingNote, transcribingNote, movingNote}) {
    if (text == known) return text;
  }
  return "another program is working on it";
}

std::string SessionHold::busyText(const fs::path& folder, std::string_view name) {
  const std::string holder = holderOf(folder);
  return "Session " + std::string(name) +
         " is busy: " + (holder.empty() ? std::string("another program is working on it") : holder) +
         ". Try again once it has finished.";
}

bool SessionHold::holds(const fs::path& folder) const {
  return lock_.isStillAt(holdFile(folder));
}

std::optional<fs::path> SessionHold::placeNow() const {
  const auto file = lock_.placeNow();
  if (!file) return std::nullopt;
  return file->parent_path();
}

SessionHold::~SessionHold() {
  release();
}

SessionHold& SessionHold::operator=(SessionHold&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::move(other.lock_);
    folder_ = std::move(other.folder_);
    brief_ = other.brief_;
  }
  return *this;
}

// Removed while still held, and only the file this hold has (one that took its name stays); a brief
// hold removes it only as the last of those that share it.
void SessionHold::release() {
  if (!lock_.isHeld()) return;
  const bool alone = !brief_ || ::flock(lock_.descriptor(), LOCK_EX | LOCK_NB) == 0;
  if (alone && lock_.isStillAt(holdFile(folder_))) ::unlink(holdFile(folder_).c_str());
  lock_.unlock();
}

}  // namespace murmelvane
