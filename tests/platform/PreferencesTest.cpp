// The preferences store: typed reads, defaults, the file on disk, writers in other threads and
// processes, observers and malformed files.
// label: integration
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::platform::Dates;
using murmelvane::platform::Json;
using murmelvane::platform::Paths;
using murmelvane::platform::Preferences;
using murmelvane::platform::RegularFile;
using murmelvane::platform::TimePoint;
using murmelvane::testing::readFile;
using murmelvane::testing::TemporaryHome;
using murmelvane::testing::writeFile;

namespace {

// The second process of the cross-process cases is this test program started again with
// MURMELVANE_TEST_CHILD set: it does its part before any test runs and exits.
class PreferencesChildMode : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* mode = std::getenv("MURMELVANE_TEST_CHILD");
    // Other files of this program have child modes of their own.
    if (mode == nullptr || !std::string(mode).starts_with("preferences-")) return;
    int status = 0;
    try {
      Preferences preferences("test.domain", fs::path(std::getenv("MURMELVANE_TEST_DIR")));
      const std::string prefix = std::getenv("MURMELVANE_TEST_PREFIX");
      if (std::string(mode) == "preferences-write-keys") {
        const int count = std::atoi(std::getenv("MURMELVANE_TEST_COUNT"));
        for (int i = 0; i < count; ++i) preferences.set(prefix + std::to_string(i), i);
      } else if (std::string(mode) == "preferences-set-string") {
        preferences.set(prefix, std::string(std::getenv("MURMELVANE_TEST_VALUE")));
      } else {
        status = 2;
      }
    } catch (const std::exception& error) {
      std::cerr << "child: " << error.what() << "\n";
      status = 1;
    }
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
};
[[maybe_unused]] const auto* const preferencesChildMode = ::testing::AddGlobalTestEnvironment(new PreferencesChildMode);

pid_t startChild(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::vector<char*> argv{program.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int waitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runChild(const std::vector<std::string>& settings) {
  const pid_t pid = startChild(settings);
  return pid < 0 ? -1 : waitForChild(pid);
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Collects observer calls from any thread.
class Recorder {
 public:
  Preferences::Observer observer() {
    return [this](const std::string& key) {
      std::lock_guard lock(mutex_);
      keys_.push_back(key);
      changed_.notify_all();
    };
  }
  bool waitFor(const std::string& key, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); });
  }
  std::vector<std::string> keys() {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> keys_;
};

class PreferencesTest : public ::testing::Test {
 protected:
  TemporaryHome home;
  fs::path directory = Paths::preferencesDirectory();
  fs::path file = directory / "test.domain.json";
};

}  // namespace

