// The live command: a recording like record's, transcribed in process while it runs into
// live-transcript.md, then one final pass over the whole recording, the checked M4A and a report.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>

#include "cli/CLIFormat.h"
#include "cli/Detection.h"
#include "cli/Output.h"
#include "cli/SharedPreferences.h"
#include "cli/commands/Commands.h"
#include "cli/recap/RecapGlossary.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/LiveTranscriptionPasses.h"
#include "cli/record/RecordingRun.h"
#include "cli/record/RecordingTerminal.h"
#include "cli/transcribe/CLIModelDownloadProgress.h"
#include "cli/transcribe/CLIWhisperModels.h"
#include "cli/transcribe/CLIWhisperTranscriber.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/DataDirectoryUse.h"
#include "core/transcription/LiveTranscript.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Json.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using Run = RecordingRun;

constexpr double statusEventInterval = 10;
constexpr auto loopInterval = std::chrono::milliseconds(200);

struct LiveOptions {
  std::optional<std::string> duration;
  std::string model = "large-v3-turbo";
  std::string language = "es";
  std::optional<std::string> category;
  int interval = 5;
  bool noSystemAudio = false;
  bool localRemoteDiarization = true;
  bool diarizationFlag = false;
  bool json = false;
};

// The names the command takes; each stands for the shared model of that name.
const std::vector<std::string>& modelNames() {
  static const std::vector<std::string> names = {"base", "large-v3", "large-v3-turbo", "small", "tiny"};
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Minutes and seconds below an hour, always two digits each.
std::string clock(double seconds) {
  return LiveTranscript::entryTimestamp(seconds);
}

[[noreturn]] void unknownModel(const std::string& name, bool json) {
  if (json) {
    // Error first, then the names, on one line; both values escaped like every JSON text.
    std::cout << "{\"error\": " << jsonText(Json("Unknown model: " + name), false)
              << ", \"available\": " << jsonText(Json(joined(modelNames())), false) << "}" << std::endl;
  } else {
    std::cout << "  " << Run::styled(Style::red(), "Unknown model: " + name) << "\n";
    std::cout << "  Available: " << joined(modelNames()) << std::endl;
  }
  throw CommandFailure{1};
}

// The recognizer ready before anything is written: the shared model, downloaded when needed, loaded.
std::unique_ptr<platform::WhisperRecognizerDecoder> prepareRecognizer(const CLIWhisperModels::ModelPlan& plan,
                                                                      bool json) {
  try {
    CLIModelDownloadProgress progress(plan.id, json);
    const auto model = CLIWhisperModels::prepare(plan, json, progress.handler());
    return CLIWhisperTranscriber::loadDecoder(model);
  } catch (const std::exception& error) {
    // A data folder whose disk may not be connected is the entry's "Error: …", as before the model.
    if (DataDirectoryUse::isMissing(error)) throw;
    // The model is the one thing live transcription has to prepare here, so its lead is the line's.
    const std::string message = CLIWhisperModels::preparationFailure(plan, error);
    if (json) {
      printJson(Json{{"error", message}, {"stage", "model_preparation"}});
    } else {
      const auto lead = CLIWhisperModels::preparationFailureLead;
      std::cout << "\n  " << Run::styled(Style::red(), std::string(lead)) << message.substr(lead.size())
                << std::endl;
    }
    throw CommandFailure{1};
  }
}

void run(const LiveOptions& options) {
  const bool json = options.json;
  if (std::find(modelNames().begin(), modelNames().end(), options.model) == modelNames().end()) {
    unknownModel(options.model, json);
  }
  const auto plan = CLIWhisperModels::resolve(options.model);
  const std::optional<double> limit = Run::timeLimit(options.duration);
  // Before the model, which lies in the data folder: a missing one would be downloaded into a new
  // data folder where a disk that is not connected was mounted.
  Run::prepareDataFolder();
  const auto decoder = prepareRecognizer(plan, json);

  const auto session = Run::prepareSession(options.category, platform::Clock::system().now());
  const fs::path transcriptURL = session.folder / LiveTranscript::fileName;
  platform::AtomicFile::write(transcriptURL, "");

  if (!json) {
    std::cout << "\n  " << Run::styled(Style::cyan() + Style::bold(), "Live Recording + Transcription")
              << "\n\n";
    std::cout << "  " << Run::styled(Style::dim(), "Session:") << "    " << session.relativePath << "\n";
    std::cout << "  " << Run::styled(Style::dim(), "Model:") << "      " << options.model << " (" << plan.id
              << ")\n";
    std::cout << "  " << Run::styled(Style::dim(), "Language:") << "    " << options.language << "\n";
    std::cout << "  " << Run::styled(Style::dim(), "Interval:") << "   " << options.interval << "s\n";
    if (limit) std::cout << "  " << Run::styled(Style::dim(), "Max:") << "        " << clock(*limit) << "\n";
    std::cout << "  " << Run::styled(Style::dim(), "Transcript:") << " " << transcriptURL.string() << "\n\n";
    std::cout << "  " << Run::styled(Style::bold(), "Press Ctrl+C to stop") << "\n\n" << std::flush;
  }

  const double startedAt = Run::now();
  const std::string startedAtText = Run::isoNow();
  Json identity = Run::identity(session);
  identity["liveTranscript"] = transcriptURL.string();
  auto base = [&] { return identity; };

  Run::installStopSignals();
  CLIAudioRecorder recorder(session.wavURL, !options.noSystemAudio, !json, options.localRemoteDiarization);
  std::optional<Run::StopNotice> stopNotice;
  stopNotice.emplace(session.folder, base(), json);
  Run::startRecorder(recorder, base(), json, "Could not start live recording:");
  Run::announceStart(recorder, base(), "live_recording_started", startedAtText, !options.noSystemAudio,
                     options.localRemoteDiarization, json);

  LiveTranscriptionPasses::Settings settings;
  settings.transcriptFile = transcriptURL;
  settings.language = options.language;
  settings.glossaryTerms = RecapGlossary::loadTerms();
  settings.interval = std::chrono::seconds(options.interval);
  // The live status line is rewritten in place, which only a terminal shows as one line: a file or
  // a pipe gets the segments alone.
  const bool meter = standardOutputIsTerminal();
  LiveTranscriptionPasses passes(*decoder, settings, [&](const LiveTranscriptionPasses::Update& update) {
    const auto elapsed = static_cast<std::int64_t>(update.startedAt - startedAt);
    if (json) {
      // Every pass repeats the whole text so far, so a reader that joins late has all of it.
      for (const auto& segment : update.segments) {
        Json event = base();
        event["event"] = "transcript";
        event["time"] = clock(segment.start);
        event["text"] = segment.text;
        event["elapsedSeconds"] = elapsed;
        RecordingTerminal::emitJSONLog(event);
      }
      return;
    }
    // New segments when the text grew, else the last one again (its words may have changed).
    const std::size_t from =
        update.segments.size() > update.previousCount ? update.previousCount : update.segments.size() - 1;
    std::string lines = meter ? "\r\x1b[2K" : "";
    for (std::size_t i = from; i < update.segments.size(); ++i) {
      lines += "  " + Run::styled(Style::green(), "●") + " " +
               Run::styled(Style::dim(), "[" + clock(update.segments[i].start) + "]") + " " +
               update.segments[i].text + "\n";
    }
    std::cout << lines << std::flush;
  });
  passes.start(recorder.liveAudio());

  const Detection detection;
  double lastStatus = startedAt;
  double lastHealth = startedAt;
  while (Run::running()) {
    const double at = Run::now();
    const double elapsed = at - startedAt;
    if (limit && elapsed >= *limit) break;
    if (json) {
      if (at - lastStatus >= statusEventInterval) {
        lastStatus = at;
        const bool camera = detection.checkCamera();
        Json event = base();
        event["event"] = "live_recording";
        event["elapsedSeconds"] = static_cast<std::int64_t>(elapsed);
        event["audioLevel"] = Run::roundTo(recorder.currentLevel(), 10000);
        event["segments"] = passes.segmentCount();
        Run::addMeetingStatus(event, camera, detection.checkMeetingApps(camera));
        event["systemAudioActive"] = recorder.systemAudioActive();
        RecordingTerminal::emitJSONLog(event);
      }
    } else if (meter) {
      std::cout << "\r  " << Run::styled(Style::dim(), clock(elapsed)) << " "
                << RecordingTerminal::makeLevel(recorder.currentLevel()) << " "
                << Run::styled(Style::dim(), "[" + std::to_string(passes.segmentCount()) + " segments]")
                << " " << (passes.transcribing() ? Run::styled(Style::yellow(), "⟳") : std::string()) << "  "
                << std::flush;
    }
    if (at - lastHealth >= CLIAudioRecorder::healthCheckInterval) {
      lastHealth = at;
      Run::reportHealth(recorder.checkHealth(elapsed), base(), elapsed, json);
    }
    if (recorder.recordingError()) break;
    std::this_thread::sleep_for(loopInterval);
  }

  // The recording ends at the limit: waiting for a pass still decoding would record on for as long
  // as that pass takes, so the recorder stops first.
  stopNotice->stopping();
  recorder.stop();
  Run::ignoreStopSignals();
  stopNotice.reset();
  // The length reported is that of the audio written, which a source that delivered late or in
  // bursts leaves shorter than the time the recording ran.
  const double recorded = recorder.writtenSeconds();
  const std::string endedAt = Run::isoNow();
  // No pass outlives this point: the final pass below has the last word.
  passes.stop();
  const double durationSeconds = Run::roundTo(recorded, 10);

  Run::failOnRecordingError(recorder, base(), durationSeconds, endedAt, json, "Live recording failed:");

  if (!json)
    std::cout << "\n\n  " << Run::styled(Style::dim(), "Final transcription pass...") << "\n" << std::flush;
  std::vector<LiveTranscript::Segment> finalSegments;
  {
    // The recording is safe by now: a stop signal during the final pass ends the pass, not the
    // command, so a pass that takes too long can be given up and the audio is still converted.
    Run::installStopSignals();
    std::stop_source cancel;
    std::atomic<bool> done{false};
    std::thread pass([&] {
      try {
        const auto result = CLIWhisperTranscriber::transcribe(*decoder, session.wavURL, options.language,
                                                              settings.glossaryTerms, {}, std::nullopt,
                                                              cancel.get_token());
        for (const auto& segment : result.segments) {
          if (!segment.text.empty()) finalSegments.push_back({segment.start, segment.end, segment.text});
        }
      } catch (const std::exception&) {
        // The file keeps the last live pass.
      }
      done = true;
    });
    while (!done) {
      if (!Run::running()) cancel.request_stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pass.join();
    Run::ignoreStopSignals();
  }
  if (!finalSegments.empty()) {
    platform::AtomicFile::write(transcriptURL, LiveTranscript::segmentListText(finalSegments));
    passes.settle(finalSegments.size());
  }

  if (!json) std::cout << "  " << Run::styled(Style::dim(), "Converting to M4A...") << "\n" << std::flush;
  const auto [audioFile, sizeMB] =
      Run::keepAudio(recorder, base(), durationSeconds, endedAt, json, "Live recording failed:");
  const std::size_t segments = passes.segmentCount();
  const bool systemAudio = !options.noSystemAudio && recorder.systemAudioActive();

  if (json) {
    Json report = Run::finalAnswer(base(), audioFile, durationSeconds, sizeMB, systemAudio,
                                   options.localRemoteDiarization, endedAt);
    report["segments"] = segments;
    printJson(report);
    return;
  }
  std::cout << "\n  " << Run::styled(Style::red(), "■ Stopped") << "\n\n";
  std::cout << "  " << Run::styled(Style::bold(), "Duration:") << "    " << clock(recorded) << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Size:") << "        " << CLIFormat::fileSize(sizeMB)
            << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Segments:") << "    " << segments << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Session:") << "     " << session.relativePath << "\n";
  std::cout << "  " << Run::styled(Style::bold(), "Transcript:") << "  " << transcriptURL.string() << "\n\n"
            << std::flush;
}

}  // namespace

