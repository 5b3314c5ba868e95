// Generic passwords in the Secret Service through libsecret's D-Bus path calls.
#include "platform/Keychain.h"

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::platform {

namespace {

constexpr const char* busName = "org.freedesktop.secrets";
constexpr const char* collectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* itemInterface = "org.freedesktop.Secret.Item";
constexpr const char* schemaAttribute = "xdg:schema";

const Log& keychainLog() {
  static const Log instance("platform", "Keychain");
  return instance;
}

// --- Ownership of GLib values ---

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using BusPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using TablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using StrvPtr = std::unique_ptr<gchar*, GStrvFree>;
using StringPtr = std::unique_ptr<gchar, GFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Collects a GError out-parameter into an owner.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  ErrorPtr take() { return ErrorPtr(std::exchange(raw_, nullptr)); }
  ~ErrorSlot() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

const SecretSchema& schema() {
  static const SecretSchema value = [] {
    SecretSchema built{};
    built.name = Keychain::schemaName;
    built.flags = SECRET_SCHEMA_NONE;  // items must carry our schema name
    built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return value;
}

// Attributes to match or store; the schema name is always among them, so items of other
// programs with the same service and account are never touched.
TablePtr attributes(const std::string& service, const std::optional<std::string>& account) {
  TablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup(schemaAttribute), g_strdup(Keychain::schemaName));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.c_str()));
  if (account) g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account->c_str()));
  return table;
}

KeychainResult result(KeychainStatus status, std::string message = {}) {
  KeychainResult outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  return outcome;
}

bool isNoService(const GError* error) {
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
        return true;
      default:
        return false;
    }
  }
  return error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_FOUND ||
          error->code == G_IO_ERROR_CONNECTION_REFUSED || error->code == G_IO_ERROR_BROKEN_PIPE);
}

// The service's own error messages never contain secret values.
KeychainResult fromError(const GError* error, const std::string& context) {
  const std::string message = context + ": " + error->message;
  if (isNoService(error)) {
    // The shared service object may belong to a keyring daemon that has gone; start afresh.
    secret_service_disconnect();
    return result(KeychainStatus::noService, message);
  }
  if (error->domain == SECRET_ERROR) {
    if (error->code == SECRET_ERROR_IS_LOCKED) return result(KeychainStatus::locked, message);
    if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return result(KeychainStatus::notFound, message);
  }
  if (error->domain == G_DBUS_ERROR &&
      (error->code == G_DBUS_ERROR_ACCESS_DENIED || error->code == G_DBUS_ERROR_AUTH_FAILED)) {
    return result(KeychainStatus::accessDenied, message);
  }
  secret_service_disconnect();  // as above: a stale session must not fail every later call
  return result(KeychainStatus::failure, message);
}

struct Session {
  BusPtr bus;
  ServicePtr service;
};

// Cancels the D-Bus calls of one keychain call when its deadline passes, so that a Secret Service
// that never answers costs each caller at most the timeout.
class CancelAtDeadline {
 public:
  explicit CancelAtDeadline(std::chrono::steady_clock::time_point deadline)
      : cancellable_(g_cancellable_new()), deadline_(deadline), watcher_([this] { watch(); }) {}
  ~CancelAtDeadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  CancelAtDeadline(const CancelAtDeadline&) = delete;
  CancelAtDeadline& operator=(const CancelAtDeadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool fired() const { return g_cancellable_is_cancelled(cancellable_); }
  // What is left for a call that takes its own timeout, in milliseconds (at least 1).
  int remainingMilliseconds() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline_, [this] { return finished_; }))
      g_cancellable_cancel(cancellable_);
  }

  GCancellable* cancellable_;
  std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;  // guarded by mutex_
  std::thread watcher_;    // last: starts once everything above is set
};

