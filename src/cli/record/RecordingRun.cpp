// The record and live commands' shared steps around the recorder.
#include "cli/record/RecordingRun.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <iostream>
#include <system_error>

#include "cli/Output.h"
#include "cli/record/RecordingTerminal.h"
#include "cli/sessions/RecordingFolders.h"
#include "core/session/DataDirectoryUse.h"
#include "core/session/RecordingCategory.h"
#include "core/session/SessionFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/NewSessionFolder.h"
#include "platform/audio/RecorderError.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

namespace {

std::atomic<bool> keepRunning{true};
// The stop notice of the recording under way, armed from the handler.
std::atomic<platform::StopWaitNotice*> stopNotice{nullptr};

extern "C" void stopRecording(int) {
  keepRunning = false;
  if (auto* notice = stopNotice.load()) notice->arm();
}

}  // namespace

std::optional<double> RecordingRun::timeLimit(const std::optional<std::string>& duration) {
  if (!duration) return std::nullopt;
  const auto limit = RecordingTerminal::parseDuration(*duration);
  if (!limit) {
    throw CLI::ValidationError("--duration", "invalid duration \"" + *duration +
                                                 "\" (use e.g. 60m, 2h, 30s or a number of minutes)");
  }
  // A limit already reached would record an empty session and call it a success.
  if (*limit <= 0) {
    throw CLI::ValidationError("--duration", "the duration \"" + *duration +
                                                 "\" is not greater than 0 (use e.g. 60m, 2h, 30s or a "
                                                 "number of minutes)");
  }
  return limit;
}

fs::path RecordingRun::prepareDataFolder() {
  // A data folder recorded into before that is missing now stops the command here (its disk may not
  // be connected), with the entry's "Error: …" and a failing exit.
  return RecordingFolders::preparedDataDirectory(DataDirectoryUse::Purpose::recording);
}

RecordingRun::Session RecordingRun::prepareSession(const std::optional<std::string>& folderOption,
                                                   platform::TimePoint namingInstant) {
  std::optional<std::string> explicitFolder = folderOption;
  if (explicitFolder && explicitFolder->empty()) explicitFolder.reset();
  const auto categorySlug = RecordingFolders::recordingCategorySlug(explicitFolder);
  if (!categorySlug) {
    std::cout << "Invalid recording folder. Use a configured folder slug from Settings → Storage, or omit "
                 "--folder to use the main folder."
              << std::endl;
    throw CommandFailure{1};
  }
  const std::string slug = RecordingCategory::normalizedSlug(*categorySlug);
  const fs::path dataDirectory = prepareDataFolder();
  const fs::path root = slug.empty() ? dataDirectory : dataDirectory / slug;
  Session session;
  session.folder = platform::NewSessionFolder::create(root, namingInstant, dataDirectory);
  session.wavURL = session.folder / SessionFileNames::recordingWAV;
  session.healthURL = session.folder / SessionFileNames::recordingHealth;
  const std::string inRoot = session.folder.lexically_relative(root).generic_string();
  session.relativePath = slug.empty() ? inRoot : slug + "/" + inRoot;
  platform::AtomicFile::write(session.folder / SessionFileNames::tags, "");
  return session;
}

Json RecordingRun::identity(const Session& session) {
  return Json{{"pid", static_cast<std::int64_t>(::getpid())},
              {"path", session.relativePath},
              {"fullPath", session.folder.string()},
              {"recordingHealthFile", session.healthURL.string()}};
}

void RecordingRun::installStopSignals() {
  keepRunning = true;
  struct sigaction action {};
  action.sa_handler = stopRecording;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

RecordingRun::StopNotice::StopNotice(const fs::path& folder, const Json& base, bool json)
    : notice_(folder, [base, json](const std::string& text) {
        if (json) {
          Json line = base;
          line["event"] = "recording_warning";
          line["level"] = "warning";
          line["message"] = text;
          RecordingTerminal::emitJSONLog(line);
        } else {
          std::cerr << "\n  Warning: " << text << "\n" << std::flush;
        }
      }) {
  stopNotice = &notice_;
}

RecordingRun::StopNotice::~StopNotice() {
  stopNotice = nullptr;
}

void RecordingRun::ignoreStopSignals() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
}

