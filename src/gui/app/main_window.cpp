#include "gui/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>

#include "core/disk/disk_ops.h"
#include "core/download/task_records.h"
#include "gui/common/menu_items.h"
#include "gui/disk/disk_browser.h"
#include "gui/share/new_task_window.h"
#include "core/net/endpoints.h"
#include "core/config/config_store.h"
#include "core/state/login_state.h"
#include "core/config/run_dir.h"
#include "gui/app/window_ops.h"
#include "gui/common/desktop_services.h"
#include "gui/common/icons.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "core/state/settings.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::gui {
namespace {

const Text kSettingsSection = "下载设置"_t;
const Text kConfigSection = "配置"_t;
const Text kWindowPositionKey = "窗口位置"_t;
constexpr char kCaption[] = "Quarrow盘 v2.3";  // UTF-8, for Qt
// The release page: the share page of the folder that holds the program's releases.
constexpr char kReleasePath[] = "/bquarrow";

Text truth(bool on) { return on ? "真"_t : "假"_t; }

QTreeView* make_task_list(QWidget* page, const char* name) {
  auto* list = new QTreeView(page);
  list->setObjectName(QString::fromUtf8(name));
  list->setGeometry(0, 40, 560, 344);
  return list;
}

}  // namespace

std::function<bool()> MainWindow::tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("MainWindow");
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(app_icon());
  resize(650, 440);
  move(50, 50);

  build_pages();
  build_menus();
  balloon_ = new BalloonTip(this);
  disk_browser_ = new gui::DiskBrowser(path_bar_, disk_list_, this);
  connect(disk_browser_, &DiskBrowser::context_menu_requested, this,
          [this](const QPoint& at) { disk_menu_.menu->popup(at); });
  connect(disk_browser_, &gui::DiskBrowser::session_expired, this, &MainWindow::session_expired);
  connect(disk_browser_, &gui::DiskBrowser::service_unreachable, this,
          [this] { show_balloon_tip(0, 0, QString::fromUtf8("无法连接服务器，请检查网络后重试。")); });

  account_box_->setText(QString::fromUtf8("用户：") + qs(state::account_name()));
  build_tray();
  folder_picker = [this] {
    return QFileDialog::getExistingDirectory(this, QString::fromUtf8("请选择保存位置"), fixed_folder_box_->text());
  };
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
  page.disk_selection = [this]() -> std::optional<DiskSelection> {
    std::optional<disk::DiskItem> clicked = disk_browser_->clicked_item();
    if (!clicked) return std::nullopt;
    return DiskSelection{*clicked, disk_browser_->selected_items()};
  };
  page.balloon = [this](const QString& text) { show_balloon_tip(0, 0, text); };
  page.show_window = [this] { show_main_window(); };
  page.pick_folder = [this] { return folder_picker ? folder_picker() : QString(); };
  page.fixed_folder_changed = [this](const Text& folder) { show_fixed_folder(folder); };
  page.open_new_task = [this](DownloadPage::AddTasks add_tasks) {
    NewTaskOptions options;
    options.save_folder = qs(state::fixed_folder());
    options.smart_ke = state::settings().smart_ke_enabled != 0;
    options.folder_picker = folder_picker;
    options.add_tasks = std::move(add_tasks);
    open_new_task_window(options);
  };
  return page;
}

UploadTarget MainWindow::upload_target() {
  return {this, [this] { return disk_browser_->current_folder_id(); }, [this] { disk_browser_->refresh(); }};
}

MainWindow::~MainWindow() {
  if (!closing_emitted_) emit closing();
  if (tray_) tray_->hide();
}

