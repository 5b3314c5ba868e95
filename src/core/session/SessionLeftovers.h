// What a run cut short leaves in the session folders, removed when the application launches: the
// converter's hidden temporary file once no run writes it, the disk space a recorder set aside,
// the recording's WAV beside its checked M4A once nothing will be made from the WAV any more, and
// a folder a start left behind before its audio existed (only an empty "tags.txt" and our own
// hidden files), or a recording cut before any audio reached its file. Nothing else is ever
// removed, and nothing is removed through a link.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionLibraryWalk.h"
#include "platform/Dates.h"

namespace murmelvane {

struct SessionLeftovers {
  // A file of a run that still writes it is never left alone that long: ffmpeg writes its output
  // as it encodes, and a start creates the recording right after its folder.
  static constexpr double idleSeconds = 60;

  // Walks the session folders under `root` (hidden folders are not entered; folders whose
  // standardised path is in `keeping`, the recording under way and the sessions being processed,
  // are left alone) and removes what the rules below find; returns what it removed. Blocking;
  // never on the main thread. Never throws.
  static std::vector<std::filesystem::path> sweep(const std::filesystem::path& root, platform::TimePoint now,
                                                  const std::set<std::string>& keeping);
  // The same over the launch's one walk of the library: its listings say which folders and files
  // the rules below look at.
  static std::vector<std::filesystem::path> sweep(const SessionLibraryWalk& library, platform::TimePoint now,
                                                  const std::set<std::string>& keeping);

  // ".recording-<id>.m4a": the converter's file before it is checked and named.
  static bool isConverterTemporary(std::string_view name);
  // ".recording-<id>.m4a.owner": the lock the converter holds beside that file while it writes it.
  static bool isConverterOwnerLock(std::string_view name);
  // The converter's file may go: the lock beside it is free (its run ended without removing it, in
  // whatever process-id namespace it ran). One without a lock (an earlier version's, whose name
  // carried a process id that tells nothing in another namespace) goes once nothing wrote it for
  // platform::TempDir::abandonedAfter.
  static bool isAbandonedTemporary(const std::filesystem::path& file, platform::TimePoint now);
  // The session's WAV when an M4A that plays as long as it sits beside it and nothing will be
  // made from the WAV any more: the session has its transcript or recap, is marked complete, or
  // records only.
  static std::optional<std::filesystem::path> redundantWAV(const std::filesystem::path& folder);
  // A folder that a start made and never gave audio: no visible entry but an empty "tags.txt", no
  // hidden entry but our lock, health (with its owner lock) and reserve files, no recorder still
  // running, untouched for idleSeconds.
  static bool isAbandonedStart(const std::filesystem::path& folder, platform::TimePoint now);
  // A recording of either program cut before any audio reached its file: besides what a start
  // leaves, only a WAV of no more than its header, our capture-event log and the channel activity
  // of those first moments; a health file that still says it records (or that the launch marked
  // interrupted) and whose writer is gone (RecordingWriterIdentity::writerOf; when nothing tells:
  // untouched for idleSeconds).
  // Nothing of it could ever be processed, so it would stay in the library for good.
  static bool isEmptyCutRecording(const std::filesystem::path& folder, platform::TimePoint now);
  // Removes what a start and a recording cut before its audio leave (isAbandonedStart,
  // isEmptyCutRecording), then the folder once it is empty; adds what went to `removed`.
  static void removeEmptySession(const std::filesystem::path& folder,
                                 std::vector<std::filesystem::path>& removed);
  // What work on a session keeps in its folder while it runs (the hold of the program that works on
  // it, the converter's file and the lock beside it), removed from a folder moved away under that
  // work (to the Trash): the work goes on at the folder's old place and finds it gone, so nothing
  // there is still its. Only plain files, never through a link. Never throws.
  static void removeWorkFiles(const std::filesystem::path& folder);
  // The space a recorder set aside beside its recording, once that recorder is gone
  // (RecordingWriterIdentity::writerOf: the lock beside the health file, whatever process-id
  // namespace it ran in; when nothing tells, nothing touched the reserve for idleSeconds).
  static bool isAbandonedReserve(const std::filesystem::path& file, platform::TimePoint now);
  // Removes the session folder's reserve when it is abandoned; whether it did. The tool's session
  // commands call it for the folders they look at, as the application's launch sweeps them all.
  // Never throws.
  static bool removeAbandonedReserve(const std::filesystem::path& folder, platform::TimePoint now);
};

}  // namespace murmelvane
