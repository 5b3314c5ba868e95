// The watch command: an inbox folder whose audio files are imported, transcribed, recapped, renamed
// and uploaded by the tool's own commands, one file at a time, with progress as text or JSON lines.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/AudioTools.h"
#include "cli/Executable.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/recap/SummarizeOptions.h"
#include "cli/watch/InboxQuarantine.h"
#include "cli/watch/InboxTracker.h"
#include "cli/watch/WatchStep.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Paths.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using namespace std::chrono_literals;

constexpr const char* abstract =
    "Process every audio file dropped into a folder (import → transcribe → recap → rename → Drive)";

constexpr const char* discussion =
    "Point it at the folder your phone, Syncthing, Taildrop, scp or a share\n"
    "sheet drops recordings into:\n"
    "\n"
    "  murmelvane watch ~/inbox\n"
    "\n"
    "A file is picked up once it stops growing. It is moved into a new session\n"
    "(so the inbox empties itself), then processed:\n"
    "\n"
    "  transcribe (local Whisper) → recap → rename → drive upload\n"
    "\n"
    "--from-audio skips local transcription and recaps the audio with Gemini.\n"
    "Upload runs only when the session's folder has a Drive destination\n"
    "(set in the application's Drive settings). A file that cannot be imported\n"
    "moves to <folder>/failed/ next to a .error.txt explaining why.\n"
    "\n"
    "Run it as a service so it survives logouts and reboots; Murmelvane's\n"
    "README gives a systemd user unit for it.";

const std::set<std::string>& audioExtensions() {
  static const std::set<std::string> extensions = {"m4a",  "wav",  "mp3", "aac", "ogg", "oga",
                                                   "opus", "flac", "caf", "mp4", "m4v", "mov",
                                                   "webm", "amr",  "3gp", "aif", "aiff"};
  return extensions;
}

// Every step has a time limit, so one stuck child cannot stall the inbox for good. The limits are
// far above what a step normally takes; transcription grows with the recording.
constexpr auto importLimit = std::chrono::seconds(30min);
constexpr auto recapLimit = std::chrono::seconds(1h);
constexpr auto renameLimit = std::chrono::seconds(30min);
constexpr auto driveStatusLimit = std::chrono::seconds(5min);
constexpr auto uploadLimit = std::chrono::seconds(2h);
std::chrono::seconds transcribeLimit(double audioSeconds) {
  return std::max(std::chrono::seconds(2h),
                  std::chrono::seconds(static_cast<std::int64_t>(audioSeconds * 6)));
}

// The text the tool's stand-in prints for a command this build does not have yet.
constexpr std::string_view commandMissingText = "is not available yet";

struct WatchOptions {
  std::string directory;
  std::optional<std::string> category;
  std::int64_t interval = 10;
  std::string provider = "auto";
  std::optional<std::string> model;
  std::string language = "es";
  bool fromAudio = false;
  bool noRename = false;
  bool noUpload = false;
  bool once = false;
  bool json = false;
};

class Watcher {
 public:
  explicit Watcher(const WatchOptions& options) : options_(options), executable_(Executable::current()) {}