void MainWindow::build_pages() {
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("选择夹_网盘");
  tabs_->setGeometry(0, 0, 648, 416);

  auto* disk_page = new QWidget;
  path_bar_ = new QToolBar(disk_page);
  path_bar_->setObjectName("工具条_文件路径");
  path_bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  path_bar_->setGeometry(0, 20, 772, 20);
  disk_list_ = new QListWidget(disk_page);
  disk_list_->setObjectName("超级列表框_网盘目录");
  disk_list_->setGeometry(48, 96, 392, 264);
  disk_list_->setIconSize(QSize(20, 20));
  tabs_->addTab(disk_page, QString::fromUtf8("我的网盘"));

  auto* download_page = new QWidget;
  status_bar_ = new StatusParts(download_page);
  status_bar_->setGeometry(0, 20, 794, 20);
  download_list_ = make_task_list(download_page, "超级列表框_下载列表");
  tabs_->addTab(download_page, QString::fromUtf8("下载列表0"));

  auto* completed_page = new QWidget;
  completed_list_ = make_task_list(completed_page, "超级列表框_下载完成");
  tabs_->addTab(completed_page, QString::fromUtf8("下载完成0"));

  auto* settings_page = new QWidget;
  auto button = [settings_page](const char* name, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), settings_page);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, w, h);
    return b;
  };
  profile_button_ = button("按钮_个人中心", "个人中心", 8, 40, 80, 32);
  recycle_button_ = button("按钮_回收站", "回收站", 96, 40, 80, 32);
  release_button_ = button("按钮_获取最新版本", "获取最新版本", 184, 40, 80, 32);
  log_out_button_ = button("按钮_退出登录", "退出登录", 372, 40, 80, 32);
  account_box_ = new QLineEdit(settings_page);
  account_box_->setObjectName("编辑框_账号");
  account_box_->setReadOnly(true);
  account_box_->setGeometry(496, 48, 192, 20);
  settings_group_ = new QGroupBox(QString::fromUtf8("下载设置"), settings_page);
  settings_group_->setObjectName("分组框_下载设置");
  settings_group_->setGeometry(8, 88, 624, 144);
  auto box = [this](const char* name, const char* text, int y) {
    auto* b = new QCheckBox(QString::fromUtf8(text), settings_group_);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(16, y, 120, 24);
    return b;
  };
  smart_ke_box_ = box("选择框_智能处理ke扩展名", "智能处理ke扩展名", 24);
  resume_box_ = box("选择框_启动断点续载", "启用断点续载", 48);
  fixed_dir_box_ = box("选择框_固定下载储存位置", "固定下载储存位置", 72);
  fixed_folder_box_ = new QLineEdit(settings_group_);
  fixed_folder_box_->setObjectName("编辑框_固定下载储存位置");
  fixed_folder_box_->setReadOnly(true);
  fixed_folder_box_->setGeometry(144, 74, 408, 20);
  choose_folder_button_ = new QPushButton(QString::fromUtf8("选择"), settings_group_);
  choose_folder_button_->setObjectName("按钮_选择固定下载储存位置");
  choose_folder_button_->setGeometry(560, 72, 56, 24);
  tabs_->addTab(settings_page, QString::fromUtf8("设置"));

  connect(profile_button_, &QPushButton::clicked, this, [] { open_in_browser(qs(disk::profile_page_url())); });
  connect(recycle_button_, &QPushButton::clicked, this, [] { open_in_browser(qs(disk::recycle_page_url())); });
  connect(release_button_, &QPushButton::clicked, this,
          [] { open_in_browser(qs(net::share_host() + kReleasePath)); });
  connect(log_out_button_, &QPushButton::clicked, this, &MainWindow::log_out_requested);
  connect(resume_box_, &QCheckBox::clicked, this, [this](bool on) {
    state::settings().resume_enabled = on;
    save_settings();
  });
  connect(smart_ke_box_, &QCheckBox::clicked, this, [this](bool on) {
    state::settings().smart_ke_enabled = on;
    save_settings();
  });
  connect(fixed_dir_box_, &QCheckBox::clicked, this, [this] { apply_fixed_folder_rule(); });
  // The box shows the setting; whatever sets the box sets the setting.
  connect(fixed_folder_box_, &QLineEdit::textChanged, this,
          [](const QString& text) { state::set_fixed_folder(tx(text)); });
  connect(choose_folder_button_, &QPushButton::clicked, this, [this] { choose_fixed_folder(); });
}

void MainWindow::build_menus() {
  disk_menu_ = make_disk_menu(this);
  downloading_menu_ = make_downloading_menu(this);
  completed_menu_ = make_completed_menu(this);
  // Until the download commands arrive, only the menus pop up.
  for (QAction* a : downloading_menu_.menu->actions()) a->setEnabled(false);
  for (QAction* a : completed_menu_.menu->actions()) a->setEnabled(false);
  for (QTreeView* list : {download_list_, completed_list_}) list->setContextMenuPolicy(Qt::CustomContextMenu);

  tray_menu_.menu = new QMenu(this);
  tray_menu_.menu->setObjectName(QString::fromUtf8("托盘菜单"));
  tray_menu_.new_task = add_menu_item(tray_menu_.menu, "新建任务");
  tray_menu_.new_task->setEnabled(false);
  tray_menu_.menu->addSeparator();
  tray_menu_.open = add_menu_item(tray_menu_.menu, "打开云盘");
  tray_menu_.exit = add_menu_item(tray_menu_.menu, "退出云盘");
  connect(tray_menu_.open, &QAction::triggered, this, &MainWindow::show_main_window);
  connect(tray_menu_.exit, &QAction::triggered, this, &MainWindow::exit_requested);
}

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
  return util::replace_all(tip.substr(0, cut), "\r\n", "\n");
}

void MainWindow::build_tray() {
  if (!tray_available || !tray_available()) return;  // then the close box ends the program
  tray_ = new QSystemTrayIcon(app_icon(), this);
  tray_->setObjectName("托盘图标");
  tray_->setToolTip(qs(tray_tip_text(state::account_name())));
  tray_->setContextMenu(tray_menu_.menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) show_main_window();
  });
  tray_->show();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [this] { first_activation(); });
  }
}

void MainWindow::first_activation() {
  setUpdatesEnabled(false);
  disk_browser_->show_folder("-1");
  restore_settings();
  if (on_first_activation) on_first_activation();
  setUpdatesEnabled(true);
  first_activation_ran_ = true;
}

