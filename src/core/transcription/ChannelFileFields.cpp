// Strict field readers for the channel files.
#include "core/transcription/ChannelFileFields.h"

#include <cmath>

#include "platform/Text.h"

namespace murmelvane {
using platform::Json;

std::optional<double> ChannelFileFields::optionalNumber(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<double>();
}

std::optional<std::int64_t> ChannelFileFields::optionalInteger(const Json& object, const char* key,
                                                               bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e18) {
      return static_cast<std::int64_t>(value);
    }
  }
  ok = false;
  return std::nullopt;
}

std::optional<bool> ChannelFileFields::optionalBool(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<bool>();
}

std::optional<std::string> ChannelFileFields::optionalString(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> ChannelFileFields::optionalStrings(const Json& object,
                                                                           const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) {
    ok = false;
    return std::nullopt;
  }
  std::vector<std::string> values;
  for (const auto& item : *it) {
    if (!item.is_string()) {
      ok = false;
      return std::nullopt;
    }
    values.push_back(item.get<std::string>());
  }
  return values;
}

double ChannelFileFields::requiredNumber(const Json& object, const char* key, bool& ok) {
  const auto value = optionalNumber(object, key, ok);
  if (!value) ok = false;
  return value.value_or(0);
}

const Json* ChannelFileFields::requiredArray(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) {
    ok = false;
    return nullptr;
  }
  return &*it;
}

std::int64_t ChannelFileFields::requiredInteger(const Json& object, const char* key, bool& ok) {
  const auto value = optionalInteger(object, key, ok);
  if (!value) ok = false;
  return value.value_or(0);
}

bool ChannelFileFields::requiredBool(const Json& object, const char* key, bool& ok) {
  const auto value = optionalBool(object, key, ok);
  if (!value) ok = false;
  return value.value_or(false);
}

std::string ChannelFileFields::requiredString(const Json& object, const char* key, bool& ok) {
  auto value = optionalString(object, key, ok);
  if (!value) ok = false;
  return value ? std::move(*value) : std::string();
}

std::vector<std::string> ChannelFileFields::requiredStrings(const Json& object, const char* key, bool& ok) {
  auto value = optionalStrings(object, key, ok);
  if (!value) ok = false;
  return value ? std::move(*value) : std::vector<std::string>();
}

namespace {

// An object of name → value under `key`; any value `readItem` refuses makes the whole map damaged.
template <typename T, typename ReadItem>
std::optional<std::map<std::string, T>> optionalMap(const Json& object, const char* key, bool& ok,
                                                    ReadItem readItem) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) {
    ok = false;
    return std::nullopt;
  }
  std::map<std::string, T> values;
  for (const auto& [name, item] : it->items()) {
    auto value = readItem(item);
    if (!value) {
      ok = false;
      return std::nullopt;
    }
    values[name] = std::move(*value);
  }
  return values;
}

}  // namespace

std::optional<std::map<std::string, std::int64_t>> ChannelFileFields::optionalIntegerMap(const Json& object,
                                                                                         const char* key,
                                                                                         bool& ok) {
  return optionalMap<std::int64_t>(object, key, ok, [&ok](const Json& item) {
    return optionalInteger(Json{{"v", item}}, "v", ok);
  });
}

std::optional<std::map<std::string, std::string>> ChannelFileFields::optionalStringMap(const Json& object,
                                                                                       const char* key,
                                                                                       bool& ok) {
  return optionalMap<std::string>(object, key, ok, [](const Json& item) -> std::optional<std::string> {
    if (!item.is_string()) return std::nullopt;
    return item.get<std::string>();
  });
}

std::string ChannelFileFields::prettyWithEscapedSlashes(const Json& value) {
  // A "/" can only stand inside a string in JSON text, so escaping every one changes no structure.
  return platform::Text::replaceAll(platform::JsonFile::pretty(value), "/", "\\/");
}

ChannelFileFields::ObjectReading ChannelFileFields::readObject(const std::filesystem::path& path) {
  auto read = platform::JsonFile::readObject(path);
  switch (read.status) {
    case platform::JsonFile::Status::missing:
      return {};
    case platform::JsonFile::Status::object:
      return {std::move(read.object), std::nullopt};
    case platform::JsonFile::Status::notObject:
      return {std::nullopt, std::string("not a JSON object")};
    case platform::JsonFile::Status::unreadable:
      break;
  }
  return {std::nullopt, read.error.empty() ? std::string("cannot be read") : read.error};
}

}  // namespace murmelvane
