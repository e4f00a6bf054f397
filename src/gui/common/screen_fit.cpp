/*
 * Places top-level windows inside the available area of a screen. fitted_geometry does the
 * arithmetic on plain rectangles, and fit_inside turns the window's client size into a placement
 * that allows for the frame on one screen. fit_on_screen picks that screen from the window it
 * opens over. keep_on_screen attaches at most one FitOnShow filter per window, which refits on
 * every Show unless the window is maximized or full screen, while bring_onto_screen moves only a
 * window that already sticks out of its screen.
 */
#include "gui/common/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quarrow::gui {
namespace {

// What a window manager's frame takes around a window not yet shown (whose
// frame is not known): a title bar and thin borders.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

QMargins frame_of(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  // Equal rectangles mean no frame is known: a visible window is given none, and one not shown yet
  // gets kFrameAllowance.
  if (frame == inner) return window->isVisible() ? QMargins() : kFrameAllowance;
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

QScreen* screen_for(const QRect& place) {
  // With no screen at the centre, the screen sharing the largest area with the rectangle wins;
  // best_area starts at -1, so the first screen wins even when none overlaps.
  if (QScreen* s = QGuiApplication::screenAt(place.center())) return s;
  QScreen* best = QGuiApplication::primaryScreen();
  int best_area = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->availableGeometry().intersected(place);
    const int area = common.isEmpty() ? 0 : common.width() * common.height();
    if (area > best_area) {
      best_area = area;
      best = s;
    }
  }
  return best;
}

void fit_inside(QWidget* window, const QRect& over, QScreen* screen) {
  if (!screen) return;
  const QMargins frame = frame_of(window);
  // The area shrinks by the frame so that the fitted client rectangle plus its frame stays on the
  // screen.
  const QRect area = screen->availableGeometry().marginsRemoved(frame);
  const QRect place =
      fitted_geometry(window->size(), window->minimumSize().expandedTo(window->minimumSizeHint()), area, over);
  if (place.size() != window->size()) window->resize(place.size());
  window->move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

class FitOnShow : public QObject {
 public:
  explicit FitOnShow(QWidget* window) : QObject(window) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  static constexpr char kName[] = "quarrow_fit_on_show";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* window = static_cast<QWidget*>(watched);
      if (window->isWindow() && !window->isMaximized() && !window->isFullScreen())
        fit_on_screen(window, window->parentWidget() ? window->parentWidget()->window() : nullptr);
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QRect fitted_geometry(QSize size, QSize minimum, const QRect& area, const QRect& over) {
  // The minimum is capped at the wanted size, never goes negative and wins over the area. For
  // example, size 1200×900 with minimum 800×600 in a 1000×700 area gives 1000×700, but in a
  // 700×500 area it gives 800×600.
  const QSize smallest = minimum.boundedTo(size).expandedTo(QSize(0, 0));
  const QSize fitted = size.boundedTo(area.size()).expandedTo(smallest);
  const QPoint centre = over.isEmpty() ? area.center() : over.center();
  QRect place(QPoint(0, 0), fitted);
  place.moveCenter(centre);
  // Inside the area; a window larger than the area keeps its top left there.
  place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() + 1 - place.width())));
  place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() + 1 - place.height())));
  return place;
}

void fit_on_screen(QWidget* window, const QWidget* over) {
  if (!window) return;
  if (!over) {
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window && active->isVisible()) over = active;
  }
  const QRect over_place = over ? over->frameGeometry() : QRect();
  QScreen* screen = over ? screen_for(over_place) : (window->screen() ? window->screen() : QGuiApplication::primaryScreen());
  fit_inside(window, over_place, screen);
}

void keep_on_screen(QWidget* window) {
  if (window && !window->findChild<QObject*>(FitOnShow::kName, Qt::FindDirectChildrenOnly)) new FitOnShow(window);
}

void bring_onto_screen(QWidget* window) {
  if (!window) return;
  const QRect place = window->frameGeometry();
  QScreen* screen = screen_for(place);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Wholly on its screen already: it stays where the user left it.
  if (area.contains(place)) return;
  // Brought in as little as it must: the nearest place inside.
  const QMargins frame = frame_of(window);
  const QRect inner_area = area.marginsRemoved(frame);
  QRect fitted = fitted_geometry(window->size(), window->minimumSize(), inner_area, window->geometry());
  window->resize(fitted.size());
  window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace quarrow::gui
