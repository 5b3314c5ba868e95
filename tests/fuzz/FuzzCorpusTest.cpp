// The kept fuzz inputs (seeds in tests/fixtures/fuzz/<target>, inputs that once found a fault in
// tests/fixtures/regressions/fuzz/<target>) replayed through the same entry points the fuzzer runs:
// none may crash, hang or throw past the entry.
// label: unit
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::fuzz::FuzzTarget;

const fs::path corpusRoot = fs::path(MURMELVANE_TEST_FIXTURES) / "fuzz";
const fs::path findingsRoot = fs::path(MURMELVANE_TEST_FIXTURES) / "regressions" / "fuzz";

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& target : FuzzTarget::all()) names.emplace_back(target.name);
  return names;
}

std::vector<fs::path> inputsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, KeptInputsRunCleanly) {
  const FuzzTarget* target = FuzzTarget::find(GetParam());
  ASSERT_NE(target, nullptr);
  const auto seeds = inputsIn(corpusRoot / GetParam());
  ASSERT_FALSE(seeds.empty()) << "every target keeps at least one seed in " << (corpusRoot / GetParam());
  auto files = seeds;
  for (auto& finding : inputsIn(findingsRoot / GetParam())) files.push_back(std::move(finding));
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    EXPECT_NO_THROW(target->run(bytesOf(file)));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(targetNames()),
                         [](const auto& info) { return info.param; });

TEST(FuzzCorpusFolders, EachFolderBelongsToATarget) {
  for (const fs::path& root : {corpusRoot, findingsRoot}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::directory_iterator(root)) {
      EXPECT_NE(FuzzTarget::find(entry.path().filename().string()), nullptr)
          << entry.path() << " names no fuzz target";
    }
  }
}

}  // namespace
