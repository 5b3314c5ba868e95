// The rename command: AI titles for session folders, the matching file stems, and the timing it
// records; a dry run unless --apply is given.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CLIProcessingETA.h"
#include "cli/Config.h"
#include "cli/KeychainReader.h"
#include "cli/MetadataTiming.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/recap/AgentRunner.h"
#include "cli/recap/GeminiClient.h"
#include "cli/recap/RecapSettings.h"
#include "core/CodexExec.h"
#include "core/MeetingParticipants.h"
#include "core/SessionContext.h"
#include "core/SessionContextStore.h"
#include "core/SessionFileKind.h"
#include "core/TitleSanitizer.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

struct RenameOptions {
  std::string session = "latest";
  bool apply = false;
  bool force = false;
  bool filesOnly = false;
  std::optional<std::string> category;
  bool json = false;
};

// ---- Titles ----

const char* const promptHead =
    "Generate a short, descriptive folder name for this meeting recording.\n"
    "\n"
    "Rules:\n"
    "- Max 60 characters\n"
    "- CRITICAL: Extract company/client names ONLY from what is explicitly mentioned in the text or "
    "metadata. "
    "NEVER invent or guess company names.\n"
    "- For external meetings: start with the client/company name exactly as mentioned (e.g. \"Harbor Freight "
    "Lines - \", \"Veltrix Insurance - \", \"Orchard Health - \")\n"
    "- For internal meetings: start with the context (e.g. \"Sales Sync - \", \"Monday Huddle - \", "
    "\"Pipeline Review - \")\n"
    "- After the prefix, describe the KEY topics discussed\n"
    "- Use + to separate multiple topics\n"
    "- Use English, but keep company/product names as-is\n"
    "- No quotes, no dates, no times\n"
    "- NEVER hallucinate company names that don't appear in the text\n"
    "- The recorder's company is unknown. If metadata includes attendee emails or domains, use them only as "
    "evidence; do not assume any specific default company.\n"
    "\n"
    "Examples of GOOD titles:\n"
    "- Harbor Freight Lines - Conversational Agent PoC Kick Off\n"
    "- Veltrix Insurance - AI Cell Structure + Org Design\n"
    "- Nimbus Data - Partnership Pricing + Nimbus Vault Costs + OSL Visit\n"
    "- Sales Q1 OKRs Review + Q2 Planning\n"
    "- Orchard Health - Conversational Analytics Agent Demo\n"
    "- Monday Huddle - Brightwave Prep + Semantic Layer\n"
    "\n"
    "Here is the meeting content:\n"
    "\n";

std::string titlePrompt(const std::string& content) {
  return promptHead + Text::graphemePrefix(content, 4000) + "\n\nReply with ONLY the title, nothing else.";
}

std::string trimQuotes(std::string text) {
  const auto isQuote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && isQuote(text.front())) text.erase(text.begin());
  while (!text.empty() && isQuote(text.back())) text.pop_back();
  return text;
}

