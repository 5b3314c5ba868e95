// JSON files: the read outcomes callers treat apart, sorted pretty output and lenient serialization.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

using murmelvane::Error;
using murmelvane::platform::Json;
using murmelvane::platform::JsonFile;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;

TEST(JsonFile, ReadObjectOutcomes) {
  TempDir dir;
  using Status = JsonFile::Status;
  struct Case {
    std::string name;
    std::optional<std::string> contents;  // nullopt: not created
    Status status;
  };
  const Case cases[] = {
      {"missing.json", std::nullopt, Status::missing},
      {"no-folder/settings.json", std::nullopt, Status::missing},
      {"malformed.json", "{\"a\": 1,", Status::unreadable},
      {"empty.json", "", Status::unreadable},
      {"trailing.json", "{} {}", Status::unreadable},
      {"bad-utf8.json", "{\"a\": \"\xFF\"}", Status::unreadable},
      {"array.json", "[1, 2]", Status::notObject},
      {"string.json", "\"text\"", Status::notObject},
      {"null.json", "null", Status::notObject},
      {"object.json", "{\"b\": 1, \"a\": {\"c\": [true]}}", Status::object},
      {"empty-object.json", " {}\n", Status::object},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = dir.path() / c.name;
    if (c.contents) writeFile(path, *c.contents);
    JsonFile::ReadResult result = JsonFile::readObject(path);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.isObject(), c.status == Status::object);
    if (c.status == Status::object) {
      EXPECT_TRUE(result.object.is_object());
      EXPECT_TRUE(result.error.empty());
    } else {
      EXPECT_EQ(result.object, Json::object());  // nothing half-read leaks out
      EXPECT_FALSE(result.error.empty());
    }
    // A file that does not parse is left exactly as it was.
    if (c.contents) {
      EXPECT_EQ(readFile(path), *c.contents);
    }
  }
  JsonFile::ReadResult object = JsonFile::readObject(dir.path() / "object.json");
  EXPECT_EQ(object.object["a"]["c"][0], true);
  EXPECT_NE(JsonFile::readObject(dir.path() / "malformed.json").error.find("malformed.json"),
            std::string::npos);
}

TEST(JsonFile, ADirectoryOrAnUnreadableFileIsUnreadable) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder.json");
  JsonFile::ReadResult folder = JsonFile::readObject(dir.path() / "folder.json");
  EXPECT_EQ(folder.status, JsonFile::Status::unreadable);
  EXPECT_FALSE(folder.error.empty());

  if (::geteuid() != 0) {  // root reads files whatever their mode
    fs::path locked = dir.path() / "locked.json";
    writeFile(locked, "{}");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(JsonFile::readObject(locked).status, JsonFile::Status::unreadable);
  }
}

TEST(JsonFile, ReadValueThrowsWithTheCause) {
  TempDir dir;
  writeFile(dir.path() / "list.json", "[1, \"two\"]");
  writeFile(dir.path() / "bad.json", "[1,");
  EXPECT_EQ(JsonFile::readValue(dir.path() / "list.json"), Json::parse("[1, \"two\"]"));
  struct Case {
    fs::path path;
    int code;
  };
  const Case cases[] = {{dir.path() / "none.json", 1}, {dir.path(), 2}, {dir.path() / "bad.json", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      JsonFile::readValue(c.path);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), "JsonFile");
      EXPECT_EQ(error.code(), c.code);
    }
  }
}