bool RecordingRun::running() {
  return keepRunning;
}

double RecordingRun::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string RecordingRun::isoNow() {
  return platform::Dates::iso8601(platform::Clock::system().now());
}

double RecordingRun::roundTo(double value, double factor) {
  return std::round(value * factor) / factor;
}

std::string RecordingRun::styled(const std::string& style, const std::string& text) {
  return style.empty() ? text : style + text + Style::reset();
}

void RecordingRun::reportHealth(const std::vector<CLIAudioRecorder::HealthEvent>& events, const Json& base,
                                double elapsedSeconds, bool json) {
  for (const auto& event : events) {
    const bool warning = event.level == CLIAudioRecorder::HealthEvent::Level::warning;
    if (json) {
      Json line = base;
      line["event"] = warning ? "recording_warning" : "recording_error";
      line["level"] = warning ? "warning" : "error";
      line["elapsedSeconds"] = static_cast<std::int64_t>(elapsedSeconds);
      line["message"] = event.message;
      RecordingTerminal::emitJSONLog(line);
    } else {
      std::cout << "\n  " << (warning ? styled(Style::yellow(), "Warning") : styled(Style::red(), "Error"))
                << ": " << event.message << "\n"
                << std::flush;
    }
  }
}

void RecordingRun::addMeetingStatus(Json& event, bool cameraActive, const std::vector<std::string>& apps) {
  event["meetingDetected"] = cameraActive;
  event["meetingPossible"] = !cameraActive && !apps.empty();
  event["meetingConfidence"] = cameraActive ? "high" : (apps.empty() ? "none" : "low");
  event["meetingReason"] =
      cameraActive ? "camera_active" : (apps.empty() ? "no_signal" : "meeting_app_running_without_camera");
  event["meetingApps"] = apps;
  event["cameraActive"] = cameraActive;
}

void RecordingRun::startRecorder(CLIAudioRecorder& recorder, const Json& base, bool json,
                                 const std::string& label) {
  try {
    recorder.start();
  } catch (const Error& error) {
    recorder.stop();
    ignoreStopSignals();
    // The session folder was made for this recording alone: left behind, an empty session would
    // become `latest` and reach the other commands.
    std::error_code ignored;
    fs::remove_all(recorder.wavURL().parent_path(), ignored);
    if (json) {
      Json report = base;
      report["error"] = error.description();
      report["stage"] = "start_recording";
      report["audioFile"] = recorder.wavURL().string();
      report["endedAt"] = isoNow();
      printJson(report);
    } else {
      std::cout << "\n  " << styled(Style::red(), label) << " " << error.description() << "\n";
    }
    throw CommandFailure{1};
  }
}

void RecordingRun::announceStart(const CLIAudioRecorder& recorder, const Json& base,
                                 const std::string& eventName, const std::string& startedAt,
                                 bool systemAudioRequested, bool localRemoteDiarization, bool json) {
  if (!json) {
    std::cout << "  " << styled(Style::green(), "● Recording...") << "\n" << std::flush;
    return;
  }
  Json event = base;
  event["event"] = eventName;
  event["audioFile"] = recorder.wavURL().string();
  event["startedAt"] = startedAt;
  event["systemAudioRequested"] = systemAudioRequested;
  event["systemAudioActive"] = recorder.systemAudioActive();
  event["localRemoteDiarization"] = localRemoteDiarization;
  RecordingTerminal::emitJSONLog(event);
}

