/*
 * Builds the main window's menu bar and the download tab's toolbar, mostly from actions the
 * window's other menus already own. Commands from the tray, disk and download menus appear as
 * mirror actions that trigger the original; edit and view items act on the list the current tab
 * shows, either directly or by sending it the key that command is bound to in that list.
 * make_window_menus returns the new actions in a WindowMenus for the window to keep.
 */
#include "gui/app/window_menus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <initializer_list>

#include "gui/app/main_window.h"
#include "gui/common/key_commands.h"
#include "gui/common/list_filter.h"

namespace quarrow::gui {
namespace {

QMenu* add_menu(QMenuBar* bar, const char* caption_utf8, const char* name_utf8) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(caption_utf8));
  menu->setObjectName(QString::fromUtf8(name_utf8));
  return menu;
}

QAction* add_item(QMenu* menu, const char* caption_utf8, const char* name_utf8, const QKeySequence& key = {}) {
  QAction* action = menu->addAction(QString::fromUtf8(caption_utf8));
  action->setObjectName(QString::fromUtf8(name_utf8));
  // An empty sequence, the default, leaves the item without a key.
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

// The bar's item for a command another menu holds: an action of its own that
// runs that one and follows its text, state and key. The action itself would
// do the same for a mouse, but an action in two menus is one object to
// assistive technology, placed in the menu it met first and never reported
// focused in the other.
QAction* add_mirror(QMenu* menu, QAction* source) {
  // Starts with the source's text; follow() then copies text, enabled, visible, shortcut and
  // shortcut context.
  QAction* item = menu->addAction(source->text());
  item->setObjectName("菜单栏_" + source->objectName());
  auto follow = [item, source] {
    item->setText(source->text());
    item->setEnabled(source->isEnabled());
    item->setVisible(source->isVisible());
    item->setShortcut(source->shortcut());
    item->setShortcutContext(source->shortcutContext());
  };
  follow();
  // With the mirror as context, the connection ends when the mirror is deleted; every later change
  // of the source is copied.
  QObject::connect(source, &QAction::changed, item, follow);
  // Choosing the mirror triggers the source, so the source's own handlers run exactly as if its
  // item had been chosen.
  QObject::connect(item, &QAction::triggered, source, [source] { source->trigger(); });
  return item;
}

void add_mirrors(QMenu* menu, std::initializer_list<QAction*> sources) {
  for (QAction* source : sources) add_mirror(menu, source);
}

// The list's own key command, as if the key were pressed in it: the menu item
// and the key are one command.
void press_in(QWidget* list, Qt::Key key) {
  if (!list) return;
  // Focus first, then the event is sent synchronously to the list, which handles it as if the user
  // had pressed the key there.
  list->setFocus(Qt::ShortcutFocusReason);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &press);
}

// Tab pages by their place, and the list each shows (none on 设置).
void show_page(MainWindow& w, int page) {
  w.tabs()->setCurrentIndex(page);
  // On the 设置 page there is no list, so focus stays where it was.
  if (QTreeView* list = w.shown_list()) list->setFocus(Qt::ShortcutFocusReason);
}

void build_file_menu(MainWindow& w, QMenuBar* bar) {
  QMenu* file = add_menu(bar, "文件(&F)", "菜单_文件");
  const TrayMenu& tray = w.tray_menu();
  // Set on the source; follow() copies it to the mirror item.
  tray.new_task->setShortcut(QKeySequence::New);
  w.disk_menu().upload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  add_mirrors(file, {tray.new_task, w.disk_menu().upload, w.disk_menu().new_folder});
  file->addSeparator();
  tray.exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  add_mirror(file, tray.exit);
}

void build_edit_menu(MainWindow& w, QMenuBar* bar, WindowMenus& m) {
  QMenu* edit = add_menu(bar, "编辑(&E)", "菜单_编辑");
  m.select_all = add_item(edit, "全选", "全选");
  show_key_in_menu(m.select_all, QKeySequence::SelectAll);
  QObject::connect(m.select_all, &QAction::triggered, &w, [&w] {
    if (QTreeView* list = w.shown_list()) {
      list->setFocus(Qt::ShortcutFocusReason);
      list->selectAll();
    }
  });
  m.delete_selected = add_item(edit, "删除", "删除");
  show_key_in_menu(m.delete_selected, QKeySequence::Delete);
  // Goes through the list's own Delete handling, so the menu item and the key run the same
  // command.
  QObject::connect(m.delete_selected, &QAction::triggered, &w, [&w] { press_in(w.shown_list(), Qt::Key_Delete); });
  m.edit = add_item(edit, "重命名/修改备注", "重命名");
  show_key_in_menu(m.edit, QKeySequence(Qt::Key_F2));
  // Always sent to the disk list; the item is enabled only while that page is shown.
  QObject::connect(m.edit, &QAction::triggered, &w, [&w] { press_in(w.disk_list(), Qt::Key_F2); });
  edit->addSeparator();
  m.find = add_item(edit, "筛选列表…", "筛选", QKeySequence::Find);
  QObject::connect(m.find, &QAction::triggered, &w, [&w] { w.list_filter()->open(); });
  // Edit commands that need a list are off on the settings page; F2 is the disk list's.
  auto follow_page = [&w, m](int page) {
    const bool list = w.shown_list() != nullptr;
    for (QAction* a : {m.select_all, m.delete_selected, m.find}) a->setEnabled(list);
    // Page 0 is 我的网盘, the disk list that handles F2.
    m.edit->setEnabled(page == 0);
  };
  QObject::connect(w.tabs(), &QTabWidget::currentChanged, &w, follow_page);
  // Run once for the page current at build time; currentChanged fires only on later switches.
  follow_page(w.tabs()->currentIndex());
}

