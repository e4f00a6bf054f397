// The download list and the completed list kept in the configuration file:
// restored at the main window's first activation, saved at its exit save, and
// saved again shortly after every change, off the UI thread, so a crash loses
// no queued download. At the restore, the record temporaries a killed program
// left in the queued tasks' folders go.
#pragma once

namespace quarrow::gui {

class MainWindow;

void install_persisted_lists(MainWindow& window);

}  // namespace quarrow::gui
