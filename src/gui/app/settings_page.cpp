/*
 * Builds every control of the 设置 tab, names each through named(), and lays them out: a row of
 * account buttons on top, the download settings group in rows, the limit settings, and a hidden
 * keyring note, all inside a scroll area. The controls are public members created once here; other
 * code fills, binds and reads them, and the constructor connects no signals. show_keyring_note()
 * is the only behaviour the page has of its own.
 */
#include "gui/app/settings_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gui/common/named_control.h"

namespace quarrow::gui {
namespace {

// Shorthand for QString::fromUtf8, used for every caption, tooltip and placeholder below.
QString u(const char* text) { return QString::fromUtf8(text); }


}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName("设置页");
  profile_button = named(new QPushButton(u("个人中心")), "按钮_个人中心", "个人中心");
  recycle_button = named(new QPushButton(u("回收站")), "按钮_回收站", "回收站");
  release_button = named(new QPushButton(u("获取最新版本")), "按钮_获取最新版本", "获取最新版本");
  log_out_button = named(new QPushButton(u("退出登录")), "按钮_退出登录", "退出登录");
  account_box = named(new QLineEdit, "编辑框_账号", "账号");
  // Read-only: the account is shown here, not edited.
  account_box->setReadOnly(true);

  settings_group = named(new QGroupBox(u("下载设置")), "分组框_下载设置", "下载设置");
  smart_ke_box = named(new QCheckBox(u("智能处理ke扩展名")), "选择框_智能处理ke扩展名", "智能处理ke扩展名");
  resume_box = named(new QCheckBox(u("启用断点续载")), "选择框_启动断点续载", "启用断点续载");
  resume_box->setChecked(true);  // a new user's stopped download resumes
  fixed_dir_box = named(new QCheckBox(u("固定下载储存位置")), "选择框_固定下载储存位置", "固定下载储存位置");
  fixed_folder_box = named(new QLineEdit, "编辑框_固定下载储存位置", "下载储存位置");
  // Read-only: the folder changes only through the 选择 button or the program, so a typed path never
  // bypasses the folder check in SettingsBinding.
  fixed_folder_box->setReadOnly(true);
  choose_folder_button = named(new QPushButton(u("选择")), "按钮_选择固定下载储存位置", "选择下载储存位置");
  connections_box = named(new QSpinBox, "编辑框_分段下载", "分段下载");
  // The box clamps to 1–8; a stored 12 shows as 8 while the record keeps 12, because the
  // valueChanged that show() causes is ignored by the binding.
  connections_box->setRange(1, 8);
  connections_box->setSuffix(u(" 个连接"));
  connections_box->setToolTip(u("每个文件同时使用的连接数；服务器限制单个连接的速度时，多个连接下载更快"));
  auto* connections_label = new QLabel(u("分段下载："));
  // The label names the box it sits beside, so focus and the label's text go with the spin box.
  connections_label->setBuddy(connections_box);
  clipboard_watch_box = named(new QCheckBox(u("剪贴板监视")), "选择框_剪贴板监视", "剪贴板监视");
  clipboard_watch_box->setToolTip(u("复制分享链接时，由托盘提示新建下载任务"));

  jobs_box = named(new QSpinBox, "编辑框_同时下载", "同时下载");
  jobs_box->setRange(1, 8);
  jobs_box->setSuffix(u(" 个文件"));
  jobs_box->setToolTip(u("同时下载的文件数；每个文件仍按“分段下载”使用连接"));
  auto* jobs_label = new QLabel(u("同时下载："));
  jobs_label->setBuddy(jobs_box);
  upload_jobs_box = named(new QSpinBox, "编辑框_同时上传", "同时上传");
  // Uploads allow at most 4 at once, against 8 for downloads.
  upload_jobs_box->setRange(1, 4);
  upload_jobs_box->setSuffix(u(" 个文件"));
  auto* upload_jobs_label = new QLabel(u("同时上传："));
  upload_jobs_label->setBuddy(upload_jobs_box);
  start_when_added_box = named(new QCheckBox(u("添加后立即开始")), "选择框_添加后立即开始", "添加后立即开始");
  keep_awake_box = named(new QCheckBox(u("下载时阻止系统休眠")), "选择框_阻止休眠", "下载时阻止系统休眠");
  when_done_box = named(new QComboBox, "组合框_完成后操作", "全部完成后");
  // The order gives the indices SettingsBinding stores as when_done; the command box is enabled
  // when the index equals WhenDone::run_command.
  for (const char* choice : {"无", "退出程序", "挂起", "关机", "运行命令"}) when_done_box->addItem(u(choice));
  auto* when_done_label = new QLabel(u("全部完成后："));
  when_done_label->setBuddy(when_done_box);
  when_done_command_box = named(new QLineEdit, "编辑框_完成后命令", "完成后运行的命令");
  when_done_command_box->setPlaceholderText(u("命令，%f 代表最后完成的文件"));
  confirm_quit_box = named(new QCheckBox(u("有任务在下载时，退出前询问")), "选择框_退出时询问", "退出前询问");
  autostart_box = named(new QCheckBox(u("开机启动（登录后在托盘中运行）")), "选择框_开机启动", "开机启动");

