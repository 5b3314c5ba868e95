// PKCE values.
#include "platform/google/OAuthPKCE.h"

#include <nettle/base64.h>
#include <nettle/memops.h>

#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/TempDir.h"

namespace murmelvane::platform {

namespace {

std::string base64URL(const std::uint8_t* bytes, std::size_t count) {
  std::string text(BASE64_ENCODE_LENGTH(count) + BASE64_ENCODE_FINAL_LENGTH, '\0');
  base64_encode_ctx context;
  base64url_encode_init(&context);
  std::size_t length = base64_encode_update(&context, text.data(), count, bytes);
  length += base64_encode_final(&context, text.data() + length);
  text.resize(length);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace

std::string OAuthPKCE::makeCodeVerifier() {
  std::uint8_t bytes[32];
  randomBytes(bytes);
  std::string verifier = base64URL(bytes, sizeof bytes);
  // It goes to the token endpoint in a form, which a failed exchange may show.
  Log::registerSecret(verifier);
  return verifier;
}

std::string OAuthPKCE::codeChallenge(std::string_view verifier) {
  const Sha256Digest digest = sha256(verifier);
  return base64URL(digest.data(), digest.size());
}

std::string OAuthPKCE::makeState() {
  return TempDir::uuid();
}

bool OAuthPKCE::constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || memeql_sec(a.data(), b.data(), a.size()) != 0;
}

}  // namespace murmelvane::platform
