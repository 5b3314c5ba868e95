// What the record and live commands share around their recorder: the time limit, the new session
// folder, the stop signals, the health events of the 5 s checks, the meeting status of the JSON
// status events, and the checked M4A at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/record/CLIAudioRecorder.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/audio/StopWaitNotice.h"

namespace murmelvane::cli {

struct RecordingRun {
  struct Session {
    std::filesystem::path folder;
    std::string relativePath;  // the session's address for the other commands
    std::filesystem::path wavURL;
    std::filesystem::path healthURL;
  };

  // The --duration limit in seconds; none without the option. A value that does not parse would
  // otherwise record forever, and one not above 0 would record nothing: either is a usage error
  // (CLI::ValidationError).
  static std::optional<double> timeLimit(const std::optional<std::string>& duration);
  // The data folder, made when the programs never recorded into it; one recorded into before that is
  // missing throws DataDirectoryUse::missing(), creating nothing (DataDirectoryUse::prepareForRecording).
  static std::filesystem::path prepareDataFolder();
  // The new session folder below the folder's recordings root, named from `namingInstant`, created
  // exclusively, with an empty tags.txt. A folder option that names no configured folder prints the
  // invalid-folder text on standard output and throws CommandFailure{1}, creating nothing; a data
  // folder recorded into before that is missing throws as prepareDataFolder() does.
  static Session prepareSession(const std::optional<std::string>& folderOption,
                                platform::TimePoint namingInstant);

  // What every JSON object of a run names: pid, path, fullPath and recordingHealthFile.
  static platform::Json identity(const Session& session);

  // SIGINT and SIGTERM clear the running flag from now on; once finishing starts they are ignored.
  static void installStopSignals();

  // While it lives, a stop signal, or stopping(), starts the wait that a line on standard error
  // (a JSON warning event with --json) tells once it goes on for a few seconds: the stop waits for
  // a disk that stopped answering, with the recording's folder named. The command's main thread
  // may itself be held in a write to that disk when the signal comes. Destroyed once the
  // recorder's stop returned.
  class StopNotice {
   public:
    StopNotice(const std::filesystem::path& folder, const platform::Json& base, bool json);
    ~StopNotice();
    StopNotice(const StopNotice&) = delete;
    StopNotice& operator=(const StopNotice&) = delete;
    void stopping() { notice_.arm(); }

   private:
    platform::StopWaitNotice notice_;
  };
  static void ignoreStopSignals();
  static bool running();

  // Seconds of a steady clock, for elapsed times.
  static double now();
  // The current time in ISO 8601, UTC, whole seconds.
  static std::string isoNow();
  static double roundTo(double value, double factor);
  static std::string styled(const std::string& style, const std::string& text);

  // The health events of one check: JSON events on standard error (`base` plus event, level,
  // elapsedSeconds and message), or warning and error lines that end the status line.
  static void reportHealth(const std::vector<CLIAudioRecorder::HealthEvent>& events,
                           const platform::Json& base, double elapsedSeconds, bool json);
  // The meeting fields of a JSON status event, from the camera and the meeting applications.
  static void addMeetingStatus(platform::Json& event, bool cameraActive,
                               const std::vector<std::string>& apps);

  // Starts the recorder. When it cannot start: stops it, ignores further signals, removes the session
  // folder with what the start wrote into it, prints the failure
  // (`base` with error, stage "start_recording", audioFile and endedAt; or a line with `label`) and
  // throws CommandFailure{1}.
  static void startRecorder(CLIAudioRecorder& recorder, const platform::Json& base, bool json,
                            const std::string& label);
  // The start: the event `eventName` on standard error, or "● Recording...".
  static void announceStart(const CLIAudioRecorder& recorder, const platform::Json& base,
                            const std::string& eventName, const std::string& startedAt,
                            bool systemAudioRequested, bool localRemoteDiarization, bool json);
  // After the stop: when the recorder failed, error.txt (in the folder the recording holds), the
  // failure (`base` with error, durationSeconds and endedAt; or a line with `label` and where the
  // partial audio is) and CommandFailure{1}. A final state that could not be written fails the same
  // way, naming the file: without it the next launch would take the recording for a crash.
  static void failOnRecordingError(const CLIAudioRecorder& recorder, const platform::Json& base,
                                   double durationSeconds, const std::string& endedAt, bool json,
                                   const std::string& label);
  // The final JSON answer's common part: `base` with audioFile (its name), durationSeconds,
  // fileSizeMB, systemAudio, localRemoteDiarization and endedAt.
  static platform::Json finalAnswer(const platform::Json& base, const std::filesystem::path& audioFile,
                                    double durationSeconds, double sizeMB, bool systemAudio,
                                    bool localRemoteDiarization, const std::string& endedAt);

  // recording.m4a beside the WAV; the WAV goes only once the M4A was checked (it exists, is not
  // empty and plays as long). Returns the audio file the session keeps; on failure that is the WAV,
  // and human output says "M4A conversion failed, keeping WAV" ("The recording is silent, keeping WAV"
  // when silence is why).
  static std::filesystem::path convertToM4A(const std::filesystem::path& wavURL, bool json);
  // The file's size in MiB; nullopt when it cannot be read (the reason in `why` when given).
  static std::optional<double> sizeMB(const std::filesystem::path& file, std::string* why = nullptr);
  // The audio the session keeps once converted, with its size in MiB. When the session folder is no
  // longer where the recording made it, or the audio's size cannot be read, nothing is reported as
  // kept: the failure (`base` with error, durationSeconds and endedAt; or a line with `label`) and
  // CommandFailure{1}.
  struct KeptAudio {
    std::filesystem::path file;
    double sizeMB = 0;
  };
  static KeptAudio keepAudio(const CLIAudioRecorder& recorder, const platform::Json& base,
                             double durationSeconds, const std::string& endedAt, bool json,
                             const std::string& label);
};

}  // namespace murmelvane::cli
