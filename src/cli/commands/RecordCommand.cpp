// The record command: the microphone and the computer's audio into a new session folder until
// Ctrl+C, a signal, a time limit, the end of the meeting or a recorder failure; then M4A and a report.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CLIFormat.h"
#include "cli/Detection.h"
#include "cli/Output.h"
#include "cli/SharedPreferences.h"
#include "cli/commands/Commands.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/RecordingRun.h"
#include "cli/record/RecordingTerminal.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::TimePoint;

constexpr double meetingEndGrace = 60;
constexpr double recordStatusEventInterval = 10;
constexpr double meetingCheckInterval = 1;
constexpr auto passInterval = std::chrono::milliseconds(200);

struct RecordOptions {
  std::optional<std::string> duration;
  std::string language = "es";
  std::optional<std::string> category;
  bool noSystemAudio = false;
  bool localRemoteDiarization = true;
  bool diarizationFlag = false;
  bool stopOnMeetingEnd = false;
  bool json = false;
};

using Run = RecordingRun;

void run(RecordOptions options) {
  const std::optional<double> limit = Run::timeLimit(options.duration);
  const auto session = Run::prepareSession(options.category, platform::Clock::system().now());
  const fs::path& wavURL = session.wavURL;
  const std::string& relativePath = session.relativePath;

  if (options.language != "auto") {
    try {
      platform::Preferences(platform::Preferences::cliDomain).set(PreferenceKeys::whisperLanguage, options.language);
    } catch (const Error& error) {
      printWarning("Could not store the language hint: " + error.description());
    }
  }

  const bool json = options.json;
  if (!json) {
    std::cout << Run::styled(Style::cyan() + Style::bold(), "Recording") << "\n\n";
    std::cout << "  " << Run::styled(Style::dim(), "Session:") << "  " << relativePath << "\n";
    if (limit)
      std::cout << "  " << Run::styled(Style::dim(), "Max:") << "      "
                << RecordingTerminal::formatTime(*limit) << "\n";
    std::cout << "  " << Run::styled(Style::dim(), "Audio:") << "    mic"
              << (options.noSystemAudio ? "" : " + system audio") << "\n\n";
    std::cout << "  " << Run::styled(Style::bold(), "Press Ctrl+C to stop") << "\n\n" << std::flush;
  }

  const double startedAt = Run::now();
  const std::string startedAtText = Run::isoNow();
  const Json identity = Run::identity(session);
  auto base = [&] { return identity; };

  Run::installStopSignals();
  CLIAudioRecorder recorder(wavURL, !options.noSystemAudio, !json, options.localRemoteDiarization);
  std::optional<Run::StopNotice> stopNotice;
  stopNotice.emplace(session.folder, base(), json);
  Run::startRecorder(recorder, base(), json, "Could not start recording:");
  Run::announceStart(recorder, base(), "recording_started", startedAtText, !options.noSystemAudio,
                     options.localRemoteDiarization, json);

  const Detection detection;
  // The live status line is rewritten in place, which only a terminal shows as one line.
  const bool meter = standardOutputIsTerminal();
  double lastStatus = startedAt;
  double lastHealth = startedAt;
  bool cameraSeen = false;
  bool countdown = false;
  double countdownSince = 0;
  double lastMeetingCheck = startedAt - meetingCheckInterval;
  while (Run::running()) {
    const double at = Run::now();
    const double elapsed = at - startedAt;
    if (limit && elapsed >= *limit) break;
    // Looking for a camera reads every process's open files: it runs only when its answer is used
    // (a status event, or once a second for the meeting end), which keeps the loop cheap.
    const bool statusDue = json && at - lastStatus >= recordStatusEventInterval;
    const bool meetingDue = options.stopOnMeetingEnd && at - lastMeetingCheck >= meetingCheckInterval;
    bool camera = false;
    std::vector<std::string> apps;
    if (statusDue || meetingDue) {
      lastMeetingCheck = at;
      camera = detection.checkCamera();
      if (statusDue) apps = detection.checkMeetingApps(camera);
    }
    if (meetingDue) {
      if (camera) {
        cameraSeen = true;
        countdown = false;
      } else if (cameraSeen && !countdown) {
        countdown = true;
        countdownSince = at;
        if (!json) {
          std::cout << "\n  " << Run::styled(Style::yellow(), "Meeting ended, stopping in 60s...")
                    << std::flush;
        }
      } else if (countdown && at - countdownSince >= meetingEndGrace) {
        if (!json)
          std::cout << "\n  " << Run::styled(Style::dim(), "Meeting ended for 60s, stopping.") << std::flush;
        break;
      }
    }
    if (json) {
      if (statusDue) {
        lastStatus = at;
        Json event = base();
        event["event"] = "recording";
        event["elapsedSeconds"] = static_cast<std::int64_t>(elapsed);
        event["audioLevel"] = Run::roundTo(recorder.currentLevel(), 10000);
        Run::addMeetingStatus(event, camera, apps);
        event["systemAudioActive"] = recorder.systemAudioActive();
        if (options.stopOnMeetingEnd && countdown) {
          event["meetingEndedSecondsAgo"] = static_cast<std::int64_t>(at - countdownSince);
        }
        RecordingTerminal::emitJSONLog(event);
      }
    } else if (meter) {
      std::cout << "\r  " << Run::styled(Style::dim(), RecordingTerminal::formatTime(elapsed)) << " "
                << RecordingTerminal::makeLevel(recorder.currentLevel())
                << (countdown ? " " + Run::styled(Style::yellow(), "ending...") : std::string()) << "  "
                << std::flush;
    }
    if (at - lastHealth >= CLIAudioRecorder::healthCheckInterval) {
      lastHealth = at;
      Run::reportHealth(recorder.checkHealth(elapsed), base(), elapsed, json);
    }
    std::this_thread::sleep_for(passInterval);
    if (recorder.recordingError()) break;
  }

  stopNotice->stopping();
  recorder.stop();
  Run::ignoreStopSignals();
  stopNotice.reset();
  // The length reported is that of the audio written, which a source that delivered late or in
  // bursts leaves shorter than the time the recording ran.
  const double recorded = recorder.writtenSeconds();
  const std::string endedAt = Run::isoNow();
  const double durationSeconds = Run::roundTo(recorded, 10);

  Run::failOnRecordingError(recorder, base(), durationSeconds, endedAt, json, "Recording failed:");

  if (!json) std::cout << "\n\n  " << Run::styled(Style::dim(), "Converting to M4A...") << "\n" << std::flush;
  const auto [audioFile, sizeMB] =
      Run::keepAudio(recorder, base(), durationSeconds, endedAt, json, "Recording failed:");
  const bool systemAudio = !options.noSystemAudio && recorder.systemAudioActive();

  if (json) {
    printJson(Run::finalAnswer(base(), audioFile, durationSeconds, sizeMB, systemAudio,
                               options.localRemoteDiarization, endedAt));
    return;
  }
  std::cout << "\n\n";
  std::cout << "  " << Run::styled(Style::red(), "■ Stopped") << "\n\n";
  std::cout << "  " << Run::styled(Style::bold(), "Duration:") << "  "
            << RecordingTerminal::formatTime(recorded) << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Size:") << "      " << CLIFormat::fileSize(sizeMB) << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Audio:") << "     mic"
            << (systemAudio ? " + system" : " only") << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Session:") << "   " << relativePath << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Saved to:") << "  " << audioFile.string() << "\n\n";
  std::cout << "  " << Run::styled(Style::dim(), "Next: murmelvane transcribe " + relativePath) << "\n\n"
            << std::flush;
}

}  // namespace

