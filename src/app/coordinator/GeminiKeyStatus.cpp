// The Gemini key's state for the settings page and the pipeline.
#include "app/coordinator/GeminiKeyStatus.h"

#include <stdexcept>

#include "platform/Text.h"

namespace murmelvane::app {

GeminiKeyStatus::Operations GeminiKeyStatus::operations(
    std::shared_ptr<const GeminiKeyVerification> verification,
    std::function<std::optional<std::string>()> storedKey) {
  return {[verification](std::stop_token stop) { return verification->checkSavedKey(stop); },
          [verification](const std::string& entered, std::stop_token stop) {
            return verification->verifyKey(entered, stop);
          },
          [verification] { verification->removeKey(); }, std::move(storedKey)};
}

GeminiKeyStatus::GeminiKeyStatus(Operations operations, platform::TaskScope tasks)
    : operations_(std::move(operations)), workers_(std::move(tasks)) {
  if (!workers_) throw std::invalid_argument("GeminiKeyStatus needs a task scope");
  workers_ = workers_.child();
}

GeminiKeyStatus::~GeminiKeyStatus() {
  lifeline_.end();
  // The workers use the store and the preferences the owner lent: they end before those go.
  workers_.requestStop();
  workers_.join();
}

void GeminiKeyStatus::publish(Fields fields) {
  if (fields == fields_) return;
  fields_ = std::move(fields);
  if (onChanged) onChanged(fields_);
}

void GeminiKeyStatus::checkSavedGeminiAPIKey() {
  start(
      checkingSavedText,
      [storedKey = operations_.storedKey, checkSavedKey = operations_.checkSavedKey](std::stop_token stop) {
        auto stored = storedKey ? storedKey() : std::nullopt;
        if (platform::Text::trim(stored.value_or("")).empty())
          return Outcome{{GeminiKeyState::missing, std::nullopt}, {}, false};
        Outcome outcome{checkSavedKey(stop), {}, {}};
        if (outcome.check.state == GeminiKeyState::valid) outcome.key = std::move(stored);
        outcome.storedKeyUnverified = outcome.check.state == GeminiKeyState::unverified;
        return outcome;
      },
      savedNeedsVerificationText, {});
}

void GeminiKeyStatus::verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done) {
  if (platform::Text::trim(entered).empty()) {
    ++generation_;
    validatedKey_.reset();
    Fields fields{false, running_ > 0, std::string("Paste a Gemini API key first."), GeminiKeyState::invalid,
                  fields_.hasUnverifiedStoredKey, fields_.storedKeyRefused};
    publish(fields);
    if (done) done(false);
    return;
  }
  start(
      checkingEnteredText,
      [verify = operations_.verifyKey, entered](std::stop_token stop) {
        Outcome outcome{verify(entered, stop), {}, {}};
        // What a valid check stored: the entered key, trimmed.
        if (outcome.check.state == GeminiKeyState::valid) {
          outcome.key = platform::Text::trim(entered);
          outcome.storedKeyUnverified = false;
        }
        return outcome;
      },
      enteredNotVerifiedText, std::move(done));
}

void GeminiKeyStatus::start(const std::string& checkingText, std::function<Outcome(std::stop_token)> check,
                            std::string fallbackMessage, std::function<void(bool)> done) {
  const unsigned long long generation = ++generation_;
  ++running_;
  Fields checking = fields_;
  checking.isGeminiAPIKeyChecking = true;
  checking.geminiAPIKeyStatusMessage = checkingText;
  publish(checking);
  const auto alive = lifeline_.ref();
  workers_.run<std::optional<Outcome>>(
      [check = std::move(check)](std::stop_token stop) -> std::optional<Outcome> {
        try {
          return check(stop);
        } catch (const std::exception& error) {
          return Outcome{{GeminiKeyVerification::stateOfFailure(error), std::string(error.what())}, {}, {}};
        }
      },
      [this, alive, generation, fallbackMessage = std::move(fallbackMessage),
       done = std::move(done)](std::optional<Outcome> result) {
        if (!alive.isAlive()) return;
        --running_;
        const bool current = generation == generation_;
        if (current && result) settle(*result, fallbackMessage);
        if (!current && running_ == 0) {
          // A stale answer is dropped, but the check it belonged to has ended.
          Fields ended = fields_;
          ended.isGeminiAPIKeyChecking = false;
          publish(ended);
        }
        if (done) done(current && result && result->check.state == GeminiKeyState::valid);
        if (running_ == 0) {
          auto waiting = std::move(waiting_);
          waiting_.clear();
          for (auto& work : waiting) work();
        }
      });
}

void GeminiKeyStatus::settle(const Outcome& outcome, const std::string& fallbackMessage) {
  const GeminiKeyCheck& check = outcome.check;
  validatedKey_ = check.state == GeminiKeyState::valid ? outcome.key : std::nullopt;
  Fields fields;
  fields.state = check.state;
  fields.isGeminiAPIKeyChecking = running_ > 0;
  fields.isAPIKeyValid = check.state == GeminiKeyState::valid;
  fields.hasUnverifiedStoredKey =
      !fields.isAPIKeyValid && outcome.storedKeyUnverified.value_or(fields_.hasUnverifiedStoredKey);
  fields.storedKeyRefused =
      !fields.isAPIKeyValid && (outcome.storedKeyUnverified ? check.state == GeminiKeyState::invalid
                                                            : fields_.storedKeyRefused);
  switch (check.state) {
    case GeminiKeyState::valid:
    case GeminiKeyState::missing:
      break;
    case GeminiKeyState::invalid:
    case GeminiKeyState::unverified:
    case GeminiKeyState::notSaved:
      fields.geminiAPIKeyStatusMessage = check.message.value_or(fallbackMessage);
      break;
  }
  publish(fields);
}

GeminiKeyStanding GeminiKeyStatus::standingOf(const Fields& fields) {
  if (fields.isAPIKeyValid) return GeminiKeyStanding::passed;
  if (fields.hasUnverifiedStoredKey) return GeminiKeyStanding::unchecked;
  if (fields.storedKeyRefused) return GeminiKeyStanding::refused;
  return GeminiKeyStanding::missing;
}

void GeminiKeyStatus::removeGeminiAPIKey() {
  if (auto removeKey = operations_.removeKey) {
    workers_.run([removeKey = std::move(removeKey)](std::stop_token) { removeKey(); });
  }
  ++generation_;
  validatedKey_.reset();
  publish({false, false, std::nullopt, GeminiKeyState::missing});
}

void GeminiKeyStatus::whenSettled(std::function<void()> work) {
  if (!work) return;
  if (running_ == 0) {
    work();
    return;
  }
  waiting_.push_back(std::move(work));
}

std::optional<std::string> GeminiKeyStatus::validatedGeminiAPIKey() const {
  if (!fields_.isAPIKeyValid || !validatedKey_ || platform::Text::trim(*validatedKey_).empty()) return std::nullopt;
  return validatedKey_;
}

bool GeminiKeyStatus::isUsable() const {
  return validatedGeminiAPIKey().has_value();
}

}  // namespace murmelvane::app
