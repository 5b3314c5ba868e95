// The common error type.
#include "platform/Error.h"

#include <cstring>

#include "platform/Log.h"

namespace murmelvane {

namespace {

// An error's text is stored (metadata.json, error.txt, diagnostics) and shown; a server that
// echoes a token it was sent must not put that token there.
std::string withoutSecrets(std::string description) {
  try {
    return platform::Log::redact(description);
  } catch (...) {
    return description;
  }
}

}  // namespace

Error::Error(std::string domain, int code, std::string description, std::shared_ptr<const Error> underlying)
    : domain_(std::move(domain)),
      code_(code),
      description_(withoutSecrets(std::move(description))),
      underlying_(std::move(underlying)) {}

std::string Error::debugDescription() const {
  std::string text = domain_ + " " + std::to_string(code_) + ": " + description_;
  for (const Error* cause = underlying(); cause != nullptr; cause = cause->underlying()) {
    text += " (caused by " + cause->domain() + " " + std::to_string(cause->code()) + ": " + cause->description() + ")";
  }
  return text;
}

Error Error::fromErrno(int errnoValue, const std::string& context) {
  return Error("POSIX", errnoValue, context + ": " + std::strerror(errnoValue));
}

}  // namespace murmelvane
