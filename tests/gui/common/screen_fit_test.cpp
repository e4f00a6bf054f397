// Windows open within the screen: the place a window of a size gets, and a
// window taller than the screen shrunk and centred on the one it came from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "gui/common/screen_fit.h"

namespace quarrow::testing {
namespace {

TEST(ScreenFit, PlacesInsideTheArea) {
  const QRect area(0, 0, 720, 450);  // 1440 × 900 at scale factor 2
  struct Case {
    const char* what;
    QSize size, minimum;
    QRect over, expected;
  };
  const Case cases[] = {
      {"centred on the parent", QSize(200, 100), QSize(), QRect(100, 100, 300, 200), QRect(150, 150, 200, 100)},
      {"no parent: the area's middle", QSize(200, 100), QSize(), QRect(), QRect(260, 175, 200, 100)},
      {"too tall: shrunk to the area", QSize(380, 510), QSize(300, 300), QRect(), QRect(170, 0, 380, 450)},
      {"parent near the edge: kept inside", QSize(300, 200), QSize(), QRect(600, 400, 100, 40), QRect(420, 250, 300, 200)},
      {"off to the left: brought back", QSize(300, 200), QSize(), QRect(-900, 50, 300, 200), QRect(0, 50, 300, 200)},
      {"minimum above the area: its top left inside", QSize(800, 500), QSize(760, 480), QRect(), QRect(0, 0, 760, 480)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gui::fitted_geometry(c.size, c.minimum, area, c.over), c.expected);
  }
}

TEST(ScreenFit, AWindowTallerThanTheScreenFitsWhenShown) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget parent;
  parent.setGeometry(area.left() + 40, area.top() + 40, 300, 200);
  parent.show();
  QWidget window;
  window.resize(area.width() / 2, area.height() * 2);
  gui::keep_on_screen(&window);
  window.show();
  EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().height() << " in " << area.height();
  EXPECT_LE(window.height(), area.height());
}

}  // namespace
}  // namespace quarrow::testing
