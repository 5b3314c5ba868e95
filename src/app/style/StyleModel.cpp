// The views' style: the scheme, its colours and fonts, and the shared looks.
#include "app/style/StyleModel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantList>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "app/style/InterfaceHelpers.h"
#include "app/style/Symbols.h"

namespace murmelvane::app {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* appearanceGroup = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

QColor fromRgb(const std::optional<RgbColor>& rgb) {
  return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : QColor();
}

bool paletteIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

// The portal's change signal, delivered to a slot (QtDBus connects signals to slots by name).
class PortalSettingsListener : public QObject {
  Q_OBJECT

 public:
  explicit PortalSettingsListener(std::function<void(const QVariant&)> onColorScheme, QObject* parent)
      : QObject(parent), onColorScheme_(std::move(onColorScheme)) {}

 public slots:
  // The whole message: a slot with D-Bus's own types may fail to connect before QtDBus has
  // registered them.
  void settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == appearanceGroup &&
        arguments.at(1).toString() == colorSchemeKey)
      onColorScheme_(arguments.at(2));
  }

 private:
  std::function<void(const QVariant&)> onColorScheme_;
};

StyleModel::StyleModel(QObject* parent) : QObject(parent) {
  dark_ = paletteIsDark();
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
  // Qt Quick's controls letter themselves from the palette their window was told, and where it was
  // told none, from the style's built-in palette, which is light. A window meets the application's
  // palette only through a change of it: one that opened in the dark scheme drew its switches'
  // and pickers' texts in the light scheme's ink on dark cards until the scheme changed while it was
  // open. So every window is told the palette when it shows (and those already shown, now), as a
  // change would tell it; from then on it follows each change by itself.
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->isVisible()) tellPalette(window);
  watchPortal();
}

StyleModel::~StyleModel() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

StyleModel& StyleModel::instance() {
  // Parented to the application, so it goes with it.
  static StyleModel* shared = new StyleModel(QCoreApplication::instance());
  return *shared;
}

StyleModel* StyleModel::create(QQmlEngine* qml, QJSEngine*) {
  StyleModel& shared = instance();
  QJSEngine::setObjectOwnership(&shared, QJSEngine::CppOwnership);
  if (qml != nullptr) install(*qml);
  return &shared;
}

void StyleModel::install(QQmlEngine& qml) { installSymbolImages(qml); }

void StyleModel::watchPortal() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* listener = new PortalSettingsListener([this](const QVariant& value) { takePortalValue(value); }, this);
  bus.connect(portalService, portalPath, portalSettings, "SettingChanged", listener,
              SLOT(settingChanged(QDBusMessage)));
  // Asked without waiting: the answer arrives through the event loop.
  QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, "Read");
  read << QString(appearanceGroup) << QString(colorSchemeKey);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      takePortalValue(reply.arguments().constFirst());
    call->deleteLater();
  });
}

void StyleModel::takePortalValue(const QVariant& value) {
  // Read answers a variant inside a variant; the signal carries one.
  QVariant inner = value;
  while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
    inner = inner.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = inner.toUInt(&ok);
  if (ok && scheme == 1)
    portalDark_ = true;
  else if (ok && scheme == 2)
    portalDark_ = false;
  else
    portalDark_.reset();
  update();
}

bool StyleModel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) update();
  if (event->type() == QEvent::Show && watched->isWindowType()) tellPalette(static_cast<QWindow*>(watched));
  return QObject::eventFilter(watched, event);
}

void StyleModel::tellPalette(QWindow* window) {
  auto* quick = qobject_cast<QQuickWindow*>(window);
  if (quick == nullptr) return;
  // Reading the window's palette makes it one its items inherit from; the event gives it the
  // application's colours as told ones, which a palette merely read at its making does not hold.
  quick->property("palette");
  QEvent told(QEvent::ApplicationPaletteChange);
  QCoreApplication::sendEvent(quick, &told);
}

