// AT-SPI2 over D-Bus: the registry lists applications, each object answers the Accessible,
// Text and Document interfaces.
#include "platform/accessibility/AtspiAccessibilityTree.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/Text.h"

namespace murmelvane::platform {

namespace {

constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";

struct VariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

int codeOf(GError* error) {
  if (error == nullptr) return AccessibilityCode::success;
  int code = AccessibilityCode::failure;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    code = AccessibilityCode::cannotComplete;
  } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY)) {
    code = AccessibilityCode::attributeUnsupported;
  } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    code = AccessibilityCode::invalidElement;
  }
  g_error_free(error);
  return code;
}

std::optional<std::string> trimmedOrNone(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string trimmed = Text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::vector<AccessibilityElement> elementsOf(GVariant* array, int timeoutMilliseconds) {
  std::vector<AccessibilityElement> elements;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* name = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(&iter, "(&s&o)", &name, &path)) {
    // A null path marks a child that is gone.
    if (std::string_view(path) == "/org/a11y/atspi/null") continue;
    elements.push_back({name, path, timeoutMilliseconds});
  }
  return elements;
}

}  // namespace

struct AtspiAccessibilityTree::Connection {
  GDBusConnection* bus = nullptr;
  ~Connection() {
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
  }
  struct Request {
    const char* interface;
    const char* method;
    GVariant* parameters;  // floating, consumed by the call
    const char* replyType;
    Variant reply;
    int code = 0;
  };

  // Sends every request at once and waits for all the replies: one round trip instead of one each.
  void callAll(const AccessibilityElement& element, std::vector<Request>& requests) const {
    struct Slot {
      Request* request;
      std::size_t* pending;
    };
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::size_t pending = requests.size();
    std::vector<Slot> slots(requests.size());
    for (std::size_t index = 0; index < requests.size(); ++index) {
      Request& request = requests[index];
      slots[index] = {&request, &pending};
      g_dbus_connection_call(
          bus, element.busName.c_str(), element.path.c_str(), request.interface, request.method,
          request.parameters, request.replyType != nullptr ? G_VARIANT_TYPE(request.replyType) : nullptr,
          G_DBUS_CALL_FLAGS_NO_AUTO_START, element.timeoutMilliseconds, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* slot = static_cast<Slot*>(data);
            GError* error = nullptr;
            slot->request->reply.reset(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            slot->request->code = codeOf(error);
            *slot->pending -= 1;
          },
          &slots[index]);
    }
    // Every call ends, with a reply or an error, within the element's timeout.
    while (pending > 0) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // One call; the reply (or nullptr) and its code.
  Variant call(const AccessibilityElement& element, const char* interface, const char* method,
               GVariant* parameters, const char* replyType, int& code) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, element.busName.c_str(), element.path.c_str(), interface, method, parameters,
        replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        element.timeoutMilliseconds, nullptr, &error);
    code = codeOf(error);
    return Variant(reply);
  }
};

AtspiAccessibilityTree::AtspiAccessibilityTree(std::optional<std::string> busAddress)
    : busAddress_(std::move(busAddress)) {}

AtspiAccessibilityTree::~AtspiAccessibilityTree() = default;

