// Antigravity agent: reading its stream-json output and standard error, and the outcome rules.
#include <limits>

#include "core/agents/AntigravityExec.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Json;
using platform::Text;

namespace {

constexpr std::size_t kMessageLimit = 300;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kStructuredErrorPrefix = "AGY_ERROR:";

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The trimmed text of a string member that is not blank.
std::optional<std::string> nonBlankString(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string trimmed = Text::trim(value->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string stringOrEmpty(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A decimal integer: an optional sign followed only by ASCII digits, within the 64-bit range.
std::optional<int64_t> decimalInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the most negative value fits.
  int64_t value = 0;
  constexpr int64_t minimum = std::numeric_limits<int64_t>::min();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (minimum + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == minimum) return std::nullopt;
  return -value;
}

std::vector<std::string> nonEmptyTrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string& line : Text::splitLines(text)) {
    std::string trimmed = Text::trim(line, Text::Set::whitespace);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

}  // namespace

// MARK: Stream output

AntigravityExec::StreamOutput AntigravityExec::parseStreamOutput(std::string_view standardOutput) {
  StreamOutput output;
  const auto noteConversation = [&output](const Json* value) {
    if (value == nullptr || !value->is_string()) return;
    std::string id = Text::trim(value->get<std::string>());
    if (id.empty()) return;
    for (const std::string& known : output.conversationIDs) {
      if (known == id) return;
    }
    output.conversationIDs.push_back(std::move(id));
  };

  for (const std::string& rawLine : Text::splitLines(standardOutput)) {
    const std::string line = Text::trim(rawLine, Text::Set::whitespace);
    if (!line.starts_with("{")) continue;
    const Json object = platform::JsonFile::parse(line);
    if (object.is_discarded() || !object.is_object()) continue;

    noteConversation(member(object, "conversation_id"));
    const Json* event = member(object, "event");
    if (event == nullptr) {
      if (member(object, "status") != nullptr) output.envelope = envelope(object);
      continue;
    }
    if (!event->is_string()) continue;
    const std::string name = event->get<std::string>();
    if (name == "init") {
      const Json* init = member(object, "init");
      if (init != nullptr && init->is_object()) {
        if (auto model = nonBlankString(*init, "model")) output.model = std::move(model);
      }
    } else if (name == "step_update") {
      const Json* step = member(object, "step_update");
      if (step != nullptr && step->is_object()) noteConversation(member(*step, "conversation_id"));
    } else if (name == "result") {
      const Json* result = member(object, "result");
      if (result != nullptr && result->is_object()) {
        noteConversation(member(*result, "conversation_id"));
        output.envelope = envelope(*result);
      }
    }
  }
  return output;
}

AntigravityExec::Envelope AntigravityExec::envelope(const Json& object) {
  Envelope envelope;
  envelope.conversationID = nonBlankString(object, "conversation_id");
  envelope.status = stringOrEmpty(object, "status");
  envelope.response = stringOrEmpty(object, "response");
  envelope.error = nonBlankString(object, "error");
  envelope.finishedReason = nonBlankString(object, "finished_reason");

  if (const Json* denied = member(object, "denied_actions"); denied != nullptr && denied->is_array()) {
    bool allObjects = true;
    for (const Json& element : *denied) allObjects = allObjects && element.is_object();
    if (allObjects) {
      for (const Json& element : *denied) {
        auto name = nonBlankString(element, "display_name");
        if (!name) name = nonBlankString(element, "action");
        if (name) envelope.deniedActions.push_back(std::move(*name));
      }
    }
  }

  if (const Json* usage = member(object, "usage"); usage != nullptr && usage->is_object()) {
    envelope.usage.inputTokens = intValue(member(*usage, "input_tokens"));
    envelope.usage.outputTokens = intValue(member(*usage, "output_tokens"));
    envelope.usage.thinkingTokens = intValue(member(*usage, "thinking_tokens"));
    envelope.usage.cacheReadTokens = intValue(member(*usage, "cache_read_tokens"));
  }
  return envelope;
}

int64_t AntigravityExec::intValue(const Json* value) {
  constexpr int64_t maximum = std::numeric_limits<int64_t>::max();
  constexpr int64_t minimum = std::numeric_limits<int64_t>::min();
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto number = value->get<uint64_t>();
    return number > static_cast<uint64_t>(maximum) ? maximum : static_cast<int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (number >= 9.2e18) return maximum;
    if (number <= -9.2e18) return minimum;
    return static_cast<int64_t>(number);  // truncates toward zero
  }
  if (value->is_string()) return decimalInteger(value->get<std::string>()).value_or(0);
  return 0;
}

// MARK: Outcome

AntigravityExec::Outcome AntigravityExec::outcome(int32_t exitStatus, std::string_view standardOutput,
                                                  std::string_view standardError,
                                                  const std::optional<std::string>& requestedModel) {
  return outcome(parseStreamOutput(standardOutput), exitStatus, standardError, requestedModel);
}

AntigravityExec::Outcome AntigravityExec::outcome(const StreamOutput& parsed, int32_t exitStatus,
                                                  std::string_view standardError,
                                                  const std::optional<std::string>& requestedModel) {
  if (!parsed.envelope) {
    if (auto message = conciseError(standardError)) return RunError(std::move(*message));
    return RunError("Antigravity exited with status " + std::to_string(exitStatus) + " without a result.");
  }
  const Envelope& envelope = *parsed.envelope;
  // The agent's limit may differ from the default, yet the message names the default on purpose:
  // every caller passes it.
  if (envelope.finishedReason == "print_timeout") {
    return RunError("Antigravity ran out of time (30m) before finishing.");
  }
  if (envelope.status != "SUCCESS" || envelope.finishedReason) {
    if (envelope.error) return RunError(conciseMessage(*envelope.error));
    if (auto message = conciseError(standardError)) return RunError(std::move(*message));
    return RunError("Antigravity ended with status " +
                    (envelope.status.empty() ? "unknown" : envelope.status) + ".");
  }
  std::string text = Text::trim(envelope.response);
  if (!text.empty()) {
    Response response;
    response.text = std::move(text);
    if (parsed.model) {
      response.model = *parsed.model;
    } else if (auto requested = nonEmpty(requestedModel)) {
      response.model = std::move(*requested);
    } else {
      response.model = std::string(defaultModelLabel);
    }
    response.usage = envelope.usage;
    response.conversationID = envelope.conversationID;
    if (!response.conversationID && !parsed.conversationIDs.empty()) {
      response.conversationID = parsed.conversationIDs.front();
    }
    return response;
  }
  if (!envelope.deniedActions.empty()) {
    return RunError("Antigravity tried to use tools Murmelvane blocks (" +
                    Text::join(envelope.deniedActions, ", ") + ") and returned no text.");
  }
  return RunError("Antigravity returned an empty response.");
}

// MARK: Failure messages

std::optional<std::string> AntigravityExec::conciseError(std::string_view standardError) {
  const std::vector<std::string> lines = nonEmptyTrimmedLines(standardError);
  if (lines.empty()) return std::nullopt;

  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->starts_with(kStructuredErrorPrefix)) continue;
    const std::string rest =
        Text::trim(std::string_view(*line).substr(kStructuredErrorPrefix.size()), Text::Set::whitespace);
    const Json object = platform::JsonFile::parse(rest);
    if (object.is_discarded() || !object.is_object()) continue;
    for (const char* key : {"short_error", "message", "error"}) {
      if (const auto text = nonBlankString(object, key)) return conciseMessage(*text);
    }
  }
  for (const std::string& line : lines) {
    if (Text::lowercased(line).starts_with("error:")) return conciseMessage(std::string_view(line).substr(6));
  }
  for (const std::string& line : lines) {
    if (!line.starts_with("Fetching") && !line.starts_with("warning:")) return conciseMessage(line);
  }
  return std::nullopt;
}

std::string AntigravityExec::conciseMessage(std::string_view text) {
  const std::string line = firstLine(text).value_or(std::string(text));
  const std::string lower = Text::lowercased(line);
  if (Text::contains(lower, "authentication required") || Text::contains(lower, "not signed in")) {
    return "Antigravity is not signed in. Open Terminal, run agy once and sign in with Google.";
  }
  return truncated(line, kMessageLimit);
}

std::string AntigravityExec::truncated(std::string_view text, std::size_t limit) {
  std::string trimmed = Text::trim(text);
  if (Text::graphemeCount(trimmed) <= limit) return trimmed;
  return Text::graphemePrefix(trimmed, limit - 1) + std::string(kEllipsis);
}

}  // namespace murmelvane
