// The libFuzzer program: MURMELVANE_FUZZ_TARGET names the target it runs (scripts/fuzz sets it).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzTarget.h"

namespace {
const murmelvane::fuzz::FuzzTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("MURMELVANE_FUZZ_TARGET");
  target = name != nullptr ? murmelvane::fuzz::FuzzTarget::find(name) : nullptr;
  if (target == nullptr) {
    std::fprintf(stderr, "Set MURMELVANE_FUZZ_TARGET to one of:");
    for (const auto& known : murmelvane::fuzz::FuzzTarget::all()) {
      std::fprintf(stderr, " %.*s", static_cast<int>(known.name.size()), known.name.data());
    }
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  murmelvane::fuzz::FuzzScratch::home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target->run({data, size});
  return 0;
}
