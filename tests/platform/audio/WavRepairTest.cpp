// WAV repair on a table of damaged headers: stale and placeholder sizes, partial frames, known and
// unknown trailing chunks, odd sizes, derived format values, and files it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "platform/TempDir.h"
#include "platform/audio/WavRepair.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

void repairPut16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void repairPut32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

std::string format(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, bool zeroDerived = false,
                   std::uint32_t size = 16) {
  std::string out = "fmt ";
  repairPut32(out, size);
  const auto align = static_cast<std::uint16_t>(channels * bits / 8);
  repairPut16(out, 1);
  repairPut16(out, channels);
  repairPut32(out, rate);
  repairPut32(out, zeroDerived ? 0 : rate * align);
  repairPut16(out, zeroDerived ? 0 : align);
  repairPut16(out, bits);
  out.resize(8 + size, '\0');
  return out;
}

// A format whose block align is given rather than derived, as a damaged header may carry it.
std::string formatAligned(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t align) {
  std::string out = format(channels, rate, bits);
  const std::uint32_t byteRate = rate * align;
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(8 + 8 + i)] = static_cast<char>((byteRate >> (8 * i)) & 0xFF);
  out[8 + 12] = static_cast<char>(align & 0xFF);
  out[8 + 13] = static_cast<char>(align >> 8);
  return out;
}

std::string riff(std::uint32_t riffSize, const std::string& body, const char* magic = "RIFF") {
  std::string out = magic;
  repairPut32(out, riffSize);
  return out + "WAVE" + body;
}

std::string data(std::uint32_t declared, std::size_t bytes) {
  std::string out = "data";
  repairPut32(out, declared);
  out.append(bytes, '\x11');
  return out;
}

std::string repairChunk(const std::string& id, std::size_t payload) {
  std::string out = id;
  repairPut32(out, static_cast<std::uint32_t>(payload));
  out.append(payload, 'x');
  return out;
}

class WavRepairTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& bytes) {
    const fs::path path = folder_.path() / ("file" + std::to_string(++count_) + ".wav");
    testing::writeFile(path, bytes);
    return path;
  }
  TempDir folder_;
  int count_ = 0;
};

