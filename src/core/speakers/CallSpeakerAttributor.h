// Which call participant spoke in a stretch of the recording, from the call window's timeline of
// active speakers checked against the calendar's remote participants and the local user's names;
// whether the call was one-on-one; and which remote participants the window showed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/speakers/CallSpeakerNaming.h"
#include "core/transcription/CallSpeakerFile.h"

namespace murmelvane {

class CallSpeakerAttributor final : public CallSpeakerNaming {
 public:
  CallSpeakerAttributor(CallSpeakerFile timeline, const std::vector<std::string>& calendarRemoteParticipants,
                        const std::optional<std::string>& localName,
                        const std::vector<std::string>& localAliases,
                        const std::optional<std::string>& ignoredTitle,
                        std::optional<std::int64_t> detectedRemoteVoiceCount = std::nullopt,
                        double uiLagCompensationSeconds = 0.75, double maxSampleHoldSeconds = 2,
                        double minimumMajorityRatio = 0.5);

  std::optional<std::string> namedSpeaker(double start, double end) const override;
  bool isOneOnOne() const override;
  const std::vector<std::string>& resolvedRemoteParticipants() const override {
    return resolvedRemoteParticipants_;
  }
  bool sawUnlistedRemoteParticipants() const override { return sawUnlistedRemoteParticipants_; }

  const CallSpeakerFile& timeline() const { return timeline_; }
  const std::vector<std::string>& canonicalRemoteNames() const { return canonicalRemoteNames_; }
  int knownRemoteCount() const { return knownRemoteCount_; }
  const std::set<std::string>& localNameKeys() const { return localNameKeys_; }
  bool allowFuzzySingleWordLocal() const { return allowFuzzySingleWordLocal_; }
  const std::set<std::string>& ignoredTitleKeys() const { return ignoredTitleKeys_; }
  const std::vector<std::string>& stableParticipantsForMetadata() const {
    return stableParticipantsForMetadata_;
  }
  std::optional<std::int64_t> detectedRemoteVoiceCount() const { return detectedRemoteVoiceCount_; }
  bool hadAmbiguousFirstNameExclusion() const { return hadAmbiguousFirstNameExclusion_; }

  static std::string nameKey(std::string_view name);
  // The display form of a cleaned label: "Smith, John" → "John Smith", "John Smith - Sales" → "John Smith".
  static std::string displayName(std::string_view label);
  struct Resolution {
    std::optional<std::string> name;
    bool ambiguousFirstNameExclusion = false;
  };
  static Resolution resolveName(std::string_view label, const std::vector<std::string>& canonicalRemoteNames,
                                const std::set<std::string>& localNameKeys,
                                const std::set<std::string>& ignoredTitleKeys,
                                bool allowFuzzySingleWordLocal);

 private:
  Resolution resolve(std::string_view label) const;

  CallSpeakerFile timeline_;
  double uiLagCompensationSeconds_;
  double maxSampleHoldSeconds_;
  double minimumMajorityRatio_;
  std::vector<std::string> canonicalRemoteNames_;
  int knownRemoteCount_ = 0;
  std::set<std::string> localNameKeys_;
  bool allowFuzzySingleWordLocal_ = false;
  std::set<std::string> ignoredTitleKeys_;
  std::vector<CallSpeakerFile::Sample> sortedSamples_;
  std::vector<std::string> resolvedRemoteParticipants_;
  std::vector<std::string> stableParticipantsForMetadata_;
  std::optional<std::int64_t> detectedRemoteVoiceCount_;
  bool sawUnlistedRemoteParticipants_ = false;
  bool hadAmbiguousFirstNameExclusion_ = false;
};

}  // namespace murmelvane