TEST_F(PreferencesTest, TypedReadsOfEveryStoredKind) {
  writeFile(file, R"({
    "bool": true,
    "int": 42,
    "negative": -7,
    "integralFloat": 2.0,
    "fraction": 2.5,
    "huge": 18446744073709551615,
    "tooBigFloat": 1e300,
    "string": "hello",
    "date": {"$date": "2026-12-14T08:44:41.123Z"},
    "badDate": {"$date": "yesterday"},
    "data": {"$data": "AAH/"},
    "badData": {"$data": "A?=="},
    "array": [1, "two"],
    "object": {"a": 1},
    "dateAndMore": {"$date": "2026-12-14T08:44:41.123Z", "other": 1},
    "dateNumber": {"$date": 5},
    "null": null
  })");
  Preferences preferences("test.domain");

  struct Expected {
    std::string key;
    std::optional<bool> boolean;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
    std::optional<std::string> string;
    bool date, data, array, dictionary;
  };
  const std::vector<Expected> table{
      {"bool", true, {}, {}, {}, false, false, false, false},
      {"int", {}, 42, 42.0, {}, false, false, false, false},
      {"negative", {}, -7, -7.0, {}, false, false, false, false},
      {"integralFloat", {}, 2, 2.0, {}, false, false, false, false},
      {"fraction", {}, {}, 2.5, {}, false, false, false, false},
      {"huge", {}, {}, 18446744073709551615.0, {}, false, false, false, false},
      {"tooBigFloat", {}, {}, 1e300, {}, false, false, false, false},
      {"string", {}, {}, {}, "hello", false, false, false, false},
      {"date", {}, {}, {}, {}, true, false, false, false},
      {"badDate", {}, {}, {}, {}, false, false, false, false},
      {"data", {}, {}, {}, {}, false, true, false, false},
      {"badData", {}, {}, {}, {}, false, false, false, false},
      {"array", {}, {}, {}, {}, false, false, true, false},
      {"object", {}, {}, {}, {}, false, false, false, true},
      {"dateAndMore", {}, {}, {}, {}, false, false, false, true},
      {"dateNumber", {}, {}, {}, {}, false, false, false, true},
      {"null", {}, {}, {}, {}, false, false, false, false},
      {"missing", {}, {}, {}, {}, false, false, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(preferences.boolValue(row.key), row.boolean);
    EXPECT_EQ(preferences.integerValue(row.key), row.integer);
    EXPECT_EQ(preferences.doubleValue(row.key), row.number);
    EXPECT_EQ(preferences.stringValue(row.key), row.string);
    EXPECT_EQ(preferences.dateValue(row.key).has_value(), row.date);
    EXPECT_EQ(preferences.dataValue(row.key).has_value(), row.data);
    EXPECT_EQ(preferences.arrayValue(row.key).has_value(), row.array);
    EXPECT_EQ(preferences.dictionaryValue(row.key).has_value(), row.dictionary);
    EXPECT_EQ(preferences.contains(row.key), row.key != "missing");
  }
  EXPECT_EQ(Dates::iso8601(*preferences.dateValue("date"), true), "2026-12-14T08:44:41.123Z");
  EXPECT_EQ(*preferences.dataValue("data"), (std::vector<std::uint8_t>{0x00, 0x01, 0xff}));
  EXPECT_EQ(*preferences.arrayValue("array"), Json::parse(R"([1, "two"])"));
  EXPECT_EQ(*preferences.dictionaryValue("object"), Json::parse(R"({"a": 1})"));
  EXPECT_EQ(*preferences.rawValue("date"), Json::parse(R"({"$date": "2026-12-14T08:44:41.123Z"})"));
  EXPECT_TRUE(preferences.rawValue("null")->is_null());
}