TEST(JsonFile, WritePrettySortsKeysAndEndsWithANewline) {
  TempDir dir;
  fs::path path = dir.path() / "metadata.json";
  Json value =
      Json::parse(R"({"zeta": 1, "alpha": {"y": [1, 2.5, "ü"], "b": false}, "mid": {}, "list": []})");
  JsonFile::writePretty(path, value, 0600);
  EXPECT_EQ(readFile(path),
            "{\n"
            "  \"alpha\": {\n"
            "    \"b\": false,\n"
            "    \"y\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      \"ü\"\n"
            "    ]\n"
            "  },\n"
            "  \"list\": [],\n"
            "  \"mid\": {},\n"
            "  \"zeta\": 1\n"
            "}\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A rewrite replaces the whole file and reads back equal.
  JsonFile::writePretty(path, Json{{"only", "one"}});
  EXPECT_EQ(readFile(path), "{\n  \"only\": \"one\"\n}\n");
  EXPECT_EQ(JsonFile::readObject(path).object, (Json{{"only", "one"}}));
}

TEST(JsonFile, SerializationNeverThrowsOnInvalidUtf8) {
  Json value = {{"name", std::string("Zo\xFF"
                                     "e")},
                {"a", 1}};
  EXPECT_EQ(JsonFile::compact(value), "{\"a\":1,\"name\":\"Zo\uFFFDe\"}");
  EXPECT_EQ(JsonFile::pretty(value), "{\n  \"a\": 1,\n  \"name\": \"Zo\uFFFDe\"\n}");
  EXPECT_EQ(JsonFile::compact(Json::array({1, "x", nullptr})), "[1,\"x\",null]");

  TempDir dir;
  JsonFile::writePretty(dir.path() / "x.json", value);
  EXPECT_TRUE(JsonFile::readObject(dir.path() / "x.json").isObject());
}

TEST(JsonFile, ParseReturnsDiscardedOnMalformedText) {
  for (const char* text : {"", "{", "{\"a\":}", "{} x", "[1,]", "{'a': 1}", "{\"a\": \"\xFF\"}"}) {
    EXPECT_TRUE(JsonFile::parse(text).is_discarded()) << text;
  }
  EXPECT_EQ(JsonFile::parse(" {\"b\":2,\"a\":1} "), (Json{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(JsonFile::parse("[1]"), Json::array({1}));
  EXPECT_EQ(JsonFile::parse("\"Zoë\""), Json("Zoë"));
}

namespace {

std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "") {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

}  // namespace

// 80,000 levels of brackets once overflowed the stack of every command reading settings.json, and
// a 10,000-deep value kept on rewrite grew a metadata file a thousandfold.
TEST(JsonFile, ValuesNestedDeeperThanTheLimitAreDamagedAndLeftAlone) {
  const std::size_t limit = JsonFile::depthLimit;
  EXPECT_FALSE(JsonFile::parse(nested(limit)).is_discarded());
  EXPECT_FALSE(JsonFile::parse(nested(limit, "{\"k\":", "}", "1")).is_discarded());
  EXPECT_TRUE(JsonFile::parse(nested(limit + 1)).is_discarded());
  EXPECT_TRUE(JsonFile::parse(nested(limit + 1, "{\"k\":", "}", "1")).is_discarded());
  EXPECT_TRUE(JsonFile::parse(nested(80000)).is_discarded());
  EXPECT_TRUE(JsonFile::parse(nested(80000) + "garbage").is_discarded());
  std::string why;
  EXPECT_TRUE(JsonFile::parse(nested(10000, "[", "]", "1"), why).is_discarded());
  EXPECT_NE(why.find("nested deeper than"), std::string::npos) << why;
  // Brackets inside strings, escaped quotes included, are text and do not count.
  const std::string brackets = "\"" + std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"";
  EXPECT_EQ(JsonFile::parse("{\"a\": " + brackets + "}")["a"].get<std::string>().size(), 10001u);

  TempDir dir;
  const fs::path metadata = dir.path() / "metadata.json";
  const std::string deep = "{\"title\": \"Sync\", \"extra\": " + nested(10000, "[", "]", "1") + "}";
  writeFile(metadata, deep);
  const JsonFile::ReadResult read = JsonFile::readObject(metadata);
  EXPECT_EQ(read.status, JsonFile::Status::unreadable);
  EXPECT_NE(read.error.find("metadata.json"), std::string::npos) << read.error;
  EXPECT_EQ(readFile(metadata), deep);
  try {
    JsonFile::readValue(metadata);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.domain(), "JsonFile");
    EXPECT_EQ(error.code(), 3);
  }

  for (const char* name : {"nested-arrays-300.json", "nested-objects-300.json"}) {
    SCOPED_TRACE(name);
    const fs::path fixture = fs::path(MURMELVANE_TEST_FIXTURES) / "regressions/json" / name;
    EXPECT_EQ(JsonFile::readObject(fixture).status, JsonFile::Status::unreadable);
  }
}

TEST(JsonFile, OnlyRegularFilesWithinTheCapAreRead) {
  TempDir dir;
  const fs::path fifo = dir.path() / "settings.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "activity.json");
  writeFile(dir.path() / "real.json", "{\"a\": 1}");
  fs::create_symlink(dir.path() / "real.json", dir.path() / "metadata.json");
  writeFile(dir.path() / "big.json", "{\"a\": \"" + std::string(2000, 'x') + "\"}");

  using Links = murmelvane::platform::RegularFile::Links;
  EXPECT_EQ(JsonFile::readObject(fifo).status, JsonFile::Status::unreadable);
  EXPECT_EQ(JsonFile::readObject(fifo, Links::follow).status, JsonFile::Status::unreadable);
  EXPECT_EQ(JsonFile::readObject(dir.path() / "activity.json", Links::follow).status,
            JsonFile::Status::unreadable);
  // A link in place of a session file is refused by default; configuration files may be links.
  const JsonFile::ReadResult linked = JsonFile::readObject(dir.path() / "metadata.json");
  EXPECT_EQ(linked.status, JsonFile::Status::unreadable);
  EXPECT_NE(linked.error.find("symbolic link"), std::string::npos) << linked.error;
  EXPECT_EQ(JsonFile::readObject(dir.path() / "metadata.json", Links::follow).object, (Json{{"a", 1}}));
  EXPECT_EQ(JsonFile::readObject(dir.path() / "big.json", Links::refuse, 1000).status,
            JsonFile::Status::unreadable);
  EXPECT_TRUE(JsonFile::readObject(dir.path() / "big.json").isObject());
  EXPECT_EQ(JsonFile::readObject(dir.path() / "absent.json", Links::follow).status,
            JsonFile::Status::missing);
}
