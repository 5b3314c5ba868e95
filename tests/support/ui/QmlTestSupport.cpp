// The view tests' singleton and their instant animations.
#include "support/ui/QmlTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAnimationDriver>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QGuiApplication>
#include <QMetaType>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimerEvent>

#include "app/root/ApplicationEngine.h"
#include "app/root/MainThreadPoster.h"
#include "app/state/UiContext.h"
#include "app/style/StyleModel.h"
#include "support/TestEnvironment.h"
#include "support/ui/UiArtifacts.h"

void qml_register_types_MurmelvaneTestViews();

namespace murmelvane::testing {

namespace {

// Animations off: the animation clock jumps an hour ahead on every tick, so every animation,
// behaviour and transition reaches its end at its first frame and tests see only end states.
class InstantAnimations : public QAnimationDriver {
 public:
  qint64 elapsed() const override { return now_; }

 protected:
  void start() override {
    QAnimationDriver::start();
    timer_.start(16, this);
  }
  void stop() override {
    timer_.stop();
    QAnimationDriver::stop();
  }
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != timer_.timerId()) return QAnimationDriver::timerEvent(event);
    now_ += 3'600'000;
    advance();
  }

 private:
  QBasicTimer timer_;
  qint64 now_ = 0;
};

UiTest* singleton = nullptr;

}  // namespace

// Work done on workers reaches the models as it does in the application.
UiTest::UiTest() : poster_(std::make_unique<app::MainThreadPoster>(QCoreApplication::instance())) {}

UiTest::~UiTest() {
  context_.reset();
  engine_.reset();
}

void UiTest::installOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  [[maybe_unused]] volatile auto views = &qml_register_types_MurmelvaneTestViews;
  (new InstantAnimations)->install();
  // The views' style is there from the start, as in the application, where every window uses it:
  // it tells each window the desktop's palette when it shows.
  app::StyleModel::instance();
  singleton = new UiTest;
  QJSEngine::setObjectOwnership(singleton, QJSEngine::CppOwnership);
  qmlRegisterSingletonInstance("MurmelvaneUiTest", 1, 0, "UiTest", singleton);
}

void UiTest::attach(QQmlEngine& qml) {
  installOnce();
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  singleton->qml_ = &qml;
  if (singleton->context_) singleton->context_->attach(qml);
}

void UiTest::shutdown() {
  delete singleton;
  singleton = nullptr;
}

app::UiContext& UiTest::context() {
  if (!context_) {
    // The real engine over the test session's services, in a home of its own; not started (no
    // launch work), no display keys, no calendar refresh.
    home_ = std::make_unique<TemporaryHome>();
    app::ApplicationEngine::Options options;
    options.useDisplayKeys = false;
    options.refreshCalendar = false;
    engine_ = std::make_unique<app::ApplicationEngine>(std::move(options));
    context_ = std::make_unique<app::UiContext>(engine_->uiObjects());
    if (qml_ != nullptr) context_->attach(*qml_);
  }
  return *context_;
}

QObject* UiTest::create(const QString& className) {
  const QMetaObject* meta = nullptr;
  for (const char* prefix : {"murmelvane::app::", "murmelvane::testing::", ""}) {
    const QMetaType type = QMetaType::fromName((prefix + className + "*").toUtf8());
    if (type.isValid() && type.metaObject() != nullptr) {
      meta = type.metaObject();
      break;
    }
  }
  if (meta == nullptr) {
    qWarning("UiTest.create: no class named %s", qPrintable(className));
    return nullptr;
  }
  QObject* made = nullptr;
  for (int index = 0; index < meta->constructorCount() && made == nullptr; ++index) {
    const QMetaMethod constructor = meta->constructor(index);
    if (constructor.parameterCount() >= 1 && constructor.parameterType(0) == qMetaTypeId<app::UiContext*>())
      made = meta->newInstance(Q_ARG(murmelvane::app::UiContext*, &context()));
  }
  if (made == nullptr) made = meta->newInstance();
  if (made != nullptr) QJSEngine::setObjectOwnership(made, QJSEngine::JavaScriptOwnership);
  return made;
}