void addRecordCommand(CLI::App& root) {
  auto options = std::make_shared<RecordOptions>();
  auto* command = root.add_subcommand("record", "Record microphone + system audio");
  command->add_option("--duration", options->duration, "Max duration (e.g. 60m, 2h, 30s)");
  command->add_option("-l,--language", options->language,
                      "Language hint for later transcription: es (default), en, auto");
  command->add_option("--folder,--category", options->category,
                      "Recording folder slug (default: active folder)");
  command->add_flag("--no-system-audio", options->noSystemAudio, "Disable system audio capture (mic only)");
  auto* diarization =
      command->add_flag("--local-remote-diarization,!--no-local-remote-diarization", options->diarizationFlag,
                        "Write derived Local/Remote/Overlap channel activity for later transcript labels");
  diarization->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  command->add_flag("--stop-on-meeting-end", options->stopOnMeetingEnd,
                    "Stop recording when the camera is no longer active for 60s after being active");
  command->add_flag("--json", options->json, "Output as JSON when done");
  command->callback([options, diarization] {
    RecordOptions current = *options;
    current.localRemoteDiarization =
        diarization->count() > 0 ? options->diarizationFlag
                                 : SharedPreferences::boolSetting(PreferenceKeys::audioChannelActivityEnabled, true);
    run(std::move(current));
  });
}

}  // namespace murmelvane::cli
