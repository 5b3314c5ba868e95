# Batched compilation of a target's files: one compiler run per eight files, each batch a generated
# file that includes its eight sources. Most of what compiling one of our files costs is the headers
# it shares with its neighbours (the standard library, JSON, CLI11, Qt, GoogleTest) and the code
# generated for their inline functions; a batch pays for them once. The batch files name their
# sources relative to src/ (or tests/ for the tests), so that the shared compiler cache still matches
# between checkouts in different folders (CMake's own UNITY_BUILD writes absolute paths), and so that
# a test's __FILE__ stays the test file's own name.
# The price: the files of a batch are one translation unit, so names in their anonymous namespaces
# (and file-level aliases) must differ between the files of one target. A clash is a compile error
# ("redefinition of …", "reference to … is ambiguous"): give the helper a name of its own. A file
# that includes the X11 headers (whose macros, Status, Bool, None…, break any code after them) is
# compiled on its own.
#   murmelvane_batched_sources(<out-var> <name> [GENERATED_ROOT <dir>] <sources…>): the files to
#   compile instead of <sources…>; <name> names the target's batch folder (unique within a build
#   directory). GENERATED_ROOT: the sources are generated under <dir> (they need not exist yet); the
#   batches name them relative to it and wait for them to be generated.
function(murmelvane_batched_sources out name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "GENERATED_ROOT" "")
  set(sources ${arg_UNPARSED_ARGUMENTS})
  if(NOT MURMELVANE_UNITY_BUILD)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(alone "")
  if(NOT arg_GENERATED_ROOT)
    foreach(src ${sources})
      file(STRINGS ${src} x11 REGEX "^#include <(X11|xcb)/" LIMIT_COUNT 1)
      if(x11)
        list(APPEND alone ${src})
      endif()
    endforeach()
  endif()
  set(roots ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(arg_GENERATED_ROOT)
    set(roots ${arg_GENERATED_ROOT})
  endif()
  set(batched ${sources})
  if(alone)
    list(REMOVE_ITEM batched ${alone})
  endif()
  set(sources ${batched})
  set(batches "")
  set(text "")
  set(members "")
  set(count 0)
  list(LENGTH sources total)
  foreach(src ${sources})
    set(relative ${src})
    foreach(root ${roots})
      file(RELATIVE_PATH candidate ${root} ${src})
      if(NOT candidate MATCHES "^\\.\\./")
        set(relative ${candidate})
        break()
      endif()
    endforeach()
    string(APPEND text "#include \"${relative}\"\n")
    list(APPEND members ${src})
    math(EXPR count "${count} + 1")
    math(EXPR rest "${count} % 8")
    if(rest EQUAL 0 OR count EQUAL total)
      math(EXPR index "(${count} - 1) / 8")
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}/batch${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Generated: compiles these files as one.\n${text}" @ONLY)
      if(arg_GENERATED_ROOT)
        set_source_files_properties(${batch} PROPERTIES OBJECT_DEPENDS "${members}"
                                    INCLUDE_DIRECTORIES ${arg_GENERATED_ROOT})
      endif()
      list(APPEND batches ${batch})
      set(text "")
      set(members "")
    endif()
  endforeach()
  # The sources stay in the target (not compiled on their own) for editors and for the dependency
  # on them.
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${batches} ${sources} ${alone} PARENT_SCOPE)
endfunction()
