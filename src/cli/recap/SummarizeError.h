// The recap command's provider error; its description is what the command shows.
#pragma once

#include <string>

#include "platform/Error.h"

namespace murmelvane::cli {

class SummarizeError : public Error {
 public:
  enum Code { apiError = 1, parseError = 2, uploadFailed = 3 };
  static constexpr const char* domainName = "SummarizeError";

  // "AI provider error: " and the first 200 characters of the message.
  static SummarizeError api(std::string message);
  static SummarizeError parse();
  static SummarizeError upload();

  // The message an apiError carries, untruncated.
  const std::string& message() const { return message_; }

 private:
  SummarizeError(Code code, std::string description, std::string message);
  std::string message_;
};

}  // namespace murmelvane::cli
