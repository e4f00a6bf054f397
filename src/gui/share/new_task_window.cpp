/*
 * A window where pasted share text is parsed into found files, which the user ticks, renames and
 * adds as download tasks with a save folder. parse runs parse_share_text in the background. Each
 * found file is queued back to the UI thread and appended as a row; the finish callback then
 * re-enables the controls and explains an empty result. While a parse runs, set_busy disables
 * every control, and adding is refused. Failed links stay listed as inert rows marked by
 * kFoundFailureRole, which adding skips.
 */
#include "gui/share/new_task_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>

#include "core/download/task.h"
#include "gui/common/desktop_services.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/screen_fit.h"
#include "gui/common/file_dialogs.h"
#include "gui/common/accessible_roles.h"
#include "core/text/file_ops.h"
#include "core/text/file_types.h"
#include "core/text/size_text.h"
#include "core/text/text_search.h"

namespace quarrow::gui {

using namespace quarrow::share;
namespace {

using gui::qs;
using gui::tx;

// Only the file name is edited in place; the other cells follow from it or
// from the service.
class NameOnlyDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Returning null for every other column leaves those cells read-only, even though the row is
    // editable.
    if (index.column() != kFoundName) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
};

// Why the downloads cannot go to the folder, in words; "" when they can (it
// is made when it is not there yet).
QString save_folder_problem(const Text& folder) {
  if (folder.empty()) return QString::fromUtf8("请先选择保存位置。");
  // is_folder is tested first, so ensure_folder runs only for a folder that is missing.
  if (!util::is_folder(folder) && !util::ensure_folder(folder))
    return QString::fromUtf8("无法创建保存位置：\n") + qs(folder);
  if (!QFileInfo(qs(folder)).isWritable()) return QString::fromUtf8("保存位置不可写入：\n") + qs(folder);
  return {};
}

QString default_folder_picker(QWidget* owner, const QString& start) {
  return choose_folder(owner, QString::fromUtf8("请选择保存位置"), start);
}

}  // namespace

