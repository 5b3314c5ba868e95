// The recorder bar's window on the desktop: a frameless tool window above the others, on every
// workspace, shown without taking the focus yet able to take typing, its size the content's. A
// panel that takes keys only in its fields is never given the keyboard by a click: it asks for
// it when one of its text fields takes the focus (clicked, or reached by a screen reader) and
// gives it back to where it was when the person turns with the pointer to another of its
// controls; moving on from a field with Tab keeps it. On
// X11 "covered" means that a mapped window higher in the stacking order overlaps it, and "visible"
// that the display shows it: another client (a window manager minimising it) may unmap it while Qt
// still counts it shown, and it is then mapped again. Elsewhere it is a plain stay-on-top window that
// is never found covered.
//
// Threading: main thread.
#pragma once

#include <QPointer>
#include <QQuickWindow>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/panels/OverlayRecorderModel.h"
#include "app/panels/OverlayWindowManager.h"

class QQmlEngine;
class QQuickItem;

namespace murmelvane::app {

class DesktopOverlayPanel : public OverlayPanel {
 public:
  // Null when the window's view does not load. The recorder bar's window shows the recorder's view
  // over `model` (which must outlive it), and reports the model's leading width; without a model it
  // only says that it records.
  static std::shared_ptr<DesktopOverlayPanel> make(QQmlEngine& engine, OverlayRecorderModel* model = nullptr);
  // Another floating panel's window: the module's `view` (a Window whose `content` is the item
  // that sizes it), given `model` as its required property "model" when there is one. `name` says
  // which panel in the log.
  static std::shared_ptr<DesktopOverlayPanel> make(QQmlEngine& engine, const QString& view, QObject* model,
                                                   const std::string& name);
  ~DesktopOverlayPanel() override;

  void configure(const FloatingPanelConfig& config) override;
  bool isVisible() const override;
  bool isCovered() const override;
  QRectF frame() const override;
  void orderFront() override;
  void orderOut() override;
  void takeKeyboard() override;
  void setFrame(const QRectF& frame) override;
  QSizeF contentSize() const override;
  std::optional<double> leadingWidth() const override;

  QQuickWindow* window() const { return window_.data(); }

  // A window just asked to map counts as visible for this long before the display says so: a
  // window manager maps it only once it has handled the request.
  static constexpr std::chrono::milliseconds mapAnswerTime{600};

 private:
  DesktopOverlayPanel() = default;
  void show();
  bool keysOnlyInFields() const {
    return configured_ && configured_->takesKeys && configured_->keysOnlyInFields;
  }
  // Takes the keyboard for a text field that has the focus, gives it back when the focus left the
  // fields by the pointer.
  void followFieldFocus();
  // The keyboard to where it was before the panel took it: the window of ours that had it, else
  // another program's window.
  void giveKeyboardBack();

  std::chrono::steady_clock::time_point mapAskedAt_{};
  // The keyboard is asked for once the window is exposed; the window of ours that had it before
  // gets it back.
  bool wantsKeyboard_ = false;
  QPointer<QWindow> opener_;
  std::uint32_t foreignOpener_ = 0;  // another program's X window that had the keyboard, or the pointer
  bool focusMovedByKeys_ = false;    // the last input the window had was a key, not the pointer
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> content_;
  QPointer<OverlayRecorderModel> model_;
  std::optional<FloatingPanelConfig> configured_;
};

}  // namespace murmelvane::app