void StyleModel::update() {
  // With the desktop's explicit preference, the controls' palette follows it too.
  if (portalDark_ && paletteIsDark() != *portalDark_) QGuiApplication::setPalette(schemePalette(*portalDark_));
  const bool dark = portalDark_.value_or(paletteIsDark());
  if (dark == dark_) return;
  dark_ = dark;
  emit schemeChanged();
}

QPalette StyleModel::schemePalette(bool dark) {
  QPalette palette;
  const QColor window = dark ? QColor(0x24, 0x24, 0x26) : QColor(0xec, 0xec, 0xee);
  const QColor text = dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x1f);
  const QColor base = dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(0xff, 0xff, 0xff);
  const QColor button = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xf6, 0xf6, 0xf8);
  const QColor highlight = dark ? QColor(0x2f, 0x7d, 0xe1) : QColor(0x1a, 0x6f, 0xd8);
  const QColor dim(0x8e, 0x8e, 0x93);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, disabled ? dim : text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::Text, disabled ? dim : text);
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::ButtonText, disabled ? dim : text);
    palette.setColor(group, QPalette::BrightText, Qt::white);
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
    palette.setColor(group, QPalette::PlaceholderText, dim);
    palette.setColor(group, QPalette::ToolTipBase, button);
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::Light, dark ? button.lighter(130) : QColor(Qt::white));
    palette.setColor(group, QPalette::Midlight, dark ? button.lighter(115) : button.darker(105));
    palette.setColor(group, QPalette::Mid, button.darker(120));
    palette.setColor(group, QPalette::Dark, button.darker(150));
    palette.setColor(group, QPalette::Shadow, Qt::black);
    // Deeper than the highlight in the light scheme, so that links read on every surface there.
    palette.setColor(group, QPalette::Link, dark ? highlight.lighter(120) : QColor(0x00, 0x58, 0xc0));
  }
  return palette;
}

QColor StyleModel::pick(const char* light, const char* darkColor) const { return QColor(dark_ ? darkColor : light); }

