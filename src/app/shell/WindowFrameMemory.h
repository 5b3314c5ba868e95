// Where a window of ours opens: the settings window comes back with the size and place it had when
// last seen (kept in the application's preferences under its autosave name, the stand-in of a
// frame autosave), put back onto the screens there are now; a window without a kept frame opens
// centred on the primary screen instead of wherever the window system puts a new window (the
// top-left corner where no window manager places it).
//
// Threading: main thread.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWindow;

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class WindowFrameMemory {
 public:
  static constexpr const char* settingsAutosaveName = "MurmelvaneSettingsWindow";
  // How long a window's frame must rest after a move or resize before it is written down.
  static constexpr int settleMilliseconds = 400;

  // The preferences key a frame is kept under: "window_frame_" and the autosave name.
  static std::string preferenceKey(std::string_view autosaveName);
  // The frame kept under that name: {"x", "y", "width", "height"}, whole numbers; nullopt when there
  // is none or it is not such a record.
  static std::optional<QRect> read(const platform::Preferences& preferences, std::string_view autosaveName);
  // Writes it down; a preferences file that cannot be written is logged, never thrown.
  static void write(platform::Preferences& preferences, std::string_view autosaveName, const QRect& frame);

  // A kept frame put onto the screens there are now (their usable areas, the primary one first): on
  // the screen that shows most of it (the primary one when none shows any), no smaller than
  // `minimum`, no larger than that screen allows, moved as little as it takes to lie wholly on it.
  // nullopt for a frame without area; the frame itself when there are no screens to go by.
  static std::optional<QRect> restoredFrame(const QRect& saved, const std::vector<QRect>& screens, QSize minimum);
  // The top-left corner that centres a window of `size` on `screen`'s usable area, never above or
  // left of it.
  static QPoint centred(QSize size, const QRect& screen);

  // Places `window` before its first show: at its kept frame when it has an autosave name and one
  // was kept, else centred on the primary screen. With a name it then keeps the frame whenever the
  // window rests after a move or resize and whenever it is hidden. Call once, after the window is
  // made and its size set, before it is shown.
  static void attach(QWindow& window, platform::Preferences& preferences,
                     std::optional<std::string> autosaveName = std::nullopt);

  // The usable areas of the screens there are now, the primary one first.
  static std::vector<QRect> screenAreas();
};

}  // namespace murmelvane::app
