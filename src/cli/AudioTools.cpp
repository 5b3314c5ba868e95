// Audio helpers the commands share: durations and M4A conversion (the shared audio layer's), and a
// small program runner.
#include "cli/AudioTools.h"

#include "platform/ChildEnvironment.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/M4AConverter.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

AudioTools::RunResult AudioTools::run(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.executable = program;
  options.environment = platform::ChildEnvironment::forTools();
  options.arguments = arguments;
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::discard;
  auto result = platform::Process::tryRunForText(options);
  if (!result) return RunResult{};
  RunResult answer;
  answer.status = result->exitStatus;
  answer.output = std::move(result->standardOutput);
  return answer;
}

std::optional<double> AudioTools::audioFileDurationSeconds(const fs::path& file) {
  return platform::AudioFileDuration::ofWav(file);
}

std::optional<double> AudioTools::durationSeconds(const fs::path& file) {
  return platform::AudioFileDuration::of(file);
}

bool AudioTools::convertToM4A(const fs::path& source, const fs::path& destination) {
  try {
    platform::M4AConverter::convert(source, destination);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace murmelvane::cli