// The desktop's usual system colours, a little brighter in the dark scheme.
QColor StyleModel::accent() const { return blue(); }
QColor StyleModel::namedColor(const QString& name) const {
  if (name == "red") return red();
  if (name == "orange") return orange();
  if (name == "yellow") return yellow();
  if (name == "green") return green();
  if (name == "blue") return blue();
  if (name == "accent") return accent();
  if (name == "neutral") return QColor(255, 255, 255, 77);
  return pick("#8E8E93", "#8E8E93");
}
QColor StyleModel::red() const { return pick("#FF3B30", "#FF453A"); }
QColor StyleModel::purple() const { return pick("#AF52DE", "#BF5AF2"); }
QColor StyleModel::teal() const { return pick("#30B0C7", "#40C8E0"); }
QColor StyleModel::orange() const { return pick("#FF9500", "#FF9F0A"); }
QColor StyleModel::yellow() const { return pick("#FFCC00", "#FFD60A"); }
QColor StyleModel::green() const { return pick("#28CD41", "#32D74B"); }
QColor StyleModel::blue() const { return pick("#007AFF", "#0A84FF"); }
QColor StyleModel::textIn(bool dark, const QString& name) const {
  // Deeper in the light scheme, brighter in the dark one, than the plain system colours.
  if (name == "accent" || name == "blue") return QColor(dark ? "#5AA9FF" : "#0058C0");
  if (name == "red") return QColor(dark ? "#FF7066" : "#C0001C");
  if (name == "orange") return QColor(dark ? "#FF9F0A" : "#A04800");
  if (name == "yellow") return QColor(dark ? "#FFD60A" : "#7F5A00");
  if (name == "green") return QColor(dark ? "#32D74B" : "#157030");
  if (name == "purple") return QColor(dark ? "#DA8FFF" : "#7E3FA0");
  if (name == "teal") return QColor(dark ? "#40C8E0" : "#006B85");
  return secondaryTextIn(dark);
}
QColor StyleModel::readable(const QColor& color) const {
  const struct {
    const char* name;
    const char* light;
    const char* dark;
  } hues[] = {{"accent", "#007AFF", "#0A84FF"}, {"red", "#FF3B30", "#FF453A"},    {"orange", "#FF9500", "#FF9F0A"},
              {"yellow", "#FFCC00", "#FFD60A"}, {"green", "#28CD41", "#32D74B"}, {"purple", "#AF52DE", "#BF5AF2"},
              {"teal", "#30B0C7", "#40C8E0"}};
  for (const auto& hue : hues) {
    if (color.rgb() == QColor(hue.light).rgb() || color.rgb() == QColor(hue.dark).rgb()) {
      QColor text = textIn(dark_, hue.name);
      text.setAlphaF(color.alphaF());
      return text;
    }
  }
  return color;
}
QColor StyleModel::alpha(const QColor& color, double opacity) const {
  return withOpacity(color, std::clamp(std::isfinite(opacity) ? opacity : 1.0, 0.0, 1.0));
}
QColor StyleModel::accentFill() const { return QColor("#0062CC"); }
QColor StyleModel::redFill() const { return QColor("#C4001A"); }
QColor StyleModel::orangeFill() const { return QColor("#A84B00"); }
QColor StyleModel::greenFill() const { return QColor("#17722D"); }
QVariantMap StyleModel::named() const {
  QVariantMap colors;
  for (const char* name : {"red", "orange", "yellow", "green", "blue", "accent", "gray", "secondary", "neutral"})
    colors.insert(name, namedColor(name));
  return colors;
}
QVariantMap StyleModel::namedText() const {
  QVariantMap colors;
  for (const char* name : {"red", "orange", "yellow", "green", "blue", "accent", "gray", "secondary"})
    colors.insert(name, textIn(dark_, name));
  return colors;
}
QVariantMap StyleModel::namedFill() const {
  QVariantMap colors = named();
  colors.insert("accent", accentFill());
  colors.insert("blue", accentFill());
  colors.insert("red", redFill());
  colors.insert("orange", orangeFill());
  colors.insert("green", greenFill());
  return colors;
}
QColor StyleModel::pageFill() const { return pick("#F2F2F4", "#08080A"); }
QColor StyleModel::sidebarFill() const { return pick("#EAEAEE", "#0E0E12"); }
QColor StyleModel::hoverFill() const {
  return dark_ ? withOpacity(Qt::white, 0.06) : withOpacity(Qt::black, 0.05);
}
QColor StyleModel::regularMaterialFill() const {
  return dark_ ? QColor::fromRgbF(0.11F, 0.11F, 0.13F, 0.9F) : withOpacity(Qt::white, 0.85);
}
QColor StyleModel::thinMaterialFill() const {
  return dark_ ? withOpacity(Qt::white, 0.04) : withOpacity(Qt::white, 0.6);
}
QColor StyleModel::primaryText() const { return primaryTextIn(dark_); }
QColor StyleModel::secondaryText() const { return secondaryTextIn(dark_); }
QColor StyleModel::primaryTextIn(bool dark) const { return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); }
QColor StyleModel::secondaryTextIn(bool dark) const {
  // Half-black read at under 4:1 on the light surfaces.
  return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 153);
}
QColor StyleModel::link() const { return schemePalette(dark_).color(QPalette::Active, QPalette::Link); }
QColor StyleModel::windowFill() const { return pick("#ECECEE", "#242426"); }
QColor StyleModel::buttonFill() const { return buttonFillIn(dark_); }
QColor StyleModel::buttonPressedFill() const { return buttonPressedFillIn(dark_); }
QColor StyleModel::buttonFillIn(bool dark) const { return QColor(dark ? "#3A3A3C" : "#FFFFFF"); }
QColor StyleModel::buttonPressedFillIn(bool dark) const { return QColor(dark ? "#4A4A4E" : "#E2E2E6"); }
QColor StyleModel::cardFill() const { return pick("#FFFFFF", "#16161B"); }
QColor StyleModel::cardStroke() const { return cardStrokeIn(dark_); }
QColor StyleModel::cardStrokeIn(bool dark) const {
  return dark ? withOpacity(Qt::white, 0.07) : withOpacity(Qt::black, 0.09);
}
QColor StyleModel::controlTrack() const {
  return dark_ ? withOpacity(Qt::white, 0.24) : withOpacity(Qt::black, 0.18);
}
QColor StyleModel::switchTrack() const {
  return dark_ ? withOpacity(Qt::white, 0.4) : withOpacity(Qt::black, 0.46);
}
QColor StyleModel::controlEdge() const {
  return dark_ ? withOpacity(Qt::white, 0.36) : withOpacity(Qt::black, 0.44);
}
QColor StyleModel::insetFill() const { return pick("#F4F4F6", "#1D1D23"); }
QColor StyleModel::menuFill() const { return pick("#FFFFFF", "#2C2C2E"); }
QColor StyleModel::menuStroke() const {
  return dark_ ? withOpacity(Qt::white, 0.16) : withOpacity(Qt::black, 0.16);
}
QColor StyleModel::menuHighlight() const { return withOpacity(blue(), dark_ ? 0.32 : 0.16); }
QColor StyleModel::menuPressed() const { return withOpacity(blue(), dark_ ? 0.48 : 0.28); }
QColor StyleModel::focusRing() const { return accent(); }