// Connects without ever starting anything: no session bus address, or nobody owning the Secret
// Service name, is "no service" (asking the name itself would let D-Bus activate a keyring daemon).
KeychainResult connect(Session& session, const CancelAtDeadline& deadline) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    return result(KeychainStatus::noService,
                  "There is no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set).");
  }
  ErrorSlot error;
  session.bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), error.out()));
  if (!session.bus) {
    auto failure = error.take();
    return result(KeychainStatus::noService, std::string("Could not connect to the D-Bus session bus: ") +
                                                 (failure ? failure->message : "unknown error"));
  }
  // GLib would end the whole process when the shared bus connection closes.
  g_dbus_connection_set_exit_on_close(session.bus.get(), FALSE);

  VariantPtr reply(g_dbus_connection_call_sync(
      session.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", busName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      deadline.remainingMilliseconds(), deadline.cancellable(), error.out()));
  if (!reply) return fromError(error.take().get(), "Could not ask the session bus for the Secret Service");
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  if (!owned) return result(KeychainStatus::noService, "No Secret Service is running on the session bus.");

  session.service.reset(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
  if (!session.service) return fromError(error.take().get(), "Could not open the Secret Service");
  return result(KeychainStatus::ok);
}

// Reads one property straight from the service (libsecret's proxies may hold stale values when
// no main loop runs to deliver their change signals).
VariantPtr property(const Session& session, const CancelAtDeadline& deadline, const char* path,
                    const char* interface, const char* name, ErrorSlot& error) {
  VariantPtr reply(g_dbus_connection_call_sync(
      session.bus.get(), busName, path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      deadline.remainingMilliseconds(), deadline.cancellable(), error.out()));
  if (!reply) return nullptr;
  GVariant* inner = nullptr;
  g_variant_get(reply.get(), "(v)", &inner);
  return VariantPtr(inner);
}

struct Matches {
  StrvPtr unlocked;
  StrvPtr locked;
  static bool empty(const StrvPtr& paths) { return !paths || paths.get()[0] == nullptr; }
};

KeychainResult search(const Session& session, const CancelAtDeadline& deadline, GHashTable* match,
                      Matches& matches) {
  ErrorSlot error;
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  const gboolean found = secret_service_search_for_dbus_paths_sync(
      session.service.get(), &schema(), match, deadline.cancellable(), &unlocked, &locked, error.out());
  matches.unlocked.reset(unlocked);
  matches.locked.reset(locked);
  if (!found) {
    auto failure = error.take();
    if (failure) return fromError(failure.get(), "Could not search the keyring");
  }
  return result(KeychainStatus::ok);
}

// The default collection's path, or a result telling why there is none to use.
KeychainResult defaultCollection(const Session& session, const CancelAtDeadline& deadline, StringPtr& path) {
  ErrorSlot error;
  path.reset(secret_service_read_alias_dbus_path_sync(session.service.get(), "default",
                                                      deadline.cancellable(), error.out()));
  if (auto failure = error.take()) return fromError(failure.get(), "Could not find the default keyring");
  if (!path || std::string(path.get()) == "/") {
    return result(KeychainStatus::failure,
                  "There is no default keyring; create one in the keyring manager first.");
  }
  return result(KeychainStatus::ok);
}

KeychainResult collectionLocked(const Session& session, const CancelAtDeadline& deadline, const char* path,
                                bool& locked) {
  ErrorSlot error;
  VariantPtr value = property(session, deadline, path, collectionInterface, "Locked", error);
  if (!value) return fromError(error.take().get(), "Could not ask whether the keyring is locked");
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    return result(KeychainStatus::failure,
                  "The Secret Service gave an unexpected answer about the keyring's lock.");
  }
  locked = g_variant_get_boolean(value.get());
  return result(KeychainStatus::ok);
}

// Connects and finds the items of `service` (of `account` only, when one is given).
KeychainResult connectAndSearch(Session& session, const CancelAtDeadline& deadline,
                                const std::string& service, const std::optional<std::string>& account,
                                Matches& matches) {
  if (auto connected = connect(session, deadline); !connected.ok()) return connected;
  TablePtr match = attributes(service, account);
  return search(session, deadline, match.get(), matches);
}

// Connects and finds the default collection and whether it is locked.
KeychainResult connectToDefaultCollection(Session& session, const CancelAtDeadline& deadline,
                                          StringPtr& collection, bool& locked) {
  if (auto connected = connect(session, deadline); !connected.ok()) return connected;
  if (auto found = defaultCollection(session, deadline, collection); !found.ok()) return found;
  return collectionLocked(session, deadline, collection.get(), locked);
}

}  // namespace

const char* keychainStatusName(KeychainStatus status) {
  switch (status) {
    case KeychainStatus::ok:
      return "ok";
    case KeychainStatus::notFound:
      return "notFound";
    case KeychainStatus::locked:
      return "locked";
    case KeychainStatus::noService:
      return "noService";
    case KeychainStatus::accessDenied:
      return "accessDenied";
    case KeychainStatus::failure:
      return "failure";
  }
  return "failure";
}

Keychain& Keychain::system() {
  static SecretServiceKeychain keychain;
  return keychain;
}

