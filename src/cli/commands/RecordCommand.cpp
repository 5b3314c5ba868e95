// The record command: the microphone and the computer's audio into a new session folder until
// Ctrl+C, a signal, a time limit, the end of the meeting or a recorder failure; then M4A and a report.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "cli/Detection.h"
#include "cli/Output.h"
#include "cli/SharedPreferences.h"
#include "cli/commands/Commands.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/RecordingTerminal.h"
#include "cli/sessions/RecordingFolders.h"
#include "core/RecordingCategory.h"
#include "core/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/NewSessionFolder.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::TimePoint;

constexpr double meetingEndGrace = 60;
constexpr double statusEventInterval = 10;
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

std::atomic<bool> keepRunning{true};

extern "C" void stopRecording(int) {
  keepRunning = false;
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = stopRecording;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// During finishing a further Ctrl+C has no effect.
void ignoreSignals() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string styled(const std::string& style, const std::string& text) {
  return style.empty() ? text : style + text + Style::reset();
}

double roundTo(double value, double factor) {
  return std::round(value * factor) / factor;
}

std::string isoNow() {
  return platform::Dates::iso8601(platform::Clock::system().now());
}

void run(RecordOptions options) {
  std::optional<double> limit;
  if (options.duration) {
    limit = RecordingTerminal::parseDuration(*options.duration);
    // A limit that does not parse would otherwise record forever.
    if (!limit) {
      throw CLI::ValidationError("--duration", "invalid duration \"" + *options.duration +
                                                   "\" (use e.g. 60m, 2h, 30s or a number of minutes)");
    }
  }
  const TimePoint namingInstant = platform::Clock::system().now();
  std::optional<std::string> explicitFolder = options.category;
  if (explicitFolder && explicitFolder->empty()) explicitFolder.reset();
  const auto categorySlug = RecordingFolders::recordingCategorySlug(explicitFolder);
  if (!categorySlug) {
    std::cout << "Invalid recording folder. Use a configured folder slug from Settings → Folders, or omit "
                 "--folder to use the main folder."
              << std::endl;
    throw CommandFailure{1};
  }
  const std::string slug = RecordingCategory::normalizedSlug(*categorySlug);
  const fs::path dataDirectory = SettingsFile::dataDirectory();
  const fs::path root = slug.empty() ? dataDirectory : dataDirectory / slug;
  const fs::path sessionFolder = platform::NewSessionFolder::create(root, namingInstant);
  const fs::path wavURL = sessionFolder / "recording.wav";
  const fs::path healthURL = sessionFolder / CLIAudioRecorder::healthFileName;
  const std::string inRoot = sessionFolder.lexically_relative(root).generic_string();
  const std::string relativePath = slug.empty() ? inRoot : slug + "/" + inRoot;
  platform::AtomicFile::write(sessionFolder / "tags.txt", "");

  if (options.language != "auto") {
    try {
      platform::Preferences(platform::Preferences::cliDomain).set("whisper_language", options.language);
    } catch (const Error& error) {
      printWarning("Could not store the language hint: " + error.description());
    }
  }

  const bool json = options.json;
  if (!json) {
    std::cout << styled(Style::cyan() + Style::bold(), "Recording") << "\n\n";
    std::cout << "  " << styled(Style::dim(), "Session:") << "  " << relativePath << "\n";
    if (limit)
      std::cout << "  " << styled(Style::dim(), "Max:") << "      " << RecordingTerminal::formatTime(*limit)
                << "\n";
    std::cout << "  " << styled(Style::dim(), "Audio:") << "    mic"
              << (options.noSystemAudio ? "" : " + system audio") << "\n\n";
    std::cout << "  " << styled(Style::bold(), "Press Ctrl+C to stop") << "\n\n" << std::flush;
  }

  const double startedAt = now();
  const std::string startedAtText = isoNow();
  const auto pid = static_cast<std::int64_t>(::getpid());
  auto base = [&] {
    return Json{{"pid", pid},
                {"path", relativePath},
                {"fullPath", sessionFolder.string()},
                {"recordingHealthFile", healthURL.string()}};
  };

  keepRunning = true;
  installSignalHandlers();
  CLIAudioRecorder recorder(wavURL, !options.noSystemAudio, !json, options.localRemoteDiarization);
  try {
    recorder.start();
  } catch (const Error& error) {
    recorder.stop();
    ignoreSignals();
    if (json) {
      Json report = base();
      report["error"] = error.description();
      report["stage"] = "start_recording";
      report["audioFile"] = wavURL.string();
      report["endedAt"] = isoNow();
      printJson(report);
    } else {
      std::cout << "\n  " << styled(Style::red(), "Could not start recording:") << " " << error.description()
                << "\n";
    }
    throw CommandFailure{1};
  }

  if (json) {
    Json event = base();
    event["event"] = "recording_started";
    event["audioFile"] = wavURL.string();
    event["startedAt"] = startedAtText;
    event["systemAudioRequested"] = !options.noSystemAudio;
    event["systemAudioActive"] = recorder.systemAudioActive();
    event["localRemoteDiarization"] = options.localRemoteDiarization;
    RecordingTerminal::emitJSONLog(event);
  } else {
    std::cout << "  " << styled(Style::green(), "● Recording...") << "\n" << std::flush;
  }

  const Detection detection;
  double lastStatus = startedAt;
  double lastHealth = startedAt;
  bool cameraSeen = false;
  bool countdown = false;
  double countdownSince = 0;
  while (keepRunning) {
    const double at = now();
    const double elapsed = at - startedAt;
    if (limit && elapsed >= *limit) break;
    const bool camera = detection.checkCamera();
    const auto apps = detection.checkMeetingApps(camera);
    if (options.stopOnMeetingEnd) {
      if (camera) {
        cameraSeen = true;
        countdown = false;
      } else if (cameraSeen && !countdown) {
        countdown = true;
        countdownSince = at;
        if (!json) {
          std::cout << "\n  " << styled(Style::yellow(), "Meeting ended, stopping in 60s...") << std::flush;
        }
      } else if (countdown && at - countdownSince >= meetingEndGrace) {
        if (!json)
          std::cout << "\n  " << styled(Style::dim(), "Meeting ended for 60s, stopping.") << std::flush;
        break;
      }
    }
    if (json) {
      if (at - lastStatus >= statusEventInterval) {
        lastStatus = at;
        Json event = base();
        event["event"] = "recording";
        event["elapsedSeconds"] = static_cast<std::int64_t>(elapsed);
        event["audioLevel"] = roundTo(recorder.currentLevel(), 10000);
        event["meetingDetected"] = camera;
        event["meetingPossible"] = !camera && !apps.empty();
        event["meetingConfidence"] = camera ? "high" : (apps.empty() ? "none" : "low");
        event["meetingReason"] =
            camera ? "camera_active" : (apps.empty() ? "no_signal" : "meeting_app_running_without_camera");
        event["meetingApps"] = apps;
        event["cameraActive"] = camera;
        event["systemAudioActive"] = recorder.systemAudioActive();
        if (options.stopOnMeetingEnd && countdown) {
          event["meetingEndedSecondsAgo"] = static_cast<std::int64_t>(at - countdownSince);
        }
        RecordingTerminal::emitJSONLog(event);
      }
    } else {
      std::cout << "\r  " << styled(Style::dim(), RecordingTerminal::formatTime(elapsed)) << " "
                << RecordingTerminal::makeLevel(recorder.currentLevel())
                << (countdown ? " " + styled(Style::yellow(), "ending...") : std::string()) << "  "
                << std::flush;
    }
    if (at - lastHealth >= CLIAudioRecorder::healthCheckInterval) {
      lastHealth = at;
      for (const auto& event : recorder.checkHealth(elapsed)) {
        const bool warning = event.level == CLIAudioRecorder::HealthEvent::Level::warning;
        if (json) {
          Json line = base();
          line["event"] = warning ? "recording_warning" : "recording_error";
          line["level"] = warning ? "warning" : "error";
          line["elapsedSeconds"] = static_cast<std::int64_t>(elapsed);
          line["message"] = event.message;
          RecordingTerminal::emitJSONLog(line);
        } else {
          std::cout << "\n  "
                    << (warning ? styled(Style::yellow(), "Warning") : styled(Style::red(), "Error")) << ": "
                    << event.message << "\n"
                    << std::flush;
        }
      }
    }
    std::this_thread::sleep_for(passInterval);
    if (recorder.recordingError()) break;
  }

  recorder.stop();
  ignoreSignals();
  const double recorded = now() - startedAt;
  const std::string endedAt = isoNow();
  const double durationSeconds = roundTo(recorded, 10);

  if (const auto error = recorder.recordingError()) {
    RecordingTerminal::saveRecordingError(*error, sessionFolder, wavURL);
    if (json) {
      Json report = base();
      report["error"] = error->description();
      report["durationSeconds"] = durationSeconds;
      report["endedAt"] = endedAt;
      printJson(report);
    } else {
      std::cout << "\n\n  " << styled(Style::red(), "Recording failed:") << " " << error->description()
                << "\n";
      std::cout << "  " << styled(Style::dim(), "Partial audio, if any, is at: " + wavURL.string()) << "\n";
    }
    throw CommandFailure{1};
  }

  if (!json) std::cout << "\n\n  " << styled(Style::dim(), "Converting to M4A...") << "\n" << std::flush;
  fs::path audioFile = wavURL;
  try {
    // The WAV goes only once the M4A was checked (it exists, is not empty and plays as long).
    audioFile = platform::M4AConverter::convertRecording(wavURL, true);
  } catch (const Error&) {
    if (!json) std::cout << "  " << styled(Style::yellow(), "M4A conversion failed, keeping WAV") << "\n";
  }
  std::error_code sizeError;
  const auto bytes = fs::file_size(audioFile, sizeError);
  const double sizeMB = sizeError ? 0.0 : static_cast<double>(bytes) / 1048576.0;
  const bool systemAudio = !options.noSystemAudio && recorder.systemAudioActive();

  if (json) {
    Json report = base();
    report["audioFile"] = audioFile.filename().string();
    report["durationSeconds"] = durationSeconds;
    report["fileSizeMB"] = roundTo(sizeMB, 10);
    report["systemAudio"] = systemAudio;
    report["localRemoteDiarization"] = options.localRemoteDiarization;
    report["endedAt"] = endedAt;
    printJson(report);
    return;
  }
  char size[64];
  std::snprintf(size, sizeof size, "%.1f", sizeMB);
  std::cout << "\n\n";
  std::cout << "  " << styled(Style::red(), "■ Stopped") << "\n\n";
  std::cout << "  " << styled(Style::bold(), "Duration:") << "  " << RecordingTerminal::formatTime(recorded)
            << "\n";
  std::cout << "  " << styled(Style::bold(), "Size:") << "      " << size << " MB\n";
  std::cout << "  " << styled(Style::bold(), "Audio:") << "     mic" << (systemAudio ? " + system" : " only")
            << "\n";
  std::cout << "  " << styled(Style::bold(), "Session:") << "   " << relativePath << "\n";
  std::cout << "  " << styled(Style::bold(), "Saved to:") << "  " << audioFile.string() << "\n\n";
  std::cout << "  " << styled(Style::dim(), "Next: murmelvane transcribe " + relativePath) << "\n\n"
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
                                 : SharedPreferences::boolSetting("audio_channel_activity_enabled", true);
    run(std::move(current));
  });
}

}  // namespace murmelvane::cli
