// Fuzz entries for the text and audio formats: WAV headers and samples, the recap's Markdown as the
// exporters model it, transcript.md read back into the recap input, and the glossary.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/RecapExporter.h"
#include "core/recap/RecapInputVTT.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/transcription/Glossary.h"
#include "core/transcription/WhisperGlossaryPrompt.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"
#include "platform/speech/WhisperAudioLoader.h"

namespace murmelvane::fuzz {

namespace fs = std::filesystem;

void fuzzWavFile(Bytes data) {
  const fs::path file = FuzzScratch::freshFolder("wav") / "audio.wav";
  FuzzScratch::write(file, data);
  const auto header = platform::WavFile::tryReadHeader(file);
  if (!header) return;
  header->durationSeconds();
  platform::WavReader reader(file);
  std::vector<float> samples;
  while (reader.read(4096, samples) > 0) {
  }
  // The transcription loader reads WAV itself; any other encoding would start ffmpeg per input.
  const auto format = header->formatCode;
  if (format == platform::WavHeader::formatPCM || format == platform::WavHeader::formatIEEEFloat) {
    platform::WhisperAudioLoader::load(file);
  }
}

void fuzzRecapMarkdown(Bytes data) {
  using cli::RecapExporter;
  const std::string_view markdown = text(data);
  const auto blocks = RecapExporter::normalizedListNumbers(RecapExporter::markdownBlocks(markdown));
  RecapExporter::pdfAttributedString(blocks);
  RecapExporter::docxDocument(blocks);
  RecapExporter::docxParts(markdown, "Fuzz", std::chrono::system_clock::time_point{});
}

void fuzzTranscriptRecapInput(Bytes data) {
  using murmelvane::RecapTranscriptInput;
  const std::string_view transcript = text(data);
  RecapTranscriptInput::condensedTranscriptForRecap(transcript, std::nullopt,
                                                    RecapTranscriptInput::maxCueDurationSeconds,
                                                    RecapTranscriptInput::maxCueCharacters);
  const auto cues = RecapTranscriptInput::transcriptCuesWithInferredEndTimes(
      transcript, RecapTranscriptInput::maxCueDurationSeconds);
  for (const auto& group :
       RecapInputVTT::groupLines(cues, RecapTranscriptInput::maxCueDurationSeconds,
                                 RecapTranscriptInput::maxCueCharacters, RecapInputVTT::LabelLength::notCounted)) {
    RecapTranscriptInput::formatGroupedRecapCueBody(group);
  }
  RecapTranscriptInput::speakerAttributionNote(transcript);
  RecapTranscriptInput::transcriptLanguageNote(transcript);
}

void fuzzGlossary(Bytes data) {
  const fs::path file = FuzzScratch::freshFolder("glossary") / Glossary::fileName;
  FuzzScratch::write(file, data);
  const auto terms = Glossary::readTerms(file);
  Glossary::promptSection(terms);
  // The Whisper prompt packs terms through the model's tokenizer; one token per byte stands in for
  // it here, which is the most a real tokenizer can produce.
  const WhisperTextEncoder perByte = [](std::string_view piece) {
    return std::vector<int>(piece.begin(), piece.end());
  };
  WhisperGlossaryPrompt::make(terms, 224, perByte);
}

}  // namespace murmelvane::fuzz
