# whisper.cpp: a system installation when CMake finds one, else the pinned sources that
# scripts/setup unpacks under build/_deps, built here as static libraries for the CPU of the machine
# that builds them.
include(NativeCpuFlags)

find_package(whisper CONFIG QUIET)
if(whisper_FOUND)
  message(STATUS "Using system whisper.cpp")
  add_library(murmelvane_whisper INTERFACE)
  target_link_libraries(murmelvane_whisper INTERFACE whisper)
else()
  set(MURMELVANE_WHISPER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/_deps/whisper.cpp" CACHE PATH "whisper.cpp sources")
  if(NOT EXISTS "${MURMELVANE_WHISPER_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "whisper.cpp sources not found in ${MURMELVANE_WHISPER_SOURCE_DIR}; run scripts/setup")
  endif()
  # The engine falls back to higher temperatures by its own rules only; the patch lets it ask ours
  # instead and repeat only the decoder on a window's encoder output. Applied once to the unpacked
  # sources (it changes nothing when they already have it).
  set(MURMELVANE_WHISPER_PATCH "${CMAKE_SOURCE_DIR}/cmake/whisper-fallback.patch")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MURMELVANE_WHISPER_PATCH}")
  file(READ "${MURMELVANE_WHISPER_SOURCE_DIR}/include/whisper.h" MURMELVANE_WHISPER_HEADER)
  if(NOT MURMELVANE_WHISPER_HEADER MATCHES "whisper_fallback_callback")
    find_program(MURMELVANE_PATCH_PROGRAM patch REQUIRED)
    execute_process(COMMAND ${MURMELVANE_PATCH_PROGRAM} -p1 --forward --quiet -i "${MURMELVANE_WHISPER_PATCH}"
                    WORKING_DIRECTORY "${MURMELVANE_WHISPER_SOURCE_DIR}" RESULT_VARIABLE MURMELVANE_PATCH_FAILED)
    if(MURMELVANE_PATCH_FAILED)
      message(FATAL_ERROR "whisper.cpp in ${MURMELVANE_WHISPER_SOURCE_DIR} does not take ${MURMELVANE_WHISPER_PATCH}; "
                          "remove the folder and run scripts/setup to unpack it anew")
    endif()
  endif()

  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  # The command-line example is only the transcription benchmark's reference.
  set(WHISPER_BUILD_EXAMPLES ${MURMELVANE_BUILD_TESTS} CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
  set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
  set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
  # ggml's own -march=native would look the same to the compiler cache on every machine that shares
  # it; the flags it stands for are resolved here and given explicitly instead (see NativeCpuFlags).
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  foreach(isa SSE42 AVX AVX2 AVX_VNNI BMI2 FMA F16C AVX512 AVX512_VBMI AVX512_VNNI AVX512_BF16 AMX_TILE AMX_INT8
              AMX_BF16)
    set(GGML_${isa} OFF CACHE BOOL "" FORCE)
  endforeach()
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
  set(GGML_BLAS OFF CACHE BOOL "" FORCE)
  # The sources live inside our own checkout, where whisper.cpp's configure step would take our
  # commit for its own and compile it into every ggml file: each of our commits would then rebuild
  # the whole library. Without a repository to ask, it records "unknown" and stays cached.
  # Its build-info step asks git without silencing the answer, which would print git's complaint
  # about the missing repository at every configure: it is given a git that answers nothing.
  set(ENV{GIT_DIR} "${CMAKE_BINARY_DIR}/no-repository")
  find_program(MURMELVANE_FALSE_PROGRAM false REQUIRED)
  set(GIT_EXECUTABLE "${MURMELVANE_FALSE_PROGRAM}")
  add_subdirectory(${MURMELVANE_WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
  unset(GIT_EXECUTABLE)
  unset(ENV{GIT_DIR})

  # whisper.cpp's authors build it as a Release (-O3) whatever else is built; at RelWithDebInfo's -O2
  # the compiler does not inline ggml's attention kernels and the same transcription takes half as
  # long again. The engine gets -O3 in every build type but Debug; our own code keeps its flags.
  foreach(engine ggml ggml-base ggml-cpu whisper)
    if(TARGET ${engine})
      # At -O3 GCC 12 warns about ggml's vector code (uninitialised intrinsic temporaries, a copy it
      # cannot prove in bounds); the authors' own builds print the same.
      target_compile_options(${engine} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${engine} PRIVATE -Wno-uninitialized -Wno-maybe-uninitialized -Wno-stringop-overflow)
      endif()
    endif()
  endforeach()

  murmelvane_native_cpu_flags(MURMELVANE_NATIVE_CPU_FLAGS)
  if(MURMELVANE_NATIVE_CPU_FLAGS)
    target_compile_options(ggml-cpu PRIVATE ${MURMELVANE_NATIVE_CPU_FLAGS})
  endif()

  add_library(murmelvane_whisper INTERFACE)
  target_link_libraries(murmelvane_whisper INTERFACE whisper)
  target_compile_definitions(murmelvane_whisper INTERFACE MURMELVANE_WHISPER_FALLBACK_CALLBACK)
endif()
