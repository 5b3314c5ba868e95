// The user glossary as the tool reads it: the file named by MURMELVANE_GLOSSARY_FILE, else the
// Application Support folder's file, else the legacy file in the data directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace murmelvane::cli {

struct RecapGlossary {
  // The override file when MURMELVANE_GLOSSARY_FILE is set and not blank ("~" expanded, relative to
  // the current folder), else "recap-glossary.txt" in the Application Support folder.
  static std::filesystem::path fileURL();
  // The terms, in file order; empty when no file can be read. Read afresh at every call. With an
  // override only that file is read; without one the legacy file is read only when the current one
  // does not exist.
  static std::vector<std::string> loadTerms();
};

}  // namespace murmelvane::cli