void MainWindow::set_tab_captions(int download_rows, int completed_rows) {
  const download::TabCaptions captions = download::tab_caption_texts(download_rows, completed_rows);
  tabs_->setUpdatesEnabled(false);
  tabs_->setTabText(1, qs(captions.download));
  tabs_->setTabText(2, qs(captions.completed));
  tabs_->setUpdatesEnabled(true);
}

void MainWindow::show_main_window() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
}

void MainWindow::show_balloon_tip(int x, int y, const QString& text) {
  if (x == 0 && y == 0) {
    QRect frame = frameGeometry();
    x = frame.left() + frame.width() / 2 - 100;
    y = frame.top() + frame.height() / 2 + 100;
  }
  balloon_->show_at(x, y, text);
}

QString MainWindow::window_position_text() const {
  int state = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
  QRect g = geometry();
  return QString("%1,%2,%3,%4,%5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(state);
}

void MainWindow::save_settings() {
  const state::Settings& s = state::settings();
  config::WriteResult written = config::config_apply({
      {kSettingsSection, "选择框_智能处理ke扩展名"_t, truth(s.smart_ke_enabled)},
      {kSettingsSection, "选择框_启动断点续载"_t, truth(s.resume_enabled)},
      {kSettingsSection, "选择框_固定下载储存位置"_t, truth(s.fixed_dir_enabled)},
      {kSettingsSection, "编辑框_固定下载储存位置"_t, tx(fixed_folder_box_->text())},
      {kConfigSection, kWindowPositionKey, tx(window_position_text())},
  });
  if (!written) emit settings_not_saved(QString::fromStdString(written.error));
}

void MainWindow::restore_settings() {
  struct Box {
    QCheckBox* box;
    std::atomic<int>& setting;
    const char* key;
  };
  Box boxes[] = {{resume_box_, state::settings().resume_enabled, "选择框_启动断点续载"},
                 {smart_ke_box_, state::settings().smart_ke_enabled, "选择框_智能处理ke扩展名"},
                 {fixed_dir_box_, state::settings().fixed_dir_enabled, "选择框_固定下载储存位置"}};
  for (Box& b : boxes) {
    Text value = config::config_read(kSettingsSection, Text::from_utf8(b.key), truth(b.box->isChecked()));
    if (value == "真"_t) b.setting = 1;
    b.box->setChecked(b.setting != 0);
  }
  show_fixed_folder(config::config_read(kSettingsSection, "编辑框_固定下载储存位置"_t, config::default_download_dir()));

  // Each field is read for its leading integer, as a hand-edited "10, 20" still means 20.
  std::vector<Text> fields = util::split_text(config::config_read(kConfigSection, kWindowPositionKey,
                                                                 tx(window_position_text())), ",");
  if (fields.size() != 5) return;
  auto field = [&](int i) { return static_cast<int>(util::text_to_int(fields[i])); };
  if (field(4) == 3) {
    maximize_window(this);
  } else {
    setGeometry(field(0), field(1), field(2), field(3));
  }
}

void MainWindow::show_fixed_folder(const Text& folder) { fixed_folder_box_->setText(qs(folder)); }

void MainWindow::apply_fixed_folder_rule() {
  if (fixed_folder_box_->text().isEmpty()) {
    show_fixed_folder(config::default_download_dir());
    util::ensure_folder(config::default_download_dir());
  }
  state::settings().fixed_dir_enabled = fixed_dir_box_->isChecked();
  save_settings();
}

void MainWindow::choose_fixed_folder() {
  QString chosen = folder_picker ? folder_picker() : QString();
  if (chosen.isEmpty()) return;
  Text folder = util::with_trailing_slash(tx(chosen));
  if (util::is_folder(folder)) show_fixed_folder(folder);
  else show_message(this, QString::fromUtf8("该位置不能进行保存\r\n") + qs(folder));
}

void MainWindow::exit_save() {
  closing_emitted_ = true;
  emit closing();
  show_main_window();
  save_settings();
  if (on_exit_save) on_exit_save();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (tray_) hide();
  else emit exit_requested();  // no tray to come back from
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

void MainWindow::lay_out() {
  const int w = width(), h = height();
  setUpdatesEnabled(false);
  tabs_->setGeometry(0, 0, w + 3, h + 1);
  path_bar_->setGeometry(0, 20, w, path_bar_->height());
  disk_list_->setGeometry(0, 40, w, h - 40);
  status_bar_->setGeometry(0, 20, w, status_bar_->height());
  status_bar_->set_part_widths({80, w - 350, 150, 100});
  for (QTreeView* list : {download_list_, completed_list_}) {
    list->setGeometry(0, 40, w, h - 40);
    const int widths[] = {80, w - 302, 100, 100, 0, 0, 0};
    for (int i = 0; i < 7; ++i) list->setColumnWidth(i, std::max(0, widths[i]));
  }
  log_out_button_->move(w - 100, log_out_button_->y());
  account_box_->move(w - 120 - account_box_->width(), account_box_->y());
  settings_group_->setGeometry(8, settings_group_->y(), w - 16, settings_group_->height());
  setUpdatesEnabled(true);
}

}  // namespace quarrow::gui
