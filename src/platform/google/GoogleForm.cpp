// Form encoding of token requests.
#include "platform/google/GoogleForm.h"

#include "platform/HttpClient.h"
#include "platform/Text.h"

namespace murmelvane::platform {

std::string GoogleForm::encodeComponent(std::string_view text) {
  return HttpClient::percentEncode(text, "!$'()*,;:@/?");
}

std::vector<std::string> GoogleForm::encodedPairs(const std::map<std::string, std::string>& fields) {
  std::vector<std::string> pairs;
  pairs.reserve(fields.size());
  for (const auto& [key, value] : fields)
    pairs.push_back(encodeComponent(key) + "=" + encodeComponent(value));
  return pairs;
}

std::string GoogleForm::encode(const std::map<std::string, std::string>& fields) {
  return Text::join(encodedPairs(fields), "&");
}

}  // namespace murmelvane::platform
