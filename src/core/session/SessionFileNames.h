// The names of the files and folders inside a session folder, written once for both programs:
// stored sessions are found by these exact strings, so they never change. The files found by kind
// (and their titled copies) are looked up through SessionFileKind; these are the plain names.
#pragma once

namespace murmelvane {

struct SessionFileNames {
  // The recording.
  static constexpr const char* recordingWAV = "recording.wav";
  static constexpr const char* recordingM4A = "recording.m4a";

  // The per-channel material of a recording, in a hidden folder of its own.
  static constexpr const char* channelsFolder = ".channels";
  static constexpr const char* channelsSidecar = "channels.wav";  // local microphone, remote audio
  static constexpr const char* channelActivity = "activity.json";
  static constexpr const char* callSpeakers = "speakers.json";
  static constexpr const char* speakerAttribution = "speaker-attribution.json";
  static constexpr const char* voiceDiarization = "voice-diarization.json";

  // What processing and the user make of it.
  static constexpr const char* metadata = "metadata.json";
  static constexpr const char* transcript = "transcript.md";
  static constexpr const char* liveTranscript = "live-transcript.md";
  static constexpr const char* recap = "recap.md";
  static constexpr const char* legacyRecap = "summary.md";
  static constexpr const char* recapInput = ".recap-input.vtt";
  static constexpr const char* tags = "tags.txt";

  // The state of the recording and of its processing.
  static constexpr const char* recordingHealth = ".recording-health.json";
  // The owner lock the recorder holds beside the health file while it writes the recording
  // (RecordingWriterIdentity::holdWhileWriting, platform::OwnerLock).
  static constexpr const char* recordingHealthOwner = ".recording-health.json.owner";
  // Space the recorder sets aside beside the recording, given back for the final health state when
  // the disk fills up; removed when the recording ends (or at the launch after a cut one).
  static constexpr const char* recordingReserve = ".recording-reserve";
  static constexpr const char* legacyRecordingHealth = "recording-health.json";
  static constexpr const char* captureEvents = "capture-events.jsonl";
  static constexpr const char* error = "error.txt";
  static constexpr const char* warning = "warning.txt";
  static constexpr const char* processingComplete = ".processing-complete.json";
  static constexpr const char* legacyProcessingComplete = "processing-complete.json";
  static constexpr const char* discarded = ".discarded.json";
};

}  // namespace murmelvane
