// label: ui
// The views' symbols: every symbol a view names is in the table and draws from the installed icon
// theme or our own artwork; the theme is searched where the icon theme rules look, first folder
// first; the image provider draws a symbol in one colour, and own artwork in its own.
#include "app/style/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/style/StyleModel.h"
#include "app/support/QtTestLoop.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

// Every symbol name the views write as a literal: properties named symbol, systemImage, iconName,
// actionSymbol and the like.
std::set<std::string> symbolsNamedInViews() {
  std::set<std::string> names;
  const std::regex property(R"re(\b\w*(?:[sS]ymbol|[iI]mage|iconName)\s*:\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(MURMELVANE_SOURCE_DIR) / "src/app/qml")) {
    if (entry.path().extension() != ".qml") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), property), end; it != end; ++it)
      names.insert((*it)[1].str());
  }
  return names;
}

TEST(SymbolsTest, EverySymbolTheViewsUseDrawsFromTheThemeOrOwnArtwork) {
  testing::qtApplication();
  const SymbolTable& table = SymbolTable::installed();
  ASSERT_GT(table.entries().size(), 100u);
  std::set<std::string> used = symbolsNamedInViews();
  ASSERT_FALSE(used.empty());
  StyleModel style(nullptr);
  for (const char* notice : {"warning", "info", "error", "success"}) used.insert(style.noticeSymbol(notice).toStdString());
  for (const char* alert : {"warning", "critical", "informational"}) used.insert(style.alertSymbol(alert).toStdString());
  for (const std::string& symbol : used) {
    SCOPED_TRACE(symbol);
    EXPECT_TRUE(table.icon(symbol).has_value()) << "not in resources/icons/symbols.txt";
  }
  // Every entry, used yet or not, names an icon that exists here (Adwaita is a dependency).
  for (const auto& [symbol, icon] : table.entries()) {
    SCOPED_TRACE(symbol + " -> " + icon);
    const auto file = table.file(symbol);
    ASSERT_TRUE(file.has_value()) << "the icon is neither in the Adwaita theme nor our own artwork";
    EXPECT_EQ(file->filename().string(), platform::Text::endsWith(icon, ".svg") ? icon : icon + ".svg");
  }
  EXPECT_FALSE(table.file("no.such.symbol").has_value());
}

TEST(SymbolsTest, TheThemeIsSearchedFolderByFolderAndArtworkBesideTheTable) {
  testing::TemporaryHome root;
  const fs::path first = root.path() / "home-icons/Adwaita", second = root.path() / "share/icons/Adwaita";
  auto icon = [](const fs::path& file) {
    testing::writeFile(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>");
  };
  icon(first / "scalable/actions/both-symbolic.svg");
  icon(second / "scalable/status/both-symbolic.svg");
  icon(second / "scalable-up-to-32/status/small-symbolic.svg");
  icon(root.path() / "art/Logo.svg");
  std::ofstream(root.path() / "symbols.txt") << "# a comment\n"
                                                "both      both-symbolic   # trailing comment\n"
                                                "small     small-symbolic\n"
                                                "logo      Logo.svg\n"
                                                "missing   missing-symbolic\n"
                                                "art.gone  Gone.svg\n"
                                                "malformed\n";
  const SymbolTable table(root.path() / "symbols.txt", {first, second}, root.path() / "art");
  EXPECT_EQ(table.entries().size(), 5u);
  EXPECT_EQ(table.file("both"), first / "scalable/actions/both-symbolic.svg");
  EXPECT_EQ(table.file("small"), second / "scalable-up-to-32/status/small-symbolic.svg");
  EXPECT_EQ(table.file("logo"), root.path() / "art/Logo.svg");
  EXPECT_FALSE(table.file("missing").has_value());
  EXPECT_FALSE(table.file("art.gone").has_value());
  EXPECT_FALSE(table.file("malformed").has_value());

  const SymbolTable none(root.path() / "no-such-table.txt", {first}, root.path());
  EXPECT_TRUE(none.entries().empty());

  testing::ScopedEnvironment dirs("XDG_DATA_DIRS", (root.path() / "a").string() + ":" + (root.path() / "b").string());
  const auto searched = SymbolTable::adwaitaDirectories();
  ASSERT_GE(searched.size(), 2u);
  EXPECT_EQ(searched[searched.size() - 2], root.path() / "a/icons/Adwaita");
  EXPECT_EQ(searched.back(), root.path() / "b/icons/Adwaita");
}

TEST(SymbolsTest, TheProviderDrawsASymbolInOneColourAndArtworkInItsOwn) {
  testing::qtApplication();
  QQmlEngine qml;
  StyleModel::install(qml);
  auto* provider = dynamic_cast<QQuickImageProvider*>(qml.imageProvider(symbolImageProviderId));
  ASSERT_NE(provider, nullptr);

  QSize size;
  const QImage red = provider->requestImage("xmark/ffff0000", &size, QSize(32, 32)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(red.size(), QSize(32, 32));
  EXPECT_EQ(size, QSize(32, 32));
  int opaque = 0;
  for (int y = 0; y < red.height(); ++y) {
    for (int x = 0; x < red.width(); ++x) {
      const QColor pixel = red.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ASSERT_EQ(pixel.red(), 255) << x << "," << y;
      ASSERT_EQ(pixel.green(), 0) << x << "," << y;
      ASSERT_EQ(pixel.blue(), 0) << x << "," << y;
      if (pixel.alpha() == 255) ++opaque;
    }
  }
  EXPECT_GT(opaque, 20) << "the cross is drawn";

  // Own artwork keeps its colours: the cloud's blue and its white arrow.
  const QImage drive = provider->requestImage("GoogleDrive", &size, QSize(64, 64)).convertToFormat(QImage::Format_ARGB32);
  std::set<QRgb> colours;
  for (int y = 0; y < drive.height(); ++y)
    for (int x = 0; x < drive.width(); ++x)
      if (drive.pixelColor(x, y).alpha() == 255) colours.insert(drive.pixel(x, y));
  EXPECT_TRUE(colours.count(QColor("#1A73E8").rgba()));
  EXPECT_TRUE(colours.count(QColor(Qt::white).rgba()));

  // An unknown symbol draws nothing.
  EXPECT_TRUE(provider->requestImage("no.such.symbol", &size, QSize(16, 16)).isNull());
}

}  // namespace
}  // namespace murmelvane::app
