// The tool's output conventions: styles, JSON answers and failure reporting.
#include "cli/Output.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "platform/EventLine.h"
#include "platform/Log.h"

namespace murmelvane::cli {

namespace {

std::string styled(const char* sequence) {
  return Style::usesColor() ? std::string(sequence) : std::string();
}

}  // namespace

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool Style::usesColor() {
  return standardOutputIsTerminal() && std::getenv("NO_COLOR") == nullptr;
}

std::string Style::reset() {
  return styled("\x1b[0m");
}
std::string Style::bold() {
  return styled("\x1b[1m");
}
std::string Style::dim() {
  return styled("\x1b[2m");
}
std::string Style::red() {
  return styled("\x1b[31m");
}
std::string Style::green() {
  return styled("\x1b[32m");
}
std::string Style::yellow() {
  return styled("\x1b[33m");
}
std::string Style::cyan() {
  return styled("\x1b[36m");
}
std::string Style::white() {
  return styled("\x1b[37m");
}

std::string jsonText(const platform::Json& value, bool pretty) {
  return platform::EventLine::text(value, pretty);
}

void printJson(const platform::Json& value) {
  std::cout << jsonText(value) << '\n' << std::flush;
}

void printJsonLine(const platform::Json& value, bool toStderr) {
  if (toStderr) std::cout << std::flush;
  auto& stream = toStderr ? std::cerr : std::cout;
  stream << jsonText(value, false) << '\n' << std::flush;
}

void printJsonError(std::string_view message) {
  printJson(platform::Json{{"error", std::string(message)}});
}

void printError(std::string_view message) {
  std::cerr << "Error: " << message << '\n' << std::flush;
}

void printWarning(std::string_view message) {
  std::cerr << "Warning: " << message << '\n' << std::flush;
}

void reportFailure(std::string_view message, bool json) {
  if (json) {
    printJsonError(message);
  } else {
    printError(message);
  }
  throw CommandFailure{1};
}

class SecretFilteredOutput::Buffer : public std::streambuf {
 public:
  explicit Buffer(std::ostream& stream) : stream_(stream), target_(stream.rdbuf()) { stream_.rdbuf(this); }
  ~Buffer() override {
    sync();
    stream_.rdbuf(target_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    const char character = traits_type::to_char_type(c);
    xsputn(&character, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_.write(std::string_view(text, static_cast<std::size_t>(count)), sink());
    return count;
  }
  int sync() override {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_.finish(sink());
    return target_->pubsync();
  }

 private:
  platform::Log::KnownSecretsStream::Sink sink() {
    return [this](std::string_view text) {
      target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    };
  }

  std::ostream& stream_;
  std::streambuf* target_;
  std::mutex mutex_;
  platform::Log::KnownSecretsStream filter_;  // guarded by mutex_
};

SecretFilteredOutput::SecretFilteredOutput()
    : out_(std::make_unique<Buffer>(std::cout)),
      err_(std::make_unique<Buffer>(std::cerr)),
      errorsUnbuffered_((std::cerr.flags() & std::ios_base::unitbuf) != 0) {
  // Standard error flushes after every write, which would pass each one on whole and let a held
  // key that two writes split through: it holds back what could begin a secret as standard output
  // does, and is passed on at each line break and each flush the code asks for.
  std::cerr.unsetf(std::ios_base::unitbuf);
}

SecretFilteredOutput::~SecretFilteredOutput() {
  err_.reset();
  out_.reset();
  if (errorsUnbuffered_) std::cerr.setf(std::ios_base::unitbuf);
}

}  // namespace murmelvane::cli
