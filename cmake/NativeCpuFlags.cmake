# The instruction-set flags that -march=native stands for on the machine that configures the build,
# spelt out. The compiler cache keys objects on their command line, so a literal -march=native would
# hand objects built for one CPU to a machine with another (and crash it, or leave its newer
# instructions unused); the explicit flags make each CPU's objects its own.
option(MURMELVANE_NATIVE_CPU "Build whisper.cpp for the CPU of the machine that builds it" ON)

function(murmelvane_native_cpu_flags out)
  set(flags "")
  if(NOT MURMELVANE_NATIVE_CPU)
    message(STATUS "whisper.cpp: built for the compiler's generic target")
  elseif(NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
    # Other drivers describe the CPU in terms they do not accept back as options; those builds keep
    # the generic target rather than a -march=native the cache cannot tell apart.
    message(STATUS "whisper.cpp: built for the generic target (${CMAKE_C_COMPILER_ID} compiler)")
  else()
    execute_process(
      COMMAND ${CMAKE_C_COMPILER} -march=native "-###" -E -x c /dev/null
      RESULT_VARIABLE status
      OUTPUT_QUIET
      ERROR_VARIABLE driver)
    string(REGEX MATCH "[^\n]*/cc1 [^\n]*" cc1 "${driver}")
    # Every option the driver hands to cc1 for the CPU: -march=, -mtune=, each -m[no-]feature and the
    # cache sizes ("--param" "l1-cache-size=48"). The feature switches and cache sizes are what tell
    # apart two machines that report the same CPU family.
    string(REGEX MATCHALL "\"?-m[a-z0-9=.-]+\"?|--param \"?[a-z0-9-]+=[0-9]+\"?" tokens "${cc1}")
    foreach(token IN LISTS tokens)
      string(REPLACE "\"" "" token "${token}")
      string(REPLACE "--param " "--param=" token "${token}")
      list(APPEND flags "${token}")
    endforeach()
    string(REGEX MATCH "-march=[^;]+" march "${flags}")
    if(NOT status EQUAL 0 OR NOT march OR march STREQUAL "-march=native")
      message(WARNING "whisper.cpp: could not resolve -march=native; built for the generic target")
      set(flags "")
    else()
      message(STATUS "whisper.cpp: built for this machine's CPU (${march})")
    endif()
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()
