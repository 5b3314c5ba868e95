// The WAV header reader on files written here byte by byte: plain PCM, extra and odd-sized chunks,
// the extensible format, streamed and cut-off sizes, and files that are not WAV at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string chunk(const std::string& id, const std::string& payload,
                  std::optional<std::uint32_t> declared = {}) {
  std::string out = id;
  put32(out, declared.value_or(static_cast<std::uint32_t>(payload.size())));
  out += payload;
  if (payload.size() % 2 == 1) out.push_back('\0');
  return out;
}

std::string formatPayload(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                          bool zeroDerived = false) {
  std::string out;
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  put16(out, code);
  put16(out, channels);
  put32(out, rate);
  put32(out, zeroDerived ? 0 : rate * align);
  put16(out, zeroDerived ? 0 : align);
  put16(out, bits);
  return out;
}

struct WavLayout {
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  std::size_t dataBytes = 32000;
  std::vector<std::string> chunksBeforeFormat;
  std::vector<std::string> chunksBeforeData;
  std::optional<std::uint32_t> declaredDataSize;
  std::string trailing;
  std::optional<std::string> formatChunk;
};

std::string wavBytes(const WavLayout& layout) {
  std::string body = "WAVE";
  for (const auto& c : layout.chunksBeforeFormat) body += c;
  body +=
      layout.formatChunk.value_or(chunk("fmt ", formatPayload(1, layout.channels, layout.rate, layout.bits)));
  for (const auto& c : layout.chunksBeforeData) body += c;
  body += "data";
  put32(body, layout.declaredDataSize.value_or(static_cast<std::uint32_t>(layout.dataBytes)));
  body += std::string(layout.dataBytes, '\x01');
  body += layout.trailing;
  std::string file = "RIFF";
  put32(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

class WavFileTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_.path() / name;
    testing::writeFile(path, bytes);
    return path;
  }
  TempDir folder_;
};