QFont StyleModel::font(int pixelSize, int weight) const {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

double StyleModel::pointSizeForPixels(double pixels) const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
  return pixels * 72.0 / dpi;
}

QFont StyleModel::monospacedFont(int pixelSize, int weight) const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QFont StyleModel::captionMonospacedFont() const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(10);
  return font;
}

QString StyleModel::appVersion() const { return QString::fromStdString(Bundle::appVersion()); }
QString StyleModel::appBuild() const { return QString::fromStdString(Bundle::appBuild()); }

QColor StyleModel::hex(const QString& text) const {
  return fromRgb(HexColor::parse(std::string_view(text.toStdString())));
}

QColor StyleModel::strictHex(const QString& text) const { return fromRgb(HexColor::parseStrict(text.toStdString())); }

QVariantList StyleModel::flowRows(const QStringList& tags, double availableWidth) const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(tags.size()));
  for (const QString& tag : tags) texts.push_back(tag.toStdString());
  QVariantList rows;
  for (const auto& row : app::flowRows(texts, availableWidth)) {
    QStringList items;
    for (const auto& tag : row) items.append(QString::fromStdString(tag));
    rows.append(items);
  }
  return rows;
}

void StyleModel::colorLinks(QQuickTextDocument* document, const QColor& color) const {
  if (document == nullptr || document->textDocument() == nullptr || !color.isValid()) return;
  QTextDocument* text = document->textDocument();
  // Only fragments of another colour change: an unchanged document announces no change, so the
  // item's own change signal cannot call this again without end. The ranges are gathered first, as
  // a change of format may split or join the fragments being walked.
  std::vector<std::pair<int, int>> ranges;
  for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment part = fragment.fragment();
      if (part.isValid() && part.charFormat().isAnchor() && part.charFormat().foreground().color() != color)
        ranges.emplace_back(part.position(), part.position() + part.length());
    }
  }
  QTextCharFormat format;
  format.setForeground(color);
  for (const auto& [start, end] : ranges) {
    QTextCursor cursor(text);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
}

QString StyleModel::condensedLine(const QString& text, int maxLength) const {
  return QString::fromStdString(app::condensedLine(text.toStdString(), maxLength));
}

