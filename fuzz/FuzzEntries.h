// The fuzz entry functions, one per parser or reader (FuzzTarget.cpp lists them by name). Each takes
// arbitrary bytes and drives the reader the way the programs do.
#pragma once

#include "fuzz/FuzzTarget.h"

namespace murmelvane::fuzz {

// Generic JSON: text and files.
void fuzzJsonText(Bytes data);
void fuzzJsonFile(Bytes data);
// The files both programs share.
void fuzzSettingsFile(Bytes data);
void fuzzPreferences(Bytes data);
void fuzzSessionMetadata(Bytes data);
void fuzzPromptsFile(Bytes data);
void fuzzChannelFiles(Bytes data);
// Audio.
void fuzzWavFile(Bytes data);
// Text formats.
void fuzzRecapMarkdown(Bytes data);
void fuzzTranscriptRecapInput(Bytes data);
void fuzzGlossary(Bytes data);
void fuzzDates(Bytes data);
void fuzzMeetingParticipant(Bytes data);
// What other programs and services send back.
void fuzzAgentOutput(Bytes data);
void fuzzGeminiReply(Bytes data);
void fuzzOpenAIReply(Bytes data);
void fuzzCalendarReply(Bytes data);
void fuzzDriveReply(Bytes data);
void fuzzGoogleTokens(Bytes data);
void fuzzLoopbackRedirect(Bytes data);
// A session folder read through the tool's own commands.
void fuzzSessionCommands(Bytes data);

}  // namespace murmelvane::fuzz
