// The hold of a session by the one program that works on it for longer than a single write, shared
// by both programs: the application while it processes a recording (from its first stage to its last
// rename and upload) and the tool's transcribe hold it, and nobody else moves or renames the folder
// meanwhile (SessionLock::moveFolder refuses it), so that neither finds the session gone under it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/session/SessionLock.h"
#include "platform/FileLock.h"

namespace murmelvane {

// The file lies in the session folder and moves with it, as SessionLock's does; an advisory flock
// of its own, so that the short SessionLock writes of both programs go on while a session is held.
// Taken without waiting by those that tell the user at once; the application's processing waits.
// The holder removes the file as it lets go (a session at rest has none, and no note that says it
// is busy), and a taker keeps only a lock on the file that still bears the name.
class SessionHold {
 public:
  static constexpr std::string_view fileName = ".session.hold";
  // What each holder says of itself, in these words only: another program's note is never shown
  // as it stands (anyone who can write the folder can write it), only matched against these.
  static constexpr std::string_view processingNote = "Murmelvane is processing it";
  static constexpr std::string_view transcribingNote = "murmelvane transcribe is transcribing it";
  static constexpr std::string_view movingNote = "its folder is being renamed or moved";

  // Takes the hold without waiting; nullopt while another holds it (the session is busy). `holder`
  // says who holds it ("Murmelvane is processing it"), for whoever finds it busy. Never creates
  // the folder. Throws SessionLockError: folderMissing, lockFailed.
  static std::optional<SessionHold> tryTake(const std::filesystem::path& folder, std::string_view holder);
  // tryTake for those that go on without a hold where none can be made (a read-only folder, a file
  // system without locks: nobody else writes there either): `busy` only when another holds it.
  // Throws SessionLockError folderMissing.
  struct Attempt;
  static Attempt attempt(const std::filesystem::path& folder, std::string_view holder);
  // The same for a rename or a move of a moment: busy only while a program works on the session,
  // and no program starts to meanwhile; other renames and moves may hold it too (the session's lock
  // puts them in turn).
  static Attempt attemptBriefly(const std::filesystem::path& folder);
  // Waits until the hold is taken, trying every quarter second; nullopt once `stop` is requested.
  // `waiting` runs once, when the first try finds the session busy. Throws as tryTake; folderMoved
  // when the holder moved the folder away meanwhile.
  static std::optional<SessionHold> take(const std::filesystem::path& folder, std::string_view holder,
                                         std::stop_token stop, const std::function<void()>& waiting = {});

  // Who holds a busy session, in the programs' own words: the holder's note when it is one of those
  // above, "another program is working on it" otherwise; empty when there is no note (or it is no
  // regular file, which is refused and logged, never waited on). Never throws.
  static std::string holderOf(const std::filesystem::path& folder);
  // "Session <name> is busy: Murmelvane is processing it. Try again once it has finished."
  static std::string busyText(const std::filesystem::path& folder, std::string_view name);

  // The session folder held; after folderMoved, its new place.
  const std::filesystem::path& folder() const { return folder_; }
  // Whether this is the hold of the session folder at `folder` (the same lock file).
  bool holds(const std::filesystem::path& folder) const;
  void folderMoved(const std::filesystem::path& folder) { folder_ = folder; }
  // Where the held folder is now, moved by someone else (into the Trash, say) while it was held: the
  // hold's own file tells. nullopt when its file was removed. Never throws.
  std::optional<std::filesystem::path> placeNow() const;

  ~SessionHold();
  SessionHold(SessionHold&& other) noexcept = default;
  SessionHold& operator=(SessionHold&& other) noexcept;

 private:
  SessionHold(platform::FileLock lock, std::filesystem::path folder, bool brief)
      : lock_(std::move(lock)), folder_(std::move(folder)), brief_(brief) {}

  static std::optional<SessionHold> tryTakeAs(const std::filesystem::path& folder, std::string_view holder,
                                              bool brief);
  void release();

  platform::FileLock lock_;
  std::filesystem::path folder_;
  bool brief_ = false;  // shared with other renames and moves
};

struct SessionHold::Attempt {
  std::optional<SessionHold> hold;
  bool busy = false;
  // Why no hold could be made, when neither held nor busy (a read-only folder, a FIFO in the hold's
  // place), for the caller to say.
  std::optional<std::string> unheld;
};

}  // namespace murmelvane
