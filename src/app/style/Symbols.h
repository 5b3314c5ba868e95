// The views' symbols: each symbol name the views use ("xmark", "mic.fill") stands for a symbolic
// icon of the desktop's icon theme (Adwaita, found where the freedesktop icon theme rules look) or,
// where no theme icon fits, for our own artwork in resources/icons. The table is
// resources/icons/symbols.txt. The QML image provider "symbol" draws them, recoloured in one colour.
//
// Threading: a table is immutable once built and may be read from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;

namespace murmelvane::app {

// The provider id of the symbol images: image://symbol/<name>[/<aarrggbb>].
inline constexpr const char* symbolImageProviderId = "symbol";

class SymbolTable {
 public:
  // Lines "symbol  icon" ('#' starts a comment): an icon ending in ".svg" is own artwork in
  // `artworkDirectory`, any other name a theme icon searched in `themeDirectories` (each the folder
  // of one theme, such as /usr/share/icons/Adwaita). A missing or unreadable file gives an empty
  // table.
  SymbolTable(const std::filesystem::path& table, std::vector<std::filesystem::path> themeDirectories,
              std::filesystem::path artworkDirectory);

  // The table of this installation (resources/icons/symbols.txt, the installed Adwaita themes),
  // read once on first use.
  static const SymbolTable& installed();
  // Where the Adwaita theme may be installed, in the order the icon theme rules search:
  // $XDG_DATA_HOME/icons, then icons in each of $XDG_DATA_DIRS (/usr/local/share:/usr/share).
  static std::vector<std::filesystem::path> adwaitaDirectories();

  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
  // The icon name or artwork file the symbol stands for.
  std::optional<std::string> icon(std::string_view symbol) const;
  // The SVG file that draws the symbol, when the table knows it and the file exists.
  std::optional<std::filesystem::path> file(std::string_view symbol) const;

 private:
  std::map<std::string, std::string, std::less<>> entries_;
  std::vector<std::filesystem::path> themeDirectories_;
  std::filesystem::path artworkDirectory_;
};

// Adds the "symbol" image provider to the engine (once per engine). It draws off the GUI thread.
void installSymbolImages(QQmlEngine& qml);

}  // namespace murmelvane::app
