// Random bytes and hashes. The bytes are the kernel's (getrandom); SHA-1 and SHA-256 (the models'
// checksums, the sign-in's PKCE challenge, names made from paths) are nettle's: a small library with
// nothing to set up, where the general-purpose crypto library cost every launch more than a
// megabyte of its own pages for three hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace murmelvane::platform {

// Secret-grade random bytes; never fails.
void randomBytes(std::span<std::uint8_t> bytes);

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// Two lower-case hexadecimal digits a byte, nothing between them.
std::string lowerHex(std::span<const std::uint8_t> bytes);

// The SHA-1 and the SHA-256 of one stream of bytes fed piece by piece, as lower-case hexadecimal.
class StreamDigests {
 public:
  StreamDigests();
  ~StreamDigests();
  StreamDigests(const StreamDigests&) = delete;
  StreamDigests& operator=(const StreamDigests&) = delete;

  void update(const void* data, std::size_t size);

  struct Hex {
    std::string sha1;
    std::string sha256;
  };
  // Once, after the last piece.
  Hex finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murmelvane::platform
