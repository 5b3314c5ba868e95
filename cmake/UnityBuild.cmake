# Batched compilation of a library's files: one compiler run per eight files, each batch a generated
# file that includes its eight sources. Most of what compiling one of our files costs is the headers
# it shares with its neighbours (the standard library, JSON, CLI11) and the code generated for their
# inline functions; a batch pays for them once. The batch files name their sources relative to src/,
# so that the shared compiler cache still matches between checkouts in different folders (CMake's
# own UNITY_BUILD writes absolute paths).
# The price: the files of a batch are one translation unit, so names in their anonymous namespaces
# (and file-level aliases) must differ between the files of one library. A clash is a compile error
# ("redefinition of …", "reference to … is ambiguous"): give the helper a name of its own.
#   murmelvane_batched_sources(<out-var> <sources…>): the files to compile instead of <sources…>.
function(murmelvane_batched_sources out)
  set(sources ${ARGN})
  if(NOT MURMELVANE_UNITY_BUILD)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(batches "")
  set(text "")
  set(count 0)
  list(LENGTH sources total)
  foreach(src ${sources})
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR}/src ${src})
    if(name MATCHES "^\\.\\./")
      set(name ${src})
    endif()
    string(APPEND text "#include \"${name}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR rest "${count} % 8")
    if(rest EQUAL 0 OR count EQUAL total)
      math(EXPR index "(${count} - 1) / 8")
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/batch${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Generated: compiles these files as one.\n${text}" @ONLY)
      list(APPEND batches ${batch})
      set(text "")
    endif()
  endforeach()
  # The sources stay in the target (not compiled on their own) for editors and for the dependency
  # on them.
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${batches} ${sources} PARENT_SCOPE)
endfunction()
