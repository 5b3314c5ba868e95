// Antigravity agent: constants, value types, executable lookup, search path, readiness and models.
#include "core/agents/AntigravityExec.h"

#include "platform/Process.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

std::string notFoundMessage() {
  return "Antigravity CLI (agy) was not found. Install it from " +
         std::string(AntigravityExec::websiteAddress) + ", or set its path, then press Verify.";
}

const char* const kNotSignedIn =
    "Antigravity is installed but not signed in. Open Terminal, run agy once and sign in with Google, then "
    "press "
    "Verify.";

}  // namespace

// MARK: Value types

const std::vector<std::string>& AntigravityExec::deniedPermissions() {
  static const std::vector<std::string> permissions{"command(*)",  "read_file(*)",   "write_file(*)",
                                                    "read_url(*)", "execute_url(*)", "mcp(*)"};
  return permissions;
}

void to_json(Json& json, const AntigravityExec::Model& model) {
  json = Json{{"id", model.id}, {"displayName", model.displayName}};
}

void from_json(const Json& json, AntigravityExec::Model& model) {
  if (!json.is_object())
    throw AntigravityExec::ModelDecodingError("An Antigravity model must be a JSON object.");
  for (const char* key : {"id", "displayName"}) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
      throw AntigravityExec::ModelDecodingError(std::string("An Antigravity model needs the text \"") + key +
                                                "\".");
    }
  }
  model.id = json["id"].get<std::string>();
  model.displayName = json["displayName"].get<std::string>();
}

AntigravityExec::Options::Options(std::optional<std::string> model, std::string printTimeout)
    : model_(nonEmpty(model)), printTimeout_(std::move(printTimeout)) {}

AntigravityExec::RunError::RunError(std::string message) : Error("AntigravityExec", 1, std::move(message)) {}

AntigravityExec::ModelDecodingError::ModelDecodingError(std::string message)
    : Error("AntigravityExec", 3, std::move(message)) {}

AntigravityExec::Cancelled::Cancelled() : Error("AntigravityExec", 2, "The Antigravity run was cancelled.") {}

// MARK: Executable

std::vector<std::string> AntigravityExec::executableCandidates(
    const std::optional<std::string>& customPath, const std::map<std::string, std::string>& environment,
    const fs::path& homeDirectory, const std::vector<fs::path>& systemFolders) {
  return AgentSearch::candidates(
      "agy", {customPath, AgentSearch::variable(environment, std::string(pathEnvironmentKey))}, environment,
      homeDirectory, systemFolders);
}

AntigravityExec::Executable AntigravityExec::resolveExecutable(
    const std::optional<std::string>& customPath, const std::map<std::string, std::string>& environment,
    const fs::path& homeDirectory, const std::vector<fs::path>& systemFolders) {
  return AgentSearch::resolve("agy", executableCandidates(customPath, environment, homeDirectory, systemFolders));
}

std::string AntigravityExec::searchPath(const fs::path& homeDirectory) {
  return AgentSearch::searchPathPrefix(homeDirectory, platform::Process::currentEnvironment());
}

// MARK: Models and readiness

std::vector<AntigravityExec::Model> AntigravityExec::parseModels(std::string_view output) {
  std::vector<Model> models;
  for (const std::string& line : Text::splitLines(output)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string id = Text::trim(line.substr(0, tab), Text::Set::whitespace);
    std::string name = Text::trim(line.substr(tab + 1), Text::Set::whitespace);
    if (id.empty() || id.starts_with("-") || !isPlainToken(id)) continue;
    bool taken = false;
    for (const Model& model : models) taken = taken || model.id == id;
    if (taken) continue;
    if (name.empty()) name = id;
    models.push_back({std::move(id), std::move(name)});
  }
  return models;
}

AntigravityExec::Readiness AntigravityExec::readiness(int32_t versionStatus, std::string_view versionOutput,
                                                      std::optional<int32_t> modelsStatus,
                                                      std::string_view modelsOutput,
                                                      const std::optional<std::string>& selectedModel) {
  if (versionStatus == 127) return {false, std::nullopt, {}, notFoundMessage()};
  if (versionStatus != 0) {
    const auto line = firstLine(versionOutput);
    if (Text::contains(versionOutput, "No such file") || !line)
      return {false, std::nullopt, {}, notFoundMessage()};
    return {false, std::nullopt, {}, "Antigravity CLI could not run: " + *line};
  }

  const std::optional<std::string> version = firstLine(versionOutput);
  std::vector<Model> models;
  if (modelsStatus && *modelsStatus == 0) models = parseModels(modelsOutput);
  if (models.empty()) return {false, version, {}, kNotSignedIn};

  const auto selection = nonEmpty(selectedModel);
  if (!selection) return {true, version, std::move(models), "Antigravity is ready with its default model."};
  for (const Model& model : models) {
    if (model.id == *selection) {
      std::string message = "Antigravity is ready with " + model.displayName + ".";
      return {true, version, std::move(models), std::move(message)};
    }
  }
  return {false, version, std::move(models),
          "Antigravity does not offer the selected model " + *selection + ". Pick another model."};
}

// MARK: Helpers

std::optional<std::string> AntigravityExec::nonEmpty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> AntigravityExec::firstLine(std::string_view text) {
  for (const std::string& line : Text::splitLines(text)) {
    std::string trimmed = Text::trim(line, Text::Set::whitespace);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

bool AntigravityExec::isPlainToken(std::string_view text) {
  for (const char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-' || c == ':' || c == '/' || c == '@';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace murmelvane
