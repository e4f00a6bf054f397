/*
 * Builds the main window: a hidden filter box, four tabs (disk list, download list with its status
 * parts, completed list, settings), a status line, the menus, and the tray icon with its
 * notification path. Other subsystems reach the window through the bundles of pointers and
 * callbacks from disk_view, download_page and upload_target. Settings flow through
 * SettingsBinding: its changed signal re-emits settings_changed and switches clipboard watching,
 * and its written result goes to SaveStatus. Nothing loads until first_activation, which runs
 * once, on the event loop's next turn after the first show or start_in_tray.
 */
#include "gui/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/disk/disk_ops.h"
#include "core/download/task_records.h"
#include "gui/app/run_actions.h"
#include "gui/app/settings_binding.h"
#include "gui/common/menu_items.h"
#include "gui/disk/disk_browser.h"
#include "gui/share/clipboard_watch.h"
#include "gui/share/new_task_window.h"
#include "core/net/endpoints.h"
#include "core/config/config_store.h"
#include "core/config/secrets.h"
#include "core/state/login_state.h"
#include "core/config/run_dir.h"
#include "gui/app/window_ops.h"
#include "gui/common/accessible_roles.h"
#include "gui/common/desktop_services.h"
#include "gui/common/file_dialogs.h"
#include "gui/common/list_filter.h"
#include "gui/common/icons.h"
#include "gui/common/key_commands.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/screen_fit.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::gui {
namespace {

const Text kConfigSection = "配置"_t;
const Text kWindowPositionKey = "窗口位置"_t;
// Also the window title; tray_tip_text writes the same words as its first line.
constexpr char kCaption[] = "Quarrow盘 v2.3";  // UTF-8, for Qt
// The release page: the share page of the folder that holds the program's releases.
constexpr char kReleasePath[] = "/bquarrow";

// A tree view parented to its page, with the given object name and accessible name.
QTreeView* make_task_list(QWidget* page, const char* name, const char* accessible_name) {
  auto* list = new QTreeView(page);
  list->setObjectName(QString::fromUtf8(name));
  list->setAccessibleName(QString::fromUtf8(accessible_name));
  return list;
}

}  // namespace

// Replaceable. build_tray skips the tray when this is empty or returns false.
std::function<bool()> MainWindow::tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("MainWindow");
  // Closing never deletes the window; closeEvent ignores the close anyway.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf8(kCaption));
  present_as_frame(this);
  setWindowIcon(app_icon());
  resize(650, 440);
  move(50, 50);

  build_pages();
  build_menus();
  // The layout cast below relies on build_pages having set a QVBoxLayout on the window.
  window_menus_ = make_window_menus(*this);
  static_cast<QVBoxLayout*>(layout())->setMenuBar(window_menus_.bar);
  balloon_ = new BalloonTip(this);
  // The browser works on the path bar and disk list that build_pages made, so it must come after
  // it.
  disk_browser_ = new gui::DiskBrowser(path_bar_, disk_list_, this);
  install_disk_keys();
  connect(disk_list_->header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
    // Sort changes are saved only after first_activation; before that they come from restoring the
    // saved order, and writing them back is not wanted. Descending is stored as 1, ascending as 0.
    if (!first_activation_ran_) return;  // the saved order is being applied
    settings_binding_->change([&](config::Settings& s) {
      s.disk_sort_column = column;
      s.disk_sort_order = order == Qt::DescendingOrder ? 1 : 0;
    });
  });
  connect(disk_browser_, &DiskBrowser::context_menu_requested, this, [this](const QPoint& at) {
    // The menu's items are enabled for the clicked item and the selection before it pops up.
    follow_selection(disk_menu_, disk_browser_->clicked_item(), disk_browser_->selected_items());
    disk_menu_.menu->popup(at);
  });
  connect(disk_browser_, &gui::DiskBrowser::session_expired, this, &MainWindow::session_expired);
  connect(disk_browser_, &gui::DiskBrowser::listing_problem, this,
          [this](const QString& words) { show_balloon_tip(0, 0, words); });

  settings_->account_box->setText(QString::fromUtf8("用户：") + qs(state::account_name()));
  build_tray();
  notifier_ = new DesktopNotifier(this);
  // Desktop notifications when available, else a tray balloon, else nothing. Actions and their
  // callback come from next_notification_, which only notify fills.
  show_notification = [this](const QString& title, const QString& text) {
    Pending shown = next_notification_;
    if (notifier_->available()) {
      notifier_->notify(title, text, shown.actions, shown.on_action);
    } else if (tray_) {
      // A click on the balloon is the notification's "default" action, else its first.
      balloon_click_ = {};
      if (!shown.actions.empty() && shown.on_action) {
        // The first action's key is used unless one is "default". For example, actions "open" and
        // "default" give "default".
        QString key = shown.actions.front().key;
        for (const NotificationAction& a : shown.actions)
          if (a.key == "default") key = a.key;
        balloon_click_ = [on_action = shown.on_action, key] { on_action(key); };
      }
      // The balloon stays for 8000 ms.
      tray_->showMessage(title, text, QSystemTrayIcon::Information, 8000);
    }
  };
  clipboard_watch_ = new ClipboardWatch(this);
  connect(this, &MainWindow::clipboard_watch_changed, clipboard_watch_, &ClipboardWatch::set_enabled);
  connect(clipboard_watch_, &ClipboardWatch::offer, this, &MainWindow::offer_share_text);
  // Starts in the folder shown in the fixed-folder box.
  folder_picker = [this] {
    return choose_folder(this, QString::fromUtf8("请选择保存位置"), fixed_folder_box_->text());
  };
  // Wrapped, not copied, so a later replacement or clearing of folder_picker is seen here.
  settings_binding_->folder_picker = [this] { return folder_picker ? folder_picker() : QString(); };
}