namespace {

// Whether an image in the item is still being drawn.
bool imagesLoading(const QQuickItem* item) {
  if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return true;
  for (const QQuickItem* child : item->childItems())
    if (imagesLoading(child)) return true;
  return false;
}

}  // namespace

bool UiTest::shoot(QQuickItem* item, const QString& surface, const QString& state) {
  if (item == nullptr || item->window() == nullptr) return false;
  bool saved = true;
  QStringList faults;
  const bool started = ui::startedDark();
  for (bool dark : {started, !started}) {
    ui::setColorScheme(dark);
    // The palette reaches the items through events, and symbols in the scheme's colours are drawn
    // off the GUI thread; then a synchronous frame has it all.
    QCoreApplication::processEvents();
    for (QElapsedTimer waited; !waited.isValid() || (imagesLoading(item) && waited.elapsed() < 5000);) {
      if (!waited.isValid()) waited.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QImage window = item->window()->grabWindow();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    saved = !ui::saveScreenshot(window.copy(area.toAlignedRect()), surface, state, dark).empty() && saved;
    for (const QString& fault : contrastFaults(item, window)) faults << QString(dark ? "dark: " : "light: ") + fault;
  }
  ui::setColorScheme(started);
  // Every picture of a surface is also a check of its texts and marks against the contrast floor.
  if (!faults.isEmpty() && qml_ != nullptr)
    qml_->throwError(QStringLiteral("%1 %2: text below the contrast floor: %3").arg(surface, state, faults.join("; ")));
  return saved && faults.isEmpty();
}

int UiTest::patience(int quietMilliseconds) const {
  return static_cast<int>(murmelvane::testing::patience(std::chrono::milliseconds(quietMilliseconds)).count());
}

bool UiTest::colorNear(const QColor& actual, const QColor& expected, int tolerance) const {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance &&
         std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

namespace {

QColor colorOf(const QObject* object) {
  if (object == nullptr) return {};
  const QVariant color = object->property("color");
  return color.canConvert<QColor>() ? color.value<QColor>() : QColor();
}

// The colour seen where `top` is drawn over the opaque `under`.
QColor over(const QColor& top, const QColor& under) {
  const float alpha = top.alphaF();
  return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                          top.greenF() * alpha + under.greenF() * (1 - alpha),
                          top.blueF() * alpha + under.blueF() * (1 - alpha));
}

using ui::contrastRatio;
using ui::relativeLuminance;

// A fill drawn by this item over what lies under it: its own colour when it is a rectangle, then
// its background's when it is a control showing one.
QColor fillOver(const QQuickItem* item, QColor under) {
  const auto paint = [&under](const QQuickItem* painter) {
    if (painter == nullptr || !painter->isVisible() || !painter->inherits("QQuickRectangle")) return;
    QColor fill = colorOf(painter);
    fill.setAlphaF(fill.alphaF() * static_cast<float>(painter->opacity()));
    under = over(fill, under);
  };
  paint(item);
  paint(qobject_cast<QQuickItem*>(item->property("background").value<QObject*>()));
  return under;
}

bool showsText(const QQuickItem* item) {
  if (!item->inherits("QQuickText") && !item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit"))
    return false;
  return item->isVisible() && item->opacity() > 0 && item->width() > 0 &&
         !item->property("text").toString().trimmed().isEmpty() && colorOf(item).alpha() > 0;
}

void collectTexts(QQuickItem* item, std::vector<QQuickItem*>& texts) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  if (showsText(item)) texts.push_back(item);
  for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// The opacity an item is drawn with: its own times each of its parents'.
double drawnOpacity(const QQuickItem* item) {
  double opacity = 1;
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) opacity *= at->opacity();
  return opacity;
}

// What a text is drawn on: the colour most of the pixels of its box show (glyphs cover few of them).
QColor groundUnder(const QImage& window, const QRect& box) {
  std::map<QRgb, int> counts;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) ++counts[window.pixel(x, y) | 0xff000000u];
  QRgb most = 0xffffffffu;
  int seen = 0;
  for (const auto& [rgb, count] : counts) {
    if (count > seen) {
      most = rgb;
      seen = count;
    }
  }
  return QColor::fromRgb(most);
}

// Whether some pixel of the box is nearer the text's colour than its ground: a text covered by
// another item (an open menu over it) shows none, and is not what a person reads there.
bool inkShows(const QImage& window, const QRect& box, const QColor& ink, const QColor& ground) {
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor pixel = window.pixelColor(x, y);
      if (distance(pixel, ink) < distance(pixel, ground)) return true;
    }
  return false;
}