namespace {

KeychainResult readItem(const CancelAtDeadline& deadline, const std::string& service,
                        const std::string& account) {
  Session session;
  Matches matches;
  if (auto searched = connectAndSearch(session, deadline, service, account, matches); !searched.ok())
    return searched;
  if (Matches::empty(matches.unlocked)) {
    if (!Matches::empty(matches.locked)) {
      return result(KeychainStatus::locked, "The keychain item for " + service + " is locked.");
    }
    return result(KeychainStatus::notFound);
  }

  // Secrets are fetched without unlocking: an item locked since the search fails as locked.
  ErrorSlot error;
  TablePtr secrets(secret_service_get_secrets_for_dbus_paths_sync(
      session.service.get(), const_cast<const gchar**>(matches.unlocked.get()), deadline.cancellable(),
      error.out()));
  if (!secrets) {
    if (auto failure = error.take())
      return fromError(failure.get(), "Could not read the keychain item for " + service);
    return result(KeychainStatus::notFound);
  }
  for (gchar** path = matches.unlocked.get(); *path != nullptr; ++path) {
    auto* value = static_cast<SecretValue*>(g_hash_table_lookup(secrets.get(), *path));
    if (value == nullptr) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    KeychainResult found = result(KeychainStatus::ok);
    found.secret = std::string(bytes, length);
    Log::registerSecret(*found.secret);
    return found;
  }
  return result(KeychainStatus::notFound);
}

KeychainResult writeItem(const CancelAtDeadline& deadline, const std::string& service,
                         const std::string& account, const std::string& secret, const std::string& label) {
  // Storing into a locked or missing default collection would make the service prompt, so both
  // are refused here. The item is created in that collection directly: unlike the store call,
  // this never turns a collection locked in the meantime into an unlock prompt.
  Session session;
  StringPtr collection;
  bool locked = true;
  if (auto opened = connectToDefaultCollection(session, deadline, collection, locked); !opened.ok())
    return opened;
  if (locked) {
    return result(KeychainStatus::locked,
                  "The keyring is locked; unlock it to save the password for " + service + ".");
  }

  TablePtr stored = attributes(service, account);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  GHashTableIter iterator;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&iterator, stored.get());
  while (g_hash_table_iter_next(&iterator, &key, &value)) {
    g_variant_builder_add(&builder, "{ss}", static_cast<const char*>(key), static_cast<const char*>(value));
  }
  TablePtr properties(g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                            reinterpret_cast<GDestroyNotify>(g_variant_unref)));
  g_hash_table_insert(properties.get(), g_strdup("org.freedesktop.Secret.Item.Label"),
                      g_variant_ref_sink(g_variant_new_string(label.c_str())));
  g_hash_table_insert(properties.get(), g_strdup("org.freedesktop.Secret.Item.Attributes"),
                      g_variant_ref_sink(g_variant_builder_end(&builder)));
  ValuePtr secretValue(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));

  ErrorSlot error;
  StringPtr item(secret_service_create_item_dbus_path_sync(
      session.service.get(), collection.get(), properties.get(), secretValue.get(),
      SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), error.out()));
  if (!item) {
    auto failure = error.take();
    if (failure) return fromError(failure.get(), "Could not save the password for " + service);
    return result(KeychainStatus::failure, "Could not save the password for " + service + ".");
  }
  return result(KeychainStatus::ok);
}

KeychainResult removeItems(const CancelAtDeadline& deadline, const std::string& service,
                           const std::string& account) {
  Session session;
  Matches matches;
  if (auto searched = connectAndSearch(session, deadline, service, account, matches); !searched.ok())
    return searched;
  // A locked item cannot be deleted without a prompt; saying "ok" would leave the secret behind.
  if (!Matches::empty(matches.locked)) {
    return result(KeychainStatus::locked,
                  "The keychain item for " + service + " is locked; it was not deleted.");
  }
  if (Matches::empty(matches.unlocked)) return result(KeychainStatus::ok);
  for (gchar** path = matches.unlocked.get(); *path != nullptr; ++path) {
    ErrorSlot error;
    if (!secret_service_delete_item_dbus_path_sync(session.service.get(), *path, deadline.cancellable(),
                                                   error.out())) {
      auto failure = error.take();
      if (!failure) continue;
      auto outcome = fromError(failure.get(), "Could not delete the keychain item for " + service);
      if (outcome.status != KeychainStatus::notFound) return outcome;  // gone meanwhile is fine
    }
  }
  return result(KeychainStatus::ok);
}

