// The smoke run every benchmark has: `--smoke` as its first argument runs it once at its smallest
// sizes (short stretches, tiny libraries, one run, a few seconds of audio, a small file), still
// through every path it measures. The test run runs each benchmark so (the CTest tests bench/<Name>),
// so that a change that breaks one fails there; its figures say nothing then and fail nothing.
#pragma once

#include <cstring>

namespace murmelvane::bench {

// True when the first argument is "--smoke", which is then taken out of argc and argv, so that the
// benchmark reads the rest of its arguments as it always does.
inline bool takeSmoke(int& argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--smoke") != 0) return false;
  // argv[argc] is the null that ends the list: it moves down with the rest.
  for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
  --argc;
  return true;
}

}  // namespace murmelvane::bench