  void run() {
    const fs::path inbox = fs::absolute(platform::Paths::expandTilde(options_.directory)).lexically_normal();
    std::error_code error;
    if (!fs::is_directory(inbox, error)) fail("Not a folder: " + inbox.string());
    if (options_.interval < 1) fail("--interval must be at least 1 second");

    emit({{"event", "watching"}, {"directory", inbox.string()}, {"once", options_.once}},
         "  " + Style::cyan() + Style::bold() + "Watching" + Style::reset() + " " + inbox.string() +
             (options_.once ? " (once)" : "") + " " + Style::dim() + "— Ctrl+C to stop" + Style::reset());

    InboxTracker tracker;
    tracker.settleSeconds = options_.once ? 0 : 5;
    while (true) {
      const auto now = fs::file_time_type::clock::now();
      for (const auto& file : tracker.readyFiles(inbox, audioExtensions(), now))
        process(file, inbox, tracker);
      if (options_.once) return;
      sleepInterval();
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) {
    emit({{"event", "error"}, {"message", message}}, "  " + Style::red() + message + Style::reset());
    throw CommandFailure{1};
  }

  void sleepInterval() const {
    // In slices, so an interval of any size never overflows the clock's representation.
    auto remaining = std::chrono::seconds(options_.interval);
    while (remaining > 0s) {
      const auto slice = std::min<std::chrono::seconds>(remaining, 24h);
      std::this_thread::sleep_for(slice);
      remaining -= slice;
    }
  }

  void emit(Json fields, const std::optional<std::string>& human) const {
    if (options_.json) {
      fields["ts"] = platform::Dates::iso8601(platform::Clock::system().now(), false);
      std::cout << jsonText(fields, false) << '\n';
    } else if (human) {
      std::cout << *human << '\n';
    }
    std::cout << std::flush;
  }

  void process(const fs::path& file, const fs::path& inbox, InboxTracker& tracker) {
    const std::string name = file.filename().string();
    emit({{"event", "file_detected"}, {"file", name}},
         "\n  " + Style::bold() + "New file:" + Style::reset() + " " + name);

    const auto duration = AudioTools::durationSeconds(file);
    if (!duration) {
      quarantine(file, inbox, "Not readable as audio (no duration could be read). Is the file complete?",
                 tracker);
      return;
    }

    std::vector<std::string> importArguments = {"import", file.string(), "--move", "--json"};
    if (options_.category) {
      importArguments.push_back("--folder");
      importArguments.push_back(*options_.category);
    }
    const auto imported = step("import", importArguments, importLimit);
    const auto fullPath = imported.object.find("fullPath");
    if (!imported.succeeded || fullPath == imported.object.end() || !fullPath->is_string()) {
      quarantine(file, inbox, imported.message, tracker);
      return;
    }
    fs::path session = fullPath->get<std::string>();

    if (options_.fromAudio) {
      if (!step("recap", {"recap", session.string(), "--from-audio", "--json"}, recapLimit).succeeded)
        return finish(session, false);
    } else {
      std::vector<std::string> transcribe = {"transcribe", session.string(), "--language", options_.language,
                                             "--json"};
      if (options_.model) {
        transcribe.push_back("--model");
        transcribe.push_back(*options_.model);
      }
      if (!step("transcribe", transcribe, transcribeLimit(*duration)).succeeded)
        return finish(session, false);
      if (!step("recap", {"recap", session.string(), "--provider", options_.provider, "--json"}, recapLimit)
               .succeeded)
        return finish(session, false);
    }

    if (!options_.noRename)
      session = renamedSession(
          session, step("rename", {"rename", session.string(), "--apply", "--json"}, renameLimit));

    bool ok = true;
    if (!options_.noUpload) {
      const auto status =
          WatchStep::run(executable_, {"drive", "status", session.string(), "--json"}, driveStatusLimit);
      const auto configured = status.object.find("configured");
      if (configured != status.object.end() && configured->is_boolean() && configured->get<bool>()) {
        ok = step("upload", {"drive", "upload", session.string(), "--json"}, uploadLimit).succeeded;
      } else if (status.message.find(commandMissingText) != std::string::npos) {
        const std::string message = "Drive upload skipped: this build of murmelvane has no drive command yet";
        emit({{"event", "step_skipped"}, {"step", "upload"}, {"message", message}},
             "  " + Style::dim() + message + Style::reset());
      }
    }
    finish(session, ok);
  }

  // The renamed folder, only when the rename says it applied exactly this session's new name and
  // the old folder is gone: a name that another session already holds is never taken for this one.
  static fs::path renamedSession(const fs::path& session, const WatchStep::Result& rename) {
    if (!rename.succeeded) return session;
    const auto renames = rename.object.find("renames");
    if (renames == rename.object.end() || !renames->is_array() || renames->empty() ||
        !renames->front().is_object())
      return session;
    const Json& entry = renames->front();
    const auto newName = entry.find("new");
    const auto applied = entry.find("applied");
    if (newName == entry.end() || !newName->is_string() || entry.contains("error")) return session;
    if (applied == entry.end() || !applied->is_boolean() || !applied->get<bool>()) return session;
    const std::string name = newName->get<std::string>();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return session;
    const fs::path candidate = session.parent_path() / name;
    if (candidate == session) return session;
    std::error_code error;
    if (!fs::is_directory(candidate, error) || fs::exists(session, error)) return session;
    return candidate;
  }

  WatchStep::Result step(const std::string& name, const std::vector<std::string>& arguments,
                         std::chrono::seconds limit) {
    emit({{"event", "step_started"}, {"step", name}}, "  " + Style::dim() + "→ " + name + Style::reset());
    const auto start = std::chrono::steady_clock::now();
    auto result = WatchStep::run(executable_, arguments, limit);
    if (!result.started) return result;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double seconds = std::round(elapsed * 10) / 10;
    if (result.succeeded) {
      emit({{"event", "step_done"}, {"step", name}, {"seconds", seconds}}, std::nullopt);
    } else {
      emit({{"event", "step_failed"}, {"step", name}, {"seconds", seconds}, {"message", result.message}},
           "  " + Style::red() + name + " failed:" + Style::reset() + " " + result.message);
    }
    return result;
  }

  void quarantine(const fs::path& file, const fs::path& inbox, const std::string& reason,
                  InboxTracker& tracker) {
    const auto moved = InboxQuarantine::quarantine(file, inbox, reason);
    if (!moved) tracker.keepAside(file);
    const std::string name = file.filename().string();
    emit({{"event", "file_failed"}, {"file", name}, {"message", reason}},
         "  " + Style::red() + "Could not import " + name + ":" + Style::reset() + " " + reason + "\n  " +
             Style::dim() +
             (moved ? "Moved to " + moved->string()
                    : "Left in the inbox; " + (inbox / "failed").string() + " could not take it") +
             Style::reset());
  }

  void finish(const fs::path& session, bool ok) const {
    if (ok) {
      emit({{"event", "session_done"}, {"session", session.string()}},
           "  " + Style::green() + Style::bold() + "Done" + Style::reset() + " " + session.string());
    } else {
      emit({{"event", "session_incomplete"}, {"session", session.string()}},
           "  " + Style::yellow() + "Kept the session; finish it by hand from the failed step:" +
               Style::reset() + " " + session.string());
    }
  }

  const WatchOptions& options_;
  fs::path executable_;
};

}  // namespace