namespace {

[[noreturn]] void failWith(const std::string& message, const Json& base, double durationSeconds,
                           const std::string& endedAt, bool json, const std::string& label,
                           const std::optional<fs::path>& partialAudio) {
  if (json) {
    Json report = base;
    report["error"] = message;
    report["durationSeconds"] = durationSeconds;
    report["endedAt"] = endedAt;
    printJson(report);
  } else {
    std::cout << "\n\n  " << RecordingRun::styled(Style::red(), label) << " " << message << "\n";
    if (partialAudio) {
      std::cout << "  "
                << RecordingRun::styled(Style::dim(),
                                        "Partial audio, if any, is at: " + partialAudio->string())
                << "\n";
    }
  }
  throw CommandFailure{1};
}

}  // namespace

void RecordingRun::failOnRecordingError(const CLIAudioRecorder& recorder, const Json& base,
                                        double durationSeconds, const std::string& endedAt, bool json,
                                        const std::string& label) {
  const fs::path& wavURL = recorder.wavURL();
  if (const auto error = recorder.recordingError()) {
    RecordingTerminal::saveRecordingError(*error, recorder.sessionFolder(), wavURL);
    failWith(error->description(), base, durationSeconds, endedAt, json, label, wavURL);
  }
  if (const auto failure = recorder.finalWriteError()) {
    failWith("The recording's final state could not be written (" +
                 std::string(SessionFileNames::recordingHealth) + "): " + *failure,
             base, durationSeconds, endedAt, json, label, wavURL);
  }
}

RecordingRun::KeptAudio RecordingRun::keepAudio(const CLIAudioRecorder& recorder, const Json& base,
                                                double durationSeconds, const std::string& endedAt, bool json,
                                                const std::string& label) {
  const auto& folder = recorder.sessionFolder();
  auto gone = [&] {
    failWith(platform::RecorderError::makeFolderGone(folder).description(), base,
             durationSeconds, endedAt, json, label, std::nullopt);
  };
  // The conversion works by path: only into the folder the recording made.
  if (folder.isHeld() && !folder.isStillAt()) gone();
  const fs::path audioFile = convertToM4A(recorder.wavURL(), json);
  if (folder.isHeld() && !folder.isStillAt()) gone();
  std::string why;
  const auto size = sizeMB(audioFile, &why);
  if (!size)
    failWith("Could not read " + audioFile.string() + ": " + why, base, durationSeconds, endedAt, json, label,
             std::nullopt);
  return {audioFile, *size};
}

Json RecordingRun::finalAnswer(const Json& base, const fs::path& audioFile, double durationSeconds,
                               double sizeMB, bool systemAudio, bool localRemoteDiarization,
                               const std::string& endedAt) {
  Json report = base;
  report["audioFile"] = audioFile.filename().string();
  report["durationSeconds"] = durationSeconds;
  report["fileSizeMB"] = roundTo(sizeMB, 10);
  report["systemAudio"] = systemAudio;
  report["localRemoteDiarization"] = localRemoteDiarization;
  report["endedAt"] = endedAt;
  return report;
}

fs::path RecordingRun::convertToM4A(const fs::path& wavURL, bool json) {
  try {
    return platform::M4AConverter::convert(wavURL, wavURL.parent_path() / SessionFileNames::recordingM4A, true);
  } catch (const platform::RecorderError& error) {
    if (!json) {
      const bool silent = error.code() == platform::RecorderError::silentRecordingKept;
      std::cout << "  "
                << styled(Style::yellow(), silent ? "The recording is silent, keeping WAV"
                                                  : "M4A conversion failed, keeping WAV")
                << "\n";
    }
    return wavURL;
  } catch (const Error&) {
    if (!json) std::cout << "  " << styled(Style::yellow(), "M4A conversion failed, keeping WAV") << "\n";
    return wavURL;
  }
}

std::optional<double> RecordingRun::sizeMB(const fs::path& file, std::string* why) {
  std::error_code error;
  const auto bytes = fs::file_size(file, error);
  if (error) {
    if (why) *why = error.message();
    return std::nullopt;
  }
  return static_cast<double>(bytes) / 1048576.0;
}

}  // namespace murmelvane::cli
