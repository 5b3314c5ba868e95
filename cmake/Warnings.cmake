# Warning flags for our own targets only (third-party code keeps its own).
function(murmelvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(MURMELVANE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source is an included file, so GCC takes a class of a .cpp file that holds a
    # type of the file's anonymous namespace for one declared in a header (which would be a fault).
    # The warning is GCC's own: clang (the sanitizer builds) does not know the flag.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(MURMELVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
