// label: unit
// The channel diarizer: calibration on the recording, bin classification with echo and echo tails,
// remote speech, the two sample masks and the labels of stretches.
#include <gtest/gtest.h>

#include "core/speakers/ChannelDiarizer.h"

namespace murmelvane {
namespace {

using Bin = ChannelActivityFile::Bin;
using Stats = ChannelActivityFile::Stats;

Bin bin(double start, double localRms, double remoteRms, std::optional<double> correlation = std::nullopt,
        std::optional<double> echoCancelled = std::nullopt) {
  Bin b;
  b.start = start;
  b.end = start + 0.25;
  Stats local;
  local.rms = localRms;
  local.echoCorrelation = correlation;
  local.echoCancelledRms = echoCancelled;
  Stats remote;
  remote.rms = remoteRms;
  b.local = local;
  b.remote = remote;
  return b;
}

ChannelActivityFile document(std::vector<Bin> bins, std::optional<double> binSeconds = 0.25) {
  ChannelActivityFile d;
  d.containsAudio = false;
  d.binSeconds = binSeconds;
  d.bins = std::move(bins);
  return d;
}

// Bins from a label string: L local speech, R remote speech, O both, . silence; 0.25 s each.
ChannelActivityFile pattern(const std::string& labels) {
  std::vector<Bin> bins;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const char c = labels[i];
    bins.push_back(
        bin(0.25 * double(i), c == 'L' || c == 'O' ? 0.05 : 0.0006, c == 'R' || c == 'O' ? 0.05 : 0.0002));
  }
  return document(bins);
}

std::string labels(const ChannelDiarizer& d) {
  std::string out;
  for (const auto& b : d.bins())
    out += b.label == "local" ? 'L' : b.label == "remote" ? 'R' : b.label == "overlap" ? 'O' : '.';
  return out;
}

TEST(ChannelDiarizer, AnEmptyDocumentClassifiesNothing) {
  const ChannelDiarizer d(document({}, std::nullopt));
  const auto& c = d.calibration();
  EXPECT_EQ(c.binSeconds, 1);
  EXPECT_EQ(c.binCount, 0);
  EXPECT_EQ(c.localNoiseFloor, 0.0005);
  EXPECT_EQ(c.remoteNoiseFloor, 0.0002);
  EXPECT_EQ(c.localActiveThreshold, 0.0035);
  EXPECT_EQ(c.remoteActiveThreshold, 0.0025);
  EXPECT_EQ(c.appliedBleedGain, 0);
  EXPECT_EQ(c.localGainBoost, 1);
  EXPECT_FALSE(d.hasRemoteSpeech());
  EXPECT_EQ(d.remoteSpeechSeconds(), 0);
  std::vector<float> samples(16000, 1.0f);
  EXPECT_EQ(d.maskSamples(samples, 16000, 0.08, 0.005), 0);
  EXPECT_EQ(d.maskLocalSamples(samples, 16000, 0.05), 0);
  EXPECT_EQ(samples, std::vector<float>(16000, 1.0f));
  const auto turns = d.turns({{"Hi", 0, 0.3}, {"there", 0.3, 0.6}}, " Hi there ", 0, 0.6);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0], (DiarizedWordTurn{0, 0.6, "Hi there", std::nullopt}));
}

TEST(ChannelDiarizer, SortsBinsAndClassifiesAMicrophoneOnlyRecording) {
  auto doc = pattern("..LLLL..LL..");
  std::reverse(doc.bins.begin(), doc.bins.end());
  doc.binSeconds.reset();  // taken from the first bin: 0.25 s
  const ChannelDiarizer d(doc);
  EXPECT_EQ(labels(d), "..LLLL..LL..");
  EXPECT_EQ(d.calibration().binCount, 12);
  EXPECT_EQ(d.calibration().binSeconds, 0.25);
  EXPECT_EQ(d.calibration().remoteNoiseFloor, 0.0002);
  EXPECT_EQ(d.calibration().appliedBleedGain, 0);
  EXPECT_EQ(d.calibration().localGainBoost, 1);
  EXPECT_EQ(d.calibration().classifiedLocalBins, 6);
  EXPECT_EQ(d.calibration().classifiedSilenceBins, 6);
  EXPECT_FALSE(d.hasRemoteSpeech());
}

TEST(ChannelDiarizer, BinsWithoutLevelsKeepTheRecordersLabel) {
  Bin b;
  b.start = 0;
  b.end = 0.25;
  b.dominant = "  Overlap\n";
  Bin other = b;
  other.start = 0.25;
  other.end = 0.5;
  other.dominant = "whatever";
  const ChannelDiarizer d(document({b, other}));
  EXPECT_EQ(d.bins()[0], (ChannelDiarizer::ClassifiedBin{0, 0.25, "overlap", 1, 1, false}));
  EXPECT_EQ(d.bins()[1].label, "silence");
  EXPECT_TRUE(d.hasRemoteSpeech());
  EXPECT_DOUBLE_EQ(d.remoteSpeechSeconds(), 0.25);
}