void build_view_menu(MainWindow& w, QMenuBar* bar, WindowMenus& m) {
  QMenu* view = add_menu(bar, "查看(&V)", "菜单_查看");
  const char* const pages[] = {"我的网盘", "下载列表", "下载完成", "设置"};
  for (int page = 0; page < 4; ++page) {
    // Pages 0 to 3 get Ctrl+1 to Ctrl+4 because the key codes are consecutive: page 2 is Key_1 +
    // 2, Key_3, for 下载完成.
    QAction* a = add_item(view, pages[page], pages[page], QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + page)));
    QObject::connect(a, &QAction::triggered, &w, [&w, page] { show_page(w, page); });
  }
  view->addSeparator();
  m.refresh = add_item(view, "刷新", "刷新");
  show_key_in_menu(m.refresh, QKeySequence(Qt::Key_F5));
  QObject::connect(m.refresh, &QAction::triggered, &w, [&w] {
    // Switches to the disk page first, so F5 reaches the list the user then sees.
    show_page(w, 0);
    press_in(w.disk_list(), Qt::Key_F5);
  });
}

void build_task_menu(MainWindow& w, QMenuBar* bar) {
  QMenu* tasks = add_menu(bar, "任务(&T)", "菜单_任务");
  const DownloadingMenu& d = w.downloading_menu();
  add_mirrors(tasks, {d.start, d.pause, d.retry, d.delete_task});
  tasks->addSeparator();
  add_mirrors(tasks, {d.move_top, d.move_up, d.move_down, d.move_bottom});
  tasks->addSeparator();
  add_mirrors(tasks, {d.start_all, d.pause_all, d.retry_failed});
}

void build_help_menu(MainWindow& w, QMenuBar* bar, WindowMenus& m) {
  QMenu* help = add_menu(bar, "帮助(&H)", "菜单_帮助");
  m.help = add_item(help, "帮助", "帮助", QKeySequence::HelpContents);
  m.about = add_item(help, "关于 Quarrow盘", "关于");
  // Both items open the same about box.
  for (QAction* a : {m.help, m.about}) QObject::connect(a, &QAction::triggered, &w, [&w] { show_about_box(&w); });
}

QToolBar* build_download_tools(MainWindow& w) {
  // Parented to the widget holding the download list, so it lives with that tab.
  auto* tools = new QToolBar(w.download_list()->parentWidget());
  tools->setObjectName("工具条_下载");
  tools->setAccessibleName(QString::fromUtf8("下载工具栏"));
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const DownloadingMenu& d = w.downloading_menu();
  const std::pair<QAction*, const char*> buttons[] = {{d.new_task, "新建"},    {d.start, "开始"},
                                                      {d.pause, "暂停"},       {d.delete_task, "删除"},
                                                      {d.move_up, "上移"},     {d.move_down, "下移"}};
  for (const auto& [action, short_caption] : buttons) {
    // Gives the toolbar a short label; with ToolButtonTextOnly only this icon text shows, while
    // menus keep the full text.
    action->setIconText(QString::fromUtf8(short_caption));
    tools->addAction(action);
  }
  // Placed above the list only when the list's parent uses a QVBoxLayout; otherwise the toolbar is
  // created but never put in a layout.
  if (auto* layout = qobject_cast<QVBoxLayout*>(w.download_list()->parentWidget()->layout()))
    layout->insertWidget(0, tools);
  return tools;
}

}  // namespace

WindowMenus make_window_menus(MainWindow& w) {
  WindowMenus m;
  m.bar = new QMenuBar(&w);
  m.bar->setObjectName("菜单栏");
  m.bar->setAccessibleName(QString::fromUtf8("菜单栏"));
  build_file_menu(w, m.bar);
  build_edit_menu(w, m.bar, m);
  build_view_menu(w, m.bar, m);
  build_task_menu(w, m.bar);
  build_help_menu(w, m.bar, m);
  m.download_tools = build_download_tools(w);
  return m;
}

void show_about_box(QWidget* owner) {
  QString text = QString::fromUtf8("<h3>Quarrow盘 %1</h3><p>Quarrow 云盘的桌面客户端：浏览、上传、下载和管理网盘中的文件。</p>"
                                   "<p>版权所有 © 2026 Quarrow 开发者。<br>许可证：尚未声明；在声明之前，作者保留一切权利。</p>")
                     .arg(QCoreApplication::applicationVersion().isEmpty() ? QString::fromUtf8("v2.3")
                                                                           : "v" + QCoreApplication::applicationVersion());
  // Checks the compressed page first; the break adds the manual line at most once, even when both
  // files exist.
  for (const char* page : {"/usr/share/man/man1/quarrow.1.gz", "/usr/share/man/man1/quarrow.1"}) {
    if (!QFileInfo::exists(QString::fromUtf8(page))) continue;
    text += QString::fromUtf8("<p>使用手册：在终端中输入 <code>man quarrow</code>。</p>");
    break;
  }
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("关于 Quarrow盘"), text, QMessageBox::Ok, owner);
  box->setObjectName("关于");
  box->setTextFormat(Qt::RichText);
  // The box deletes itself once closed; open() shows it window-modal and returns at once.
  box->setAttribute(Qt::WA_DeleteOnClose, true);
  box->open();
}

}  // namespace quarrow::gui