DiskView MainWindow::disk_view() {
  return {this, disk_browser_, [this](const QString& text) { show_balloon_tip(0, 0, text); }};
}

DownloadPage MainWindow::download_page() {
  DownloadPage page;
  page.window = this;
  page.download_list = download_list_;
  page.completed_list = completed_list_;
  page.status_bar = status_bar_;
  page.downloading_menu = downloading_menu_;
  page.completed_menu = completed_menu_;
  page.tray_new_task = tray_menu_.new_task;
  page.disk_download = disk_menu_.download;
  // No selection while no item was clicked; otherwise the clicked item with the whole selection.
  page.disk_selection = [this]() -> std::optional<DiskSelection> {
    std::optional<disk::DiskItem> clicked = disk_browser_->clicked_item();
    if (!clicked) return std::nullopt;
    return DiskSelection{*clicked, disk_browser_->selected_items()};
  };
  page.balloon = [this](const QString& text) { show_balloon_tip(0, 0, text); };
  page.show_window = [this] { show_main_window(); };
  page.pick_folder = [this] { return folder_picker ? folder_picker() : QString(); };
  page.fixed_folder_changed = [this](const Text& folder) { settings_binding_->set_fixed_folder(folder); };
  // opening_offer_ is filled only around the trigger in accept_offer and open_new_task_with, so
  // only then does the window open with text.
  page.open_new_task = [this](DownloadPage::AddTasks add_tasks) {
    NewTaskOptions options;
    options.save_folder = qs(settings().fixed_folder);
    if (!opening_offer_.isEmpty()) options.text = opening_offer_;
    options.smart_ke = settings().smart_ke;
    // The window is unowned and may outlive this one (an expired session).
    options.folder_picker = [self = QPointer<MainWindow>(this)] {
      return self && self->folder_picker ? self->folder_picker() : QString();
    };
    options.add_tasks = std::move(add_tasks);
    open_new_task_window(options);
  };
  return page;
}

UploadTarget MainWindow::upload_target() {
  // The upload's folder is whatever the disk list shows when asked, and the list refreshes through
  // the browser. The end-of-upload notice appears only while this window is away, and the job
  // count is read from the settings each time.
  return {this, [this] { return disk_browser_->current_folder_id(); }, [this] { disk_browser_->refresh(); },
          [this] { notify_if_away(QString::fromUtf8("上传结束"), QString::fromUtf8("上传列表中的任务已处理完毕。")); },
          nullptr, [this] { return settings().upload_jobs; }};
}

MainWindow::~MainWindow() {
  // exit_save already emitted closing and set the flag, so it is emitted only once.
  if (!closing_emitted_) emit closing();
  // Hides the tray icon as the window goes.
  if (tray_) tray_->hide();
}

