# Sanitizer builds. MURMELVANE_SANITIZE instruments everything this build compiles, whisper.cpp
# included, with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test runs it with
# MURMELVANE_SANITIZE=1 in a build folder of its own). MURMELVANE_FUZZ builds the libFuzzer targets
# under fuzz/ with clang (scripts/fuzz).
option(MURMELVANE_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MURMELVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# ThreadSanitizer: the data races and lock-order inversions of our threads (scripts/test runs it with
# MURMELVANE_SANITIZE=thread in build/tsan). It cannot be combined with AddressSanitizer.
option(MURMELVANE_TSAN "Build everything with ThreadSanitizer" OFF)

if(MURMELVANE_TSAN)
  if(MURMELVANE_SANITIZE OR MURMELVANE_FUZZ)
    message(FATAL_ERROR "MURMELVANE_TSAN cannot be combined with the other sanitizers")
  endif()
  set(MURMELVANE_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${MURMELVANE_SANITIZER_FLAGS})
  add_link_options(${MURMELVANE_SANITIZER_FLAGS})
endif()

if(MURMELVANE_SANITIZE OR MURMELVANE_FUZZ)
  # Recoverable checks, so that a reviewed third-party finding can be suppressed by name
  # (scripts/sanitizers/ubsan.supp); UBSAN_OPTIONS=halt_on_error=1 still ends the run at any other.
  set(MURMELVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_compile_options(${MURMELVANE_SANITIZER_FLAGS})
  add_link_options(${MURMELVANE_SANITIZER_FLAGS})
  # The standard library's own bounds checks catch an index past size() that stays inside the
  # allocation, which AddressSanitizer cannot see.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(MURMELVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MURMELVANE_FUZZ needs clang (libFuzzer); scripts/fuzz configures it")
  endif()
  # Every library gets the coverage instrumentation; only the fuzz executables link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
