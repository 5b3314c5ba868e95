// The hashes against the published test vectors, whole and fed in uneven pieces, and the random
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Crypto.h"

namespace murmelvane::platform {
namespace {

struct Vector {
  std::string message;
  std::string sha1;
  std::string sha256;
};

// FIPS 180-4's examples (the long one a million 'a's), and a message ending on a block's edge.
const std::vector<Vector>& vectors() {
  static const std::vector<Vector> table = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return table;
}

TEST(Crypto, HashesMatchThePublishedVectorsWholeAndInPieces) {
  for (const auto& vector : vectors()) {
    SCOPED_TRACE(vector.message.substr(0, 20) + " (" + std::to_string(vector.message.size()) + " bytes)");
    EXPECT_EQ(lowerHex(sha256(vector.message)), vector.sha256);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65537}}) {
      StreamDigests digests;
      for (std::size_t at = 0; at < vector.message.size(); at += piece)
        digests.update(vector.message.data() + at, std::min(piece, vector.message.size() - at));
      const auto hex = digests.finish();
      EXPECT_EQ(hex.sha1, vector.sha1) << "pieces of " << piece;
      EXPECT_EQ(hex.sha256, vector.sha256) << "pieces of " << piece;
    }
  }
}

TEST(Crypto, RandomBytesFillTheWholeBufferAndDifferEachTime) {
  std::vector<std::uint8_t> first(64, 0), second(64, 0);
  randomBytes(first);
  randomBytes(second);
  EXPECT_NE(first, second);
  // Sixteen bytes of zeros from a working generator is a chance of 2^-128.
  EXPECT_FALSE(std::all_of(first.end() - 16, first.end(), [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(lowerHex(std::vector<std::uint8_t>{0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
}

}  // namespace
}  // namespace murmelvane::platform