void MainWindow::build_pages() {
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("选择夹_网盘");
  tabs_->setAccessibleName(QString::fromUtf8("网盘"));
  tabs_->setDocumentMode(true);
  auto* window_layout = new QVBoxLayout(this);
  window_layout->setContentsMargins(0, 0, 0, 0);
  build_filter_box(window_layout);
  window_layout->addWidget(tabs_);
  status_line_ = new QStatusBar(this);
  status_line_->setObjectName("状态栏");
  window_layout->addWidget(status_line_);
  // Save problems are not announced once exiting_ is set.
  save_status_ = new SaveStatus(status_line_, this);
  save_status_->notify = [this](const QString& title, const QString& text) {
    if (!exiting_ && show_notification) show_notification(title, text);
  };

  auto* disk_page = new QWidget;
  path_bar_ = new QToolBar(disk_page);
  path_bar_->setObjectName("工具条_文件路径");
  path_bar_->setAccessibleName(QString::fromUtf8("文件路径"));
  path_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  disk_list_ = make_disk_list(disk_page);
  auto* disk_layout = new QVBoxLayout(disk_page);
  disk_layout->setContentsMargins(4, 4, 4, 4);
  disk_layout->setSpacing(2);
  disk_layout->addWidget(path_bar_);
  disk_layout->addWidget(disk_list_, 1);
  // The tab order is fixed. shown_list and set_tab_captions take index 0 for the disk, 1 for
  // downloads, 2 for completed, and 3 for settings.
  tabs_->addTab(disk_page, QString::fromUtf8("我的网盘"));

  auto* download_page = new QWidget;
  status_bar_ = new StatusParts(download_page);
  download_list_ = make_task_list(download_page, "超级列表框_下载列表", "下载列表");
  auto* download_layout = new QVBoxLayout(download_page);
  download_layout->setContentsMargins(4, 4, 4, 4);
  download_layout->setSpacing(2);
  download_layout->addWidget(status_bar_);
  download_layout->addWidget(download_list_, 1);
  // The count in the caption is replaced by set_tab_captions.
  tabs_->addTab(download_page, QString::fromUtf8("下载列表0"));

  auto* completed_page = new QWidget;
  completed_list_ = make_task_list(completed_page, "超级列表框_下载完成", "下载完成");
  auto* completed_layout = new QVBoxLayout(completed_page);
  completed_layout->setContentsMargins(4, 4, 4, 4);
  completed_layout->addWidget(completed_list_);
  tabs_->addTab(completed_page, QString::fromUtf8("下载完成0"));

  settings_ = new SettingsPage;
  tabs_->addTab(settings_, QString::fromUtf8("设置"));
  settings_->show_keyring_note(config::keyring_note());
  // The folder picker starts from this box's text.
  fixed_folder_box_ = settings_->fixed_folder_box;

  connect(settings_->profile_button, &QPushButton::clicked, this,
          [this] { open_web_page(this, qs(disk::profile_page_url())); });
  connect(settings_->recycle_button, &QPushButton::clicked, this,
          [this] { open_web_page(this, qs(disk::recycle_page_url())); });
  connect(settings_->release_button, &QPushButton::clicked, this,
          [this] { open_web_page(this, qs(net::share_host() + kReleasePath)); });
  connect(settings_->log_out_button, &QPushButton::clicked, this, &MainWindow::log_out_requested);
  settings_binding_ = new SettingsBinding(settings_, this);
  // Every settings save also writes the window position string under 配置/窗口位置.
  settings_binding_->extra_changes = [this]() -> std::vector<config::ConfigChange> {
    return {{kConfigSection, kWindowPositionKey, tx(window_position_text())}};
  };
  connect(settings_binding_, &SettingsBinding::changed, this, [this](const config::Settings& s) {
    emit settings_changed(s);
    // Clipboard watching is switched only when the setting really changes.
    if (s.clipboard_watch != clipboard_watch_on_) {
      clipboard_watch_on_ = s.clipboard_watch;
      emit clipboard_watch_changed(s.clipboard_watch);
    }
  });
  connect(settings_binding_, &SettingsBinding::written, this,
          [this](const config::WriteResult& result) { report_save(SavePart::settings, result); });
}

