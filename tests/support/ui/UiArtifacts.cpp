// Screenshots, the contact sheet and the two colour schemes of the UI tests.
#include "support/ui/UiArtifacts.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/style/StyleModel.h"

namespace murmelvane::testing::ui {

namespace fs = std::filesystem;

namespace {

bool sessionStartedDark = false;

}  // namespace

fs::path artifactsDirectory() { return fs::path(MURMELVANE_SOURCE_DIR) / "build" / "ui-artifacts"; }

fs::path saveScreenshot(const QImage& image, const QString& surface, const QString& state, bool dark) {
  fs::path folder = artifactsDirectory() / surface.toStdString();
  if (sessionStartedDark) folder /= "started-dark";
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path file = folder / (state.toStdString() + (dark ? ".dark.png" : ".light.png"));
  if (image.isNull() || !image.save(QString::fromStdString(file.string()), "PNG")) return {};
  return file;
}

bool writeContactSheet(const fs::path& root) {
  const fs::path sheetName = "contact-sheet.png";
  std::vector<fs::path> shots;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".png" && it->path().filename() != sheetName)
      shots.push_back(it->path());
  }
  if (shots.empty()) return false;
  std::sort(shots.begin(), shots.end());

  constexpr int columns = 4;
  constexpr int cellWidth = 360;
  constexpr int pictureHeight = 240;
  constexpr int captionHeight = 22;
  constexpr int margin = 12;
  const int rows = static_cast<int>((shots.size() + columns - 1) / columns);
  QImage sheet(margin + columns * (cellWidth + margin), margin + rows * (pictureHeight + captionHeight + margin),
               QImage::Format_RGB32);
  sheet.fill(QColor(0xd8, 0xd8, 0xd8));
  QPainter painter(&sheet);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  painter.setFont(font);
  for (std::size_t index = 0; index < shots.size(); ++index) {
    const int x = margin + static_cast<int>(index % columns) * (cellWidth + margin);
    const int y = margin + static_cast<int>(index / columns) * (pictureHeight + captionHeight + margin);
    QImage shot(QString::fromStdString(shots[index].string()));
    if (!shot.isNull()) {
      if (shot.width() > cellWidth || shot.height() > pictureHeight)
        shot = shot.scaled(cellWidth, pictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      painter.drawImage(x + (cellWidth - shot.width()) / 2, y + (pictureHeight - shot.height()) / 2, shot);
    }
    painter.setPen(Qt::black);
    const auto caption = fs::relative(shots[index], root, error).string();
    painter.drawText(QRect(x, y + pictureHeight, cellWidth, captionHeight), Qt::AlignCenter,
                     QString::fromStdString(caption));
  }
  painter.end();
  return sheet.save(QString::fromStdString((root / sheetName).string()), "PNG");
}

QPalette schemePalette(bool dark) {
  static const QPalette light = QGuiApplication::palette();
  // The dark one the application itself takes when the desktop asks for dark.
  return dark ? app::StyleModel::schemePalette(true) : light;
}

void setColorScheme(bool dark) {
  // Only a change: setting the palette again tells every window, and a window that is told the
  // scheme it started in no longer shows how it started.
  if (QGuiApplication::palette() != schemePalette(dark)) QGuiApplication::setPalette(schemePalette(dark));
}

void startInSchemeFromEnvironment() {
  // The light palette is the one Qt starts with: taken before the dark one replaces it.
  schemePalette(false);
  sessionStartedDark = qgetenv("MURMELVANE_TEST_START_SCHEME") == "dark";
  if (sessionStartedDark) setColorScheme(true);
}

bool startedDark() { return sessionStartedDark; }

double relativeLuminance(const QColor& color) {
  const auto linear = [](double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor& foreground, const QColor& background) {
  const float alpha = foreground.alphaF();
  const auto drawn = [alpha](float front, float back) { return front * alpha + back * (1 - alpha); };
  const double front = relativeLuminance(QColor::fromRgbF(drawn(foreground.redF(), background.redF()),
                                                          drawn(foreground.greenF(), background.greenF()),
                                                          drawn(foreground.blueF(), background.blueF())));
  const double back = relativeLuminance(background);
  return (std::max(front, back) + 0.05) / (std::min(front, back) + 0.05);
}

}  // namespace murmelvane::testing::ui
