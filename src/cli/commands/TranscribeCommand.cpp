// The transcribe command: a session's audio transcribed on the device with the shared Whisper models,
// written as transcript.md and recorded in the session's metadata.json.
#include "cli/transcribe/TranscribeCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include "cli/CLIFormat.h"
#include "cli/CLIProcessingETA.h"
#include "cli/MetadataTiming.h"
#include "cli/Output.h"
#include "cli/SharedPreferences.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionArgument.h"
#include "cli/sessions/SessionLookup.h"
#include "cli/transcribe/CLIModelDownloadProgress.h"
#include "cli/transcribe/CLIWhisperModels.h"
#include "cli/transcribe/CLIWhisperTranscriber.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/DataDirectoryUse.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/EventLine.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavRepair.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Json;
using Clock = std::chrono::steady_clock;

namespace {

struct TranscribeOptions {
  std::string session;
  std::optional<std::string> model;
  std::string language = "es";
  std::optional<std::string> category;
  std::optional<bool> localRemoteDiarization;  // absent: the shared setting
  bool labelsFlag = false;
  bool json = false;
};

double seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Half away from zero, to one decimal.
double round1(double value) {
  return std::round(value * 10.0) / 10.0;
}

std::string format1(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void line(const std::string& text = "") {
  std::cout << text << '\n';
}

std::string styled(const std::string& style, const std::string& text) {
  return style + text + Style::reset();
}

[[noreturn]] void fail() {
  std::cout << std::flush;
  throw CommandFailure{1};
}

[[noreturn]] void outputError(const std::string& message, bool json) {
  if (json) {
    printJson(Json{{"error", message}});
  } else {
    line();
    line("  " + styled(Style::red(), message));
    line();
  }
  fail();
}

std::string describe(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->description();
  return error.what();
}

// The session path relative to the data directory, when the folder really lies inside it (links
// resolved); a path given from outside must not turn into folder keys.
std::optional<std::string> realRelativePath(const fs::path& folder) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path data = fs::weakly_canonical(SettingsFile::dataDirectory(), error);
  if (error) return std::nullopt;
  const fs::path relative = real.lexically_relative(data);
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return relative.generic_string();
}

// A warning as an event line of its own with --json, else a line on standard error.
void warn(const char* event, const std::string& problem, bool json) {
  if (json) {
    platform::EventLine::write(Json{{"event", event}, {"message", problem}});
  } else {
    std::cout << std::flush;
    std::cerr << "Warning: " << problem << '\n' << std::flush;
  }
}

void warnAboutRepair(const std::string& problem, bool json) {
  warn("audio_repair_skipped", problem, json);
}

// A session that could not be held is transcribed all the same (nobody else could hold it either),
// and the reason is told: a FIFO or link in the hold's place is damage someone should look at.
void warnAboutHold(const std::string& problem, bool json) {
  warn("session_not_held", "The session is transcribed without holding it. " + problem, json);
}

// A recording cut short keeps the header of its last refresh: repaired, the audio written after
// that refresh is heard too. Only a cut one qualifies (its health file still says it records, or
// its header plainly was never finished), never while a recorder still writes it. What the repair
// would do, nothing written yet; nullopt when the file is left as it is (a header the repair cannot
// make sense of is, and the user is told).
std::optional<platform::WavRepair::Outcome> plannedCutRepair(const fs::path& sessionFolder, const fs::path& audio,
                                                             bool json) {
  if (platform::Text::lowercased(audio.extension().string()) != ".wav") return std::nullopt;
  const auto health = platform::JsonFile::readObject(sessionFolder / SessionFileNames::recordingHealth);
  const std::optional<Json> healthObject =
      health.isObject() ? std::optional<Json>(health.object) : std::nullopt;
  bool healthSaysRecording = false;
  if (healthObject) {
    const auto recording = healthObject->find("isRecording");
    healthSaysRecording = recording != healthObject->end() && recording->is_boolean() && recording->get<bool>();
  }
  const auto header = platform::WavFile::tryReadHeader(audio);
  if (!header) return std::nullopt;  // a file that is no WAV at all is reported by the reading that follows
  if (!healthSaysRecording && !platform::WavRepair::declaresOtherThanItHolds(*header)) return std::nullopt;
  if (InterruptedRecording::isStillBeingWritten(audio, healthObject, std::chrono::system_clock::now(),
                                                InterruptedRecording::defaultSettleSeconds))
    return std::nullopt;
  try {
    auto planned = platform::WavRepair::preview(audio);
    if (planned.repaired) return planned;
  } catch (const std::exception& error) {
    warnAboutRepair(describe(error), json);
  }
  return std::nullopt;
}

void run(const TranscribeOptions& options) {
  const bool json = options.json;

  // 1. The session.
  std::string sessionPath;
  fs::path sessionURL;
  if (options.session == "latest") {
    const auto latest = SessionLookup::latestSession(options.category);
    if (!latest) {
      line("No sessions found");
      fail();
    }
    sessionPath = latest->path;
    sessionURL = latest->url;
  } else {
    const auto resolved = SessionLookup::resolveSession(options.session);
    if (!resolved) {
      line("Session not found: " + options.session);
      fail();
    }
    sessionURL = *resolved;
    sessionPath = SessionLookup::relativeSessionPath(sessionURL).value_or(options.session);
  }

  // Its hold, the audio's repair, the transcript and metadata.json are all written in the folder:
  // never through a link out of the data folder.
  try {
    platform::DataFolderLinks::refuseLinkLeadingOut(sessionURL, SettingsFile::dataDirectory());
  } catch (const platform::DataFolderLinkError& refused) {
    outputError(refused.description(), json);
  }

  // The session is this run's until it ends, as it is the application's while it processes one: a
  // session that is busy is told at once, and nobody moves it from under the transcript.
  SessionHold::Attempt hold;
  try {
    hold = SessionHold::attempt(sessionURL, SessionHold::transcribingNote);
  } catch (const SessionLockError& failure) {
    outputError(failure.description(), json);
  }
  if (hold.busy) outputError(SessionHold::busyText(sessionURL, sessionPath), json);
  if (hold.unheld) warnAboutHold(*hold.unheld, json);

  // The disk space a killed recorder set aside is ours to give back, as the application's launch does.
  SessionLeftovers::removeAbandonedReserve(sessionURL, std::chrono::system_clock::now());

  // 2. The audio.
  auto audio = sessionFile(sessionURL, SessionFileKind::recordingWAV);
  if (!audio) audio = sessionFile(sessionURL, SessionFileKind::recordingM4A);
  if (!audio) {
    if (json) {
      // One fixed line, not the serialiser's pretty form: scripts match it as it stands.
      std::cout << R"({"error": "No audio file found in session"})" << std::endl;
    } else {
      line("  " + styled(Style::red(), "No audio file found in " + sessionPath));
    }
    fail();
  }

  // 3. The model plan.
  CLIWhisperModels::ModelPlan plan;
  try {
    plan = CLIWhisperModels::resolve(options.model);
  } catch (const std::exception& error) {
    outputError(describe(error), json);
  }

  // 4. What is known before the work starts.
  const auto processingStart = Clock::now();
  const bool downloaded = CLIWhisperModels::isDownloaded(plan);
  std::error_code sizeError;
  const auto bytes = fs::file_size(*audio, sizeError);
  const double sizeMB = sizeError ? 0.0 : static_cast<double>(bytes) / 1048576.0;
  // A cut recording is announced with the audio its repair will make readable.
  const auto cutRepair = plannedCutRepair(sessionURL, *audio, json);
  const auto duration = CLIProcessingETA::audioDurationSeconds(
      sessionURL, *audio, cutRepair ? std::optional<double>(cutRepair->durationSeconds) : std::nullopt);
  std::optional<CLIProcessingEstimate> estimate;
  if (duration) estimate = CLIProcessingETAEstimator().estimateWhisper(plan.id, options.language, *duration);

  // 5. The announcement.
  if (json) {
    Json event = {{"event", "transcribe_start"},
                  {"session", sessionPath},
                  {"model", plan.id},
                  {"modelDisplayName", plan.displayName},
                  {"language", options.language},
                  {"needsModelDownload", !downloaded},
                  {"etaScope", "transcription_command"},
                  {"modelSetupMayAddTime", true}};
    if (duration) event["audioDurationSeconds"] = round1(*duration);
    if (downloaded && estimate) event["eta"] = estimate->jsonObject();
    platform::EventLine::write(event);
  } else {
    line();
    line("  " + Style::cyan() + Style::bold() + "Transcribing" + Style::reset());
    line();
    line("  " + styled(Style::dim(), "Session:") + "  " + sessionPath);
    line("  " + styled(Style::dim(), "Audio:") + "    " + audio->filename().string() + " (" +
         CLIFormat::fileSize(sizeMB) + ")");
    line("  " + styled(Style::dim(), "Model:") + "    " + plan.displayName + " (" + plan.id + ")");
    line("  " + styled(Style::dim(), "Language:") + "  " + options.language);
    line();
    if (downloaded) {
      std::cout << std::flush;
      CLIProcessingETA::printLine(estimate, "Transcription ETA");
      line("  " + styled(Style::dim(),
                         "Model setup/loading can add time before transcription, especially after an "
                         "update or first run."));
    } else {
      line("  " + styled(Style::yellow(), "Downloading shared app model " + plan.displayName + " (" +
                                              plan.sizeDescription + ")..."));
    }
    std::cout << std::flush;
  }

  // 6. The model on disk. "Transcribing..." waits for it: a model that cannot be had is reported
  // before anything claims that the transcription runs.
  const auto preparationStart = Clock::now();
  CLIWhisperModels::PreparedModel model;
  try {
    CLIModelDownloadProgress progress(plan.id, json);
    model = CLIWhisperModels::prepare(plan, json, progress.handler());
  } catch (const std::exception& error) {
    // A data folder whose disk may not be connected is the entry's "Error: …", as for record.
    if (DataDirectoryUse::isMissing(error)) throw;
    outputError(CLIWhisperModels::preparationFailure(plan, error), json);
  }
  const double preparationTime = seconds(Clock::now() - preparationStart);
  // Only now that the model is ready: a run that cannot transcribe leaves the file as it was.
  if (cutRepair) {
    try {
      platform::WavRepair::repair(*audio);
    } catch (const std::exception& error) {
      warnAboutRepair(describe(error), json);
    }
  }
  if (!json) {
    // Where the download went is told once it is there.
    if (!downloaded) {
      line("  " + styled(Style::dim(), "Saved under " + CLIWhisperModels::modelsBaseDirectory().string() +
                                           ", so the app and CLI reuse it."));
      line();
    }
    line("  " + styled(Style::dim(), "Transcribing..."));
    std::cout << std::flush;
  }

  // 7. People and title for the prompt.
  std::vector<std::string> participants;
  std::optional<std::string> title;
  {
    const Json metadata = SessionMetadataFile::readOptional(sessionURL).value_or(Json::object());
    if (const auto context = SessionContextStore::contextReporting(metadata, sessionURL)) {
      for (const auto& participant : context->participants)
        participants.push_back(participant.displayValue());
      title = context->title;
    }
  }

  // 8. The transcription.
  const auto transcriptionStart = Clock::now();
  CLIWhisperTranscriptionResult result;
  try {
    result = CLIWhisperTranscriber::transcribe(*audio, model, options.language, participants, title);
  } catch (const std::exception& error) {
    outputError("Whisper failed: " + describe(error), json);
  }
  const auto transcriptionEnd = Clock::now();
  const double transcriptionTime = seconds(transcriptionEnd - transcriptionStart);
  const double processingTime = seconds(transcriptionEnd - processingStart);

  // 9-10. transcript.md.
  const fs::path transcriptFile = preferredSessionFile(sessionURL, SessionFileKind::transcript);
  const bool wantsLabels = options.localRemoteDiarization.value_or(
      SharedPreferences::boolSetting(PreferenceKeys::audioChannelActivityEnabled, true));
  std::optional<SpeakerAttributionContext> attribution;
  if (wantsLabels) {
    // An optional channel file that is damaged only costs the labels it would give; say so.
    const auto warn = [json](const std::string& problem) {
      if (json) {
        platform::EventLine::write(Json{{"event", "channel_file_ignored"}, {"message", problem}});
      } else {
        std::cout << std::flush;
        std::cerr << "Warning: ignoring " << problem << '\n' << std::flush;
      }
    };
    attribution = TranscribeCommand::speakerAttributionContext(sessionURL, warn);
  }
  const std::string markdown = TranscribeCommand::transcriptMarkdown(
      result, sessionURL.filename().string(), model, attribution, std::chrono::system_clock::now());
  try {
    platform::AtomicFile::write(transcriptFile, markdown);
  } catch (const Error& failure) {
    std::error_code folderError;
    if (!fs::is_directory(sessionURL, folderError))
      outputError("The session folder " + sessionURL.string() +
                      " was moved or removed while it was being transcribed; the transcript was not saved.",
                  json);
    outputError(failure.description(), json);
  }

  // 11. metadata.json, read afresh under the session's lock so changes made meanwhile survive.
  const auto updateMetadata = [&](Json& metadata) {
    metadata["processingMode"] = "whisper";
    if (const auto relative = realRelativePath(sessionURL)) {
      if (const auto folder = SessionLookup::categoryForSessionPath(*relative))
        SessionMetadata::putCategory(metadata, *folder);
    }
    SessionMetadata::WhisperMetadata whisper;
    whisper.model = model.id;
    whisper.language = result.language;
    whisper.requestedLanguage = result.requestedLanguage;
    whisper.detectedLanguage = result.detectedLanguage;
    whisper.detectedLanguages.emplace(result.detectedLanguages.begin(), result.detectedLanguages.end());
    whisper.processingTimeSeconds = round1(transcriptionTime);
    whisper.modelPreparationTimeSeconds = round1(preparationTime);
    whisper.commandProcessingTimeSeconds = round1(processingTime);
    if (result.glossaryPrompt) whisper.glossaryPrompt = result.glossaryPrompt->jsonObject();
    metadata["whisper"] = whisper.toJson();
    MetadataTiming::updateKnownTotal(metadata);
    metadata["lastProcessedAt"] = platform::Dates::iso8601(std::chrono::system_clock::now());
    metadata["timezone"] = platform::Dates::currentTimeZone();
    return true;
  };
  try {
    SessionMetadataFile::update(sessionURL, updateMetadata);
  } catch (const SessionMetadataError& failure) {
    // A damaged file is never replaced by one that has lost everything else.
    outputError("The transcript was saved, but " + SessionMetadataFile::path(sessionURL).filename().string() +
                    " could not be read and was left unchanged: " + failure.description(),
                json);
  }

  // 12. An earlier failure no longer applies.
  std::error_code removeError;
  fs::remove(preferredSessionFile(sessionURL, SessionFileKind::error), removeError);

  // 13. The report.
  if (json) {
    Json answer = {{"path", sessionPath},
                   {"language", result.language},
                   {"requestedLanguage", result.requestedLanguage},
                   {"detectedLanguage", result.detectedLanguage},
                   {"detectedLanguages", result.detectedLanguages},
                   {"model", model.id},
                   {"modelDisplayName", model.displayName},
                   {"segments", result.segments.size()},
                   {"processingTimeSeconds", round1(processingTime)},
                   {"transcriptionTimeSeconds", round1(transcriptionTime)},
                   {"modelPreparationTimeSeconds", round1(preparationTime)},
                   {"localRemoteDiarization", attribution.has_value()},
                   {"transcriptFile", transcriptFile.filename().string()}};
    if (result.glossaryPrompt) answer["glossaryPrompt"] = result.glossaryPrompt->jsonObject();
    if (downloaded && estimate) answer["eta"] = estimate->jsonObject();
    printJson(answer);
    return;
  }
  line();
  line("  " + Style::green() + Style::bold() + "Done" + Style::reset() + " in " + format1(processingTime) +
       "s");
  line();
  if (round1(preparationTime) >= 1.0) {
    line("  " + styled(Style::bold(), "Model setup:") + " " + format1(preparationTime) + "s");
  }
  line("  " + styled(Style::bold(), "Transcription:") + " " + format1(transcriptionTime) + "s");
  line("  " + styled(Style::bold(), "Segments:") + "  " + std::to_string(result.segments.size()));
  line("  " + styled(Style::bold(), "Language:") + "  " + result.language);
  if (const auto& usage = result.glossaryPrompt) {
    line("  " + styled(Style::bold(), "Glossary:") + "  " + std::to_string(usage->includedTerms) + "/" +
         std::to_string(usage->totalTerms) + " terms as Whisper prompt on " +
         std::to_string(usage->promptedChunks) + "/" + std::to_string(usage->totalChunks) + " chunks");
  }
  if (attribution) line("  " + styled(Style::bold(), "Labels:") + "    Local/Remote/Overlap");
  line("  " + styled(Style::bold(), "Saved to:") + "  " + transcriptFile.string());
  line();
  std::cout << std::flush;
}

}  // namespace

void addTranscribeCommand(CLI::App& root) {
  auto* command =
      root.add_subcommand("transcribe", std::string("Transcribe audio locally with ") +
                                            CLIWhisperModels::engineName + ", sharing Murmelvane app models");
  auto options = std::make_shared<TranscribeOptions>();
  SessionArgument::addArgument(*command, options->session)->required();
  command->add_option(
      "--model", options->model,
      std::string("Whisper model. Defaults to the selected/downloaded app model. Names: tiny, base, "
                  "small, large-v2, large-v3-turbo, large-v3, or a ") +
          CLIWhisperModels::engineName + " model id");
  command->add_option("-l,--language", options->language, "Language: es (default), en, auto")
      ->default_str("es");
  SessionArgument::addFolderOption(*command, options->category);
  auto* labels =
      command->add_flag("--local-remote-diarization,!--no-local-remote-diarization", options->labelsFlag,
                        "Use .channels/activity.json to add Local/Remote/Overlap labels when available");
  labels->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options, labels] {
    // The shared setting is the default only when neither flag was given.
    if (labels->count() > 0) options->localRemoteDiarization = options->labelsFlag;
    run(*options);
  });
}

}  // namespace murmelvane::cli
