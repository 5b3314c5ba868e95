// The kept fuzz inputs (seeds and inputs that once failed, tests/fixtures/fuzz/<target>) replayed
// through the same entry points the fuzzer runs: none may crash, hang or throw past the entry.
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

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& target : FuzzTarget::all()) names.emplace_back(target.name);
  return names;
}

std::vector<fs::path> keptInputs(const std::string& target) {
  std::vector<fs::path> files;
  const fs::path folder = corpusRoot / target;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, KeptInputsRunCleanly) {
  const FuzzTarget* target = FuzzTarget::find(GetParam());
  ASSERT_NE(target, nullptr);
  const auto files = keptInputs(GetParam());
  ASSERT_FALSE(files.empty()) << "every target keeps at least one seed in " << (corpusRoot / GetParam());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    SCOPED_TRACE(file.filename().string());
    EXPECT_NO_THROW(target->run(bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(targetNames()),
                         [](const auto& info) { return info.param; });

TEST(FuzzCorpusFolders, EachFolderBelongsToATarget) {
  for (const auto& entry : fs::directory_iterator(corpusRoot)) {
    EXPECT_NE(FuzzTarget::find(entry.path().filename().string()), nullptr)
        << entry.path() << " names no fuzz target";
  }
}

}  // namespace