QString StyleModel::symbolSource(const QString& symbol, const QColor& color) const {
  QString source = QStringLiteral("image://") + symbolImageProviderId + "/" +
                   QString::fromLatin1(QUrl::toPercentEncoding(symbol));
  if (color.isValid()) source += "/" + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
  return source;
}

QVariantMap StyleModel::overlayIconButtonLook(const QString& role, bool hovered, const QColor& roleColor) const {
  const auto pair = [hovered](double normal, double hover) { return hovered ? hover : normal; };
  const QColor white(Qt::white), black(Qt::black);
  QColor fill, shadow;
  if (role == "active") {
    fill = withOpacity(roleColor, pair(1.0, 0.9));
    shadow = withOpacity(roleColor, pair(0.14, 0.3));
  } else if (role == "destructive") {
    fill = withOpacity(red(), pair(0.8, 0.96));
    shadow = withOpacity(red(), pair(0.2, 0.42));
  } else if (role == "warning") {
    fill = withOpacity(yellow(), pair(1.0, 0.9));
    shadow = withOpacity(yellow(), pair(0.12, 0.28));
  } else {
    fill = withOpacity(white, pair(1.0, 0.86));
    shadow = withOpacity(black, pair(0.08, 0.2));
  }
  const bool destructive = role == "destructive";
  return {
      {"fill", fill},
      {"glyph", destructive ? white : withOpacity(black, pair(0.86, 0.92))},
      {"outline", withOpacity(white, destructive ? pair(0.2, 0.34) : pair(0.12, 0.28))},
      {"shadow", shadow},
      {"shadowRadius", pair(2, 5)},
      {"shadowY", pair(1, 2)},
      {"scale", pair(1.0, 1.1)},
  };
}

QVariantMap StyleModel::overlayPillButtonLook(const QString& role, bool hovered, const QColor& roleColor) const {
  const auto pair = [hovered](double normal, double hover) { return hovered ? hover : normal; };
  const QColor white(Qt::white);
  QColor fill;
  bool strongOutline = false;
  if (role == "primary") {
    fill = withOpacity(roleColor, pair(0.8, 1.0));
    strongOutline = true;
  } else if (role == "destructive") {
    fill = withOpacity(red(), pair(0.82, 1.0));
    strongOutline = true;
  } else if (role == "quiet") {
    fill = withOpacity(white, pair(0.1, 0.18));
  } else {
    fill = withOpacity(white, pair(0.14, 0.24));
  }
  return {
      {"fill", fill},
      {"content", role == "quiet" ? withOpacity(white, pair(0.76, 1.0)) : white},
      {"outline", withOpacity(white, strongOutline ? pair(0.16, 0.3) : pair(0.08, 0.2))},
  };
}

int StyleModel::symbolSize(double textSize) const {
  if (!std::isfinite(textSize) || textSize <= 0) return 0;
  return static_cast<int>(std::lround(std::min(textSize, 1000.0) * 1.2));
}

QString StyleModel::noticeSymbol(const QString& style) const {
  if (style == "info") return QStringLiteral("info.circle.fill");
  if (style == "error") return QStringLiteral("xmark.octagon.fill");
  if (style == "success") return QStringLiteral("checkmark.circle.fill");
  return QStringLiteral("exclamationmark.triangle.fill");
}

QColor StyleModel::noticeColor(const QString& style) const {
  if (style == "info") return blue();
  if (style == "error") return red();
  if (style == "success") return green();
  return yellow();
}

QString StyleModel::alertSymbol(const QString& style) const {
  if (style == "critical") return QStringLiteral("xmark.octagon.fill");
  if (style == "informational") return QStringLiteral("info.circle.fill");
  return QStringLiteral("exclamationmark.triangle.fill");
}

QColor StyleModel::alertColor(const QString& style) const {
  if (style == "critical") return red();
  if (style == "informational") return blue();
  return orange();
}

}  // namespace murmelvane::app

#include "StyleModel.moc"