TEST_F(WavFileTest, ReadsFormatAndDurationOfPlainAndUnusualLayouts) {
  struct Case {
    const char* name;
    WavLayout layout;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    double seconds;
  };
  WavLayout stereo;
  stereo.channels = 2;
  stereo.rate = 48000;
  stereo.bits = 16;
  stereo.dataBytes = 48000 * 4 / 2;
  WavLayout oddChunks;
  oddChunks.chunksBeforeFormat = {chunk("JUNK", std::string(5, 'x'))};
  oddChunks.chunksBeforeData = {chunk("LIST", std::string(7, 'y')), chunk("fact", std::string(4, '\0'))};
  WavLayout derived;
  derived.formatChunk = chunk("fmt ", formatPayload(1, 1, 16000, 16, true));
  WavLayout trailingList;
  trailingList.trailing = chunk("LIST", "INFOISFT");
  WavLayout partialFrame;
  partialFrame.dataBytes = 32001;
  const std::vector<Case> cases{
      {"mono16k", WavLayout{}, 1, 16000, 16, 1.0},
      {"stereo48k", stereo, 2, 48000, 16, 0.5},
      {"odd-sized chunks before data", oddChunks, 1, 16000, 16, 1.0},
      {"byte rate and block align left at 0", derived, 1, 16000, 16, 1.0},
      {"a chunk after the data", trailingList, 1, 16000, 16, 1.0},
      {"a trailing partial frame", partialFrame, 1, 16000, 16, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto header = WavFile::readHeader(write("file.wav", wavBytes(c.layout)));
    EXPECT_EQ(header.channels, c.channels);
    EXPECT_EQ(header.sampleRate, c.rate);
    EXPECT_EQ(header.bitsPerSample, c.bits);
    EXPECT_EQ(header.blockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(header.byteRate, c.rate * c.channels * c.bits / 8);
    EXPECT_EQ(header.formatCode, WavHeader::formatPCM);
    EXPECT_DOUBLE_EQ(header.durationSeconds(), c.seconds);
  }
}

TEST_F(WavFileTest, ExtensibleFormatReportsItsSubFormat) {
  std::string payload = formatPayload(WavHeader::formatExtensible, 2, 44100, 32);
  put16(payload, 22);                          // extension size
  put16(payload, 32);                          // valid bits
  put32(payload, 3);                           // channel mask
  put16(payload, WavHeader::formatIEEEFloat);  // first two bytes of the sub-format GUID
  payload += std::string(14, '\0');
  WavLayout layout;
  layout.formatChunk = chunk("fmt ", payload);
  layout.channels = 2;
  layout.rate = 44100;
  layout.bits = 32;
  layout.dataBytes = 44100 * 8;
  const auto header = WavFile::readHeader(write("float.wav", wavBytes(layout)));
  EXPECT_EQ(header.formatCode, WavHeader::formatIEEEFloat);
  EXPECT_EQ(header.channels, 2);
  EXPECT_DOUBLE_EQ(header.durationSeconds(), 1.0);
}

TEST_F(WavFileTest, DataSizeIsCutToWhatTheFileHolds) {
  WavLayout longer;  // a header promising more than was written (a recording cut short)
  longer.declaredDataSize = 64000;
  auto header = WavFile::readHeader(write("long.wav", wavBytes(longer)));
  EXPECT_EQ(header.dataSize, 64000u);
  EXPECT_EQ(header.availableDataBytes(), 32000u);
  EXPECT_DOUBLE_EQ(header.durationSeconds(), 1.0);

  WavLayout streamed;  // a writer that could not seek back leaves the largest size
  streamed.declaredDataSize = 0xFFFFFFFFu;
  header = WavFile::readHeader(write("streamed.wav", wavBytes(streamed)));
  EXPECT_DOUBLE_EQ(header.durationSeconds(), 1.0);

  WavLayout empty;  // never brought up to date: no audio a reader can see
  empty.declaredDataSize = 0;
  header = WavFile::readHeader(write("empty.wav", wavBytes(empty)));
  EXPECT_EQ(header.frameCount(), 0u);
  EXPECT_DOUBLE_EQ(header.durationSeconds(), 0.0);
}

TEST_F(WavFileTest, RejectsWhatIsNotAUsableWav) {
  WavLayout dataFirst;
  dataFirst.formatChunk = std::string();
  WavLayout shortFormat;
  shortFormat.formatChunk = chunk("fmt ", std::string(10, '\0'));
  std::string noData = "RIFF";
  put32(noData, 4 + 24);
  noData += "WAVE" + chunk("fmt ", formatPayload(1, 1, 16000, 16));
  std::string rf64 = wavBytes(WavLayout{});
  rf64.replace(0, 4, "RF64");
  std::string garbageChunk = "RIFF";
  put32(garbageChunk, 100);
  garbageChunk += "WAVE";
  garbageChunk += std::string("\x01\x02\x03\x04\x05\x00\x00\x00", 8);

  const std::vector<std::pair<std::string, int>> cases{
      {"", WavFileError::notWAV},
      {"RIFF", WavFileError::notWAV},
      {"ID3\x03 this is an mp3 file, not a wave", WavFileError::notWAV},
      {rf64, WavFileError::unsupported},
      {wavBytes(dataFirst), WavFileError::missingFormat},
      {wavBytes(shortFormat), WavFileError::missingFormat},
      {noData, WavFileError::missingData},
      {garbageChunk, WavFileError::missingFormat},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const fs::path path = write("bad.wav", cases[i].first);
    try {
      WavFile::readHeader(path);
      ADD_FAILURE() << "read a header from a file that has none";
    } catch (const WavFileError& error) {
      EXPECT_EQ(error.code(), cases[i].second) << error.description();
    }
    EXPECT_FALSE(WavFile::tryReadHeader(path));
  }
  EXPECT_FALSE(WavFile::tryReadHeader(folder_.path() / "missing.wav"));
  EXPECT_FALSE(WavFile::tryReadHeader(folder_.path()));
}

// One forged field made a reader size its buffers by the header: 65,535 channels cost gigabytes.
TEST_F(WavFileTest, HeaderValuesOutsideSaneLimitsAreImplausible) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    bool plausible;
  };
  const Case cases[] = {
      {1, 16000, 16, true},      {WavHeader::maxChannels, 48000, 32, true},
      {2, 1000, 8, true},        {2, WavHeader::maxSampleRate, 24, true},
      {1, 16000, 64, true},      {0, 16000, 16, false},
      {65535, 16000, 64, false}, {WavHeader::maxChannels + 1, 16000, 16, false},
      {1, 0, 16, false},         {1, 999, 16, false},
      {1, 768001, 16, false},    {1, 0xFFFFFFFFu, 16, false},
      {1, 16000, 0, false},      {1, 16000, 65, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.rate) + " Hz, " +
                 std::to_string(c.bits) + " bits");
    WavLayout layout;
    layout.formatChunk = chunk("fmt ", formatPayload(1, c.channels, c.rate, c.bits));
    const fs::path path = write("file.wav", wavBytes(layout));
    if (c.plausible) {
      EXPECT_EQ(WavFile::readHeader(path).channels, c.channels);
      continue;
    }
    try {
      WavFile::readHeader(path);
      ADD_FAILURE() << "accepted an implausible header";
    } catch (const WavFileError& error) {
      EXPECT_EQ(error.code(), WavFileError::implausible) << error.description();
    }
    EXPECT_FALSE(WavFile::tryReadHeader(path));
  }
  EXPECT_FALSE(WavFile::tryReadHeader(fs::path(MURMELVANE_TEST_FIXTURES) /
                                      "regressions/wav/65535-channels-float64.wav"));
}

TEST_F(WavFileTest, OnlyARegularFileIsRead) {
  const fs::path real = write("real.wav", wavBytes(WavLayout{}));
  const fs::path link = folder_.path() / "recording.wav";
  fs::create_symlink(real, link);
  const fs::path fifo = folder_.path() / "mic.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = folder_.path() / "system.wav";
  fs::create_symlink("/dev/zero", zero);
  for (const fs::path& path : {link, fifo, zero}) {
    SCOPED_TRACE(path.string());
    try {
      WavFile::readHeader(path);
      ADD_FAILURE() << "read a header from something that is not a regular file";
    } catch (const WavFileError& error) {
      EXPECT_EQ(error.code(), WavFileError::unreadable) << error.description();
    }
  }
  EXPECT_DOUBLE_EQ(WavFile::readHeader(real).durationSeconds(), 1.0);
}

}  // namespace
}  // namespace murmelvane::platform
