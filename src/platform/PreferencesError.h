// The preferences store's errors: a malformed file left untouched, a value it cannot hold, a failed write.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/Error.h"

namespace murmelvane::platform {

class PreferencesError : public Error {
 public:
  static constexpr const char* domainName = "Preferences";
  enum Code { malformedFile = 1, invalidValue = 2, writeFailed = 3 };

  PreferencesError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr)
      : Error(domainName, code, std::move(description), std::move(underlying)) {}
};

}  // namespace murmelvane::platform