bool AtspiAccessibilityTree::connect() {
  if (connection_ && !g_dbus_connection_is_closed(connection_->bus)) return true;
  connection_.reset();
  std::string address;
  if (busAddress_) {
    address = *busAddress_;
  } else if (const char* fromEnvironment = g_getenv("AT_SPI_BUS_ADDRESS");
             fromEnvironment && *fromEnvironment) {
    address = fromEnvironment;
  } else {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
      g_clear_error(&error);
      return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    g_object_unref(session);
    if (reply == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    address = text != nullptr ? text : "";
    g_variant_unref(reply);
  }
  if (address.empty()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // Closing the connection must not end our process.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  connection_ = std::make_unique<Connection>();
  connection_->bus = bus;
  pidByBusName_.clear();
  return true;
}

bool AtspiAccessibilityTree::isAvailable() {
  return connect();
}

std::optional<AccessibilityElement> AtspiAccessibilityTree::application(pid_t pid, int timeoutMilliseconds) {
  if (!connect()) return std::nullopt;
  int code = 0;
  const AccessibilityElement desktop{registryName, rootPath, timeoutMilliseconds};
  Variant reply = connection_->call(desktop, accessibleInterface, "GetChildren", nullptr, "(a(so))", code);
  if (!reply) return std::nullopt;
  Variant list(g_variant_get_child_value(reply.get(), 0));
  for (AccessibilityElement& app : elementsOf(list.get(), timeoutMilliseconds)) {
    auto known = pidByBusName_.find(app.busName);
    if (known == pidByBusName_.end()) {
      const AccessibilityElement daemon{"org.freedesktop.DBus", "/org/freedesktop/DBus", timeoutMilliseconds};
      int pidCode = 0;
      Variant pidReply = connection_->call(daemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                           g_variant_new("(s)", app.busName.c_str()), "(u)", pidCode);
      if (!pidReply) continue;
      guint32 value = 0;
      g_variant_get(pidReply.get(), "(u)", &value);
      known = pidByBusName_.emplace(app.busName, static_cast<pid_t>(value)).first;
    }
    if (known->second == pid) return app;
  }
  return std::nullopt;
}

int AtspiAccessibilityTree::children(const AccessibilityElement& element,
                                     std::vector<AccessibilityElement>& out) {
  out.clear();
  if (!connect()) return AccessibilityCode::apiDisabled;
  int code = 0;
  Variant reply = connection_->call(element, accessibleInterface, "GetChildren", nullptr, "(a(so))", code);
  if (!reply) return code;
  Variant list(g_variant_get_child_value(reply.get(), 0));
  out = elementsOf(list.get(), element.timeoutMilliseconds);
  return AccessibilityCode::success;
}

int AtspiAccessibilityTree::roleName(const AccessibilityElement& element, std::string& out) {
  out.clear();
  if (!connect()) return AccessibilityCode::apiDisabled;
  int code = 0;
  Variant reply = connection_->call(element, accessibleInterface, "GetRoleName", nullptr, "(s)", code);
  if (!reply) return code;
  const char* text = nullptr;
  g_variant_get(reply.get(), "(&s)", &text);
  out = text != nullptr ? text : "";
  return AccessibilityCode::success;
}

bool AtspiAccessibilityTree::stringProperty(const AccessibilityElement& element, const char* name,
                                            std::string& out, int& code) {
  Variant reply = connection_->call(element, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", accessibleInterface, name), "(v)", code);
  if (!reply) return false;
  Variant inner(g_variant_get_child_value(reply.get(), 0));
  Variant unboxed(g_variant_get_variant(inner.get()));
  if (g_variant_is_of_type(unboxed.get(), G_VARIANT_TYPE_STRING))
    out = g_variant_get_string(unboxed.get(), nullptr);
  return true;
}

int AtspiAccessibilityTree::read(const AccessibilityElement& element, AccessibilityAttributes& out) {
  out = {};
  if (!connect()) return AccessibilityCode::apiDisabled;
  constexpr const char* properties = "org.freedesktop.DBus.Properties";
  // Property by property: a GetAll request crashes some toolkits' bridges.
  std::vector<Connection::Request> requests;
  requests.push_back({accessibleInterface, "GetRoleName", nullptr, "(s)", nullptr, 0});
  requests.push_back(
      {properties, "Get", g_variant_new("(ss)", accessibleInterface, "Name"), "(v)", nullptr, 0});
  requests.push_back(
      {properties, "Get", g_variant_new("(ss)", accessibleInterface, "Description"), "(v)", nullptr, 0});
  requests.push_back({accessibleInterface, "GetState", nullptr, "(au)", nullptr, 0});
  requests.push_back({accessibleInterface, "GetAttributes", nullptr, "(a{ss})", nullptr, 0});
  requests.push_back({accessibleInterface, "GetChildren", nullptr, "(a(so))", nullptr, 0});
  connection_->callAll(element, requests);
  if (!requests[0].reply) return requests[0].code;
  if (!requests[1].reply) return requests[1].code;

  const char* text = nullptr;
  g_variant_get(requests[0].reply.get(), "(&s)", &text);
  out.roleName = text != nullptr ? text : "";
  const auto stringOf = [](const Variant& reply) {
    Variant inner(g_variant_get_child_value(reply.get(), 0));
    Variant unboxed(g_variant_get_variant(inner.get()));
    return g_variant_is_of_type(unboxed.get(), G_VARIANT_TYPE_STRING)
               ? std::string(g_variant_get_string(unboxed.get(), nullptr))
               : std::string();
  };
  out.name = stringOf(requests[1].reply);
  if (requests[2].reply) out.description = stringOf(requests[2].reply);

  if (requests[3].reply) {
    Variant words(g_variant_get_child_value(requests[3].reply.get(), 0));
    gsize count = 0;
    const auto* bits =
        static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
    const auto has = [&](unsigned state) {
      return state / 32 < count && (bits[state / 32] >> (state % 32)) & 1U;
    };
    if (has(ATSPI_STATE_EDITABLE)) out.states.push_back("editable");
    if (has(ATSPI_STATE_ACTIVE)) out.states.push_back("active");
    if (has(ATSPI_STATE_SHOWING)) out.states.push_back("showing");
  }

  // Object attributes carry a web element's DOM classes; a failure leaves them empty.
  if (requests[4].reply) {
    Variant pairs(g_variant_get_child_value(requests[4].reply.get(), 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, pairs.get());
    const char* key = nullptr;
    const char* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) out.attributes.emplace(key, value);
  }

  if (requests[5].reply) {
    Variant array(g_variant_get_child_value(requests[5].reply.get(), 0));
    out.children = elementsOf(array.get(), element.timeoutMilliseconds);
  }

  // Only texts that can hold a name carry their value; an entry's text is never read.
  static const std::set<std::string, std::less<>> textRoles = {"label", "static", "caption", "heading",
                                                               "paragraph"};
  const bool editable = std::find(out.states.begin(), out.states.end(), "editable") != out.states.end();
  int code = 0;
  if (textRoles.contains(out.roleName) || (out.roleName == "text" && !editable)) {
    Variant content = connection_->call(element, "org.a11y.atspi.Text", "GetText",
                                        g_variant_new("(ii)", 0, -1), "(s)", code);
    if (content) {
      g_variant_get(content.get(), "(&s)", &text);
      out.value = text;
    } else {
      // A label without the Text interface shows its name.
      out.value = out.name;
    }
  }
  if (out.roleName == "document web" || out.roleName == "document frame") {
    Variant url = connection_->call(element, "org.a11y.atspi.Document", "GetAttributeValue",
                                    g_variant_new("(s)", "DocURL"), "(s)", code);
    if (url) {
      g_variant_get(url.get(), "(&s)", &text);
      out.url = trimmedOrNone(text);
    }
  }
  return AccessibilityCode::success;
}

int AtspiAccessibilityTree::windows(const AccessibilityElement& application,
                                    std::vector<AccessibilityWindow>& out) {
  out.clear();
  std::vector<AccessibilityElement> tops;
  if (const int code = children(application, tops); code != AccessibilityCode::success) return code;
  for (const AccessibilityElement& top : tops) {
    AccessibilityWindow window;
    if (roleName(top, window.roleName) != AccessibilityCode::success) continue;
    window.element = top;
    int code = 0;
    if (stringProperty(top, "Name", window.title, code)) window.title = Text::trim(window.title);
    // AT-SPI does not say whether a window has a minimize button.
    window.minimizeButton = MinimizeButtonState::unknown;
    out.push_back(std::move(window));
  }
  return AccessibilityCode::success;
}

}  // namespace murmelvane::platform