// The marks a person finds a control by, which the accessibility guidelines hold to 3:1 against
// what lies beside them: the focus ring, the arrows of a picker or a menu's button, the groove of a
// switch (what shows it off, beside a knob as light as the card), and the outline of a field or a
// picker, or else its fill, against what lies round it.
struct ControlMark {
  enum class Kind { focusRing, arrow, switchTrack, edge };
  Kind kind;
  QQuickItem* item;
};

bool isArrowSymbol(const QQuickItem* item) {
  const QVariant symbol = item->property("symbol");
  return symbol.isValid() && item->property("source").isValid() && symbol.toString().startsWith("chevron");
}

void collectMarks(QQuickItem* item, std::vector<ControlMark>& marks) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  if (item->objectName() == QLatin1String("focusRing") && item->inherits("QQuickRectangle")) {
    marks.push_back({ControlMark::Kind::focusRing, item});
  } else if (isArrowSymbol(item)) {
    marks.push_back({ControlMark::Kind::arrow, item});
  } else if (item->objectName() == QLatin1String("switchTrack") && item->inherits("QQuickRectangle")) {
    marks.push_back({ControlMark::Kind::switchTrack, item});
  } else if (item->inherits("QQuickComboBox")) {
    auto* indicator = qobject_cast<QQuickItem*>(item->property("indicator").value<QObject*>());
    if (indicator != nullptr && indicator->isVisible() && indicator->opacity() > 0)
      marks.push_back({ControlMark::Kind::arrow, indicator});
  }
  // A field or a picker drawn on a background of its own (one inside a box of the view's, without
  // one, is found by that box).
  if (item->inherits("QQuickComboBox") || item->inherits("QQuickTextField")) {
    auto* background = qobject_cast<QQuickItem*>(item->property("background").value<QObject*>());
    if (background != nullptr && background->isVisible() && background->opacity() > 0 &&
        background->inherits("QQuickRectangle"))
      marks.push_back({ControlMark::Kind::edge, background});
  }
  for (QQuickItem* child : item->childItems()) collectMarks(child, marks);
}

// The colour most pixels of a one-pixel frame show: `outside` true for the frame just around the
// box, false for the one just inside its `inset`-pixel edge.
std::optional<QColor> frameGround(const QImage& window, const QRect& box, int inset, bool outside,
                                  const QRect& shown) {
  const QRect frame = outside ? box.adjusted(-1, -1, 1, 1) : box.adjusted(inset, inset, -inset, -inset);
  if (frame.width() < 3 || frame.height() < 3) return std::nullopt;
  std::map<QRgb, int> counts;
  const auto count = [&](int x, int y) {
    if (shown.contains(x, y)) ++counts[window.pixel(x, y) | 0xff000000u];
  };
  for (int x = frame.left(); x <= frame.right(); ++x) {
    count(x, frame.top());
    count(x, frame.bottom());
  }
  for (int y = frame.top() + 1; y < frame.bottom(); ++y) {
    count(frame.left(), y);
    count(frame.right(), y);
  }
  if (counts.empty()) return std::nullopt;
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return QColor::fromRgb(most->first);
}

// What a mark is read as in the faults: the text or name of the control it marks.
QString markName(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    for (const char* property : {"text", "title"}) {
      const QVariant value = at->property(property);
      if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) return value.toString().left(40);
    }
    if (!at->objectName().isEmpty() && at->objectName() != QLatin1String("focusRing")) return at->objectName();
  }
  return QStringLiteral("?");
}