void MainWindow::build_filter_box(QVBoxLayout* layout) {
  filter_box_ = new QLineEdit(this);
  filter_box_->setObjectName("编辑框_筛选");
  filter_box_->setAccessibleName(QString::fromUtf8("筛选"));
  filter_box_->setPlaceholderText(QString::fromUtf8("筛选当前列表（Esc 关闭）"));
  filter_box_->hide();
  layout->addWidget(filter_box_);
  // The filter asks for the shown list each time and applies again on a tab change.
  list_filter_ = new ListFilter(filter_box_, [this] { return shown_list(); }, this);
  connect(tabs_, &QTabWidget::currentChanged, list_filter_, &ListFilter::apply);
}

QTreeView* MainWindow::shown_list() const {
  switch (tabs_->currentIndex()) {
    case 0: return disk_list_;
    case 1: return download_list_;
    case 2: return completed_list_;
  }
  // The settings tab has no list, so the filter gets nullptr there.
  return nullptr;
}

void MainWindow::install_disk_keys() {
  show_key_in_menu(disk_menu_.delete_files, QKeySequence::Delete);
  show_key_in_menu(disk_menu_.edit_description, QKeySequence(Qt::Key_F2));
  // Context-menu keys on all three lists.
  for (QTreeView* list : {disk_list_, download_list_, completed_list_}) add_context_menu_keys(list);
  KeyCommands& keys = key_commands(disk_list_);
  // F2 does what the menu does after a right click: take the current row when none is selected,
  // refresh the menu's state, then edit the description if that item is enabled.
  keys.add(QKeySequence(Qt::Key_F2), [this] {
    select_current_if_none(disk_list_);
    disk_browser_->take_selection();
    follow_selection(disk_menu_, disk_browser_->clicked_item(), disk_browser_->selected_items());
    if (disk_browser_->clicked_item() && disk_menu_.edit_description->isEnabled()) disk_menu_.edit_description->trigger();
  });
  // Backspace opens the parent folder, and F5 lists the folder again.
  keys.add(QKeySequence(Qt::Key_Backspace), [this] { disk_browser_->open_parent_folder(); });
  keys.add(QKeySequence(Qt::Key_F5), [this] { disk_browser_->refresh(); });
  keys.add(QKeySequence::Delete, [this] {
    // The same command, on the rows selected now (the current one when none
    // is), as the menu's after a right click.
    select_current_if_none(disk_list_);
    disk_browser_->take_selection();
    follow_selection(disk_menu_, disk_browser_->clicked_item(), disk_browser_->selected_items());
    if (disk_browser_->clicked_item() && disk_menu_.delete_files->isEnabled()) disk_menu_.delete_files->trigger();
  });
}

void MainWindow::build_menus() {
  disk_menu_ = make_disk_menu(this);
  downloading_menu_ = make_downloading_menu(this);
  completed_menu_ = make_completed_menu(this);
  // Until the download commands arrive, only the menus pop up.
  for (QAction* a : downloading_menu_.menu->actions()) a->setEnabled(false);
  for (QAction* a : completed_menu_.menu->actions()) a->setEnabled(false);
  // Custom policy: the lists report right clicks as customContextMenuRequested, and Qt shows no
  // default menu.
  for (QTreeView* list : {download_list_, completed_list_}) list->setContextMenuPolicy(Qt::CustomContextMenu);

  tray_menu_.menu = new QMenu(this);
  tray_menu_.menu->setObjectName(QString::fromUtf8("托盘菜单"));
  tray_menu_.new_task = add_menu_item(tray_menu_.menu, "新建任务");
  // Disabled at first. accept_offer and open_new_task_with check it, so before it is enabled they
  // only show the window.
  tray_menu_.new_task->setEnabled(false);
  tray_menu_.menu->addSeparator();
  tray_menu_.open = add_menu_item(tray_menu_.menu, "打开云盘");
  tray_menu_.exit = add_menu_item(tray_menu_.menu, "退出云盘");
  connect(tray_menu_.open, &QAction::triggered, this, &MainWindow::show_main_window);
  // The tray's exit goes through request_exit with this window.
  connect(tray_menu_.exit, &QAction::triggered, this, [this] { request_exit(*this); });
}