// The window frees itself when closed because of WA_DeleteOnClose, so the returned pointer is good
// only until then.
QWidget* open_new_task_window(const NewTaskOptions& options) {
  auto* window = new NewTaskWindow(options);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

NewTaskWindow::NewTaskWindow(const NewTaskOptions& options)
    : QWidget(nullptr), options_(options), cancel_(gui::make_cancel_flag()) {
  setObjectName("NewTaskWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  // Application-modal, so the program's other windows take no input while this one is open.
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(QString::fromUtf8("新建任务"));

  address_box_ = new QPlainTextEdit(this);
  address_box_->setObjectName("编辑框_任务地址");
  address_box_->setAccessibleName(QString::fromUtf8("任务地址"));
  address_box_->setLineWrapMode(QPlainTextEdit::NoWrap);
  address_box_->setTabChangesFocus(true);

  parse_button_ = new QPushButton(QString::fromUtf8("解析"), this);
  parse_button_->setObjectName("按钮_解析");
  parse_button_->setAccessibleName(QString::fromUtf8("解析"));

  found_list_ = new QTreeWidget(this);
  found_list_->setObjectName("超级列表框1");
  found_list_->setAccessibleName(QString::fromUtf8("找到的文件"));
  found_list_->setRootIsDecorated(false);
  found_list_->setUniformRowHeights(true);
  found_list_->setItemDelegate(new NameOnlyDelegate(found_list_));
  found_list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  found_list_->header()->setStretchLastSection(false);
  QStringList headers;
  for (const char* h : {"文件名", "类型", "大小", "文件外链", "文件密码", "文件直链"}) headers << QString::fromUtf8(h);
  found_list_->setHeaderLabels(headers);
  const int widths[] = {200, 50, 80};
  for (int column = 0; column < 3; ++column) found_list_->setColumnWidth(column, widths[column]);
  for (int column : {kFoundType, kFoundSize}) found_list_->headerItem()->setTextAlignment(column, Qt::AlignCenter);
  // The hidden columns carry each row's link, password and direct link to add_to_download_list.
  for (int column : {kFoundLink, kFoundPassword, kFoundDirect}) found_list_->setColumnHidden(column, true);

  folder_box_ = new QLineEdit(this);
  folder_box_->setObjectName("编辑框_储存位置");
  folder_box_->setAccessibleName(QString::fromUtf8("储存位置"));
  folder_button_ = new QPushButton(QString::fromUtf8("..."), this);
  folder_button_->setObjectName("按钮_选择储存目录");
  folder_button_->setAccessibleName(QString::fromUtf8("选择储存目录"));
  folder_button_->setToolTip(QString::fromUtf8("选择储存目录"));

  add_button_ = new QPushButton(QString::fromUtf8("加入下载列表"), this);
  add_button_->setObjectName("按钮_加入下载列表");
  add_button_->setAccessibleName(QString::fromUtf8("加入下载列表"));

  lay_out();

  connect(parse_button_, &QPushButton::clicked, this, &NewTaskWindow::parse);
  connect(folder_button_, &QPushButton::clicked, this, &NewTaskWindow::choose_save_folder);
  connect(add_button_, &QPushButton::clicked, this, &NewTaskWindow::add_to_download_list);
  connect(found_list_, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem* item, int column) {
    // A rename recomputes the type column from the new name's extension; rows marked as failures
    // are left alone.
    if (column == kFoundName && !item->data(kFoundName, kFoundFailureRole).isValid())
      item->setText(kFoundType, qs(util::file_extension(tx(item->text(kFoundName)))));
  });
  // Esc closes the window (an open name editor takes it first); Ctrl+Enter in
  // the text parses it; Enter on a button presses it.
  connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
  for (QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
    // A WidgetShortcut, so Ctrl+Enter parses only while the address box has the focus.
    auto* shortcut = new QShortcut(QKeySequence(keys), address_box_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, &NewTaskWindow::parse);
  }
  // Enter on these buttons is handled in eventFilter.
  for (QPushButton* button : {parse_button_, folder_button_, add_button_}) button->installEventFilter(this);

  folder_box_->setText(options_.save_folder);
  // Text given in the options wins over the clipboard's text.
  address_box_->setPlainText(options_.text ? *options_.text : gui::clipboard_text());
}

// Top to bottom: the pasted text, "解析", the found files, the save folder
// with its "...", "加入下载列表"; the text and the list share the height.
void NewTaskWindow::lay_out() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(address_box_, 3);
  layout->addWidget(parse_button_);
  layout->addWidget(found_list_, 4);
  auto* folder_row = new QHBoxLayout;
  folder_row->setSpacing(2);
  folder_row->addWidget(folder_box_, 1);
  folder_row->addWidget(folder_button_);
  layout->addLayout(folder_row);
  layout->addWidget(add_button_);

  const int frame = 2 * found_list_->frameWidth();
  // The minimum width fits the three visible columns' starting widths (200 + 50 + 80), the frame
  // and a vertical scroll bar.
  found_list_->setMinimumWidth(200 + 50 + 80 + frame + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // Leaves room for five lines of pasted text.
  address_box_->setMinimumHeight(address_box_->fontMetrics().lineSpacing() * 5 + frame);
  setTabOrder(address_box_, parse_button_);
  setTabOrder(parse_button_, found_list_);
  setTabOrder(found_list_, folder_box_);
  setTabOrder(folder_box_, folder_button_);
  setTabOrder(folder_button_, add_button_);
  // Where and as large as it always opened, or larger when its content needs it.
  resize(QSize(380, 510).expandedTo(minimumSizeHint()));
  move(50, 50);
  keep_on_screen(this);
  present_as_frame(this);
}

bool NewTaskWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    // Only enabled buttons are clicked, so Enter does nothing during a parse. The key press is
    // consumed so it goes no further.
    if (button && button->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

NewTaskWindow::~NewTaskWindow() {
  // A parse still running ends its requests at once; its rows are dropped.
  cancel_->store(true);
  // set_busy pushed an override cursor for the parse; it is popped here so it does not outlive the
  // window.
  if (parsing_) QApplication::restoreOverrideCursor();
}

void NewTaskWindow::set_busy(bool busy) {
  // Returning when nothing changes keeps each push of the override cursor paired with one pop.
  if (busy == parsing_) return;
  parsing_ = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{address_box_, parse_button_, found_list_, folder_box_,
                                                    folder_button_, add_button_})
    w->setEnabled(!busy);
  if (busy) QApplication::setOverrideCursor(Qt::BusyCursor);
  else QApplication::restoreOverrideCursor();
}

void NewTaskWindow::parse() {
  if (parsing_) return;
  // Cleared first, so each parse shows only its own rows.
  found_list_->clear();
  const Text pasted = tx(address_box_->toPlainText());
  const bool smart_ke = options_.smart_ke;
  set_busy(true);
  QPointer<NewTaskWindow> self(this);
  // A copy of the flag for the worker and its queued rows to read.
  gui::CancelFlag cancel = cancel_;
  gui::run_in_background(
      this, cancel_,
      [pasted, smart_ke, self, cancel] {
        // Rows reach the list as they are found; they are queued ahead of the end of the parse.
        parse_share_text(pasted, smart_ke, [&self, &cancel](const FoundFile& file) {
          // Each row is posted to qApp rather than to the window, and checks self and the flag
          // when it arrives, so rows meant for a closed or cancelled window are dropped.
          QMetaObject::invokeMethod(
              qApp,
              [self, cancel, file] {
                if (self && !cancel->load()) self->append_row(file);
              },
              Qt::QueuedConnection);
        });
        // The result carries nothing; the finish callback reads the list instead.
        return true;
      },
      [this, pasted](bool) {
        set_busy(false);
        // A parse that found nothing says so, not an empty list without a word.
        if (found_list_->topLevelItemCount() == 0)
          open_message(this, util::trim(pasted).empty()
                                 ? QString::fromUtf8("请先在上面粘贴分享链接（及提取码），再点“解析”。")
                                 : QString::fromUtf8("没有找到分享链接：文本中没有以 http:// 或 https:// 开头的链接。"));
        // Emitted after the busy state is cleared and any message is opened.
        emit parse_finished();
      });
}

void NewTaskWindow::append_row(const FoundFile& file) {
  auto* item = new QTreeWidgetItem;
  if (!file.ok()) {
    // Listed where it was pasted, so the user sees which link failed and why;
    // it cannot be ticked, edited or added.
    const QString why = qs(link_failure_text(file.failure));
    // Shows the share link, or the direct link when there is no share link.
    const QString link = qs(util::trim(file.link.empty() ? file.direct : file.link));
    item->setText(kFoundName, why + QString::fromUtf8("：") + link);
    item->setToolTip(kFoundName, why + "\n" + link);
    item->setData(kFoundName, kFoundFailureRole, why);
    item->setText(kFoundLink, qs(file.link));
    item->setText(kFoundPassword, qs(file.password));
    // The flags are replaced by ItemNeverHasChildren alone, so the row is not enabled, selectable,
    // checkable or editable; its box just shows unchecked.
    item->setFlags(Qt::ItemNeverHasChildren);
    item->setCheckState(kFoundName, Qt::Unchecked);
    found_list_->addTopLevelItem(item);
    return;
  }
  item->setText(kFoundName, qs(file.name));
  item->setText(kFoundType, qs(file.type));
  // The service's size text in the program's one size format.
  const int64_t bytes = util::parse_size_text(file.size);
  item->setText(kFoundSize, bytes >= 0 ? qs(util::size_text(bytes)) : qs(file.size));
  item->setText(kFoundLink, qs(file.link));
  item->setText(kFoundPassword, qs(file.password));
  item->setText(kFoundDirect, qs(file.direct));
  item->setTextAlignment(kFoundType, Qt::AlignCenter);
  item->setTextAlignment(kFoundSize, Qt::AlignCenter);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
  item->setCheckState(kFoundName, Qt::Checked);
  found_list_->addTopLevelItem(item);
}

void NewTaskWindow::choose_save_folder() {
  // A picker set in the options replaces the folder dialog. An empty answer changes nothing.
  const QString chosen =
      options_.folder_picker ? options_.folder_picker() : default_folder_picker(this, folder_box_->text());
  if (chosen.isEmpty()) return;
  // A trailing slash is added so the box always holds the folder in one form.
  const Text folder = util::with_trailing_slash(tx(chosen));
  if (util::is_folder(folder)) {
    folder_box_->setText(qs(folder));
    return;
  }
  gui::show_message(this, QString::fromUtf8("该位置不能进行保存\r\n") + qs(folder));
}

void NewTaskWindow::add_to_download_list() {
  // Adding is refused while a parse is still filling the list.
  if (parsing_) return;
  // Taken as it stands: a task makes its folder again when it went.
  const Text folder = tx(folder_box_->text().trimmed());
  const QString unusable = save_folder_problem(folder);
  if (!unusable.isEmpty()) {
    open_message(this, unusable);
    return;
  }
  std::vector<download::Task> rows;
  for (int i = 0; i < found_list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = found_list_->topLevelItem(i);
    // Unticked rows and failure rows make no task.
    if (item->checkState(kFoundName) != Qt::Checked || item->data(kFoundName, kFoundFailureRole).isValid()) continue;
    rows.push_back(download::new_task(tx(item->text(kFoundName)), tx(item->text(kFoundSize)),
                                      tx(item->text(kFoundLink)), tx(item->text(kFoundPassword)), folder,
                                      tx(item->text(kFoundDirect))));
  }
  // An empty list still closes the window without adding anything, but a list with nothing ticked
  // keeps the window open and says so.
  if (rows.empty() && found_list_->topLevelItemCount() > 0) {
    open_message(this, QString::fromUtf8("没有勾选要下载的文件。"));
    return;
  }
  // With no add_tasks set, the window just closes.
  if (options_.add_tasks) options_.add_tasks(rows);
  close();
}

}  // namespace quarrow::gui