// The mark's faults: a ring in its own colour (it is drawn whole) against the frames just outside
// and just inside it; an arrow by its strongest pixel against the colour most of its box shows.
QStringList markFaults(const ControlMark& mark, const QImage& window, const QRect& shown) {
  constexpr double floor = 3;
  QStringList faults;
  const QRect box = mark.item->mapRectToScene(QRectF(0, 0, mark.item->width(), mark.item->height())).toAlignedRect();
  if ((box & shown).isEmpty()) return faults;
  const auto fault = [&](const QString& what, const QColor& ink, const QColor& ground, double ratio) {
    faults << QStringLiteral("%1 of \"%2\" %3 on %4: %5 (at least %6)")
                  .arg(what, markName(mark.item), ink.name(QColor::HexArgb), ground.name())
                  .arg(ratio, 0, 'f', 2)
                  .arg(floor);
  };
  if (mark.kind == ControlMark::Kind::focusRing) {
    QColor ink = mark.item->property("border").value<QObject*>() != nullptr
                     ? mark.item->property("border").value<QObject*>()->property("color").value<QColor>()
                     : QColor();
    if (!ink.isValid()) return faults;
    ink.setAlphaF(static_cast<float>(ink.alphaF() * drawnOpacity(mark.item)));
    const int width = std::max(1, mark.item->property("border").value<QObject*>()->property("width").toInt());
    for (const bool outside : {true, false}) {
      const auto ground = frameGround(window, box, width, outside, shown);
      if (!ground) continue;
      const double ratio = contrastRatio(ink, *ground);
      if (ratio < floor) fault(QStringLiteral("focus ring"), ink, *ground, ratio);
    }
    return faults;
  }
  if (mark.kind == ControlMark::Kind::switchTrack) {
    // The groove's own colour at its end away from the knob, against what lies round the switch's
    // graphic (knob and groove).
    const QQuickItem* graphic = mark.item->parentItem();
    if (graphic == nullptr) return faults;
    double knobCentre = 0;
    for (const QQuickItem* sibling : graphic->childItems())
      if (sibling->objectName() == QLatin1String("switchKnob"))
        knobCentre = sibling->mapToItem(mark.item, QPointF(sibling->width() / 2, 0)).x();
    const double end = mark.item->height() / 2;
    const double away = knobCentre < mark.item->width() / 2 ? mark.item->width() - end : end;
    const QPointF inside = mark.item->mapToScene(QPointF(away, mark.item->height() / 2));
    const QRect around = graphic->mapRectToScene(QRectF(0, 0, graphic->width(), graphic->height())).toAlignedRect();
    const auto ground = frameGround(window, around, 1, true, shown);
    if (!ground || !shown.contains(inside.toPoint())) return faults;
    const QColor ink = window.pixelColor(inside.toPoint());
    if (const double ratio = contrastRatio(ink, *ground); ratio < floor)
      fault(QStringLiteral("switch groove"), ink, *ground, ratio);
    return faults;
  }
  if (mark.kind == ControlMark::Kind::edge) {
    // The outline as drawn over what lies round the control, or its fill where that stands off it.
    const auto ground = frameGround(window, box, 1, true, shown);
    if (!ground) return faults;
    const QObject* border = mark.item->property("border").value<QObject*>();
    QColor edge = border != nullptr && border->property("width").toDouble() >= 1
                      ? border->property("color").value<QColor>()
                      : QColor(Qt::transparent);
    edge.setAlphaF(static_cast<float>(edge.alphaF() * drawnOpacity(mark.item)));
    QColor fill = colorOf(mark.item);
    fill.setAlphaF(static_cast<float>(fill.alphaF() * drawnOpacity(mark.item)));
    const double ratio = std::max(contrastRatio(edge, *ground), contrastRatio(fill, *ground));
    if (ratio < floor) fault(QStringLiteral("outline"), edge, *ground, ratio);
    return faults;
  }
  const QRect area = box & shown;
  const QColor ground = groundUnder(window, area);
  QColor strongest = ground;
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = window.pixelColor(x, y);
      if (const double ratio = contrastRatio(pixel, ground); ratio > best) {
        best = ratio;
        strongest = pixel;
      }
    }
  if (best < floor) fault(QStringLiteral("arrow"), strongest, ground, best);
  return faults;
}

}  // namespace

