// The OpenAI key as every page and the coordinator see it: whether a key is stored in the keyring,
// never the key itself, and whether the keyring is being read or written. It is read when the engine
// makes it and again when a window or page that shows it comes up (another program may have changed
// the item), and it is changed only through here, so a key saved or removed on one page shows on all
// of them at once.
//
// Threading: a QObject of the main thread. The keyring is read and written on a worker, one call at a
// time in the order they were asked for (a read never overtakes a write before it), for as long as
// calls wait; their answers are applied on the main thread. The worker runs in the scope the owner
// gives, whose owner stops and joins it before the keyring's store and the preferences go.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class SecureCredentialStore;

class OpenAIKeyModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the engine")
  // A key that is not blank is stored; false until the first reading has ended.
  Q_PROPERTY(bool hasStoredKey READ hasStoredKey NOTIFY hasStoredKeyChanged FINAL)
  // A reading or a change is asked for and has not ended.
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged FINAL)

 public:
  // The two keyring calls; they block (the model runs them on workers).
  struct Keyring {
    // Whether a key that is not blank is stored; the key itself stays inside the call. Throwing
    // counts as no key.
    std::function<bool()> hasKey;
    // Stores the key (trimmed; nullopt or blank text removes it); false when the keyring refused.
    std::function<bool(const std::optional<std::string>&)> store;
  };
  // The application's, over a keyring store: reading moves a key an older version kept in the
  // preferences into the keyring; storing drops that older copy.
  static Keyring keyring(std::shared_ptr<SecureCredentialStore> credentials, platform::Preferences& preferences);

  // Reads the keyring now, in `tasks` (required).
  OpenAIKeyModel(Keyring keyring, platform::TaskScope tasks, QObject* parent = nullptr);
  ~OpenAIKeyModel() override;
  OpenAIKeyModel(const OpenAIKeyModel&) = delete;
  OpenAIKeyModel& operator=(const OpenAIKeyModel&) = delete;

  bool hasStoredKey() const { return hasStoredKey_; }
  bool isBusy() const { return outstanding_ > 0; }

  // Reads the keyring again.
  Q_INVOKABLE void reload();
  // Stores `key` (nullopt or blank removes it); `done` gets, on the main thread, whether the keyring
  // took the change. The text goes to the worker that writes it and is kept nowhere else.
  void store(std::optional<std::string> key, std::function<void(bool)> done = {});
  void remove(std::function<void(bool)> done = {}) { store(std::nullopt, std::move(done)); }

 signals:
  void hasStoredKeyChanged();
  void isBusyChanged();

 private:
  // One keyring call: `work` runs on a worker, `apply` with its answer on the main thread.
  struct Call {
    std::function<bool()> work;
    std::function<void(bool)> apply;
  };
  void enqueue(Call call);
  void publish(bool stored);

  // The calls waiting for the worker, shared with it.
  struct Calls;
  Keyring keyring_;
  bool hasStoredKey_ = false;
  // Calls asked for whose answers have not been applied yet.
  int outstanding_ = 0;
  std::shared_ptr<Calls> calls_;
  platform::TaskScope tasks_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
