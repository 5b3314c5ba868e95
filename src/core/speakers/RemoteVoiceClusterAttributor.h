// Binds remote voice clusters to call participants where the call window's evidence is strong and
// unambiguous, labels the rest "Remote 1", "Remote 2", …, and names the dominant voice of a stretch.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/speakers/CallSpeakerNaming.h"
#include "core/speakers/VoiceDiarizationDocument.h"

namespace murmelvane {

class RemoteVoiceClusterAttributor {
 public:
  struct CandidateBinding {
    std::int64_t clusterId = 0;
    std::string name;
    double matchedSeconds = 0;
  };

  // `attributor` is read only while building; it may be null.
  RemoteVoiceClusterAttributor(VoiceDiarizationDocument document, const CallSpeakerNaming* attributor);

  // The label of the voice that dominates [from, to], or nullopt.
  std::optional<std::string> dominantLabel(double from, double to) const;

  const VoiceDiarizationDocument& document() const { return document_; }
  const std::map<std::int64_t, std::string>& clusterLabels() const { return clusterLabels_; }
  const std::vector<std::string>& resolvedLabels() const { return resolvedLabels_; }
  int namedClusterCount() const { return namedClusterCount_; }
  const std::vector<VoiceDiarizationSegment>& sortedSegments() const { return sortedSegments_; }

 private:
  VoiceDiarizationDocument document_;
  std::map<std::int64_t, std::string> clusterLabels_;
  std::vector<std::string> resolvedLabels_;
  int namedClusterCount_ = 0;
  std::vector<VoiceDiarizationSegment> sortedSegments_;
};

}  // namespace murmelvane