TEST_F(PreferencesTest, WritesRoundTripIntoAPrivateSortedFile) {
  Preferences preferences("test.domain");
  EXPECT_EQ(preferences.filePath(), file);
  EXPECT_FALSE(fs::exists(directory));

  const TimePoint when = Dates::parseISO8601("2026-01-02T03:04:05.678Z").value();
  preferences.set("zeta", true);
  preferences.set("count", 3);
  preferences.set("ratio", 0.25);
  preferences.set("name", "Ada");
  preferences.setDate("when", when + std::chrono::microseconds(900));  // kept to the millisecond
  preferences.setData("blob", {0xde, 0xad, 0xbe, 0xef, 0x00});
  preferences.setJson("list", Json::array({1, 2}));
  preferences.setJson("map", Json{{"b", 2}, {"a", 1}});

  EXPECT_EQ(modeOf(directory), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(readFile(file), R"({
  "blob": {
    "$data": "3q2+7wA="
  },
  "count": 3,
  "list": [
    1,
    2
  ],
  "map": {
    "a": 1,
    "b": 2
  },
  "name": "Ada",
  "ratio": 0.25,
  "when": {
    "$date": "2026-01-02T03:04:05.678Z"
  },
  "zeta": true
}
)");

  // A second instance reads what the first wrote.
  Preferences other("test.domain");
  EXPECT_EQ(other.boolValue("zeta"), true);
  EXPECT_EQ(other.integerValue("count"), 3);
  EXPECT_EQ(other.doubleValue("ratio"), 0.25);
  EXPECT_EQ(other.stringValue("name"), "Ada");
  EXPECT_EQ(other.dateValue("when"), when);
  EXPECT_EQ(other.dataValue("blob"), (std::vector<std::uint8_t>{0xde, 0xad, 0xbe, 0xef, 0x00}));
  EXPECT_EQ(other.dictionaryValue("map"), (Json{{"a", 1}, {"b", 2}}));

  // Every length of data survives the encoding.
  for (std::size_t length = 0; length < 7; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(0xf0 + i);
    preferences.setData("blob", bytes);
    EXPECT_EQ(other.dataValue("blob"), bytes) << length;
  }

  other.remove("name");
  EXPECT_FALSE(preferences.contains("name"));
  EXPECT_THROW(preferences.set("ratio", std::nan("")), murmelvane::Error);
  EXPECT_THROW(preferences.setJson("nothing", Json()), murmelvane::Error);
  EXPECT_EQ(preferences.doubleValue("ratio"), 0.25);

  // A file written with a wider mode by someone else becomes private again on the next write.
  fs::permissions(file, fs::perms(0644));
  preferences.set("count", 4);
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(PreferencesTest, RegisteredDefaultsAndWrongTypes) {
  Preferences preferences("test.domain");
  preferences.registerDefaults(Json{{"volume", 5}, {"label", "Default"}, {"enabled", true}});
  preferences.registerDefaults(Json{{"label", "Later"}});
  EXPECT_EQ(preferences.integerValue("volume"), 5);
  EXPECT_EQ(preferences.stringValue("label"), "Later");
  EXPECT_EQ(preferences.boolValue("enabled"), true);
  EXPECT_FALSE(preferences.contains("volume"));
  EXPECT_FALSE(preferences.boolValue("volume").has_value());  // the default has another type
  EXPECT_FALSE(fs::exists(file));                             // defaults are never written

  preferences.set("volume", 9);
  EXPECT_EQ(preferences.integerValue("volume"), 9);
  preferences.set("volume", "loud");  // stored with the wrong type: absent, not the default
  EXPECT_FALSE(preferences.integerValue("volume").has_value());
  EXPECT_EQ(preferences.stringValue("volume"), "loud");
  preferences.remove("volume");
  EXPECT_EQ(preferences.integerValue("volume"), 5);
  EXPECT_FALSE(Json::parse(readFile(file)).contains("volume"));
}

TEST_F(PreferencesTest, MalformedFileIsReadAsEmptyAndNeverReplaced) {
  for (const std::string contents : {"{\"kept\": tru", "[1, 2]", ""}) {
    SCOPED_TRACE(contents);
    writeFile(file, contents);
    Preferences preferences("test.domain");
    preferences.registerDefaults(Json{{"kept", false}});
    EXPECT_EQ(preferences.boolValue("kept"), false);
    EXPECT_FALSE(preferences.contains("kept"));
    try {
      preferences.set("new", 1);
      FAIL() << "writing over a malformed file must fail";
    } catch (const murmelvane::Error& error) {
      EXPECT_EQ(error.domain(), "Preferences");
      EXPECT_EQ(error.code(), Preferences::malformedFile);
      EXPECT_NE(error.description().find(file.string()), std::string::npos);
    }
    EXPECT_THROW(preferences.remove("kept"), murmelvane::Error);
    EXPECT_EQ(readFile(file), contents);

    // Once the file is repaired, writes work again and keep what it holds.
    writeFile(file, "{\"kept\": true}");
    preferences.set("new", 1);
    EXPECT_EQ(Json::parse(readFile(file)), (Json{{"kept", true}, {"new", 1}}));
    fs::remove(file);
  }
}

// The file is written whole at every change: one past the settings cap is refused before a byte of
// it is read, like any other file that cannot be used, and never rewritten.
TEST_F(PreferencesTest, AFileOverTheCapIsRefusedBeforeItIsRead) {
  fs::create_directories(directory);
  const std::string member = "{\"huge\": \"" + std::string(RegularFile::settingsLimit, 'x') + "\"}";
  writeFile(file, member);
  Preferences preferences("test.domain");
  EXPECT_EQ(preferences.stringValue("huge"), std::nullopt);
  ASSERT_TRUE(preferences.damage().has_value());
  EXPECT_NE(preferences.damage()->find("larger than 32 MiB"), std::string::npos) << *preferences.damage();
  try {
    preferences.set("new", 1);
    ADD_FAILURE() << "a write over the cap was accepted";
  } catch (const murmelvane::Error& error) {
    // The reason sits inside the sentence that says what to do, as one sentence.
    const std::string& said = error.description();
    EXPECT_NE(said.find("larger than 32 MiB. Repair or remove it"), std::string::npos) << said;
  }
  EXPECT_EQ(fs::file_size(file), member.size());
}

// A dotfile manager's link stays a link, and a link that leads nowhere is damage: read as empty,
// refused for writes and left as it is, never turned into a file.
TEST_F(PreferencesTest, ALinkIsWrittenThroughAndADanglingOneIsNeverReplaced) {
  fs::create_directories(directory);
  const fs::path target = home.path() / "dotfiles/test.domain.json";
  writeFile(target, R"({"kept": true})");
  fs::create_symlink(target, file);
  {
    Preferences preferences("test.domain");
    EXPECT_EQ(preferences.boolValue("kept"), true);
    preferences.set("new", 1);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Json::parse(readFile(target)), (Json{{"kept", true}, {"new", 1}}));
  }

  const fs::path gone = home.path() / "unmounted/test.domain.json";
  fs::remove(file);
  fs::create_symlink(gone, file);
  Preferences preferences("test.domain");
  EXPECT_FALSE(preferences.contains("kept"));
  ASSERT_TRUE(preferences.damage().has_value());
  EXPECT_EQ(*preferences.damage(), "it is a link to " + gone.string() + ", which does not exist");
  try {
    preferences.set("new", 2);
    FAIL() << "a write replaced a dangling link";
  } catch (const murmelvane::Error& error) {
    EXPECT_EQ(error.code(), Preferences::malformedFile);
  }
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::read_symlink(file), gone);
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(PreferencesTest, WriterThreadsNeverLoseEachOthersKeys) {
  Preferences shared("test.domain");
  std::vector<std::thread> writers;
  constexpr int perThread = 40;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // Two threads share one instance, two have their own, as separate components would.
      std::optional<Preferences> own;
      if (t >= 2) own.emplace("test.domain");
      Preferences& preferences = own ? *own : shared;
      for (int i = 0; i < perThread; ++i)
        preferences.set("t" + std::to_string(t) + "-" + std::to_string(i), i);
    });
  }
  for (auto& writer : writers) writer.join();
  const Json stored = Json::parse(readFile(file));
  EXPECT_EQ(stored.size(), 4u * perThread);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < perThread; ++i)
      EXPECT_EQ(shared.integerValue("t" + std::to_string(t) + "-" + std::to_string(i)), i);
  }
}