void addLiveCommand(CLI::App& root) {
  auto options = std::make_shared<LiveOptions>();
  auto* command =
      root.add_subcommand("live", "Record with live transcription (writes live-transcript.md in real time)");
  command->add_option("--duration", options->duration, "Max duration (e.g. 60m, 2h, 30s)");
  command->add_option("--model", options->model,
                      "Whisper model: tiny, base, small, large-v3-turbo (default), large-v3");
  command->add_option("-l,--language", options->language, "Language: es (default), en, auto");
  command->add_option("--folder,--category", options->category,
                      "Recording folder slug (default: active folder)");
  // A pass needs a positive period; a day is longer than any meeting.
  command->add_option("--interval", options->interval, "Transcription interval in seconds (default: 5)")
      ->check(CLI::Range(1, 86400));
  command->add_flag("--no-system-audio", options->noSystemAudio, "Disable system audio capture (mic only)");
  auto* diarization =
      command->add_flag("--local-remote-diarization,!--no-local-remote-diarization", options->diarizationFlag,
                        "Write derived Local/Remote/Overlap channel activity for later transcript labels");
  diarization->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options, diarization] {
    LiveOptions current = *options;
    current.localRemoteDiarization =
        diarization->count() > 0 ? options->diarizationFlag
                                 : SharedPreferences::boolSetting(PreferenceKeys::audioChannelActivityEnabled, true);
    run(current);
  });
}

}  // namespace murmelvane::cli
