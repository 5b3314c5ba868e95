// Recordings cut by an abrupt end of the program that wrote them, found after the next launch:
// their WAV header is repaired, the cut is recorded in the session's capture-event log, and the
// health file is marked "interrupted" so that the folder is reported once. A folder whose writer
// still runs (the application, another instance, or the command-line recorder, even while paused)
// is never touched.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/session/SessionFileNames.h"
#include "core/session/SessionLibraryWalk.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/audio/WavRepair.h"

namespace murmelvane {

struct InterruptedRecording {
  // A WAV file written to within this many seconds may still be growing.
  static constexpr double recentWriteSeconds = 10;
  // How long a recently written file is watched for growth.
  static constexpr double defaultSettleSeconds = 2;

  std::filesystem::path sessionFolder;
  std::optional<std::filesystem::path> audioURL;
  std::optional<platform::TimePoint> startedAt;
  platform::TimePoint cutAt;  // the writer's last heartbeat ("updatedAt", else the health file's time)
  // The health file holds a readable heartbeat: cutAt is the writer's own, not the file's time.
  bool cutTimeKnown = false;
  // What the file holds, read from its data (repaired, or read as the repair would make it when
  // the repair could not be written); nullopt when that cannot be measured (no WAV, or a header
  // nothing can be read by).
  std::optional<double> audioSeconds;
  double recordedSeconds = 0;
  std::optional<platform::WavRepair::Outcome> repair;
  std::optional<std::string> repairError;
  // The WAV or its folder refuses writes (a read-only mount): neither repaired nor marked, so every
  // launch finds it again.
  bool readOnly = false;
  // The recording left no audio and its folder was removed with what the start left: nothing of it
  // stays to be named or linked to.
  bool removed = false;
  bool alreadyProcessed = false;
  // The command-line tool wrote it (its health file says so): the application repairs and processes
  // such a recording, but neither announces it as its own crash nor resumes it.
  bool writtenByTool = false;
  // The recording stopped because its session folder went away (its disk pulled or unmounted), not
  // by a crash: its final health file says so where that reached the disk, else the application
  // remembered it. Told as such, and never resumed.
  bool folderUnavailable = false;
  // Of those, one whose folder could no longer be written (its disk failed or turned read-only),
  // as the recorder noted when even its final state was refused.
  bool folderNotWritable = false;
  // Of those, one whose folder was moved or renamed (its final health file says so): it is on its
  // disk still, where it was found.
  bool folderMoved = false;

  // Session folders under `root` (those holding a health file, never entered further) whose
  // health file changed at most `maxAge` seconds before `now`, without discarded ones and those
  // whose lexically normal path is in `excluding`; in the order of the walk. Hidden entries are
  // skipped. Never fails.
  static std::vector<std::filesystem::path> candidateFolders(const std::filesystem::path& root,
                                                             platform::TimePoint now,
                                                             const std::set<std::string>& excluding,
                                                             double maxAge);
  // The same from the launch's one walk of the library.
  static std::vector<std::filesystem::path> candidateFolders(const SessionLibraryWalk& library,
                                                             platform::TimePoint now,
                                                             const std::set<std::string>& excluding,
                                                             double maxAge);
  // The folder's interruption, after repairing its audio, appending "wav-repaired" (when the
  // header was rewritten) and "interrupted" to its capture-event log and marking its health file;
  // nullopt (and nothing written) when it is no interrupted recording or, with the check on, its
  // writer is still at work. A recording stopped because its folder went away is one too, from its
  // final health file ("folderUnavailable") or from `folderUnavailableAt` (when the application
  // remembered the folder going away: a pulled disk takes nothing of the recording's end), with
  // `folderNotWritable` when what the recorder remembered is a folder it could no longer write. Blocks
  // up to `settle` seconds; never on the main thread.
  static std::optional<InterruptedRecording> inspect(
      const std::filesystem::path& sessionFolder, platform::TimePoint now, bool checkStillBeingWritten,
      double settle = defaultSettleSeconds,
      std::optional<platform::TimePoint> folderUnavailableAt = std::nullopt, bool folderNotWritable = false);
  // Whether a process still writes the audio: first its writer, whatever the file's age, since a
  // paused recording leaves its file unchanged for as long as the pause lasts: the lock it holds
  // beside the health file, in whatever process-id namespace it runs, or for a health file of an
  // earlier version without one, the process it names (its id with its start time, so a reused id
  // does not count); then, for a file changed within the last 10 s, whether its size moves during
  // `settle` seconds.
  static bool isStillBeingWritten(const std::filesystem::path& audioPath,
                                  const std::optional<platform::Json>& health, platform::TimePoint now,
                                  double settle);
  // "The previous recording was cut at 14:05 (Murmelvane quit unexpectedly); 13 min of audio was
  // saved in “Weekly sync”." with the clock time in the zone ("" for the current one), or what is
  // known in its place: a time the health file does not tell, audio that could not be measured, a
  // read-only folder, a cut that left nothing. A recording whose folder went away: "The previous
  // recording stopped at 14:05 because its folder was no longer available (its disk was removed or
  // unmounted); …", or "… because its folder could no longer be written (its disk failed or turned
  // read-only); …", or "… because its folder was moved or renamed; …".
  std::string noticeText(std::string_view timeZone) const;
  // The cause as the capture-event log and the notices name it: "folderNotWritable",
  // "folderUnavailable", else "quit".
  std::string_view cause() const {
    return folderNotWritable ? folderNotWritableCause : folderUnavailable ? folderUnavailableCause : quitCause;
  }
  static constexpr std::string_view folderUnavailableCause = "folderUnavailable";
  static constexpr std::string_view folderNotWritableCause = "folderNotWritable";
  static constexpr std::string_view quitCause = "quit";

  bool operator==(const InterruptedRecording&) const = default;
};

}  // namespace murmelvane