// Cuts the tip to whole characters within 62 bytes. A byte of 0x80 or more starts a two-byte
// character, or a four-byte one when the next byte is a digit from 0x30 to 0x39. For example, a
// two-byte character at byte 61 would end at 63, so the cut stays at 61.
Text tray_tip_text(const Text& account) {
  Text tip = "Quarrow盘 v2.3\r\n用户:"_t + account + "\r\nQuarrow团队出品"_t;
  // The tray keeps at most 62 bytes of a tip, so a long account cuts the credit short.
  size_t cut = 0;
  for (size_t i = 0; i < tip.size() && i < 62;) {
    size_t n = static_cast<unsigned char>(tip[i]) >= 0x80 ? 2 : 1;
    if (static_cast<unsigned char>(tip[i]) >= 0x80 && i + 1 < tip.size() && static_cast<unsigned char>(tip[i + 1]) >= 0x30 &&
        static_cast<unsigned char>(tip[i + 1]) <= 0x39)
      n = 4;  // a four-byte GB18030 character
    if (i + n > 62) break;
    i += n;
    cut = i;
  }
  // The line breaks are changed after cutting, so each one counted as two bytes in the limit.
  return util::replace_all(tip.substr(0, cut), "\r\n", "\n");
}

void MainWindow::build_tray() {
  // Without a tray, tray_ stays null: closeEvent then asks to exit, and start_in_tray simply shows
  // the window.
  if (!tray_available || !tray_available()) return;  // then the close box ends the program
  tray_ = new QSystemTrayIcon(app_icon(), this);
  tray_->setObjectName("托盘图标");
  tray_->setToolTip(qs(tray_tip_text(state::account_name())));
  tray_->setContextMenu(tray_menu_.menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A single or double click opens the window; the context menu covers the right click.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) show_main_window();
  });
  tray_->show();
  // A click on the balloon runs whatever action the last balloon set.
  connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
    if (balloon_click_) balloon_click_();
  });
}

void MainWindow::notify(const QString& title, const QString& text, const std::vector<NotificationAction>& actions,
                        std::function<void(const QString& key)> on_action) {
  // next_notification_ holds the actions only during this call, so a direct call to
  // show_notification, such as a save problem's, gets none.
  next_notification_ = {actions, std::move(on_action)};
  if (show_notification) show_notification(title, text);
  next_notification_ = {};
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs once. The queued call lets the show finish before loading starts.
  if (!activated_) {
    activated_ = true;
    bring_onto_screen(this);
    QTimer::singleShot(0, this, [this] { first_activation(); });
  }
}

void MainWindow::start_in_tray() {
  // Already activated, or no tray to wait in: a plain show, whose showEvent handles first
  // activation.
  if (!tray_ || activated_) {
    show();
    return;
  }
  activated_ = true;
  QTimer::singleShot(0, this, [this] { first_activation(); });
}

void MainWindow::first_activation() {
  // Updates stay off while the folder, settings and callbacks load, so the window paints once at
  // the end.
  setUpdatesEnabled(false);
  disk_browser_->show_folder("-1");
  restore_settings();
  if (on_first_activation) on_first_activation();
  setUpdatesEnabled(true);
  // Set only after restore_settings, so the restored sort order is not saved back.
  first_activation_ran_ = true;
  emit first_activation_finished();
}

void MainWindow::set_tab_captions(int download_rows, int completed_rows) {
  const download::TabCaptions captions = download::tab_caption_texts(download_rows, completed_rows);
  // Updates are off across both captions, so the tab bar repaints once.
  tabs_->setUpdatesEnabled(false);
  tabs_->setTabText(1, qs(captions.download));
  tabs_->setTabText(2, qs(captions.completed));
  tabs_->setUpdatesEnabled(true);
}

void MainWindow::notify_if_away(const QString& title, const QString& text, const std::vector<NotificationAction>& actions,
                                std::function<void(const QString& key)> on_action) {
  // Nothing is shown while the window is visible and not minimized.
  if (isVisible() && !isMinimized()) return;
  // A click now answers this message, not an earlier share offer.
  offered_text_.clear();  // a click now answers this message
  notify(title, text, actions, std::move(on_action));
}

