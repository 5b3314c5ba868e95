// Whether an OpenAI key is stored, for every page.
#include "app/state/OpenAIKeyModel.h"

#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/credentials/SecureCredentialStore.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

struct OpenAIKeyModel::Calls {
  std::mutex lock;
  // Each reads or writes the keyring and posts its answer.
  std::deque<std::function<void()>> waiting;  // guarded by lock
  bool draining = false;                      // guarded by lock: a worker takes them
};

namespace {

const platform::Log& keyLog() {
  static const platform::Log log("settings", "OpenAIKey");
  return log;
}

}  // namespace

OpenAIKeyModel::Keyring OpenAIKeyModel::keyring(std::shared_ptr<SecureCredentialStore> credentials,
                                                platform::Preferences& preferences) {
  Keyring keyring;
  keyring.hasKey = [credentials] {
    const auto key = credentials->string(SecureCredentialKey::openAI,
                                         SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::openAI));
    return key.has_value() && !platform::Text::isBlank(*key);
  };
  keyring.store = [credentials, preferences = &preferences](const std::optional<std::string>& key) {
    if (!credentials->setString(key, SecureCredentialKey::openAI)) return false;
    try {
      if (const auto legacy = SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::openAI))
        preferences->remove(*legacy);
    } catch (const std::exception&) {
      // The keyring holds the key; the older copy goes at the next reading.
    }
    return true;
  };
  return keyring;
}

OpenAIKeyModel::OpenAIKeyModel(Keyring keyring, platform::TaskScope tasks, QObject* parent)
    : QObject(parent), keyring_(std::move(keyring)), calls_(std::make_shared<Calls>()), tasks_(std::move(tasks)) {
  if (!tasks_) throw std::invalid_argument("OpenAIKeyModel needs a task scope for the keyring's work");
  reload();
}

OpenAIKeyModel::~OpenAIKeyModel() { lifeline_.end(); }

void OpenAIKeyModel::reload() {
  if (!keyring_.hasKey) return;
  enqueue({[hasKey = keyring_.hasKey] {
             try {
               return hasKey();
             } catch (const std::exception& error) {
               keyLog().warning(std::string("Could not read the OpenAI key: ") + error.what());
               return false;
             }
           },
           [this](bool stored) { publish(stored); }});
}

void OpenAIKeyModel::store(std::optional<std::string> key, std::function<void(bool)> done) {
  if (!keyring_.store) {
    if (done) done(false);
    return;
  }
  const bool storing = key.has_value() && !platform::Text::isBlank(*key);
  enqueue({[store = keyring_.store, key = std::move(key)] {
             try {
               return store(key);
             } catch (const std::exception& error) {
               keyLog().error(std::string("Could not change the OpenAI key: ") + error.what());
               return false;
             }
           },
           [this, storing, done = std::move(done)](bool changed) {
             if (changed) publish(storing);
             if (done) done(changed);
           }});
}

void OpenAIKeyModel::enqueue(Call call) {
  if (outstanding_++ == 0) emit isBusyChanged();
  auto job = [work = std::move(call.work), apply = std::move(call.apply), alive = lifeline_.ref(), this]() mutable {
    const bool answer = work();
    alive.post([this, apply = std::move(apply), answer] {
      // What it applies may ask for the next call itself: the model stays busy across it.
      apply(answer);
      if (--outstanding_ == 0) emit isBusyChanged();
    });
  };
  {
    std::lock_guard lock(calls_->lock);
    calls_->waiting.push_back(std::move(job));
    if (calls_->draining) return;
    calls_->draining = true;
  }
  // One worker takes the calls in turn while any wait: it never touches the model, whose answers
  // go through its lifeline.
  tasks_.run([calls = calls_](std::stop_token) {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(calls->lock);
        if (calls->waiting.empty()) {
          calls->draining = false;
          return;
        }
        next = std::move(calls->waiting.front());
        calls->waiting.pop_front();
      }
      next();
    }
  });
}

void OpenAIKeyModel::publish(bool stored) {
  if (stored == hasStoredKey_) return;
  hasStoredKey_ = stored;
  emit hasStoredKeyChanged();
}

}  // namespace murmelvane::app
