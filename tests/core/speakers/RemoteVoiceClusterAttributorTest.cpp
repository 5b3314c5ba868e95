// label: unit
// Voice clusters bound to call participants or labelled "Remote n", and the label of a stretch.
#include <gtest/gtest.h>

#include <functional>

#include "core/speakers/RemoteVoiceClusterAttributor.h"

namespace murmelvane {
namespace {

// Call-window evidence as a list of (from, to, name) stretches: a window is named when one stretch
// covers it whole.
class Evidence : public CallSpeakerNaming {
 public:
  struct Stretch {
    double from, to;
    std::string name;
  };
  std::vector<Stretch> stretches;
  std::vector<std::string> participants;
  bool oneOnOne = false;
  bool unlisted = false;
  mutable int questions = 0;

  std::optional<std::string> namedSpeaker(double start, double end) const override {
    ++questions;
    for (const auto& s : stretches) {
      if (s.from <= start && end <= s.to) return s.name;
    }
    return std::nullopt;
  }
  bool isOneOnOne() const override { return oneOnOne; }
  const std::vector<std::string>& resolvedRemoteParticipants() const override { return participants; }
  bool sawUnlistedRemoteParticipants() const override { return unlisted; }
};

VoiceDiarizationDocument clusterDocument(std::vector<VoiceDiarizationSegment> segments) {
  VoiceDiarizationDocument d;
  d.segments = std::move(segments);
  return d;
}

TEST(RemoteVoiceClusterAttributor, WithoutEvidenceLabelsClustersInOrderOfFirstAppearance) {
  const auto d = clusterDocument({{5, 6, 9}, {1, 2, 4}, {3, 4, 9}, {7, 7, 2}});
  Evidence oneOnOne;
  oneOnOne.oneOnOne = true;
  oneOnOne.stretches = {{0, 100, "Ana"}};
  for (const CallSpeakerNaming* evidence :
       {static_cast<const CallSpeakerNaming*>(nullptr), static_cast<const CallSpeakerNaming*>(&oneOnOne)}) {
    RemoteVoiceClusterAttributor a(d, evidence);
    EXPECT_EQ(a.resolvedLabels(), (std::vector<std::string>{"Remote 1", "Remote 2"}));
    EXPECT_EQ(a.clusterLabels().at(4), "Remote 1");
    EXPECT_EQ(a.clusterLabels().at(9), "Remote 2");
    EXPECT_FALSE(a.clusterLabels().contains(2));  // only empty segments
    EXPECT_EQ(a.namedClusterCount(), 0);
    EXPECT_EQ(a.sortedSegments().size(), 3u);
  }
  EXPECT_EQ(oneOnOne.questions, 0);

  RemoteVoiceClusterAttributor none(clusterDocument({{3, 3, 1}, {4, 2, 1}}), nullptr);
  EXPECT_TRUE(none.clusterLabels().empty());
  EXPECT_FALSE(none.dominantLabel(0, 10));
}

TEST(RemoteVoiceClusterAttributor, BindsClustersByWindowEvidence) {
  struct Case {
    const char* what;
    std::vector<VoiceDiarizationSegment> segments;
    std::vector<Evidence::Stretch> stretches;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"a 1.4 s window alone is too little", {{0, 1.4, 1}}, {{0, 1.4, "Ana"}}, {"Remote 1"}},
      {"two windows of 0.7 s suffice", {{0, 0.7, 1}, {5, 5.7, 1}}, {{0, 1, "Ana"}, {5, 6, "Ana"}}, {"Ana"}},
      {"0.6 of the matched time", {{0, 10, 1}}, {{0, 6, "Ana"}, {6, 10, "Ben"}}, {"Ana"}},
      {"below 0.6", {{0, 5.9, 1}, {20, 24.1, 1}}, {{0, 5.9, "Ana"}, {20, 24.1, "Ben"}}, {"Remote 1"}},
      {"the longer claim wins a name, the other stays generic",
       {{0, 6, 1}, {10, 14, 2}},
       {{0, 6, "Ana"}, {10, 14, "ana"}},
       {"Ana", "Remote 1"}},
  };
  for (const auto& c : cases) {
    Evidence e;
    e.stretches = c.stretches;
    e.participants = {"Ana", "Ben", "Cy"};
    RemoteVoiceClusterAttributor a(clusterDocument(c.segments), &e);
    EXPECT_EQ(a.resolvedLabels(), c.labels) << c.what;
  }
  // Windows of 2 s from each segment's start; a last piece under 0.25 s is not asked about.
  Evidence windows;
  windows.participants = {"Ana"};
  RemoteVoiceClusterAttributor w(clusterDocument({{10.0, 14.1, 1}}), &windows);
  EXPECT_EQ(windows.questions, 2);
}

TEST(RemoteVoiceClusterAttributor, TheOneParticipantLeftTakesTheVoiceThatClearlyCarriesTheRest) {
  struct Case {
    std::vector<VoiceDiarizationSegment> unbound;
    bool unlisted;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{{20, 40, 2}}, false, {"Ana", "Ben"}},
      {{{20, 34, 2}}, false, {"Ana", "Remote 1"}},
      {{{20, 50, 2}, {60, 68, 3}}, false, {"Ana", "Ben", "Remote 1"}},
      {{{20, 50, 2}, {60, 72, 3}}, false, {"Ana", "Remote 1", "Remote 2"}},
      {{{20, 40, 2}}, true, {"Ana", "Remote 1"}},
  };
  for (const auto& c : cases) {
    auto segments = c.unbound;
    segments.insert(segments.begin(), {0, 6, 1});
    Evidence e;
    e.stretches = {{0, 6, "Ana"}};
    e.participants = {"Ana", "Ben"};
    e.unlisted = c.unlisted;
    RemoteVoiceClusterAttributor a(clusterDocument(segments), &e);
    EXPECT_EQ(a.resolvedLabels(), c.labels);
    EXPECT_EQ(a.namedClusterCount(),
              static_cast<int>(std::count_if(c.labels.begin(), c.labels.end(),
                                             [](const auto& l) { return l.rfind("Remote ", 0) != 0; })));
  }
}

TEST(RemoteVoiceClusterAttributor, DominantLabelOfAStretch) {
  RemoteVoiceClusterAttributor a(clusterDocument({{0, 2, 1}, {2, 4, 2}, {10, 12, 1}}), nullptr);
  EXPECT_EQ(a.dominantLabel(0.5, 1.5), "Remote 1");
  EXPECT_EQ(a.dominantLabel(1.5, 3.5), "Remote 2");
  EXPECT_EQ(a.dominantLabel(-1, -0.5), "Remote 1");  // judged over [0, 0.15]
  EXPECT_EQ(a.dominantLabel(4.8, 5.0), "Remote 2");  // 0.8 s after a segment
  EXPECT_FALSE(a.dominantLabel(5.2, 5.4));           // 1.2 s after it
  // A 0.4 s stretch overlapping one segment by 0.09 s falls back to the nearest segment: that one.
  EXPECT_EQ(a.dominantLabel(11.91, 12.31), "Remote 1");
}

}  // namespace
}  // namespace murmelvane
