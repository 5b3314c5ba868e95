// The common error type: every component's error derives from it, so that error.txt, alerts and
// diagnostics can show a domain and a code.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace murmelvane {

class Error : public std::exception {
 public:
  Error(std::string domain, int code, std::string description,
        std::shared_ptr<const Error> underlying = nullptr);

  const std::string& domain() const noexcept { return domain_; }
  int code() const noexcept { return code_; }
  // The user-facing text, with every known secret (platform::Log::registerSecret) redacted.
  const std::string& description() const noexcept { return description_; }
  const Error* underlying() const noexcept { return underlying_.get(); }
  std::shared_ptr<const Error> underlyingShared() const noexcept { return underlying_; }
  const char* what() const noexcept override { return description_.c_str(); }

  // "domain code: description" followed by the underlying chain, for logs and error.txt.
  std::string debugDescription() const;

  // An error from errno with the given context ("Could not open /x").
  static Error fromErrno(int errnoValue, const std::string& context);

 private:
  std::string domain_;
  int code_;
  std::string description_;
  std::shared_ptr<const Error> underlying_;
};

}  // namespace murmelvane
