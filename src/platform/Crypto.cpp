#include "platform/Crypto.h"

#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <random>

namespace murmelvane::platform {

void randomBytes(std::span<std::uint8_t> bytes) {
  if (::getrandom(bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) return;
  // The same source by another way where the call is refused (an old kernel, a strict sandbox).
  std::random_device device;
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
}

Sha256Digest sha256(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  Sha256Digest digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0f];
  }
  return hex;
}

struct StreamDigests::State {
  sha1_ctx sha1;
  sha256_ctx sha256;
};

StreamDigests::StreamDigests() : state_(std::make_unique<State>()) {
  sha1_init(&state_->sha1);
  sha256_init(&state_->sha256);
}

StreamDigests::~StreamDigests() = default;

void StreamDigests::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  sha1_update(&state_->sha1, size, bytes);
  sha256_update(&state_->sha256, size, bytes);
}

StreamDigests::Hex StreamDigests::finish() {
  std::array<std::uint8_t, SHA1_DIGEST_SIZE> sha1{};
  Sha256Digest sha256{};
  sha1_digest(&state_->sha1, sha1.size(), sha1.data());
  sha256_digest(&state_->sha256, sha256.size(), sha256.data());
  return {lowerHex(sha1), lowerHex(sha256)};
}

}  // namespace murmelvane::platform