QStringList UiTest::contrastFaults(QQuickItem* surface, const QImage& window) {
  // What is open over the surface (menus, sheets) is read with it; under a modal sheet's shade,
  // only the sheet is.
  std::vector<QQuickItem*> popups;
  bool shaded = false;
  for (QQuickItem* layer : surface->window()->contentItem()->childItems()) {
    if (!layer->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : layer->childItems()) {
      if (!item->isVisible()) continue;
      if (item->inherits("QQuickPopupItem"))
        popups.push_back(item);
      else
        shaded = true;
    }
  }
  std::vector<QQuickItem*> texts;
  std::vector<ControlMark> marks;
  if (!shaded) {
    collectTexts(surface, texts);
    collectMarks(surface, marks);
  }
  for (QQuickItem* popup : popups) {
    collectTexts(popup, texts);
    collectMarks(popup, marks);
  }
  const QRect shown = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height())).toAlignedRect() &
                      window.rect();
  // What of an item a scrolling area round it leaves in its view (the part it has not scrolled away).
  const auto inView = [](const QQuickItem* item) {
    QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
      if (at->clip()) box &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
    }
    return box.toAlignedRect();
  };
  QStringList faults;
  for (QQuickItem* text : texts) {
    // A control that cannot be used is exempt from the floor, as the accessibility guidelines have it.
    if (!text->isEnabled()) continue;
    const QRect box = inView(text) & shown;
    if (box.isEmpty()) continue;
    const QColor ground = groundUnder(window, box);
    QColor ink = colorOf(text);
    ink.setAlphaF(static_cast<float>(ink.alphaF() * drawnOpacity(text)));
    const QFont font = text->property("font").value<QFont>();
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    const bool large = size >= 24 || (size >= 18.66 && font.weight() >= QFont::DemiBold);
    const double floor = large ? 3 : 4.5;
    const double ratio = contrastRatio(ink, ground);
    if (ratio < floor && !inkShows(window, box, over(ink, ground), ground)) continue;
    if (ratio < floor)
      faults << QStringLiteral("\"%1\" %2 on %3: %4 (at least %5)")
                    .arg(text->property("text").toString().left(60), colorOf(text).name(QColor::HexArgb), ground.name())
                    .arg(ratio, 0, 'f', 2)
                    .arg(floor);
  }
  // A mark under an open popup is not what a person sees there.
  const auto covered = [&popups](const QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* popup : popups) {
      const bool inside = popup == item || popup->isAncestorOf(item);
      if (!inside && popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())).intersects(box)) return true;
    }
    return false;
  };
  // Nor is one that a scrolling area round it has cut (scrolled out of its view, wholly or in part).
  const auto clipped = [](const QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* at = item->parentItem(); at != nullptr; at = at->parentItem()) {
      if (at->clip() && !at->mapRectToScene(QRectF(0, 0, at->width(), at->height())).contains(box)) return true;
    }
    return false;
  };
  for (const ControlMark& mark : marks) {
    if (mark.item->isEnabled() && !covered(mark.item) && !clipped(mark.item)) faults << markFaults(mark, window, shown);
  }
  return faults;
}

QVariantMap UiTest::readability(QObject* surface) const {
  // A popup's items hang under its own item, the parent of its content item.
  auto* root = qobject_cast<QQuickItem*>(surface);
  if (root == nullptr) {
    auto* content = qobject_cast<QQuickItem*>(surface == nullptr ? nullptr : surface->property("contentItem").value<QObject*>());
    root = content == nullptr ? nullptr : content->parentItem();
  }
  std::vector<QQuickItem*> texts;
  if (root != nullptr) collectTexts(root, texts);
  QStringList unreadable;
  QStringList onLightFills;
  for (QQuickItem* text : texts) {
    std::vector<const QQuickItem*> around;
    for (const QQuickItem* at = text; at != nullptr; at = at->parentItem()) {
      around.push_back(at);
      if (at == root) break;
    }
    QColor under(Qt::white);
    for (auto it = around.rbegin(); it != around.rend(); ++it) under = fillOver(*it, under);
    const double ratio = contrastRatio(over(colorOf(text), under), under);
    const QString said = text->property("text").toString();
    if (ratio < 3)
      unreadable << QStringLiteral("\"%1\" %2 on %3: %4")
                        .arg(said, colorOf(text).name(QColor::HexArgb), under.name())
                        .arg(ratio, 0, 'f', 2);
    if (relativeLuminance(under) > 0.5) onLightFills << QStringLiteral("\"%1\" on %2").arg(said, under.name());
  }
  QColor fill(Qt::white);
  if (root != nullptr) fill = fillOver(root, fill);
  return {{"checked", static_cast<int>(texts.size())},
          {"unreadable", unreadable},
          {"onLightFills", onLightFills},
          {"fill", fill}};
}