KeychainResult listAccounts(const CancelAtDeadline& deadline, const std::string& service,
                            std::vector<std::string>& accounts) {
  Session session;
  Matches matches;
  if (auto searched = connectAndSearch(session, deadline, service, std::nullopt, matches); !searched.ok())
    return searched;
  std::set<std::string> names;
  if (Matches::empty(matches.unlocked)) return result(KeychainStatus::ok);
  for (gchar** path = matches.unlocked.get(); *path != nullptr; ++path) {
    ErrorSlot error;
    VariantPtr value = property(session, deadline, *path, itemInterface, "Attributes", error);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("a{ss}"))) continue;
    const gchar* name = nullptr;
    if (g_variant_lookup(value.get(), "account", "&s", &name) && name != nullptr) names.insert(name);
  }
  accounts.assign(names.begin(), names.end());
  return result(KeychainStatus::ok);
}

KeychainResult unlockDefault(const CancelAtDeadline& deadline) {
  Session session;
  StringPtr collection;
  bool locked = true;
  if (auto opened = connectToDefaultCollection(session, deadline, collection, locked); !opened.ok())
    return opened;
  if (!locked) return result(KeychainStatus::ok);

  const gchar* paths[] = {collection.get(), nullptr};
  gchar** unlocked = nullptr;
  ErrorSlot error;
  const gint count = secret_service_unlock_dbus_paths_sync(session.service.get(), paths,
                                                           deadline.cancellable(), &unlocked, error.out());
  StrvPtr unlockedPaths(unlocked);
  if (auto failure = error.take()) return fromError(failure.get(), "Could not unlock the keyring");
  if (count <= 0) return result(KeychainStatus::locked, "The keyring was not unlocked.");
  return result(KeychainStatus::ok);
}

std::string secondsText(std::chrono::milliseconds timeout) {
  const auto seconds = std::max<std::chrono::milliseconds::rep>((timeout.count() + 999) / 1000, 1);
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

KeychainResult timedOut(std::chrono::milliseconds timeout) {
  return result(KeychainStatus::failure,
                "The Secret Service did not answer within " + secondsText(timeout) + ".");
}

// Runs one call under the lock, within the timeout in all: waiting for the lock counts, and every
// D-Bus call is cancelled once the time is up.
template <typename Body>
KeychainResult withDeadline(std::timed_mutex& mutex, std::chrono::milliseconds timeout, Body&& body) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex, deadline);
  if (!lock.owns_lock()) return timedOut(timeout);
  CancelAtDeadline watch(deadline);
  KeychainResult outcome = body(watch);
  if (!outcome.ok() && watch.fired()) {
    // The shared service object may be stuck in a call that never ended; start afresh next time.
    secret_service_disconnect();
    return timedOut(timeout);
  }
  return outcome;
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds unlockTimeout)
    : timeout_(timeout), unlockTimeout_(unlockTimeout) {}

KeychainResult SecretServiceKeychain::read(const std::string& service, const std::string& account) {
  ThreadChecks::assertMayBlock("Keychain read");
  return withDeadline(mutex_, timeout_,
                      [&](const CancelAtDeadline& deadline) { return readItem(deadline, service, account); });
}

KeychainResult SecretServiceKeychain::write(const std::string& service, const std::string& account,
                                            const std::string& secret, const std::string& label) {
  ThreadChecks::assertMayBlock("Keychain write");
  return withDeadline(mutex_, timeout_, [&](const CancelAtDeadline& deadline) {
    return writeItem(deadline, service, account, secret, label);
  });
}

KeychainResult SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
  ThreadChecks::assertMayBlock("Keychain remove");
  return withDeadline(mutex_, timeout_, [&](const CancelAtDeadline& deadline) {
    return removeItems(deadline, service, account);
  });
}

std::vector<std::string> SecretServiceKeychain::accounts(const std::string& service) {
  ThreadChecks::assertMayBlock("Keychain accounts");
  std::vector<std::string> names;
  const KeychainResult outcome = withDeadline(mutex_, timeout_, [&](const CancelAtDeadline& deadline) {
    return listAccounts(deadline, service, names);
  });
  if (!outcome.ok()) {
    const std::string message = "No accounts listed for " + service + ": " + outcome.message;
    if (outcome.status == KeychainStatus::noService) {
      keychainLog().debug(message);
    } else {
      keychainLog().warning(message);
    }
    return {};
  }
  return names;
}

KeychainResult SecretServiceKeychain::unlock() {
  ThreadChecks::assertMayBlock("Keychain unlock");
  return withDeadline(mutex_, unlockTimeout_,
                      [&](const CancelAtDeadline& deadline) { return unlockDefault(deadline); });
}

}  // namespace murmelvane::platform
