// The fuzz targets: one entry per parser or reader of outside input, run by the libFuzzer program
// (scripts/fuzz) and, over the kept inputs under tests/fixtures/fuzz/<name>, by the normal tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace murmelvane::fuzz {

using Bytes = std::span<const std::uint8_t>;

struct FuzzTarget {
  std::string_view name;  // also the name of its folder of kept inputs
  void (*entry)(Bytes data);

  static const std::vector<FuzzTarget>& all();
  static const FuzzTarget* find(std::string_view name);

  // Runs the entry on one input inside the private scratch home (FuzzScratch). A reader that refuses
  // the input by throwing is doing its job, so std::exception ends here; a crash, a hang, undefined
  // behaviour or unbounded memory (std::bad_alloc goes on) is what the callers look for.
  void run(Bytes data) const;
};

}  // namespace murmelvane::fuzz