TEST_F(PreferencesTest, WriterProcessesNeverLoseEachOthersKeys) {
  constexpr int count = 60;
  const pid_t child =
      startChild({"MURMELVANE_TEST_CHILD=preferences-write-keys", "MURMELVANE_TEST_DIR=" + directory.string(),
                  "MURMELVANE_TEST_PREFIX=child-", "MURMELVANE_TEST_COUNT=" + std::to_string(count)});
  ASSERT_GT(child, 0);
  Preferences preferences("test.domain");
  for (int i = 0; i < count; ++i) preferences.set("parent-" + std::to_string(i), i);
  ASSERT_EQ(waitForChild(child), 0);

  const Json stored = Json::parse(readFile(file));
  EXPECT_EQ(stored.size(), 2u * count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(preferences.integerValue("child-" + std::to_string(i)), i);
    EXPECT_EQ(preferences.integerValue("parent-" + std::to_string(i)), i);
  }
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(PreferencesTest, LocalChangesNotifyObservers) {
  Preferences preferences("test.domain");
  Recorder recorder;
  const int token = preferences.addObserver(recorder.observer());
  preferences.set("a", 1);
  preferences.setJson("b", Json::array());
  preferences.remove("a");
  // Local notifications arrive before the call returns, on the calling thread.
  EXPECT_EQ(recorder.keys(), (std::vector<std::string>{"a", "b", "a"}));

  preferences.removeObserver(token);
  recorder.clear();
  preferences.set("c", 1);
  EXPECT_TRUE(recorder.keys().empty());
}

TEST_F(PreferencesTest, ChangesByAnotherProcessAreNoticedByTheWatcherAndOnRead) {
  Preferences preferences("test.domain");
  preferences.set("untouched", "same");
  preferences.set("greeting", "hello");
  Recorder recorder;
  const int token = preferences.addObserver(recorder.observer());

  // No read here: the watcher thread must notice the change by itself.
  ASSERT_EQ(
      runChild({"MURMELVANE_TEST_CHILD=preferences-set-string", "MURMELVANE_TEST_DIR=" + directory.string(),
                "MURMELVANE_TEST_PREFIX=greeting", "MURMELVANE_TEST_VALUE=bonjour"}),
      0);
  EXPECT_TRUE(recorder.waitFor("greeting"));
  EXPECT_EQ(preferences.stringValue("greeting"), "bonjour");
  for (const auto& key : recorder.keys()) EXPECT_EQ(key, "greeting");  // only what differs

  // A key added by an editor that replaces the file is reported too.
  recorder.clear();
  writeFile(directory / "edit.tmp", R"({"untouched": "same", "greeting": "bonjour", "added": 1})");
  fs::rename(directory / "edit.tmp", file);
  EXPECT_TRUE(recorder.waitFor("added"));
  preferences.removeObserver(token);

  // Without observers, a read still sees the latest file.
  Preferences reader("test.domain");
  EXPECT_EQ(reader.stringValue("greeting"), "bonjour");
  ASSERT_EQ(
      runChild({"MURMELVANE_TEST_CHILD=preferences-set-string", "MURMELVANE_TEST_DIR=" + directory.string(),
                "MURMELVANE_TEST_PREFIX=greeting", "MURMELVANE_TEST_VALUE=hallo"}),
      0);
  EXPECT_EQ(reader.stringValue("greeting"), "hallo");
  EXPECT_FALSE(reader.reload());
  EXPECT_EQ(reader.integerValue("added"), 1);
}

TEST_F(PreferencesTest, ObserversAddedAndRemovedFromAnyThread) {
  // The watcher starts and stops with the observers; observers may remove themselves.
  Preferences preferences("test.domain");
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> calls{0};
    std::atomic<int> token{0};
    token = preferences.addObserver([&](const std::string&) {
      ++calls;
      preferences.removeObserver(token);
    });
    writeFile(directory / "edit.tmp", "{\"round\": " + std::to_string(round) + "}");
    fs::rename(directory / "edit.tmp", file);
    murmelvane::testing::eventually([&] { return calls > 0; }, 10s);
    EXPECT_EQ(calls, 1);
    preferences.removeObserver(token);  // in case it failed to remove itself
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        preferences.removeObserver(preferences.addObserver([](const std::string&) {}));
    });
  }
  for (auto& thread : threads) thread.join();
}

TEST(Preferences, DirectoryGivenToTheConstructor) {
  TemporaryHome home;
  const fs::path elsewhere = home.path() / "elsewhere" / "prefs";
  Preferences preferences(Preferences::cliDomain, elsewhere);
  EXPECT_EQ(preferences.filePath(), elsewhere / "murmelvane-cli.json");
  preferences.set("k", true);
  EXPECT_TRUE(fs::exists(elsewhere / "murmelvane-cli.json"));
  EXPECT_TRUE(fs::exists(murmelvane::platform::FileLock::lockPathFor(elsewhere / "murmelvane-cli.json")));
  EXPECT_FALSE(fs::exists(Paths::preferencesDirectory()));
  EXPECT_EQ(modeOf(home.path() / "elsewhere"), 0700u);
}
