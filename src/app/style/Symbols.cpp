// The symbol table and the image provider that draws its icons.
#include "app/style/Symbols.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSvgRenderer>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

const platform::Log& symbolLog() {
  static const platform::Log log("style", "Style");
  return log;
}

// Draws symbols on the image loader's thread, never the GUI thread's: the icons are files.
class SymbolImageProvider : public QQuickImageProvider {
 public:
  SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image, ForceAsynchronousImageLoading) {}

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
    // id: <percent-encoded symbol>[/<aarrggbb>]
    const QStringList parts = id.split('/');
    const QString symbol = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
    QColor color;
    if (parts.size() > 1) {
      bool ok = false;
      const uint rgba = parts.at(1).toUInt(&ok, 16);
      if (ok) color = QColor::fromRgba(rgba);
    }
    const auto file = SymbolTable::installed().file(symbol.toStdString());
    if (!file) {
      symbolLog().warning("no icon for the symbol \"" + symbol.toStdString() + "\"");
      return {};
    }
    QSvgRenderer renderer(QString::fromStdString(file->string()));
    if (!renderer.isValid()) {
      symbolLog().warning("the icon " + file->string() + " does not draw");
      return {};
    }
    QSize target = renderer.defaultSize();
    if (requestedSize.width() > 0 && requestedSize.height() > 0) {
      target = requestedSize;
    } else if (requestedSize.width() > 0 || requestedSize.height() > 0) {
      const int side = std::max(requestedSize.width(), requestedSize.height());
      target = QSize(side, side);
    }
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      QSizeF drawn = renderer.defaultSize();
      drawn.scale(QSizeF(target), Qt::KeepAspectRatio);
      renderer.render(&painter, QRectF(QPointF((target.width() - drawn.width()) / 2,
                                               (target.height() - drawn.height()) / 2),
                                       drawn));
      if (color.isValid()) {
        // One colour for the whole symbol; the icon's own opacities stay.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
      }
    }
    if (size != nullptr) *size = image.size();
    // A painted image keeps its painter's engine (the rasteriser's buffers, tens of KiB a symbol)
    // for as long as it lives, and the views' image cache keeps symbols after their window has
    // closed: a copy carries the pixels alone.
    return image.copy();
  }
};

std::vector<fs::path> splitDirectories(const char* value, const char* fallback) {
  const std::string text = (value != nullptr && *value != '\0') ? value : fallback;
  std::vector<fs::path> result;
  for (const std::string& part : platform::Text::split(text, ":"))
    if (!part.empty()) result.emplace_back(part);
  return result;
}

}  // namespace

SymbolTable::SymbolTable(const fs::path& table, std::vector<fs::path> themeDirectories, fs::path artworkDirectory)
    : themeDirectories_(std::move(themeDirectories)), artworkDirectory_(std::move(artworkDirectory)) {
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string symbol, icon;
    if (fields >> symbol >> icon) entries_[symbol] = icon;
  }
}

const SymbolTable& SymbolTable::installed() {
  static const SymbolTable table(platform::Paths::resourcesDir() / "icons" / "symbols.txt", adwaitaDirectories(),
                                 platform::Paths::resourcesDir() / "icons");
  return table;
}

std::vector<fs::path> SymbolTable::adwaitaDirectories() {
  std::vector<fs::path> result;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    result.push_back(fs::path(home) / ".icons" / "Adwaita");
  result.push_back(platform::Paths::dataHome() / "icons" / "Adwaita");
  for (const fs::path& data : splitDirectories(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    result.push_back(data / "icons" / "Adwaita");
  return result;
}

std::optional<std::string> SymbolTable::icon(std::string_view symbol) const {
  const auto found = entries_.find(symbol);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::optional<fs::path> SymbolTable::file(std::string_view symbol) const {
  const auto name = icon(symbol);
  if (!name) return std::nullopt;
  std::error_code error;
  if (platform::Text::endsWith(*name, ".svg")) {
    const fs::path artwork = artworkDirectory_ / *name;
    if (fs::is_regular_file(artwork, error)) return artwork;
    return std::nullopt;
  }
  // Symbolic icons are scalable; the theme sorts them into context folders.
  for (const fs::path& theme : themeDirectories_) {
    for (const char* scalable : {"scalable", "scalable-up-to-32"}) {
      for (fs::directory_iterator it(theme / scalable, error), end; !error && it != end; it.increment(error)) {
        const fs::path candidate = it->path() / (*name + ".svg");
        std::error_code missing;
        if (fs::is_regular_file(candidate, missing)) return candidate;
      }
      error.clear();
    }
  }
  return std::nullopt;
}

void installSymbolImages(QQmlEngine& qml) {
  if (qml.imageProvider(symbolImageProviderId) == nullptr)
    qml.addImageProvider(symbolImageProviderId, new SymbolImageProvider);
}

}  // namespace murmelvane::app