void MainWindow::offer_share_text(const QString& text) {
  if (!show_notification) return;  // nowhere to offer it
  offered_text_ = text;
  QString first_line = text.trimmed().section('\n', 0, 0).trimmed();
  // A first line over 80 characters keeps 79 and gains "…"; a 100-character line becomes 80.
  if (first_line.size() > 80) first_line = first_line.left(79) + QString::fromUtf8("…");
  notify(QString::fromUtf8("发现分享链接"), QString::fromUtf8("点击此处新建下载任务：\n") + first_line,
         {{"default", QString::fromUtf8("新建任务")}}, [this](const QString&) { accept_offer(); });
}

void MainWindow::accept_offer() {
  show_main_window();
  if (offered_text_.isEmpty()) return;
  // The exchange empties offered_text_, so a second click on the same message only shows the
  // window.
  opening_offer_ = std::exchange(offered_text_, QString());
  if (tray_menu_.new_task->isEnabled()) tray_menu_.new_task->trigger();
  // The new-task handler has read the text during trigger, so it is cleared right after.
  opening_offer_.clear();
}

void MainWindow::open_new_task_with(const QString& text) {
  show_main_window();
  // Beyond showing the window, this brings it to the front.
  activate_window(this);
  opening_offer_ = text;
  if (tray_menu_.new_task->isEnabled()) tray_menu_.new_task->trigger();
  opening_offer_.clear();
}

void MainWindow::show_main_window() {
  // A minimized window is restored, and a hidden one is shown.
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
}

void MainWindow::show_balloon_tip(int x, int y, const QString& text) {
  // Position 0,0 means the default: 100 px left of the window's centre and 100 px below it. For a
  // frame at 0,0 sized 650×440, that is x = 225 and y = 320.
  if (x == 0 && y == 0) {
    QRect frame = frameGeometry();
    x = frame.left() + frame.width() / 2 - 100;
    y = frame.top() + frame.height() / 2 + 100;
  }
  balloon_->show_at(x, y, text);
}

QString MainWindow::window_position_text() const {
  // The state is 3 when maximized, 2 when minimized and 1 otherwise, as in "50,50,650,440,1".
  int state = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
  QRect g = geometry();
  return QString("%1,%2,%3,%4,%5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(state);
}

const config::Settings& MainWindow::settings() const { return settings_binding_->settings(); }

void MainWindow::save_settings() { settings_binding_->save(true); }

void MainWindow::report_save(SavePart part, const config::WriteResult& written) {
  save_status_->report(part, written);
  // A failed write, or any write while exiting, stops here. On success, a part whose earlier save
  // failed is saved again.
  if (!written || exiting_) return;
  // The disk takes writes again: what failed before goes now.
  if (part == SavePart::lists && save_status_->unsaved(SavePart::settings)) save_settings();
  if (part == SavePart::settings && save_status_->unsaved(SavePart::lists) && retry_list_save) retry_list_save();
}

void MainWindow::restore_settings() {
  settings_binding_->reload();
  // The disk list's order as the user left it.
  if (settings().disk_sort_column >= 0)
    disk_list_->header()->setSortIndicator(settings().disk_sort_column,
                                           settings().disk_sort_order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  clipboard_watch_on_ = settings().clipboard_watch;
  emit clipboard_watch_changed(clipboard_watch_on_);

  // Each field is read for its leading integer, as a hand-edited "10, 20" still means 20.
  std::vector<Text> fields = util::split_text(config::config_read(kConfigSection, kWindowPositionKey,
                                                                 tx(window_position_text())), ",");
  // Any other field count leaves the window where it is.
  if (fields.size() != 5) return;
  auto field = [&](int i) { return static_cast<int>(util::text_to_int(fields[i])); };
  // Only state 3 maximizes. A saved minimized state (2) comes back as plain geometry.
  if (field(4) == 3) {
    maximize_window(this);
  } else {
    setGeometry(field(0), field(1), field(2), field(3));
    bring_onto_screen(this);  // saved on a screen that is gone, or at another scale
  }
}

void MainWindow::exit_save() {
  // exiting_ stops retries in report_save and save notices. The closing flag keeps the destructor
  // from emitting closing again.
  exiting_ = true;
  closing_emitted_ = true;
  emit closing();
  show_main_window();
  save_settings();
  if (on_exit_save) on_exit_save();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close is always ignored: the window hides to the tray, or asks to exit when there is no
  // tray.
  event->ignore();
  if (tray_) hide();
  else emit exit_requested();  // no tray to come back from
}

}  // namespace quarrow::gui
