// label: ui
// The style's own rules: the overlay buttons' looks per role and hover state, the scheme it
// follows (the palette's lightness, and the desktop portal's colour-scheme setting over it, read
// at start and followed when it changes), and the colours that switch with it.
#include "app/style/StyleModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#include "app/support/DBusMock.h"
#include "app/support/QtTestLoop.h"
#include "platform/ThreadChecks.h"
#include "support/PrivateSessionBus.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

using testing::qtApplication;
using testing::runUntil;

// The stand-in portal announces a scheme to the whole desktop: on the test session's bus it would
// turn every test running beside this one light or dark. The cases of a process share a bus of
// their own, made before Qt's first use of the session bus and kept until the process ends.
void useOwnSessionBus() {
  static const testing::PrivateSessionBus bus;
  if (QCoreApplication::instance() == nullptr && bus.isRunning()) bus.makeCurrent();
}

// Restores the palette the test started with.
class StyleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useOwnSessionBus();
    qtApplication();
    original_ = QGuiApplication::palette();
  }
  void TearDown() override { QGuiApplication::setPalette(original_); }

 private:
  QPalette original_;
  // The test's main thread stands for the application's: nothing may block on it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

double opacity(const QVariant& color) { return color.value<QColor>().alphaF(); }

TEST_F(StyleModelTest, OverlayIconButtonLooksFollowTheRoleAndTheHover) {
  StyleModel style(nullptr);
  struct Row {
    const char* role;
    double fill, hoveredFill;
    double outline, hoveredOutline;
    bool whiteGlyph;
  };
  const Row rows[] = {
      {"active", 1.0, 0.9, 0.12, 0.28, false},
      {"neutral", 1.0, 0.86, 0.12, 0.28, false},
      {"destructive", 0.8, 0.96, 0.2, 0.34, true},
      {"warning", 1.0, 0.9, 0.12, 0.28, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.role);
    const QVariantMap rest = style.overlayIconButtonLook(row.role, false, QColor("#34C759"));
    const QVariantMap hover = style.overlayIconButtonLook(row.role, true, QColor("#34C759"));
    EXPECT_NEAR(opacity(rest["fill"]), row.fill, 0.01);
    EXPECT_NEAR(opacity(hover["fill"]), row.hoveredFill, 0.01);
    EXPECT_NEAR(opacity(rest["outline"]), row.outline, 0.01);
    EXPECT_NEAR(opacity(hover["outline"]), row.hoveredOutline, 0.01);
    const QColor glyph = rest["glyph"].value<QColor>();
    EXPECT_EQ(glyph.red() == 255, row.whiteGlyph);
    EXPECT_EQ(hover["glyph"].value<QColor>().red() == 255, row.whiteGlyph) << "hovered or not";
    if (!row.whiteGlyph) {
      EXPECT_NEAR(glyph.alphaF(), 0.86, 0.01);
      EXPECT_NEAR(opacity(hover["glyph"]), 0.92, 0.01);
    }
    EXPECT_EQ(rest["shadowRadius"].toDouble(), 2);
    EXPECT_EQ(hover["shadowRadius"].toDouble(), 5);
    EXPECT_EQ(hover["scale"].toDouble(), 1.1);
  }
  // The active role is filled with the caller's colour.
  const QColor active = style.overlayIconButtonLook("active", false, QColor("#34C759"))["fill"].value<QColor>();
  EXPECT_EQ(active.rgb(), QColor("#34C759").rgb());
}

TEST_F(StyleModelTest, OverlayPillButtonLooksFollowTheRoleAndTheHover) {
  StyleModel style(nullptr);
  struct Row {
    const char* role;
    double fill, hoveredFill;
    double outline, hoveredOutline;
    double content, hoveredContent;
  };
  const Row rows[] = {
      {"primary", 0.8, 1.0, 0.16, 0.3, 1.0, 1.0},
      {"quiet", 0.1, 0.18, 0.08, 0.2, 0.76, 1.0},
      {"neutral", 0.14, 0.24, 0.08, 0.2, 1.0, 1.0},
      {"destructive", 0.82, 1.0, 0.16, 0.3, 1.0, 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.role);
    const QVariantMap rest = style.overlayPillButtonLook(row.role, false, QColor("#FF9500"));
    const QVariantMap hover = style.overlayPillButtonLook(row.role, true, QColor("#FF9500"));
    EXPECT_NEAR(opacity(rest["fill"]), row.fill, 0.01);
    EXPECT_NEAR(opacity(hover["fill"]), row.hoveredFill, 0.01);
    EXPECT_NEAR(opacity(rest["outline"]), row.outline, 0.01);
    EXPECT_NEAR(opacity(hover["outline"]), row.hoveredOutline, 0.01);
    EXPECT_NEAR(opacity(rest["content"]), row.content, 0.01);
    EXPECT_NEAR(opacity(hover["content"]), row.hoveredContent, 0.01);
  }
}