TEST(ChannelDiarizer, EchoOfTheRemoteVoiceInTheMicrophone) {
  std::vector<Bin> bins;
  for (int i = 0; i < 40; ++i) bins.push_back(bin(0.25 * i, 0.0006, 0.0002));
  bins[10] = bin(2.5, 0.006, 0.05, 0.7);    // strong remote, microphone only hears it
  bins[11] = bin(2.75, 0.004, 0.001, 0.5);  // the remote stopped: its tail in the room
  bins[12] = bin(3.0, 0.05, 0.0002, 0.3);   // the local speaker starts: not an echo
  bins[20] = bin(5.0, 0.006, 0.05, 0.7);
  bins[21] = bin(5.25, 0.004, 0.001, 0.5);
  bins[22] = bin(5.5, 0.05, 0.0002, 0.5);  // strongly correlated: the tail stays
  const ChannelDiarizer d(document(bins));
  EXPECT_EQ(d.bins()[10].label, "remote");
  EXPECT_EQ(d.bins()[11].label, "silence");
  EXPECT_FALSE(d.bins()[11].isEchoTail);  // released: local speech follows
  EXPECT_EQ(d.bins()[12].label, "local");
  EXPECT_TRUE(d.bins()[21].isEchoTail);
  EXPECT_EQ(d.bins()[22].label, "local");
}

TEST(ChannelDiarizer, BleedGainDependsOnEchoCancellation) {
  // Remote speech that bleeds into the microphone at 5 % of its level.
  auto bleeding = [](bool cancelled) {
    std::vector<Bin> bins;
    for (int i = 0; i < 60; ++i) {
      const double remote = i % 2 ? 0.1 : 0.0002;
      const double local = 0.0006 + 0.05 * remote;
      bins.push_back(bin(0.25 * i, local, remote, std::nullopt,
                         cancelled ? std::optional<double>(local) : std::nullopt));
    }
    return ChannelDiarizer(document(bins));
  };
  const auto withEcho = bleeding(true);
  EXPECT_TRUE(withEcho.calibration().usedWaveformEchoCancellation);
  EXPECT_NEAR(withEcho.calibration().estimatedBleedP20, 0.05, 0.001);
  EXPECT_GT(withEcho.calibration().appliedBleedGain, 0);
  EXPECT_LE(withEcho.calibration().appliedBleedGain, 0.5);
  const auto without = bleeding(false);
  EXPECT_FALSE(without.calibration().usedWaveformEchoCancellation);
  EXPECT_EQ(without.calibration().appliedBleedGain, 0);
}

TEST(ChannelDiarizer, RemoteMaskPadsNextToLocalSpeechAndFades) {
  const ChannelDiarizer d(pattern("....LRRL"));  // remote from 1.25 s to 1.75 s
  auto shifted = pattern("...LRRL.");            // remote from 1.0 s to 1.5 s
  const ChannelDiarizer e(shifted);
  std::vector<float> samples(40000, 1.0f);
  EXPECT_DOUBLE_EQ(e.maskSamples(samples, 16000, 0.08, 0.005), 0.34);
  EXPECT_EQ(samples[17279 - 80], 1.0f);
  EXPECT_FLOAT_EQ(samples[17279 - 79], 80.0f / 81.0f);
  EXPECT_FLOAT_EQ(samples[17279], 1.0f / 81.0f);
  EXPECT_EQ(samples[17280], 0.0f);
  EXPECT_EQ(samples[22719], 0.0f);
  EXPECT_FLOAT_EQ(samples[22720], 1.0f / 81.0f);
  EXPECT_FLOAT_EQ(samples[22799], 80.0f / 81.0f);
  EXPECT_EQ(samples[22800], 1.0f);
  // A buffer shorter than the recording is masked up to its end.
  std::vector<float> shorter(24000, 1.0f);
  EXPECT_DOUBLE_EQ(d.maskSamples(shorter, 16000, 0, 0), 0.25);
  EXPECT_EQ(shorter[19999], 1.0f);
  EXPECT_EQ(shorter[20000], 0.0f);
}

TEST(ChannelDiarizer, LocalMaskPadsNextToAnyOtherSound) {
  std::vector<float> quiet(48000, 1.0f);
  EXPECT_DOUBLE_EQ(ChannelDiarizer(pattern("........LL..")).maskLocalSamples(quiet, 16000, 0.05), 0.5);
  EXPECT_EQ(quiet[31999], 1.0f);
  EXPECT_EQ(quiet[32000], 0.0f);
  EXPECT_EQ(quiet[39999], 0.0f);
  EXPECT_EQ(quiet[40000], 1.0f);
  std::vector<float> between(48000, 1.0f);
  EXPECT_NEAR(ChannelDiarizer(pattern(".......RLLR.")).maskLocalSamples(between, 16000, 0.05), 0.4, 1e-9);
  EXPECT_EQ(between[32799], 1.0f);
  EXPECT_EQ(between[32800], 0.0f);
  EXPECT_EQ(between[39199], 0.0f);
  EXPECT_EQ(between[39200], 1.0f);
}

TEST(ChannelDiarizer, LabelsOfStretches) {
  const ChannelDiarizer d(pattern("LLLL....RRRROOOO"));
  EXPECT_EQ(d.channelLabel(0, 1, 0.25), "Local");
  EXPECT_EQ(d.channelLabel(2, 3, 0.25), "Remote");
  EXPECT_EQ(d.channelLabel(3, 4, 0.25), "Overlap");
  EXPECT_EQ(d.channelLabel(1.2, 1.3, 0.25), "Local");  // silence: the nearest sound within 1.5 s
  EXPECT_EQ(d.channelLabel(-3, -2, 0.25), "Local");
  EXPECT_EQ(d.nearestChannelLabel(1.6, 1.7), "Remote");
  EXPECT_FALSE(d.nearestChannelLabel(8, 9));
}

}  // namespace
}  // namespace murmelvane