void addWatchCommand(CLI::App& root) {
  auto* command = root.add_subcommand("watch", abstract);
  command->footer(discussion);
  auto options = std::make_shared<WatchOptions>();
  command->add_option("directory", options->directory, "Folder to watch")->required();
  command->add_option("--folder,--category", options->category,
                      "Murmelvane folder slug for new sessions (default: active folder)");
  command->add_option("--interval", options->interval, "Seconds between checks")->default_str("10");
  command
      ->add_option("--provider", options->provider,
                   "Recap provider passed to 'murmelvane recap': auto, codex, claude, antigravity, or gemini")
      ->check(CLI::IsMember(SummaryProviders::rawValues()))
      ->default_str("auto");
  command->add_option("--model", options->model, "Whisper model passed to 'murmelvane transcribe'");
  command->add_option("-l,--language", options->language, "Transcription language: es (default), en, auto");
  command->add_flag("--from-audio", options->fromAudio,
                    "Skip local transcription and recap the audio with Gemini");
  command->add_flag("--no-rename", options->noRename,
                    "Keep the timestamp folder name instead of an AI-generated one");
  command->add_flag("--no-upload", options->noUpload, "Never upload to Google Drive");
  command->add_flag("--once", options->once, "Process the files already in the folder and exit");
  command->add_flag("--json", options->json, "Write one JSON event per line");
  command->callback([options] { Watcher(*options).run(); });
}

}  // namespace murmelvane::cli
