// The people directory scan over the data directory and its two caches (5 minutes on the
// interface's queue, 1 minute per root for background work).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/people/ParticipantDirectoryLoader.h"
#include "core/session/SessionContextStore.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using platform::JsonFile;
using testing::writeFile;

void writeSession(const fs::path& file, const std::string& display) {
  SessionContext context;
  context.participants = {
      *MeetingParticipant::parse(display, std::nullopt, std::nullopt, ParticipantSource::manual)};
  Json metadata = Json::object();
  SessionContextStore::store(context, metadata);
  writeFile(file, JsonFile::pretty(metadata));
}

std::int64_t countOf(const ParticipantDirectory& directory, const std::string& key) {
  auto found = directory.counts().find(key);
  return found == directory.counts().end() ? 0 : found->second.count;
}

TEST(ParticipantDirectoryLoaderTest, ScanCountsEveryReadableMetadataFile) {
  platform::TempDir root;
  writeSession(root.path() / "2025/03/04/09-15-42/metadata.json", "Ana Lima <ana@acme.io>");
  writeSession(root.path() / "2025/03/05/10-00 - Sync/2025-03-05_10-00_sync.metadata.json",
               "Ana Lima <ana@acme.io>");
  writeSession(root.path() / "work/2025/01/02/08-00-00/metadata.json", "Luis");
  writeSession(root.path() / "deep/a/b/c/d/e/f/metadata.json", "Bob");
  writeFile(root.path() / "2025/03/06/11-00-00/metadata.json", "{\"meetingContext\": ");
  writeFile(root.path() / "2025/03/07/11-00-00/metadata.json", "[]");
  writeSession(root.path() / ".hidden/2025/03/04/metadata.json", "Hidden Person");
  writeSession(root.path() / "2025/03/08/.old/metadata.json", "Hidden Person");
  writeSession(root.path() / "2025/03/08/12-00-00/.metadata.json", "Hidden Person");

  const ParticipantDirectory directory = ParticipantDirectoryLoader::buildDirectory(root.path());
  EXPECT_EQ(countOf(directory, "ana lima <ana@acme.io>"), 2);
  EXPECT_EQ(countOf(directory, "luis"), 1);
  EXPECT_EQ(countOf(directory, "bob"), 1);
  EXPECT_EQ(countOf(directory, "hidden person"), 0);
  EXPECT_EQ(directory.count(), 3u);

  EXPECT_TRUE(ParticipantDirectoryLoader::buildDirectory(root.path() / "missing").isEmpty());
}

TEST(ParticipantDirectoryLoaderTest, InterfaceCacheServesForFiveMinutesUntilInvalidated) {
  platform::TempDir first;
  platform::TempDir second;
  writeSession(first.path() / "a/metadata.json", "Ana");
  writeSession(second.path() / "b/metadata.json", "Bob");
  platform::FakeClock clock;
  ParticipantDirectoryLoader::Cache cache(clock);

  EXPECT_EQ(countOf(cache.directory(first.path()), "ana"), 1);
  writeSession(first.path() / "c/metadata.json", "Carol");
  clock.advance(299s);
  // Within the lifetime even another root gets the stored directory, without a scan.
  const ParticipantDirectory cached = cache.directory(second.path());
  EXPECT_EQ(countOf(cached, "ana"), 1);
  EXPECT_EQ(countOf(cached, "carol"), 0);
  EXPECT_EQ(countOf(cached, "bob"), 0);

  cache.invalidate();
  const ParticipantDirectory rescanned = cache.directory(first.path());
  EXPECT_EQ(countOf(rescanned, "carol"), 1);

  writeSession(first.path() / "d/metadata.json", "Dan");
  clock.advance(299s);
  EXPECT_EQ(countOf(cache.directory(first.path()), "dan"), 0);
  clock.advance(1s);
  EXPECT_EQ(countOf(cache.directory(first.path()), "dan"), 1);
}

TEST(ParticipantDirectoryLoaderTest, BackgroundCacheServesTheSameRootForOneMinute) {
  platform::TempDir first;
  platform::TempDir second;
  writeSession(first.path() / "a/metadata.json", "Ana");
  writeSession(second.path() / "b/metadata.json", "Bob");
  platform::FakeClock clock;

  EXPECT_EQ(countOf(ParticipantDirectoryLoader::cachedDirectory(first.path(), clock), "ana"), 1);
  writeSession(first.path() / "c/metadata.json", "Carol");
  clock.advance(59s);
  EXPECT_EQ(countOf(ParticipantDirectoryLoader::cachedDirectory(first.path() / "a/..", clock), "carol"), 0);
  clock.advance(1s);
  EXPECT_EQ(countOf(ParticipantDirectoryLoader::cachedDirectory(first.path(), clock), "carol"), 1);

  // Another root rescans at once and replaces the entry.
  EXPECT_EQ(countOf(ParticipantDirectoryLoader::cachedDirectory(second.path(), clock), "bob"), 1);
  writeSession(first.path() / "d/metadata.json", "Dan");
  EXPECT_EQ(countOf(ParticipantDirectoryLoader::cachedDirectory(first.path(), clock), "dan"), 1);
}

}  // namespace
}  // namespace murmelvane::app
