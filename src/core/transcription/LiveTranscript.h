// The text of a live transcription: segments confirmed for good and the provisional tail of the latest
// window, merged window by window, and the live-transcript.md backup written from them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Dates.h"
#include "platform/speech/WhisperFallbackDecoding.h"

namespace murmelvane {

// Not thread-safe: one owner serialises use.
class LiveTranscript {
 public:
  static constexpr const char* fileName = SessionFileNames::liveTranscript;
  static constexpr std::size_t requiredSegmentsForConfirmation = 2;

  struct Segment {
    double start = 0;  // seconds of the session
    double end = 0;
    std::string text;
    bool operator==(const Segment&) const = default;
  };

  // `scriptFilterLanguage`: the language the user set, lower-cased, or empty for automatic detection.
  explicit LiveTranscript(std::string scriptFilterLanguage = "");

  // Folds one window's results in (segment times shifted by the window's start): new segments beyond
  // the confirmed end are kept unless unusable; all but the newest 2 are confirmed (a repeat of the
  // last confirmed one, within 1 s and equal ignoring case, only once). Returns false and changes
  // nothing when no new usable segment came.
  bool merge(const std::vector<platform::WhisperChunkResult>& results, double windowStartSeconds);
  void clear();

  const std::vector<Segment>& confirmedSegments() const { return confirmed_; }
  // Confirmed then provisional segments: the whole text so far.
  std::vector<Segment> segments() const;
  const std::vector<Segment>& pendingSegments() const { return pending_; }
  double lastConfirmedEndSeconds() const { return lastConfirmedEnd_; }

  // Text that live backups leave out: under 2 characters, a known hallucination, repetitive, fewer
  // than 3 distinct characters in 4 or more, mostly one word repeated; and, only when the user set a
  // language not written in them, text that is more than a third Arabic, CJK or kana characters.
  static bool isUnusableSegmentText(std::string_view text, std::string_view scriptFilterLanguage = "");

  struct BackupHeader {
    std::string status;  // "Starting", "Recording", "Failed", "Stopped"
    std::optional<platform::TimePoint> startedAt;
    platform::TimePoint updatedAt;
    std::string modelName;
    int windowSeconds = 45;
    int intervalSeconds = 30;
    std::optional<std::string> lastError;
  };
  std::string backupText(const BackupHeader& header) const;
  // The command-line tool's layout of the file: no header, each segment as "[time] text" and an
  // empty line.
  static std::string segmentListText(const std::vector<Segment>& segments);
  // Whether a live-transcript file holds any text worth keeping: a line that starts with "[" and a
  // digit, in either program's layout (the application's backup with its header and sections, the
  // tool's bare list). A backup with its header only holds none.
  static bool hasSegmentLines(std::string_view fileText);
  // "MM:SS" under an hour, "H:MM:SS" from then on (whole seconds, cut; negatives and non-numbers as 0).
  static std::string entryTimestamp(double seconds);

 private:
  std::string scriptFilterLanguage_;
  std::vector<Segment> confirmed_;
  std::vector<Segment> pending_;
  double lastConfirmedEnd_ = 0;
};

}  // namespace murmelvane
