// MainWindow: the disk browser, the download list, the completed list and the
// settings page in four tabs, with a tray icon it hides into. It builds the
// pages and menus; the subsystems' commands are wired in by commands.cpp
// through the narrow views it hands out.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "core/config/settings.h"
#include "gui/app/save_status.h"
#include "gui/app/settings_page.h"
#include "gui/app/window_menus.h"
#include "gui/common/balloon_tip.h"
#include "gui/common/desktop_notifier.h"
#include "gui/disk/disk_menu.h"
#include "gui/disk/disk_view.h"
#include "gui/download/download_menus.h"
#include "gui/download/download_page.h"
#include "gui/download/status_parts.h"
#include "gui/upload/upload_window.h"

namespace quarrow::gui {

class ClipboardWatch;
class DiskBrowser;
class ListFilter;
class DownloadController;
class RemoteControl;
class SettingsBinding;

// The tray's menu "托盘菜单".
struct TrayMenu {
  QMenu* menu = nullptr;
  QAction* new_task = nullptr;  // 新建任务
  QAction* open = nullptr;      // 打开云盘
  QAction* exit = nullptr;      // 退出云盘
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Visible again if hidden, restored if minimised.
  void show_main_window();
  // Starts without showing the window, in the tray ("quarrow --tray"); shown
  // as usual when there is no tray.
  void start_in_tray();
  // A short confirmation; (0, 0) places it below the window's middle.
  void show_balloon_tip(int x, int y, const QString& text);
  // The settings as the page shows them.
  const config::Settings& settings() const;
  SettingsBinding* settings_binding() const { return settings_binding_; }
  // The settings not written yet and the window position.
  void save_settings();
  void restore_settings();
  // Saves settings, window position and lists: run before the window goes.
  // Nothing it cannot save stops it: see unsaved_problems().
  void exit_save();
  // A save's result: a failure is said in the status bar and a notification
  // (once), and a success tries again what failed before.
  void report_save(SavePart part, const config::WriteResult& written);
  // What is not saved now, one line per part (empty when everything is).
  QStringList unsaved_problems() const { return save_status_->problems(); }
  // A desktop notification through the tray, when the window is hidden or
  // minimised (a person looking at the window sees the lists change).
  void notify_if_away(const QString& title, const QString& text, const std::vector<NotificationAction>& actions = {},
                      std::function<void(const QString& key)> on_action = {});
  // A notification: through the desktop's notification server where one runs
  // (with the actions), else the tray's balloon (a click on it is the first action).
  void notify(const QString& title, const QString& text, const std::vector<NotificationAction>& actions = {},
              std::function<void(const QString& key)> on_action = {});
  // A share text the clipboard watch found: the tray offers it; a click on
  // the offer (accept_offer) opens NewTaskWindow with it.
  void offer_share_text(const QString& text);
  void accept_offer();
  // Shows the window and opens NewTaskWindow with the text (links handed to the program).
  void open_new_task_with(const QString& text);
  // The second and third tab captions from the row counts.
  void set_tab_captions(int download_rows, int completed_rows);

  // What the subsystems' commands get of the window.
  DiskView disk_view();
  DownloadPage download_page();
  UploadTarget upload_target();

  DiskBrowser* disk_browser() const { return disk_browser_; }
  QTreeView* disk_list() const { return disk_list_; }
  QTreeView* download_list() const { return download_list_; }
  QTreeView* completed_list() const { return completed_list_; }
  StatusParts* status_bar() const { return status_bar_; }
  QTabWidget* tabs() const { return tabs_; }
  QStatusBar* status_line() const { return status_line_; }
  const DiskMenu& disk_menu() const { return disk_menu_; }
  const DownloadingMenu& downloading_menu() const { return downloading_menu_; }
  const CompletedMenu& completed_menu() const { return completed_menu_; }
  const TrayMenu& tray_menu() const { return tray_menu_; }
  const WindowMenus& window_menus() const { return window_menus_; }
  // The list of the tab shown; null on the settings page.
  QTreeView* shown_list() const;
  ListFilter* list_filter() const { return list_filter_; }
  QSystemTrayIcon* tray_icon() const { return tray_; }
  QLineEdit* fixed_folder_box() const { return fixed_folder_box_; }
  SettingsPage* settings_page() const { return settings_; }
  bool first_activation_done() const { return first_activation_ran_; }