TEST_F(WavRepairTest, TableOfDamagedHeaders) {
  struct Case {
    const char* name;
    std::string bytes;
    bool repaired;
    std::uint32_t riffAfter, dataAfter;
    std::uint64_t cut, sizeAfter;
    double seconds;
  };
  const std::string fmt = format(1, 16000, 16);
  const Case cases[] = {
      {"sizes never written", riff(36, fmt + data(0, 32000)), true, 32036, 32000, 0, 32044, 1.0},
      {"a partial frame at the end", riff(36, fmt + data(0, 32001)), true, 32036, 32000, 1, 32044, 1.0},
      {"already right", riff(32036, fmt + data(32000, 32000)), false, 32036, 32000, 0, 32044, 1.0},
      {"streaming placeholder", riff(0xFFFFFFFF, fmt + data(0xFFFFFFFF, 16000)), true, 16036, 16000, 0, 16044,
       0.5},
      {"declared longer than held", riff(64036, fmt + data(64000, 32000)), true, 32036, 32000, 0, 32044, 1.0},
      {"known chunk after the data", riff(99, fmt + data(1000, 1000) + repairChunk("LIST", 10)), false, 99, 1000, 0,
       44 + 1000 + 18, 1000 / 32000.0},
      {"unknown chunk counts as audio", riff(99, fmt + data(1000, 1000) + repairChunk("zzzz", 10)), true, 36 + 1018,
       1018, 0, 44 + 1018, 1018 / 32000.0},
      {"odd size, pad byte, known chunk", riff(0, format(1, 8000, 8) + data(999, 1000) + repairChunk("JUNK", 4)),
       false, 0, 999, 0, 44 + 1000 + 12, 999 / 8000.0},
      {"incomplete known chunk is audio", riff(0, fmt + data(1000, 1000) + repairChunk("LIST", 10).substr(0, 12)),
       true, 36 + 1012, 1012, 0, 44 + 1012, 1012 / 32000.0},
      {"16-bit stereo, a partial frame", riff(36, format(2, 16000, 16) + data(0, 64003)), true, 36 + 64000,
       64000, 3, 44 + 64000, 1.0},
      // A partial frame is cut only in the format our writers write: any other keeps every byte,
      // and its sizes cover them all.
      {"24-bit stereo, bytes past the last frame", riff(36, formatAligned(2, 48000, 24, 6) + data(0, 6005)), true,
       36 + 6005, 6005, 0, 44 + 6005, 6005 / 288000.0},
      {"12-bit samples take two bytes", riff(36, formatAligned(1, 8000, 12, 2) + data(0, 1601)), true, 36 + 1601,
       1601, 0, 44 + 1601, 1601 / 16000.0},
      {"12-bit samples, block align left 0", riff(36, format(1, 8000, 12, true) + data(0, 1601)), true,
       36 + 1601, 1601, 0, 44 + 1601, 1601 / 16000.0},
      // Within every limit, but nothing like the mono audio it holds.
      {"64 channels of 64-bit samples over mono audio", riff(36, formatAligned(64, 16000, 64, 512) + data(0, 64100)),
       true, 36 + 64100, 64100, 0, 44 + 64100, 64100 / 8192000.0},
  };
  for (const Case& c : cases) {
    const fs::path path = write(c.bytes);
    const auto outcome = WavRepair::repair(path);
    EXPECT_EQ(outcome.repaired, c.repaired) << c.name;
    EXPECT_EQ(outcome.riffSizeAfter, c.riffAfter) << c.name;
    EXPECT_EQ(outcome.dataSizeAfter, c.dataAfter) << c.name;
    EXPECT_EQ(outcome.truncatedBytes, c.cut) << c.name;
    EXPECT_NEAR(outcome.durationSeconds, c.seconds, 1e-9) << c.name;
    EXPECT_EQ(fs::file_size(path), c.sizeAfter) << c.name;
    const std::string after = testing::readFile(path);
    EXPECT_EQ(get32(after, 4), c.riffAfter) << c.name;
    if (!c.repaired) {
      EXPECT_EQ(after, c.bytes) << c.name;  // untouched, byte for byte
      EXPECT_EQ(outcome.riffSizeBefore, outcome.riffSizeAfter) << c.name;
    }
    // A second run finds nothing to do.
    EXPECT_FALSE(WavRepair::repair(path).repaired) << c.name;
  }
}

TEST_F(WavRepairTest, DerivedFormatValuesAndLogFields) {
  // 16-bit stereo at 48 kHz with block align and byte rate left 0: taken as 4 and 192000.
  const fs::path path = write(riff(0, format(2, 48000, 16, true) + data(0, 192002)));
  const auto outcome = WavRepair::repair(path);
  EXPECT_TRUE(outcome.repaired);
  EXPECT_EQ(outcome.dataSizeAfter, 192000u);
  EXPECT_EQ(outcome.truncatedBytes, 2u);
  EXPECT_DOUBLE_EQ(outcome.durationSeconds, 1.0);

  const fs::path mono = write(riff(36, format(1, 16000, 16) + data(0, 32000)));
  const auto fields = WavRepair::repair(mono).logFields();
  EXPECT_EQ(fields.at("dataSizeBefore"), "0");
  EXPECT_EQ(fields.at("dataSizeAfter"), "32000");
  EXPECT_EQ(fields.at("riffSizeAfter"), "32036");
  EXPECT_EQ(fields.at("truncatedBytes"), "0");
  EXPECT_EQ(fields.at("durationSeconds"), "1.000");
  EXPECT_EQ(fields.size(), 6u);
}