  remote_control_box = named(new QCheckBox(u("远程控制")), "选择框_远程控制", "远程控制");
  remote_control_box->setToolTip(u("在本机 127.0.0.1 上提供下载列表的网页和接口，供浏览器和 quarrow-cli 使用；"
                                   "凭运行目录中 rpc-token 的令牌访问"));
  remote_address_box = named(new QLineEdit, "编辑框_远程控制地址", "远程控制网页地址");
  // Filled by other code; the placeholder shows while it is empty.
  remote_address_box->setReadOnly(true);
  remote_address_box->setPlaceholderText(u("未开启"));

  // The folder field takes the row's spare width (stretch 1), between its check box and the
  // button.
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(fixed_dir_box);
  folder_row->addWidget(fixed_folder_box, 1);
  folder_row->addWidget(choose_folder_button);
  auto* connections_row = new QHBoxLayout;
  connections_row->addWidget(connections_label);
  connections_row->addWidget(connections_box);
  connections_row->addSpacing(12);
  connections_row->addWidget(jobs_label);
  connections_row->addWidget(jobs_box);
  connections_row->addStretch();
  auto* when_done_row = new QHBoxLayout;
  when_done_row->addWidget(when_done_label);
  when_done_row->addWidget(when_done_box);
  when_done_row->addWidget(when_done_command_box, 1);
  // The group's layout is owned by settings_group; each row below is added to it in the order it
  // appears.
  auto* group = new QVBoxLayout(settings_group);
  group->addWidget(smart_ke_box);
  group->addWidget(resume_box);
  group->addLayout(folder_row);
  group->addLayout(connections_row);
  auto* start_row = new QHBoxLayout;
  start_row->addWidget(start_when_added_box);
  start_row->addSpacing(12);
  start_row->addWidget(upload_jobs_label);
  start_row->addWidget(upload_jobs_box);
  start_row->addStretch();
  group->addLayout(start_row);
  group->addWidget(clipboard_watch_box);
  group->addWidget(keep_awake_box);
  group->addLayout(when_done_row);
  auto* program_row = new QHBoxLayout;
  program_row->addWidget(confirm_quit_box);
  program_row->addSpacing(12);
  program_row->addWidget(autostart_box);
  program_row->addStretch();
  group->addLayout(program_row);
  auto* remote_row = new QHBoxLayout;
  remote_row->addWidget(remote_control_box);
  remote_row->addWidget(remote_address_box, 1);
  group->addLayout(remote_row);

  // Created without a parent; it gets one when added to the page layout below.
  limit_settings = new LimitSettings;

  keyring_note = new QLabel;
  keyring_note->setObjectName("标签_钥匙环");
  keyring_note->setWordWrap(true);
  // Hidden until show_keyring_note() gives a reason to show it.
  keyring_note->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(profile_button);
  top->addWidget(recycle_button);
  top->addWidget(release_button);
  top->addStretch();
  top->addWidget(account_box);
  top->addWidget(log_out_button);
  // Everything goes into one content widget so the scroll area can hold it whole.
  auto* content = new QWidget;
  auto* page = new QVBoxLayout(content);
  page->addLayout(top);
  page->addWidget(settings_group);
  page->addWidget(limit_settings);
  page->addWidget(keyring_note);
  page->addStretch();
  // The page scrolls rather than hold the window above its smallest size.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("滚动区_设置");
  scroll->setFrameShape(QFrame::NoFrame);
  // The content widget is resized to the viewport, so scroll bars appear only when the window is
  // smaller than the content's minimum size.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  // No margins, so the scroll area fills the tab.
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

void SettingsPage::show_keyring_note(config::KeyringNote note) {
  // `none` hides the note and returns before show(); each other case sets its text and falls
  // through to show it.
  switch (note) {
    case config::KeyringNote::none:
      keyring_note->hide();
      return;
    case config::KeyringNote::not_found:
      keyring_note->setText(u("未找到系统钥匙环：记住的密码以混淆形式保存在配置文件中。"));
      break;
    case config::KeyringNote::declined:
      keyring_note->setText(u("已拒绝使用系统钥匙环：记住的密码以混淆形式保存在配置文件中。"));
      break;
  }
  keyring_note->show();
}

}  // namespace quarrow::gui