QString UiTest::schemeFaults(QObject* surface) {
  QStringList faults;
  const bool started = ui::startedDark();
  for (const bool dark : {started, !started, started}) {
    ui::setColorScheme(dark);
    const auto faultsNow = [&] {
      QStringList found;
      if (app::StyleModel::instance().dark() != dark) return QStringList{"the style did not follow"};
      const QVariantMap seen = readability(surface);
      if (seen.value("checked").toInt() == 0) found << "no text shown";
      for (const QString& text : seen.value("unreadable").toStringList()) found << "unreadable " + text;
      // A light field or button left on the dark surface reads, but belongs to the other scheme.
      if (dark)
        for (const QString& text : seen.value("onLightFills").toStringList()) found << "on a light fill " + text;
      const double lightness = relativeLuminance(seen.value("fill").value<QColor>());
      if (dark ? lightness > 0.2 : lightness < 0.4)
        found << "a " + QString(dark ? "light" : "dark") + " surface " + seen.value("fill").value<QColor>().name();
      return found;
    };
    QStringList found = faultsNow();
    for (QElapsedTimer waited; !found.isEmpty() && (!waited.isValid() || waited.elapsed() < 5000);) {
      if (!waited.isValid()) waited.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      found = faultsNow();
    }
    if (!found.isEmpty()) faults << QString(dark ? "dark: " : "light: ") + found.join(", ");
  }
  return faults.join("; ");
}

QColor UiTest::centreColor(QQuickItem* item) const {
  if (item == nullptr || item->window() == nullptr) return {};
  const QImage window = item->window()->grabWindow();
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  return window.pixelColor(centre.toPoint());
}

void UiTest::setDark(bool dark) { ui::setColorScheme(dark); }

bool UiTest::startedDark() const { return ui::startedDark(); }

void UiTest::restoreScheme() { ui::setColorScheme(ui::startedDark()); }

QString UiTest::writeHomeFile(const QString& relativePath, const QString& contents) {
  context();
  return QString::fromStdString(home_->writeFile(relativePath.toStdString(), contents.toStdString()).string());
}

QColor UiTest::colorAt(QQuickItem* item, double x, double y) const {
  if (item == nullptr || item->window() == nullptr) return {};
  const QImage window = item->window()->grabWindow();
  return window.pixelColor(item->mapToScene(QPointF(x, y)).toPoint());
}

double UiTest::contrast(const QColor& foreground, const QColor& background) const {
  return ui::contrastRatio(foreground, background);
}

int UiTest::inkPixels(QQuickItem* item, const QColor& ground, double minimumContrast) const {
  if (item == nullptr || item->window() == nullptr) return 0;
  const QImage window = item->window()->grabWindow();
  const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & window.rect();
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (ui::contrastRatio(window.pixelColor(x, y), ground) >= minimumContrast) ++ink;
    }
  }
  return ink;
}

void UiTest::startScreenReader() const {
  if (!QAccessible::isActive()) QAccessible::setActive(true);
}

QStringList UiTest::accessibleActions(QObject* item) const {
  startScreenReader();
  QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
  return actions ? actions->actionNames() : QStringList();
}

int UiTest::accessibleRole(QObject* item) const {
  startScreenReader();
  QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return accessible ? static_cast<int>(accessible->role()) : static_cast<int>(QAccessible::NoRole);
}

bool UiTest::doAccessibleAction(QObject* item, const QString& action) const {
  if (!accessibleActions(item).contains(action)) return false;
  QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(action);
  // The bridge's call has returned by the time the action runs: it is run here before the test
  // looks at what it did.
  QCoreApplication::sendPostedEvents(item, QEvent::MetaCall);
  return true;
}

}  // namespace murmelvane::testing