TEST_F(WavRepairTest, RefusesWhatIsNotARepairableWav) {
  struct Case {
    const char* name;
    std::string bytes;
    WavFileError::Code code;
  };
  const Case cases[] = {
      {"ten bytes", std::string("RIFF\0\0\0\0WA", 10), WavFileError::notWAV},
      {"RF64", riff(0, format(1, 16000, 16) + data(0, 10), "RF64"), WavFileError::unsupported},
      {"not RIFF", riff(0, format(1, 16000, 16) + data(0, 10), "RIFX"), WavFileError::notWAV},
      {"short fmt", riff(0, format(1, 16000, 16, false, 14) + data(0, 10)), WavFileError::missingFormat},
      {"data before fmt", riff(0, data(4, 4) + format(1, 16000, 16)), WavFileError::missingFormat},
      {"no data", riff(0, format(1, 16000, 16)), WavFileError::missingData},
      {"garbage chunk id", riff(0, format(1, 16000, 16) + std::string("\x01\x02\x03\x04\0\0\0\0", 8)),
       WavFileError::missingData},
      // A block align that disagrees with the format would cut by a frame the audio does not have:
      // 65,535 over 64,000 bytes of audio would leave the bare header.
      {"block align 65535", riff(36, formatAligned(1, 16000, 16, 65535) + data(0, 64000)),
       WavFileError::implausible},
      {"block align 3 for 16-bit mono", riff(36, formatAligned(1, 16000, 16, 3) + data(0, 32000)),
       WavFileError::implausible},
      {"block align 1 for 16-bit stereo", riff(36, formatAligned(2, 16000, 16, 1) + data(0, 32001)),
       WavFileError::implausible},
      {"block align 8 for 16-bit stereo, sizes right",
       riff(32036, formatAligned(2, 16000, 16, 8) + data(32000, 32000)), WavFileError::implausible},
  };
  for (const Case& c : cases) {
    const fs::path path = write(c.bytes);
    try {
      WavRepair::repair(path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WavFileError& error) {
      EXPECT_EQ(error.code(), c.code) << c.name;
      if (c.code == WavFileError::implausible) {
        EXPECT_NE(error.description().find("left as it is"), std::string::npos) << error.description();
      }
    }
    EXPECT_EQ(testing::readFile(path), c.bytes) << c.name;
  }
  EXPECT_THROW(WavRepair::repair(folder_.path() / "missing.wav"), WavFileError);
}

TEST_F(WavRepairTest, PlanLimitsSizesTo32Bits) {
  WavHeader header;
  header.fileSize = 44 + 5'000'000'000ull;
  header.dataOffset = 44;
  header.formatCode = WavHeader::formatPCM;
  header.channels = 1;
  header.bitsPerSample = 16;
  header.blockAlign = 2;
  header.riffSize = 36;
  header.dataSize = 0;
  const auto patch = WavRepair::plan(header, false);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->dataSize, (0xFFFFFFFFu - 36u) / 2u * 2u);
  EXPECT_EQ(patch->riffSize, 36u + patch->dataSize);
  EXPECT_EQ(patch->truncatedBytes, 0u);  // more audio than a header can describe is kept, not cut

  // A frame the format does not have is never planned by.
  header.blockAlign = 65535;
  EXPECT_FALSE(WavRepair::plan(header, false));
}

TEST(WavRepairRule, WhatPlainlyWasNeverFinished) {
  struct Case {
    const char* name;
    std::uint32_t declared;
    std::uint64_t held;
    bool unfinished;
  };
  const Case cases[] = {
      {"sizes never written", 0, 32000, true},
      {"streaming placeholder", 0xFFFFFFFF, 32000, true},
      {"declared longer than held", 64000, 32000, true},
      {"exact", 32000, 32000, false},
      {"empty and says so", 0, 0, false},
      {"something follows the data", 1000, 1018, false},
  };
  for (const Case& c : cases) {
    WavHeader header;
    header.dataOffset = 44;
    header.fileSize = 44 + c.held;
    header.dataSize = c.declared;
    EXPECT_EQ(WavRepair::declaresOtherThanItHolds(header), c.unfinished) << c.name;
  }
}

}  // namespace
}  // namespace murmelvane::platform