  // The window's download queue, once commands.cpp has installed it.
  DownloadController* downloads() const { return downloads_; }
  void set_downloads(DownloadController* downloads) { downloads_ = downloads; }
  // 远程控制 over the window's queue, once commands.cpp has installed it.
  RemoteControl* remote_control() const { return remote_control_; }
  void set_remote_control(RemoteControl* remote) { remote_control_ = remote; }

  // Whether the desktop has a tray to hide into; tests pretend it has.
  static std::function<bool()> tray_available;
  // Shows a notification (notify's way by default); tests replace it.
  std::function<void(const QString& title, const QString& text)> show_notification;
  // Picks a folder for the fixed download folder; tests replace it.
  std::function<QString()> folder_picker;
  // Extra steps of the first activation and of the exit save (the saved lists).
  std::function<void()> on_first_activation;
  std::function<void()> on_exit_save;
  // Saves the lists again soon (after they failed to save).
  std::function<void()> retry_list_save;

 signals:
  void log_out_requested();
  void exit_requested();
  // The window is about to go: workers that use it stop now.
  void closing();
  void session_expired();
  // The settings page's 剪贴板监视 was switched, or read at the start.
  void clipboard_watch_changed(bool on);
  // The first activation has listed the root folder and restored the settings and lists.
  void first_activation_finished();
  // A setting changed (also once the configuration was read at the first activation).
  void settings_changed(const config::Settings& settings);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build_pages();
  void build_settings_page(QWidget* page);
  void build_menus();
  void build_tray();
  void first_activation();
  void install_disk_keys();
  void build_filter_box(QVBoxLayout* layout);
  QString window_position_text() const;

  QTabWidget* tabs_;
  QStatusBar* status_line_;
  SaveStatus* save_status_;
  QToolBar* path_bar_ = nullptr;
  QTreeView* disk_list_ = nullptr;
  QTreeView* download_list_ = nullptr;
  QTreeView* completed_list_ = nullptr;
  StatusParts* status_bar_;
  SettingsPage* settings_;
  SettingsBinding* settings_binding_ = nullptr;
  bool clipboard_watch_on_ = false;
  QLineEdit* fixed_folder_box_;
  DiskMenu disk_menu_;
  DownloadingMenu downloading_menu_;
  CompletedMenu completed_menu_;
  TrayMenu tray_menu_;
  WindowMenus window_menus_;
  QLineEdit* filter_box_ = nullptr;
  ListFilter* list_filter_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  DesktopNotifier* notifier_ = nullptr;
  // The actions of the notification being shown, and what a click on the tray's balloon does.
  struct Pending {
    std::vector<NotificationAction> actions;
    std::function<void(const QString&)> on_action;
  };
  Pending next_notification_;
  std::function<void()> balloon_click_;
  BalloonTip* balloon_;
  DiskBrowser* disk_browser_;
  DownloadController* downloads_ = nullptr;
  RemoteControl* remote_control_ = nullptr;
  ClipboardWatch* clipboard_watch_;
  QString offered_text_;  // what the tray offers now
  QString opening_offer_;  // what NewTaskWindow opens with now
  bool activated_ = false;
  bool first_activation_ran_ = false;
  bool closing_emitted_ = false;
  bool exiting_ = false;
};

// The tray tip: the caption, the account and the credit, as many whole
// characters as the tray keeps (62 bytes).
Text tray_tip_text(const Text& account);

}  // namespace quarrow::gui
