// PKCE values over OpenSSL.
#include "platform/google/OAuthPKCE.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <random>
#include <vector>

#include "platform/TempDir.h"

namespace murmelvane::platform {

namespace {

std::string base64URL(const unsigned char* bytes, std::size_t count) {
  std::vector<unsigned char> encoded(4 * ((count + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(encoded.data(), bytes, static_cast<int>(count));
  std::string text(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
  for (auto& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace

std::string OAuthPKCE::makeCodeVerifier() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // The system's generator stands in when OpenSSL's cannot deliver.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  return base64URL(bytes, sizeof bytes);
}

std::string OAuthPKCE::codeChallenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64URL(digest, sizeof digest);
}

std::string OAuthPKCE::makeState() {
  return TempDir::uuid();
}

bool OAuthPKCE::constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace murmelvane::platform
