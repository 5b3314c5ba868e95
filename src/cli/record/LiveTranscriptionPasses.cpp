// The live command's passes: windows of unsettled audio, decoded and merged one at a time.
#include "cli/record/LiveTranscriptionPasses.h"

#include <cmath>

#include "cli/record/RecordingRun.h"
#include "core/transcription/LiveWindowTranscription.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

std::string scriptFilterLanguage(const std::string& language) {
  const std::string normalized = platform::Text::lowercased(platform::Text::trim(language));
  return normalized == "auto" ? std::string() : normalized;
}

}  // namespace

LiveTranscriptionPasses::LiveTranscriptionPasses(const platform::WhisperDecoder& decoder, Settings settings,
                                                 Report report)
    : decoder_(decoder),
      settings_(std::move(settings)),
      report_(std::move(report)),
      transcript_(scriptFilterLanguage(settings_.language)) {}

LiveTranscriptionPasses::~LiveTranscriptionPasses() {
  stop();
}

void LiveTranscriptionPasses::start(platform::LiveAudioSource& source) {
  source_ = &source;
  token_ = source.addConsumer([this](std::int64_t firstSample, std::span<const float> samples) {
    buffer_.append(firstSample, samples);
  });
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
}

void LiveTranscriptionPasses::stop() {
  if (source_) {
    source_->removeConsumer(token_);
    source_ = nullptr;
  }
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }
}

void LiveTranscriptionPasses::loop(std::stop_token stop) {
  const auto interval = std::max(settings_.interval, std::chrono::milliseconds(1));
  auto next = std::chrono::steady_clock::now() + interval;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(wakeLock_);
      wake_.wait_until(lock, stop, next, [] { return false; });
    }
    if (stop.stop_requested()) return;
    runPass(stop);
    // Ticks missed while a pass ran are merged into one: the next pass follows at once.
    next += interval;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
  }
}

void LiveTranscriptionPasses::runPass(std::stop_token stop) {
  {
    std::lock_guard lock(lock_);
    transcribing_ = true;
  }
  const double startedAt = RecordingRun::now();
  const auto settledEnd =
      std::llround(transcript_.lastConfirmedEndSeconds() * static_cast<double>(LiveAudioBuffer::sampleRate));
  std::optional<Update> update;
  if (auto window = buffer_.takeWindow(settledEnd)) {
    try {
      const auto results = LiveWindowTranscription::transcribe(decoder_, window->samples, settings_.language,
                                                               settings_.glossaryTerms, stop);
      const double windowStart =
          static_cast<double>(window->firstSample) / static_cast<double>(LiveAudioBuffer::sampleRate);
      if (!stop.stop_requested() && transcript_.merge(results, windowStart)) {
        update = Update{transcript_.segments(), 0, startedAt};
        // Whisper's text starts with the space before its first word; what is reported is the words.
        for (auto& segment : update->segments) segment.text = platform::Text::trim(segment.text);
      }
    } catch (const Error&) {
      // A pass that fails leaves the text of the last one; the next pass tries again.
    } catch (const std::exception&) {
    }
  }
  if (update) {
    {
      std::lock_guard lock(lock_);
      update->previousCount = lastPrintedCount_;
      segmentCount_ = update->segments.size();
      lastPrintedCount_ = segmentCount_;
    }
    try {
      platform::AtomicFile::write(settings_.transcriptFile,
                                  LiveTranscript::segmentListText(update->segments));
    } catch (const Error&) {
      // The next pass that finds text writes the file again.
    }
    if (report_) report_(*update);
  }
  std::lock_guard lock(lock_);
  transcribing_ = false;
}

std::size_t LiveTranscriptionPasses::segmentCount() const {
  std::lock_guard lock(lock_);
  return segmentCount_;
}

bool LiveTranscriptionPasses::transcribing() const {
  std::lock_guard lock(lock_);
  return transcribing_;
}

void LiveTranscriptionPasses::settle(std::size_t segmentCount) {
  std::lock_guard lock(lock_);
  segmentCount_ = segmentCount;
  lastPrintedCount_ = segmentCount;
}

}  // namespace murmelvane::cli
