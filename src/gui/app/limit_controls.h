// Where the speed limits show and switch outside the settings page: the
// limit in force at the end of the download status bar with the button
// "备用限速" beside it, and the tray menu's "备用限速".
#pragma once

namespace quarrow::gui {

class MainWindow;
class SpeedLimits;

void install_limit_controls(MainWindow& window, SpeedLimits& limits);

}  // namespace quarrow::gui
