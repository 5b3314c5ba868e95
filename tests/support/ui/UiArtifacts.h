// What the UI tests leave to look at: screenshots of every surface and state, light and dark, in
// build/ui-artifacts/<surface>/<state>.<light|dark>.png, and one contact sheet of them all. They
// are never compared pixel for pixel. Also the light and dark schemes the shots are taken in, and the
// one the session started in: the view tests run every surface in a session started light and in
// one started dark, whose pictures go to build/ui-artifacts/<surface>/started-dark/.
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

#include <filesystem>

namespace murmelvane::testing::ui {

std::filesystem::path artifactsDirectory();
// Writes the picture (into the surface's started-dark folder in a session started dark); returns
// where (empty on failure).
std::filesystem::path saveScreenshot(const QImage& image, const QString& surface, const QString& state,
                                     bool dark);
// Composes every screenshot below the folder (the artifacts folder unless told) into its
// contact-sheet.png; false when there were none or the sheet could not be written. Other contact
// sheets are not screenshots and stay out. Needs the Qt GUI application (for the captions' font).
bool writeContactSheet(const std::filesystem::path& folder = artifactsDirectory());

// The desktop's palette for the scheme: the dark one, or the one Qt started with. Views follow
// the palette (the style's colours fall back to its lightness when no desktop portal answers).
QPalette schemePalette(bool dark);
// Sets the application's palette for the scheme when it is not the current one; views repaint on
// the next frame.
void setColorScheme(bool dark);
// Starts the session in the scheme MURMELVANE_TEST_START_SCHEME names ("dark"; light otherwise),
// as a desktop in that scheme hands it to the application: once the Qt application exists and
// before any window or view is made.
void startInSchemeFromEnvironment();
// Whether the session started dark.
bool startedDark();
// The relative luminance of an opaque colour (0 black to 1 white), as the web's accessibility
// guidelines define it.
double relativeLuminance(const QColor& color);
// The contrast ratio of a colour drawn over an opaque one (a translucent first colour as blended
// onto the second), as the web's accessibility guidelines define it: 1 to 21, 4.5 for body text.
double contrastRatio(const QColor& foreground, const QColor& background);

}  // namespace murmelvane::testing::ui
