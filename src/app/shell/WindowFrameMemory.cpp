// The kept frames of our windows and the first place of a new one.
#include "app/shell/WindowFrameMemory.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

const platform::Log& framesLog() {
  static const platform::Log log("shell", "Windows");
  return log;
}

long long overlap(const QRect& a, const QRect& b) {
  const QRect shared = a.intersected(b);
  return shared.isEmpty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
}

// Moves [start, start + length) as little as it takes into [low, low + room); a span longer than the
// room starts at its start.
int into(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

}  // namespace

std::string WindowFrameMemory::preferenceKey(std::string_view autosaveName) {
  return "window_frame_" + std::string(autosaveName);
}

std::optional<QRect> WindowFrameMemory::read(const platform::Preferences& preferences, std::string_view autosaveName) {
  const auto stored = preferences.dictionaryValue(preferenceKey(autosaveName));
  if (!stored) return std::nullopt;
  int values[4];
  const char* names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto found = stored->find(names[i]);
    if (found == stored->end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<long long>();
    if (value < std::numeric_limits<int>::min() / 2 || value > std::numeric_limits<int>::max() / 2) return std::nullopt;
    values[i] = static_cast<int>(value);
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

void WindowFrameMemory::write(platform::Preferences& preferences, std::string_view autosaveName, const QRect& frame) {
  try {
    preferences.setJson(preferenceKey(autosaveName),
                        platform::Json{{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}});
  } catch (const std::exception& error) {
    framesLog().error("Could not keep the frame of " + std::string(autosaveName) + ": " + error.what());
  }
}

std::optional<QRect> WindowFrameMemory::restoredFrame(const QRect& saved, const std::vector<QRect>& screens,
                                                      QSize minimum) {
  if (saved.width() <= 0 || saved.height() <= 0) return std::nullopt;
  QSize size = saved.size().expandedTo(minimum);
  if (screens.empty()) return QRect(saved.topLeft(), size);
  const QRect* target = &screens.front();
  long long best = 0;
  for (const QRect& screen : screens) {
    if (const long long shown = overlap(saved, screen); shown > best) {
      best = shown;
      target = &screen;
    }
  }
  // No larger than the screen, yet never below the smallest size the window is laid out for.
  size = size.boundedTo(target->size()).expandedTo(minimum);
  return QRect(into(saved.x(), size.width(), target->x(), target->width()),
               into(saved.y(), size.height(), target->y(), target->height()), size.width(), size.height());
}

QPoint WindowFrameMemory::centred(QSize size, const QRect& screen) {
  return {screen.x() + std::max(0, (screen.width() - size.width()) / 2),
          screen.y() + std::max(0, (screen.height() - size.height()) / 2)};
}

std::vector<QRect> WindowFrameMemory::screenAreas() {
  std::vector<QRect> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) areas.push_back(primary->availableGeometry());
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) areas.push_back(screen->availableGeometry());
  }
  return areas;
}

void WindowFrameMemory::attach(QWindow& window, platform::Preferences& preferences,
                               std::optional<std::string> autosaveName) {
  const std::vector<QRect> screens = screenAreas();
  std::optional<QRect> kept;
  if (autosaveName) {
    if (const auto saved = read(preferences, *autosaveName))
      kept = restoredFrame(*saved, screens, window.minimumSize());
  }
  if (kept) {
    window.setGeometry(*kept);
  } else if (!screens.empty()) {
    window.setPosition(centred(window.size(), screens.front()));
  }
  if (!autosaveName) return;

  // Written down once the frame rests, and at once when the window goes out of sight before that.
  auto* settle = new QTimer(&window);
  settle->setSingleShot(true);
  settle->setInterval(settleMilliseconds);
  QPointer<QWindow> watched(&window);
  const std::string name = *autosaveName;
  QObject::connect(settle, &QTimer::timeout, settle, [watched, &preferences, name] {
    if (watched && watched->isVisible()) write(preferences, name, watched->geometry());
  });
  const auto moved = [watched, settle] {
    if (watched && watched->isVisible()) settle->start();
  };
  QObject::connect(&window, &QWindow::xChanged, settle, moved);
  QObject::connect(&window, &QWindow::yChanged, settle, moved);
  QObject::connect(&window, &QWindow::widthChanged, settle, moved);
  QObject::connect(&window, &QWindow::heightChanged, settle, moved);
  QObject::connect(&window, &QWindow::visibleChanged, settle, [watched, &preferences, name, settle](bool visible) {
    if (visible || !settle->isActive()) return;
    settle->stop();
    if (watched) write(preferences, name, watched->geometry());
  });
}

}  // namespace murmelvane::app
