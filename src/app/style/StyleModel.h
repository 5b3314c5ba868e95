// The one home of the views' colours, text styles, radii and motion: the `Style` singleton of the
// QML module. It follows the desktop's light or dark scheme (the desktop portal's colour-scheme
// setting, else the lightness of the application's palette), and holds the small rules the views
// share (colours from hexadecimal text, the chips' rows, condensed lines, the overlay buttons'
// looks, symbol images from the desktop's icon theme).
//
// Threading: main thread. One instance serves every QML engine of the process.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QQuickTextDocument>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QWindow;

namespace murmelvane::app {

class StyleModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Style)
  QML_SINGLETON

  Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged FINAL)

  // The scheme's colours.
  Q_PROPERTY(QColor accent READ accent NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor red READ red NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor purple READ purple NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor teal READ teal NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor orange READ orange NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor yellow READ yellow NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor green READ green NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor blue READ blue NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor gray READ gray NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor primaryText READ primaryText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY schemeChanged FINAL)
  // The system colours as text (and symbols that carry meaning) on the scheme's surfaces and on
  // their own faint tints: the plain ones are too light there (orange on white reads at about 2:1).
  // Each reads at 4.5:1 or better.
  Q_PROPERTY(QColor accentText READ accentText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor redText READ redText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor orangeText READ orangeText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor yellowText READ yellowText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor greenText READ greenText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor purpleText READ purpleText NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor tealText READ tealText NOTIFY schemeChanged FINAL)
  // Fills that carry white text (default buttons, selected rows, filled badges): deep enough for it
  // in either scheme.
  Q_PROPERTY(QColor accentFill READ accentFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor redFill READ redFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor orangeFill READ orangeFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor greenFill READ greenFill NOTIFY schemeChanged FINAL)
  // White text on those fills, and its quieter form.
  Q_PROPERTY(QColor onFillText READ onFillText CONSTANT FINAL)
  Q_PROPERTY(QColor onFillSecondaryText READ onFillSecondaryText CONSTANT FINAL)
  // The named colours the models give ("red", "accent"…, see namedColor) and their text forms,
  // as maps that follow the scheme in a binding: Style.named[model.tintName].
  Q_PROPERTY(QVariantMap named READ named NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QVariantMap namedText READ namedText NOTIFY schemeChanged FINAL)
  // Their fill forms under white text ("accent", "red", "orange", "green"; the plain colour for
  // any other name).
  Q_PROPERTY(QVariantMap namedFill READ namedFill NOTIFY schemeChanged FINAL)
  // Links in text: the Link colour of the scheme's palette, readable on the scheme's cards.
  Q_PROPERTY(QColor link READ link NOTIFY schemeChanged FINAL)
  // The background of ordinary windows (the alert), and of their plain push buttons.
  Q_PROPERTY(QColor windowFill READ windowFill NOTIFY schemeChanged FINAL)
  // The main window's page column and the welcome window, and the two columns on its left (the
  // recorder and the settings sidebar).
  Q_PROPERTY(QColor pageFill READ pageFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor sidebarFill READ sidebarFill NOTIFY schemeChanged FINAL)
  // A row under the pointer on a page or in a column.
  Q_PROPERTY(QColor hoverFill READ hoverFill NOTIFY schemeChanged FINAL)
  // The translucent materials of the recorder column: the record card's (regular) and the cards'
  // beneath it (thin).
  Q_PROPERTY(QColor regularMaterialFill READ regularMaterialFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor thinMaterialFill READ thinMaterialFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor buttonPressedFill READ buttonPressedFill NOTIFY schemeChanged FINAL)
  // Settings cards: their fill, their 1-point outline, and the inner fill of icon tiles and inset
  // panels.
  Q_PROPERTY(QColor cardFill READ cardFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor cardStroke READ cardStroke NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor insetFill READ insetFill NOTIFY schemeChanged FINAL)
  // The groove of a slider past its handle: a grey that stands off the card and the accent fill.
  Q_PROPERTY(QColor controlTrack READ controlTrack NOTIFY schemeChanged FINAL)
  // The groove of a switch that is off: it stands off every surface of the scheme at 3:1, as a
  // control's graphic must (the knob of a light switch is as white as the card).
  Q_PROPERTY(QColor switchTrack READ switchTrack NOTIFY schemeChanged FINAL)
  // The outline of a field or a picker, whose fill is about the surface's: it shows where the
  // control is at 3:1 against every surface of the scheme.
  Q_PROPERTY(QColor controlEdge READ controlEdge NOTIFY schemeChanged FINAL)
  // Menus and popup lists: their surface and outline (also the separators), and the fills of the
  // entry under the pointer and of the pressed one.
  Q_PROPERTY(QColor menuFill READ menuFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor menuStroke READ menuStroke NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor menuHighlight READ menuHighlight NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor menuPressed READ menuPressed NOTIFY schemeChanged FINAL)
  // The keyboard focus's ring around a control, and its width: it stands a pixel clear of the
  // control, so it reads at 3:1 or more on the scheme's windows and cards, and on the floating
  // panels, whatever the control's own fill.
  Q_PROPERTY(QColor focusRing READ focusRing NOTIFY schemeChanged FINAL)
  Q_PROPERTY(int focusRingWidth READ focusRingWidth CONSTANT FINAL)

  // The floating panels are dark in either scheme: their text in three strengths, each readable on
  // them, and their ink, which fills and outlines take at an opacity (Style.alpha(Style.panelInk, …)).
  Q_PROPERTY(QColor panelText READ panelText CONSTANT FINAL)
  Q_PROPERTY(QColor panelSecondaryText READ panelSecondaryText CONSTANT FINAL)
  Q_PROPERTY(QColor panelTertiaryText READ panelTertiaryText CONSTANT FINAL)
  Q_PROPERTY(QColor panelInk READ panelInk CONSTANT FINAL)
  // The ink of shades and shadows (black), taken at an opacity.
  Q_PROPERTY(QColor shade READ shade CONSTANT FINAL)
  // The alarm panel's surface and the shade behind the notch debugging outline.
  Q_PROPERTY(QColor panelFill READ panelFill CONSTANT FINAL)
  // Fills of the floating panels.
  Q_PROPERTY(QColor whiteFill12 READ whiteFill12 CONSTANT FINAL)
  Q_PROPERTY(QColor whiteFill15 READ whiteFill15 CONSTANT FINAL)
  Q_PROPERTY(QColor whiteFill22 READ whiteFill22 CONSTANT FINAL)
  Q_PROPERTY(QColor overlayControlFill READ whiteFill15 CONSTANT FINAL)
  Q_PROPERTY(QColor overlayChipFill READ whiteFill12 CONSTANT FINAL)

  // Text styles, in pixels at scale 1, in the desktop's font.
  Q_PROPERTY(QFont bodyFont READ bodyFont CONSTANT FINAL)
  Q_PROPERTY(QFont calloutFont READ calloutFont CONSTANT FINAL)
  Q_PROPERTY(QFont headlineFont READ headlineFont CONSTANT FINAL)
  Q_PROPERTY(QFont subheadlineFont READ subheadlineFont CONSTANT FINAL)
  Q_PROPERTY(QFont subheadlineSemibold READ subheadlineSemibold CONSTANT FINAL)
  Q_PROPERTY(QFont footnoteFont READ footnoteFont CONSTANT FINAL)
  Q_PROPERTY(QFont footnoteSemibold READ footnoteSemibold CONSTANT FINAL)
  Q_PROPERTY(QFont captionFont READ captionFont CONSTANT FINAL)
  Q_PROPERTY(QFont caption2Font READ caption2Font CONSTANT FINAL)
  Q_PROPERTY(QFont captionMonospacedFont READ captionMonospacedFont CONSTANT FINAL)
  Q_PROPERTY(QFont title3Font READ title3Font CONSTANT FINAL)
  Q_PROPERTY(QFont title3Semibold READ title3Semibold CONSTANT FINAL)
  Q_PROPERTY(QFont tinyFont READ tinyFont CONSTANT FINAL)

  // Corner radii, from the finest mark to the floating panels. Capsules and circles take half
  // their height instead.
  Q_PROPERTY(int markRadius MEMBER markRadius_ CONSTANT FINAL)              // quote bars
  Q_PROPERTY(int trackRadius MEMBER trackRadius_ CONSTANT FINAL)            // slider grooves, small marks
  Q_PROPERTY(int tagRadius MEMBER tagRadius_ CONSTANT FINAL)                // tags, segments, day cells
  Q_PROPERTY(int controlRadius MEMBER controlRadius_ CONSTANT FINAL)        // buttons, pickers, fields
  Q_PROPERTY(int tileRadius MEMBER tileRadius_ CONSTANT FINAL)              // icon tiles
  Q_PROPERTY(int rowRadius MEMBER rowRadius_ CONSTANT FINAL)                // rows, inner cards, panes
  Q_PROPERTY(int largeTileRadius MEMBER largeTileRadius_ CONSTANT FINAL)    // the larger icon tiles
  Q_PROPERTY(int chipRadius MEMBER chipRadius_ CONSTANT FINAL)              // chips, column cards
  Q_PROPERTY(int cardRadius MEMBER cardRadius_ CONSTANT FINAL)              // settings cards, sheets
  Q_PROPERTY(int recordCardRadius MEMBER recordCardRadius_ CONSTANT FINAL)  // the record card
  Q_PROPERTY(int alarmPanelRadius MEMBER alarmPanelRadius_ CONSTANT FINAL)  // the alarm panel
  Q_PROPERTY(int floatingPanelRadius MEMBER floatingPanelRadius_ CONSTANT FINAL)
  // Spacing between items and around them, smallest first, and the page column's margins and
  // widest content.
  Q_PROPERTY(int spacingTiny MEMBER spacingTiny_ CONSTANT FINAL)
  Q_PROPERTY(int spacingXSmall MEMBER spacingXSmall_ CONSTANT FINAL)
  Q_PROPERTY(int spacingSmall MEMBER spacingSmall_ CONSTANT FINAL)
  Q_PROPERTY(int spacingMedium MEMBER spacingMedium_ CONSTANT FINAL)
  Q_PROPERTY(int spacingRegular MEMBER spacingRegular_ CONSTANT FINAL)
  Q_PROPERTY(int spacingLarge MEMBER spacingLarge_ CONSTANT FINAL)
  Q_PROPERTY(int spacingXLarge MEMBER spacingXLarge_ CONSTANT FINAL)
  Q_PROPERTY(int spacingXXLarge MEMBER spacingXXLarge_ CONSTANT FINAL)
  Q_PROPERTY(int pageHorizontalMargin MEMBER pageHorizontalMargin_ CONSTANT FINAL)
  Q_PROPERTY(int pageVerticalMargin MEMBER pageVerticalMargin_ CONSTANT FINAL)
  Q_PROPERTY(int pageMaximumWidth MEMBER pageMaximumWidth_ CONSTANT FINAL)
  // The hover animation (ease in and out).
  Q_PROPERTY(int hoverDuration MEMBER hoverDuration_ CONSTANT FINAL)
  // The welcome window's page change (ease in and out).
  Q_PROPERTY(int pageTransitionDuration MEMBER pageTransitionDuration_ CONSTANT FINAL)
  // The width the chip rows are planned for.
  Q_PROPERTY(int chipRowWidth MEMBER chipRowWidth_ CONSTANT FINAL)

  Q_PROPERTY(QString appVersion READ appVersion CONSTANT FINAL)
  Q_PROPERTY(QString appBuild READ appBuild CONSTANT FINAL)

 public:
  // Not default-constructible, so that QML makes its singleton through create().
  explicit StyleModel(QObject* parent);
  ~StyleModel() override;

  // The process's instance, made on first use (after the Qt application exists).
  static StyleModel& instance();
  // The QML singleton: the process's instance, for every engine.
  static StyleModel* create(QQmlEngine* qml, QJSEngine* js);
  // Gives a QML engine what the views need beyond the module: the symbol images.
  static void install(QQmlEngine& qml);

  // The palettes the application takes when the desktop's setting and its palette disagree.
  static QPalette schemePalette(bool dark);

  bool dark() const { return dark_; }
  // The desktop's own preference (true for dark) when its portal gave one.
  std::optional<bool> desktopPreference() const { return portalDark_; }
  QColor accent() const;
  QColor red() const;
  QColor purple() const;
  QColor teal() const;
  QColor orange() const;
  QColor yellow() const;
  QColor green() const;
  QColor blue() const;
  QColor gray() const { return namedColor("gray"); }
  QColor primaryText() const;
  QColor secondaryText() const;
  QColor accentText() const { return textIn(dark_, "accent"); }
  QColor redText() const { return textIn(dark_, "red"); }
  QColor orangeText() const { return textIn(dark_, "orange"); }
  QColor yellowText() const { return textIn(dark_, "yellow"); }
  QColor greenText() const { return textIn(dark_, "green"); }
  QColor purpleText() const { return textIn(dark_, "purple"); }
  QColor tealText() const { return textIn(dark_, "teal"); }
  QColor accentFill() const;
  QColor redFill() const;
  QColor orangeFill() const;
  QColor greenFill() const;
  QColor onFillText() const { return QColor(Qt::white); }
  QColor onFillSecondaryText() const { return QColor(255, 255, 255, 230); }
  QVariantMap named() const;
  QVariantMap namedText() const;
  QVariantMap namedFill() const;
  // A system colour's text form in one scheme ("accent", "red", "orange", "yellow", "green",
  // "purple", "teal", "gray"): for a surface that keeps one scheme whatever the desktop's.
  Q_INVOKABLE QColor textIn(bool dark, const QString& name) const;
  // The text form of a system colour (accent, red, orange…, of either scheme) for text and the
  // symbols beside it; any other colour as it is. For pieces that take a tint and letter with it.
  Q_INVOKABLE QColor readable(const QColor& color) const;
  // A colour at an opacity: a token's tint for a fill or an outline.
  Q_INVOKABLE QColor alpha(const QColor& color, double opacity) const;
  QColor pageFill() const;
  QColor sidebarFill() const;
  QColor hoverFill() const;
  QColor regularMaterialFill() const;
  QColor thinMaterialFill() const;
  QColor panelText() const { return QColor(255, 255, 255, 230); }
  QColor panelSecondaryText() const { return QColor(255, 255, 255, 184); }
  QColor panelTertiaryText() const { return QColor(255, 255, 255, 150); }
  QColor panelInk() const { return QColor(Qt::white); }
  QColor shade() const { return QColor(Qt::black); }
  QColor panelFill() const { return QColor(0, 0, 0, 235); }
  // The label colours of one scheme whatever the desktop's: for a surface that is dark in either
  // (the alarm panel) and draws views that elsewhere follow the desktop.
  Q_INVOKABLE QColor primaryTextIn(bool dark) const;
  Q_INVOKABLE QColor secondaryTextIn(bool dark) const;
  // A push button's fill, pressed fill and outline in one scheme, for the same reason.
  Q_INVOKABLE QColor buttonFillIn(bool dark) const;
  Q_INVOKABLE QColor buttonPressedFillIn(bool dark) const;
  Q_INVOKABLE QColor cardStrokeIn(bool dark) const;
  QColor link() const;
  QColor windowFill() const;
  QColor buttonFill() const;
  QColor buttonPressedFill() const;
  QColor cardFill() const;
  QColor cardStroke() const;
  QColor insetFill() const;
  QColor controlTrack() const;
  QColor switchTrack() const;
  QColor controlEdge() const;
  QColor menuFill() const;
  QColor menuStroke() const;
  QColor menuHighlight() const;
  QColor menuPressed() const;
  QColor focusRing() const;
  int focusRingWidth() const { return focusRingWidth_; }
  QColor whiteFill12() const { return QColor(255, 255, 255, 31); }
  QColor whiteFill15() const { return QColor(255, 255, 255, 38); }
  QColor whiteFill22() const { return QColor(255, 255, 255, 56); }

  QFont bodyFont() const { return font(13); }
  QFont calloutFont() const { return font(12); }
  QFont headlineFont() const { return font(13, QFont::Bold); }
  QFont subheadlineFont() const { return font(11); }
  QFont subheadlineSemibold() const { return font(11, QFont::DemiBold); }
  QFont footnoteFont() const { return font(10); }
  QFont footnoteSemibold() const { return font(10, QFont::DemiBold); }
  QFont captionFont() const { return font(10); }
  QFont caption2Font() const { return font(10); }
  QFont captionMonospacedFont() const;
  QFont title3Font() const { return font(15); }
  QFont title3Semibold() const { return font(15, QFont::DemiBold); }
  QFont tinyFont() const { return font(9); }

  QString appVersion() const;
  QString appBuild() const;

  // The desktop's font at a fixed pixel size and weight (Font.Normal, Font.Medium, Font.DemiBold…).
  Q_INVOKABLE QFont font(int pixelSize, int weight = QFont::Normal) const;
  // The font point size that draws text `pixels` logical pixels high on the primary screen: a size
  // between whole pixels (7.5) has no pixelSize, only a point size.
  Q_INVOKABLE double pointSizeForPixels(double pixels) const;
  // The system's fixed-width font at that size and weight (digits that do not shift as they tick).
  Q_INVOKABLE QFont monospacedFont(int pixelSize, int weight = QFont::Normal) const;
  // A colour as a constant's hexadecimal text ("#16161B"), by the views' rule; invalid when it
  // does not read.
  Q_INVOKABLE QColor hex(const QString& text) const;
  // A colour the models name: "red", "orange", "yellow", "green", "blue", "accent", "gray", and
  // "neutral" (white at 0.3, a border on the dark panels); anything else is gray.
  Q_INVOKABLE QColor namedColor(const QString& name) const;
  // A colour from outside data: "#RRGGBB" only; invalid otherwise.
  Q_INVOKABLE QColor strictHex(const QString& text) const;
  // The chips' rows (lists of texts) for this width.
  Q_INVOKABLE QVariantList flowRows(const QStringList& tags, double availableWidth) const;
  Q_INVOKABLE QString condensedLine(const QString& text, int maxLength) const;
  // Draws every link of a text item's document in `color`. Markdown takes its links' colour from
  // the application's palette at the moment it is read, which may be the other scheme's (or Qt's
  // own dark blue); the views call this after each new text and each change of scheme.
  Q_INVOKABLE void colorLinks(QQuickTextDocument* document, const QColor& color) const;

  // The image of a symbol name ("xmark") from the desktop's icon theme, in one colour; own artwork
  // ("GoogleDrive") in its own colours when `color` is invalid.
  Q_INVOKABLE QString symbolSource(const QString& symbol, const QColor& color = QColor()) const;

  // The overlay buttons' look for a role and hover state: fill, glyph or content colour, outline,
  // and for the round button its shadow (colour, radius, vertical offset) and scale. Roles: icon
  // button "active" (in `roleColor`), "neutral", "destructive", "warning"; pill button "primary"
  // (in `roleColor`), "quiet", "neutral", "destructive".
  Q_INVOKABLE QVariantMap overlayIconButtonLook(const QString& role, bool hovered, const QColor& roleColor) const;
  Q_INVOKABLE QVariantMap overlayPillButtonLook(const QString& role, bool hovered, const QColor& roleColor) const;
  // The pixel size of a symbol drawn beside text of this size: theme icons leave a margin that a
  // font's symbols do not.
  Q_INVOKABLE int symbolSize(double textSize) const;
  // An overlay notice's default symbol and colour: "warning", "info", "error", "success".
  Q_INVOKABLE QString noticeSymbol(const QString& style) const;
  Q_INVOKABLE QColor noticeColor(const QString& style) const;
  // An alert's symbol and colour: "warning", "critical", "informational".
  Q_INVOKABLE QString alertSymbol(const QString& style) const;
  Q_INVOKABLE QColor alertColor(const QString& style) const;

 signals:
  void schemeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tells a window the application's palette, as a change of scheme does (see the constructor).
  static void tellPalette(QWindow* window);
  void watchPortal();
  // The portal's "color-scheme" value: 1 dark, 2 light, anything else no preference.
  void takePortalValue(const QVariant& value);
  void update();
  QColor pick(const char* light, const char* darkColor) const;

  bool dark_ = false;
  // The desktop's preference from the portal: dark, light, or none (the palette decides).
  std::optional<bool> portalDark_;
  int markRadius_ = 2;
  int trackRadius_ = 3;
  int tagRadius_ = 5;
  int controlRadius_ = 6;
  int tileRadius_ = 7;
  int rowRadius_ = 8;
  int largeTileRadius_ = 9;
  int focusRingWidth_ = 2;
  int chipRadius_ = 10;
  int cardRadius_ = 12;
  int recordCardRadius_ = 14;
  int alarmPanelRadius_ = 16;
  int floatingPanelRadius_ = 20;
  int spacingTiny_ = 2;
  int spacingXSmall_ = 4;
  int spacingSmall_ = 6;
  int spacingMedium_ = 8;
  int spacingRegular_ = 10;
  int spacingLarge_ = 12;
  int spacingXLarge_ = 16;
  int spacingXXLarge_ = 24;
  int pageHorizontalMargin_ = 28;
  int pageVerticalMargin_ = 24;
  int pageMaximumWidth_ = 860;
  int hoverDuration_ = 150;
  int pageTransitionDuration_ = 280;
  int chipRowWidth_ = 528;
};

}  // namespace murmelvane::app
