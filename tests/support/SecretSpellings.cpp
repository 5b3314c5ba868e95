// The table of secret spellings and Google's way of writing them in JSON.
#include "support/SecretSpellings.h"

#include <cstdio>

namespace murmelvane::testing {

const std::vector<SecretSpelling>& secretSpellings() {
  static const std::vector<SecretSpelling> spellings = {
      // A URL's query, a form, a JSON field, headers and a Bearer token.
      {"GET https://x.test/v1/models?key=AIzaSpelled01x&alt=json failed", "AIzaSpelled01x",
       "GET https://x.test/v1/models?key=[redacted]&alt=json failed"},
      {"grant_type=refresh_token&refresh_token=1//0Spelled02x&x=1", "1//0Spelled02x",
       "grant_type=refresh_token&refresh_token=[redacted]&x=1"},
      {R"({"access_token": "ya29.Spelled03x", "expires_in": 3599})", "ya29.Spelled03x",
       R"({"access_token": "[redacted]", "expires_in": 3599})"},
      {"Authorization: Bearer ya29.Spelled04x", "ya29.Spelled04x", "Authorization: Bearer [redacted]"},
      {"authorization: Basic dXNlcjpTcGVsbGVkMDU= next",
       "dXNlcjpTcGVsbGVkMDU=", "authorization: Basic [redacted] next"},
      {"x-goog-api-key: AIzaSpelled06x sent", "AIzaSpelled06x", "x-goog-api-key: [redacted] sent"},
      {"upstream said bearer abc.Spelled07x", "abc.Spelled07x", "upstream said bearer [redacted]"},
      // Camel case, single quotes, YAML-like fields, URL-encoded pairs, JSON inside a JSON string.
      {R"({"clientSecret": "GOCSPX-Spelled08x"})", "GOCSPX-Spelled08x", R"({"clientSecret": "[redacted]"})"},
      {"{'access_token': 'ya29.Spelled09x'}", "ya29.Spelled09x", "{'access_token': '[redacted]'}"},
      {"access_token: ya29.Spelled10x\nscope: x", "ya29.Spelled10x", "access_token: [redacted]\nscope: x"},
      {"state%3Dabc%26token%3Dya29.Spelled11x%26x%3D1", "ya29.Spelled11x",
       "state%3Dabc%26token%3D[redacted]%26x%3D1"},
      {R"({"error": "bad {\"access_token\": \"ya29.Spelled12x\"}"})", "ya29.Spelled12x",
       R"({"error": "bad {\"access_token\": \"[redacted]\"}"})"},
      // Blanks round "=".
      {"access_token = ya29.Spelled13x next", "ya29.Spelled13x", "access_token = [redacted] next"},
      {"access_token =ya29.Spelled14x", "ya29.Spelled14x", "access_token =[redacted]"},
      {"access_token= ya29.Spelled15x", "ya29.Spelled15x", "access_token= [redacted]"},
      // An Authorization parameter with an encoded blank after its scheme.
      {"Authorization=Bearer%20ya29.Spelled16x&x=1", "ya29.Spelled16x",
       "Authorization=Bearer%20[redacted]&x=1"},
      // An XML element.
      {"<access_token>ya29.Spelled17x</access_token>", "ya29.Spelled17x",
       "<access_token>[redacted]</access_token>"},
      // The PKCE verifier.
      {"code_verifier=Spelled18x-verifier&grant_type=authorization_code", "Spelled18x-verifier",
       "code_verifier=[redacted]&grant_type=authorization_code"},
      // Encoded twice.
      {"next%3Faccess_token%253Dya29.Spelled19x%2526x%253D1", "ya29.Spelled19x",
       "next%3Faccess_token%253D[redacted]%2526x%253D1"},
      // An OAuth authorization code in a redirect.
      {"GET /?state=abc&code=4/0AeSpelled20x&scope=email", "4/0AeSpelled20x",
       "GET /?state=abc&code=[redacted]&scope=email"},
      // JSON's escape of "=" and "&", as Google writes them.
      {R"({"next": "access_token\u003dya29.Spelled21x\u0026x\u003d1"})", "ya29.Spelled21x",
       R"({"next": "access_token=[redacted]&x=1"})"},
  };
  return spellings;
}

std::string googleJsonString(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '=':
      case '&':
      case '<':
      case '>':
      case '\'': {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        escaped += code;
        break;
      }
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string base64(std::string_view text) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t at = 0; at < text.size(); at += 3) {
    unsigned group = 0;
    for (std::size_t byte = 0; byte < 3; ++byte)
      group = (group << 8) | (at + byte < text.size() ? static_cast<unsigned char>(text[at + byte]) : 0u);
    for (std::size_t sextet = 0; sextet < 4; ++sextet)
      encoded += at + sextet * 6 / 8 < text.size() ? alphabet[(group >> (18 - 6 * sextet)) & 63] : '=';
  }
  return encoded;
}

std::string hexOf(std::string_view text, bool upperCase) {
  std::string digits;
  for (const char c : text) {
    char pair[3];
    std::snprintf(pair, sizeof pair, upperCase ? "%02X" : "%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(c)));
    digits += pair;
  }
  return digits;
}

std::string googleErrorBody(int status, std::string_view message) {
  return R"({"error": {"code": )" + std::to_string(status) + R"(, "message": ")" + googleJsonString(message) +
         R"(", "status": "INVALID_ARGUMENT"}})";
}

}  // namespace murmelvane::testing