TEST_F(StyleModelTest, ThePalettesLightnessDecidesTheSchemeWithoutAPortal) {
  StyleModel style(nullptr);
  QGuiApplication::setPalette(StyleModel::schemePalette(false));
  ASSERT_TRUE(runUntil([&] { return !style.dark(); }));
  EXPECT_EQ(style.cardFill(), QColor("#FFFFFF"));
  EXPECT_EQ(style.insetFill(), QColor("#F4F4F6"));
  EXPECT_EQ(style.cardStroke().rgba(), QColor(0, 0, 0, 23).rgba());

  int changes = 0;
  QObject::connect(&style, &StyleModel::schemeChanged, [&changes] { ++changes; });
  QGuiApplication::setPalette(StyleModel::schemePalette(true));
  ASSERT_TRUE(runUntil([&] { return style.dark(); }));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(style.cardFill(), QColor("#16161B"));
  EXPECT_EQ(style.insetFill(), QColor("#1D1D23"));
  EXPECT_EQ(style.cardStroke().rgba(), QColor(255, 255, 255, 18).rgba());
  // The same palette again changes nothing.
  QGuiApplication::setPalette(StyleModel::schemePalette(true));
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, 1);
}

// Every text colour the style offers reads at 4.5:1 or better (normal-sized text) on every surface
// it offers for text, in either scheme: the views take their texts from these, so a token below the
// floor would fail many surfaces at once. (Qt's own link blue has about 2:1 on the dark card; the
// plain system orange about 2:1 on white.)
TEST_F(StyleModelTest, EveryTextColourReadsOnEverySurfaceOfEitherScheme) {
  StyleModel style(nullptr);
  using Getter = QColor (StyleModel::*)() const;
  const std::pair<const char*, Getter> texts[] = {
      {"primaryText", &StyleModel::primaryText}, {"secondaryText", &StyleModel::secondaryText},
      {"link", &StyleModel::link},               {"accentText", &StyleModel::accentText},
      {"redText", &StyleModel::redText},         {"orangeText", &StyleModel::orangeText},
      {"yellowText", &StyleModel::yellowText},   {"greenText", &StyleModel::greenText},
      {"purpleText", &StyleModel::purpleText},   {"tealText", &StyleModel::tealText},
  };
  const std::pair<const char*, Getter> surfaces[] = {
      {"windowFill", &StyleModel::windowFill}, {"pageFill", &StyleModel::pageFill},
      {"sidebarFill", &StyleModel::sidebarFill}, {"cardFill", &StyleModel::cardFill},
      {"insetFill", &StyleModel::insetFill},   {"menuFill", &StyleModel::menuFill},
  };
  const std::pair<const char*, Getter> fills[] = {
      {"accentFill", &StyleModel::accentFill}, {"redFill", &StyleModel::redFill},
      {"orangeFill", &StyleModel::orangeFill}, {"greenFill", &StyleModel::greenFill},
  };
  const auto expectReads = [](const QColor& text, const QColor& ground, const std::string& pair) {
    EXPECT_GE(testing::ui::contrastRatio(text, ground), 4.5)
        << pair << ": " << text.name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString();
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QGuiApplication::setPalette(StyleModel::schemePalette(dark));
    ASSERT_TRUE(runUntil([&] { return style.dark() == dark; }));
    for (const auto& [textName, text] : texts)
      for (const auto& [surfaceName, surface] : surfaces)
        expectReads((style.*text)(), (style.*surface)(), std::string(textName) + " on " + surfaceName);
    for (const auto& [fillName, fill] : fills) {
      expectReads(style.onFillText(), (style.*fill)(), std::string("onFillText on ") + fillName);
      expectReads(style.onFillSecondaryText(), (style.*fill)(), std::string("onFillSecondaryText on ") + fillName);
    }
    // The named colours' text forms are the tokens above.
    EXPECT_EQ(style.namedText().value("orange").value<QColor>(), style.orangeText());
    EXPECT_EQ(style.named().value("orange").value<QColor>(), style.orange());
  }
  // The floating panels are dark in either scheme, over whatever lies behind them.
  const QColor fill = style.panelFill();
  const auto onWhite = [&fill](float channel) { return channel * fill.alphaF() + (1 - fill.alphaF()); };
  const QColor panel = QColor::fromRgbF(onWhite(fill.redF()), onWhite(fill.greenF()), onWhite(fill.blueF()));
  for (const auto& [name, text] : std::initializer_list<std::pair<const char*, QColor>>{
           {"panelText", style.panelText()},
           {"panelSecondaryText", style.panelSecondaryText()},
           {"panelTertiaryText", style.panelTertiaryText()}})
    expectReads(text, panel, name);
}