std::optional<std::string> cleanGeneratedTitle(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  const auto lines = Text::splitLines(*reply);
  const std::string first = lines.empty() ? std::string() : lines.front();
  // Quotes and white space are trimmed together, so a reply of only quotes and spaces is no title.
  std::string cleaned = Text::trim(first);
  for (std::string previous; previous != cleaned;) {
    previous = cleaned;
    cleaned = Text::trim(trimQuotes(cleaned));
  }
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

std::optional<std::string> generateCodexTitle(const std::string& content, const fs::path& workingDirectory) {
  // The agent writes the title into a private folder, so no other user can read or plant it.
  std::optional<platform::TempDir> scratch;
  try {
    scratch.emplace("murmelvane-cli-codex-title-");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const fs::path output = scratch->path() / "title.txt";
  auto environment = platform::Process::currentEnvironment();
  std::optional<std::string> userConfig;
  try {
    userConfig = platform::AtomicFile::read(CodexExec::userConfigURL(environment, Config::homeDirectory()));
  } catch (const std::exception&) {
  }

  std::optional<std::string> title;
  try {
    const auto executable = AgentRunner::resolveExecutable(RecapAgent::codex, std::nullopt);
    const CodexExec::Options options(std::nullopt, std::nullopt, std::nullopt, output.string());
    platform::ProcessOptions process;
    process.executable = executable.executableURL;
    process.arguments = executable.prefixArguments;
    const auto arguments = CodexExec::arguments(options, CodexExec::isolationArguments(userConfig));
    process.arguments.insert(process.arguments.end(), arguments.begin(), arguments.end());
    environment["PATH"] = AgentRunner::childSearchPath(Config::homeDirectory(), environment);
    process.environment = environment;
    process.workingDirectory = workingDirectory;
    process.input = titlePrompt(content);
    // The agent's own output is not used; discarding it keeps the agent from stalling on a full pipe.
    process.stdoutMode = platform::ProcessOptions::Output::discard;
    process.stderrMode = platform::ProcessOptions::Output::discard;
    const auto result = platform::Process::run(process);
    if (result.succeeded()) title = cleanGeneratedTitle(platform::AtomicFile::read(output));
  } catch (const std::exception&) {
    title.reset();
  }
  return title;
}

std::optional<std::string> generateGeminiTitle(const std::string& content, const std::string& apiKey) {
  try {
    platform::HttpRequest request;
    request.method = "POST";
    request.url =
        GeminiClient::configuredBaseURL() + "/v1beta/models/gemini-3.1-flash-lite-preview:generateContent";
    // The key goes in a header only, so it never appears in a URL or a log line.
    request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", apiKey}};
    const Json body{
        {"contents", Json::array({Json{{"parts", Json::array({Json{{"text", titlePrompt(content)}}})}}})},
        {"generationConfig", Json{{"temperature", 0.3}, {"maxOutputTokens", 100}}}};
    request.body = JsonFile::compact(body);
    request.idleTimeout = std::chrono::seconds(15);
    request.deadline = std::chrono::seconds(15);
    platform::HttpClient http;
    const auto response = http.send(request);
    if (response.status != 200) return std::nullopt;
    const Json answer = JsonFile::parse(response.body);
    if (!answer.is_object()) return std::nullopt;
    const auto candidates = answer.find("candidates");
    if (candidates == answer.end() || !candidates->is_array() || candidates->empty()) return std::nullopt;
    const Json& first = candidates->front();
    if (!first.is_object() || !first.contains("content") || !first["content"].is_object())
      return std::nullopt;
    const Json& parts = first["content"].value("parts", Json());
    if (!parts.is_array() || parts.empty() || !parts.front().is_object()) return std::nullopt;
    const auto text = parts.front().find("text");
    if (text == parts.front().end() || !text->is_string()) return std::nullopt;
    return cleanGeneratedTitle(text->get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> getAPIKey() {
  if (const char* value = std::getenv("GEMINI_API_KEY"); value != nullptr && *value != '\0')
    return std::string(value);
  if (auto key = KeychainReader::string(KeychainReader::geminiAccount)) return key;
  if (auto key = RecapSettings::nonEmpty(RecapSettings::defaultString("gemini_api_key"))) return key;
  return std::nullopt;
}

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string fallbackTitle(const std::string& content) {
  static const std::set<std::string> excluded = {"topics", "recap", "action items", "meeting recap",
                                                 "summary"};
  const std::string label = "calendar event title:";
  for (const auto& raw : Text::splitLines(content)) {
    std::string line = Text::trim(raw);
    // Lower-casing ASCII keeps byte offsets, so the positions found apply to the line itself.
    for (auto at = asciiLower(line).find(label); at != std::string::npos; at = asciiLower(line).find(label))
      line.erase(at, label.size());
    while (line.starts_with("#")) line.erase(0, 1);
    line = Text::trim(line);
    if (Text::graphemeCount(line) >= 4 && !excluded.contains(Text::lowercased(line)))
      return Text::graphemePrefix(line, 80);
  }
  return TitleSanitizer::fallbackTitle;
}

std::string sanitize(const std::string& title) {
  return TitleSanitizer::sanitize(title);
}

// ---- Sessions ----

bool isNamed(const std::string& folderName) {
  return folderName.find(" - ") != std::string::npos;
}

fs::path metadataFile(const fs::path& folder) {
  return Config::sessionFile(folder, SessionFileKind::metadata).value_or(folder / "metadata.json");
}

std::optional<std::string> readText(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  try {
    return platform::AtomicFile::read(*file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<SessionEntry> allSessions(const RenameOptions& options) {
  std::vector<SessionEntry> sessions;
  const fs::path data = Config::dataDirectory();
  const std::string dataPrefix = data.string() + "/";
  std::set<std::string> seen;
  std::error_code error;
  fs::recursive_directory_iterator walk(data, fs::directory_options::skip_permission_denied, error);
  if (error) return sessions;
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name != "metadata.json" && !name.ends_with(".metadata.json") && !name.ends_with(" - metadata.json"))
      continue;
    const fs::path folder = it->path().parent_path();
    if (!seen.insert(folder.string()).second) continue;
    if (!options.filesOnly && !options.force && isNamed(folder.filename().string())) continue;
    // Only the leading data-directory part is cut: the same text deeper in the path stays.
    std::string path = folder.string();
    if (path.starts_with(dataPrefix)) path.erase(0, dataPrefix.size());
    if (options.category && !Config::sessionPathMatchesCategory(path, *options.category)) continue;
    sessions.push_back({path, folder});
  }
  return sessions;
}

double roundedTenth(double seconds) {
  return std::round(seconds * 10.0) / 10.0;
}

void updateFileNamingTiming(const fs::path& folder, double elapsed) {
  const fs::path file = Config::preferredSessionFile(folder, SessionFileKind::metadata);
  // The application may write the same file while the tool runs.
  auto lock = platform::FileLock::forFile(file);
  auto read = JsonFile::readObject(file);
  // An unreadable or foreign file is reported rather than replaced by the timing keys alone.
  if (read.status == JsonFile::Status::unreadable || read.status == JsonFile::Status::notObject)
    throw Error("RenameCommand", 1,
                "Could not read " + file.string() + (read.error.empty() ? std::string() : ": " + read.error));
  Json metadata = read.isObject() ? read.object : Json::object();
  metadata["fileNamingProcessingTimeSeconds"] = roundedTenth(elapsed);
  MetadataTiming::updateKnownTotal(metadata);
  metadata["lastProcessedAt"] = platform::Dates::iso8601(std::chrono::system_clock::now());
  metadata["timezone"] = platform::Dates::currentTimeZone();
  JsonFile::writePretty(file, metadata);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void say(const RenameOptions& options, const std::string& line) {
  if (!options.json) std::cout << line << '\n' << std::flush;
}

std::string contentWithContext(std::string content, const fs::path& folder) {
  const auto read = JsonFile::readObject(metadataFile(folder));
  if (!read.isObject()) return content;
  const auto context = SessionContextStore::context(read.object);
  if (!context) return content;
  if (!context->title.empty()) content = "Calendar event title: " + context->title + "\n" + content;
  std::vector<std::string> domains;
  for (const auto& participant : context->externalParticipants()) {
    const auto domain = MeetingParticipants::emailDomain(participant);
    if (domain && std::find(domains.begin(), domains.end(), *domain) == domains.end())
      domains.push_back(*domain);
  }
  if (!domains.empty())
    content = "Other attendee email domains: " + Text::join(domains, ", ") + "\n" + content;
  return content;
}

std::string timePrefix(const std::string& folderName, const fs::path& folder) {
  const std::string prefix = Text::graphemePrefix(folderName, 5);
  const auto scalars = Text::toUtf32(prefix);
  if (!scalars.empty() && Text::isNumeric(scalars.front())) return prefix;
  const auto read = JsonFile::readObject(metadataFile(folder));
  if (!read.isObject()) return prefix;
  const auto recordedAt = read.object.find("recordedAt");
  if (recordedAt == read.object.end() || !recordedAt->is_string()) return prefix;
  const std::string text = recordedAt->get<std::string>();
  const auto t = text.find('T');
  if (t == std::string::npos) return prefix;
  std::string time = Text::graphemePrefix(text.substr(t + 1), 5);
  for (char& c : time)
    if (c == ':') c = '-';
  return time;
}

void renameFilesOnly(const RenameOptions& options, const SessionEntry& session, Json& renames) {
  const std::string name = session.url.filename().string();
  const auto stem = SessionFileNaming::prefixForFolder(session.url);
  if (!stem) {
    say(options, "  SKIP (folder is not named): " + name);
    return;
  }
  if (options.apply) {
    try {
      const auto start = std::chrono::steady_clock::now();
      SessionFileNaming::renameFiles(session.url, std::nullopt);
      updateFileNamingTiming(session.url, secondsSince(start));
      say(options, "  FILES: " + name + " → " + *stem + ".*");
    } catch (const std::exception& error) {
      say(options, std::string("  ERROR: ") + error.what());
    }
  } else {
    say(options, "  [files] " + name);
    say(options, "       → " + *stem + ".*");
    say(options, "");
  }
  renames.push_back(Json{{"old", name}, {"new", name}, {"prefix", *stem}, {"source", "folder"}});
}

void renameSession(const RenameOptions& options, const SessionEntry& session,
                   const std::optional<std::string>& key, CLIProcessingETAEstimator& estimator,
                   Json& renames) {
  const std::string name = session.url.filename().string();
  std::string source = "summary";
  auto content = readText(Config::sessionFile(session.url, SessionFileKind::summary));
  if (!content) {
    source = "transcript";
    content = readText(Config::sessionFile(session.url, SessionFileKind::transcript));
  }
  if (!content) {
    say(options, "  SKIP (no content): " + name);
    return;
  }
  const std::string text = contentWithContext(*content, session.url);
  const std::string prefix = timePrefix(name, session.url);
  const auto estimate = estimator.estimateFileNaming(static_cast<std::int64_t>(Text::graphemeCount(text)));
  if (options.apply && !options.json) {
    say(options, "  RENAME: " + name);
    CLIProcessingETA::printLine(estimate, "ETA");
  }

  const auto start = std::chrono::steady_clock::now();
  std::string titleSource = "codex";
  auto title = generateCodexTitle(text, session.url);
  if (!title && key) {
    titleSource = "gemini";
    title = generateGeminiTitle(text, *key);
  }
  if (!title) {
    titleSource = "fallback";
    title = fallbackTitle(text);
  }
  const std::string safeTitle = sanitize(*title);
  const std::string newName = prefix + " - " + safeTitle;
  const fs::path newFolder = session.url.parent_path() / newName;

  if (options.apply) {
    std::error_code error;
    const bool same =
        fs::absolute(newFolder).lexically_normal() == fs::absolute(session.url).lexically_normal();
    if (same) {
      try {
        SessionFileNaming::renameFiles(session.url, safeTitle);
        updateFileNamingTiming(session.url, secondsSince(start));
        say(options, "  RENAMED FILES: " + newName);
      } catch (const std::exception& failure) {
        say(options, std::string("  ERROR: ") + failure.what());
      }
    } else if (fs::exists(fs::symlink_status(newFolder, error))) {
      say(options, "  SKIP (exists): " + newName);
    } else {
      try {
        fs::rename(session.url, newFolder);
        SessionFileNaming::renameFiles(newFolder, safeTitle);
        updateFileNamingTiming(newFolder, secondsSince(start));
        say(options, "  RENAMED: " + newName);
      } catch (const fs::filesystem_error& failure) {
        say(options, "  ERROR: " + failure.code().message());
      } catch (const std::exception& failure) {
        say(options, std::string("  ERROR: ") + failure.what());
      }
    }
  } else {
    say(options, "  [" + source + "] " + name);
    say(options, "       → " + newName);
    say(options, "");
  }

  Json entry{{"old", name}, {"new", newName}, {"source", source}, {"titleSource", titleSource}};
  if (estimate) entry["eta"] = estimate->jsonObject();
  renames.push_back(entry);
}

void runRename(const RenameOptions& options) {
  const std::optional<std::string> key = options.filesOnly ? std::nullopt : getAPIKey();

  std::vector<SessionEntry> sessions;
  if (options.session == "all") {
    sessions = allSessions(options);
  } else if (options.session == "latest") {
    const auto latest = Config::latestSession(options.category);
    if (!latest) {
      std::cout << "No sessions found\n" << std::flush;
      throw CommandFailure{1};
    }
    sessions.push_back(*latest);
  } else {
    const auto folder = Config::resolveSession(options.session);
    if (!folder) {
      std::cout << "Session not found: " << options.session << '\n' << std::flush;
      throw CommandFailure{1};
    }
    sessions.push_back({Config::relativeSessionPath(*folder).value_or(options.session), *folder});
  }

  if (sessions.empty()) {
    say(options, options.filesOnly
                     ? "No sessions found for file-name backfill."
                     : "No sessions to rename. Use --force to re-rename already named sessions.");
    return;
  }
  say(options, std::string(options.apply ? "APPLYING" : "DRY RUN") + ": " +
                   (options.filesOnly ? "FILE BACKFILL" : "RENAME") + " for " +
                   std::to_string(sessions.size()) + " session(s)");
  say(options, "");

  CLIProcessingETAEstimator estimator;
  Json renames = Json::array();
  for (const auto& session : sessions) {
    if (options.filesOnly)
      renameFilesOnly(options, session, renames);
    else
      renameSession(options, session, key, estimator, renames);
  }
  if (options.json)
    printJson(Json{{"dryRun", !options.apply}, {"count", renames.size()}, {"renames", renames}});
}

}  // namespace

void addRenameCommand(CLI::App& root) {
  auto* command =
      root.add_subcommand("rename", "Rename session folders with AI-generated descriptive titles");
  auto options = std::make_shared<RenameOptions>();
  command
      ->add_option(
          "session", options->session,
          "Session path (e.g. 2026/03/18/10-14-43), 'latest', or 'all' to rename all unnamed sessions")
      ->default_str("latest");
  command->add_flag("--apply", options->apply, "Actually rename (default is dry-run)");
  command->add_flag("--force", options->force, "Re-rename even if already named");
  command->add_flag("--files-only", options->filesOnly,
                    "Only rename files to match the current folder name; do not rename folders or call AI");
  command->add_option("--folder,--category", options->category,
                      "Filter 'all' or 'latest' by folder slug or 'legacy'");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runRename(*options); });
}

}  // namespace murmelvane::cli