// The focus ring is a control's outline, not text: it needs 3:1 against what lies around it, every
// surface of the scheme, and the floating panels, dark in either scheme (their fill over white, and
// black).
TEST_F(StyleModelTest, TheFocusRingStandsOffEverySurfaceOfEitherScheme) {
  StyleModel style(nullptr);
  const QColor fill = style.panelFill();
  const auto onWhite = [&fill](float channel) { return channel * fill.alphaF() + (1 - fill.alphaF()); };
  const QColor panel = QColor::fromRgbF(onWhite(fill.redF()), onWhite(fill.greenF()), onWhite(fill.blueF()));
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QGuiApplication::setPalette(StyleModel::schemePalette(dark));
    ASSERT_TRUE(runUntil([&] { return style.dark() == dark; }));
    EXPECT_GE(style.focusRingWidth(), 2);
    for (const QColor& surface : {style.windowFill(), style.pageFill(), style.sidebarFill(), style.cardFill(),
                                  style.insetFill(), style.menuFill(), panel, QColor(Qt::black)}) {
      EXPECT_GE(testing::ui::contrastRatio(style.focusRing(), surface), 3.0)
          << style.focusRing().name().toStdString() << " on " << surface.name().toStdString();
    }
  }
}

// A control's graphics that tell a person where it is and how it stands read at 3:1 too: the groove
// of a switch that is off (a light switch's knob is white on a white card) and the outline of a
// field or a picker (their fill is about the surface's), over every surface of either scheme.
TEST_F(StyleModelTest, TheControlsGroovesAndOutlinesStandOffEverySurface) {
  StyleModel style(nullptr);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QGuiApplication::setPalette(StyleModel::schemePalette(dark));
    ASSERT_TRUE(runUntil([&] { return style.dark() == dark; }));
    for (const QColor& surface : {style.windowFill(), style.pageFill(), style.sidebarFill(), style.cardFill(),
                                  style.insetFill(), style.menuFill()}) {
      for (const auto& [name, mark] : {std::pair{"switchTrack", style.switchTrack()},
                                       std::pair{"controlEdge", style.controlEdge()}}) {
        EXPECT_GE(testing::ui::contrastRatio(mark, surface), 3.0)
            << name << " " << mark.name(QColor::HexArgb).toStdString() << " on " << surface.name().toStdString();
      }
    }
  }
}

TEST_F(StyleModelTest, TheDesktopPortalsSchemeWinsAndIsFollowed) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  QGuiApplication::setPalette(StyleModel::schemePalette(false));
  testing::DesktopPortal portal(1);
  ASSERT_TRUE(portal.started()) << "python3-dbusmock is needed";

  // Dark on the portal with a light palette: dark, and the controls' palette follows.
  StyleModel style(nullptr);
  ASSERT_TRUE(runUntil([&] { return style.dark(); }));
  EXPECT_EQ(style.desktopPreference(), true);
  EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);

  // The desktop switches to light.
  ASSERT_TRUE(portal.announce(2));
  ASSERT_TRUE(runUntil([&] { return !style.dark(); }));
  EXPECT_GE(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);

  // No preference: the palette decides again, and the portal no longer overrides it.
  ASSERT_TRUE(portal.announce(0));
  ASSERT_TRUE(runUntil([&] { return !style.desktopPreference().has_value(); }));
  QGuiApplication::setPalette(StyleModel::schemePalette(true));
  ASSERT_TRUE(runUntil([&] { return style.dark(); }));
  QGuiApplication::setPalette(StyleModel::schemePalette(false));
  ASSERT_TRUE(runUntil([&] { return !style.dark(); }));
}

TEST_F(StyleModelTest, SymbolSourcesCarryTheColourAndOwnArtworkNone) {
  StyleModel style(nullptr);
  EXPECT_EQ(style.symbolSource("xmark", QColor(255, 0, 0, 128)), "image://symbol/xmark/80ff0000");
  EXPECT_EQ(style.symbolSource("GoogleDrive"), "image://symbol/GoogleDrive");
  EXPECT_EQ(style.symbolSource("a b/c"), "image://symbol/a%20b%2Fc");
  EXPECT_FALSE(style.hex("#FFF").isValid());
  EXPECT_EQ(style.hex("#16161B"), QColor(0x16, 0x16, 0x1B));
  EXPECT_FALSE(style.strictHex("12G456").isValid());
}

}  // namespace
}  // namespace murmelvane::app
