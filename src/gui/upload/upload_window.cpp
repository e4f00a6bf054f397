/*
 * Builds the upload window: a queue of rows shown in a tree widget and run on a worker thread.
 * Paths arrive as CR LF-joined text from the add buttons, drops or callers of add_upload_files.
 * upload_tasks_for_paths turns them into tasks, and each task is appended both to rows_, the
 * worker's copy, and to the list. start_upload runs upload_runner on a thread. Rows posts each
 * state change back as a queued call to show_state, and a completed run posts run_finished, which
 * joins the thread and calls the target's hooks. Closing or destroying the window first stops and
 * joins the worker.
 */
#include "gui/upload/upload_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/upload/folder_upload.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/common/screen_fit.h"
#include "gui/common/file_dialogs.h"
#include "gui/common/accessible_roles.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::gui {

using namespace quarrow::upload;
namespace {

// Holds the first window built while none is registered. The QPointer clears itself when that
// window is deleted, so open() then builds a new one.
QPointer<UploadWindow> g_current;
// There is one list column per element of the UploadTask tuple, and a row's texts are copied from
// the task column by column.
constexpr int kColumns = static_cast<int>(std::tuple_size_v<UploadTask>);

}  // namespace

// One local URL is enough, so a drag that mixes web links with files is still accepted;
// dropped_paths then keeps only the files.
bool holds_local_files(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

// Non-local URLs are skipped. The separator goes only between paths, so two files give "a\r\nb"
// with no trailing CR LF.
Text dropped_paths(const QMimeData* data) {
  Text paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    if (!paths.empty()) paths += "\r\n";
    paths += gui::tx(url.toLocalFile());
  }
  return paths;
}

// Parts are read in pairs of label and pattern, and an odd last part is ignored. For
// "图片(*.jpg;*.png)|*.jpg;*.png" the label loses its trailing parenthesis and the semicolons become
// spaces, giving "图片 (*.jpg *.png)".
QStringList file_dialog_filters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // "*.*" stands for every file, also the many here whose names have no dot.
    QString pattern = parts[i + 1] == "*.*" ? QString("*") : parts[i + 1];
    // The label's own pattern ("所有文件(*.*)") gives way to the one the dialog filters by.
    QString label = QString(parts[i]).remove(QRegularExpression("\\s*\\([^()]*\\)$"));
    filters << label + " (" + pattern.replace(';', ' ') + ")";
  }
  return filters;
}

// Opens in the process's current directory. The paths are joined the same way as dropped_paths, so
// add_upload_files takes both alike.
Text pick_files_dialog(QWidget* owner, const QString& title, const QString& filter) {
  const QStringList files =
      choose_files(owner, title, QDir::currentPath(), file_dialog_filters(filter));
  Text paths;
  for (const QString& file : files) {
    if (!paths.empty()) paths += "\r\n";
    paths += gui::tx(file);
  }
  return paths;
}

// The static hooks default to the real dialogs. A cancelled folder dialog gives an empty path,
// which the 添加文件夹 handler ignores.
std::function<Text(QWidget*, const QString&, const QString&)> UploadWindow::pick_files = pick_files_dialog;
std::function<Text(QWidget*, const QString&)> UploadWindow::pick_folder = [](QWidget* owner, const QString& title) {
  return gui::tx(QFileDialog::getExistingDirectory(owner, title, QDir::currentPath()));
};

// The rows as the worker writes them: kept in memory for the worker, shown in
// the list by queued calls. The window waits for the worker before it goes, so
// it outlives every call posted here.
class UploadWindow::Rows : public MemoryUploadRows {
 public:
  explicit Rows(UploadWindow* window) : window_(window) {}

  // This runs on the worker thread. The in-memory row is updated there, while the list item
  // changes only on the UI thread, through a queued call that carries copies of index and state.
  void set_state(int index, const Text& state) override {
    MemoryUploadRows::set_state(index, state);
    UploadWindow* window = window_;
    QMetaObject::invokeMethod(window, [window, index, state] { window->show_state(index, state); },
                              Qt::QueuedConnection);
  }
  // The done sound plays only when the row got an answer.
  void row_done(int, const util::JsonDoc* answer) override {
    if (answer) gui::play_sound(gui::Sound::kUploadDone);
  }

 private:
  UploadWindow* window_;
};

// owner_ is initialized from target_ after the move, which works because target_ is declared
// before it. As a QPointer, owner_ lets later code see whether the owner still exists before
// calling the target's hooks.
UploadWindow::UploadWindow(UploadTarget target)
    : QWidget(nullptr), target_(std::move(target)), owner_(target_.owner), rows_(std::make_unique<Rows>(this)) {
  setObjectName("UploadWindow");
  // An accepted close deletes the window, and the destructor's stop_worker joins any worker before
  // the members go.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("上传文件"));
  resize(598, 340);  // 614 × 379 with the frame
  move(50, 50);
  keep_on_screen(this);
  present_as_frame(this);
  setAcceptDrops(true);

  add_button_ = new QPushButton(QString::fromUtf8("添加文件"), this);
  add_button_->setObjectName("按钮_添加文件");
  add_button_->setAccessibleName(QString::fromUtf8("添加文件"));
  add_button_->setMinimumSize(80, 32);
  add_folder_button_ = new QPushButton(QString::fromUtf8("添加文件夹"), this);
  add_folder_button_->setObjectName("按钮_添加文件夹");
  add_folder_button_->setAccessibleName(QString::fromUtf8("添加文件夹"));
  add_folder_button_->setMinimumSize(80, 32);
  start_button_ = new QPushButton(QString::fromUtf8("开始上传"), this);
  start_button_->setObjectName("按钮_开始上传");
  start_button_->setAccessibleName(QString::fromUtf8("开始上传"));
  start_button_->setMinimumSize(80, 32);
  auto* label = new QLabel(QString::fromUtf8("上传限制：单文件超出100MB、空文件、目录等无法添加上传"), this);
  label->setObjectName("标签1");

  list_ = new QTreeWidget(this);
  list_->setObjectName("超级列表框_上传列表");
  list_->setAccessibleName(QString::fromUtf8("上传列表"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  QStringList headers;
  for (const char* h : {"序号", "文件名", "文件大小", "上传状态", "文件目录", "文件夹ID", "上传位置"})
    headers << QString::fromUtf8(h);
  list_->setHeaderLabels(headers);
  // The folder and its id stay in the row for the run; the name takes the room.
  QHeaderView* header = list_->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->setColumnWidth(kSizeColumn, 100);
  list_->setColumnWidth(kStateColumn, 160);
  // Columns 4 to 6 (folder, folder id, destination) are hidden, but they are still filled from
  // each task.
  for (int column : {4, 5, 6}) list_->setColumnHidden(column, true);
  for (int column : {kSizeColumn, kStateColumn})
    list_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_button_);
  buttons->addWidget(add_folder_button_);
  buttons->addWidget(start_button_);
  buttons->addSpacing(8);
  buttons->addWidget(label, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 12, 8, 8);
  layout->addLayout(buttons);
  layout->addWidget(list_, 1);

  connect(add_button_, &QPushButton::clicked, this, [this] {
    add_upload_files(pick_files(this, QString::fromUtf8("添加文件"), QString::fromUtf8("所有文件(*.*)|*.*")));
  });
  connect(add_folder_button_, &QPushButton::clicked, this, [this] {
    const Text folder = pick_folder(this, QString::fromUtf8("添加文件夹"));
    if (!folder.empty()) add_upload_files(folder);
  });
  connect(start_button_, &QPushButton::clicked, this, &UploadWindow::start_upload);
  // The queue belongs to the session the main window shows: it ends with it.
  if (target_.owner) connect(target_.owner, &QObject::destroyed, this, [this] { delete this; });

  // Only the first window registers itself, so open() keeps returning it while it lives.
  if (!g_current) g_current = this;
}

UploadWindow::~UploadWindow() { stop_worker(); }

UploadWindow* UploadWindow::current() { return g_current; }

UploadWindow* UploadWindow::open(const UploadTarget& target) {
  UploadWindow* window = g_current ? g_current.data() : new UploadWindow(target);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

Text UploadWindow::destination_folder() const {
  // This is asked on each add, so every row keeps the folder shown at that moment. Without a live
  // owner or a folder_id hook the rows get "-1".
  return owner_ && target_.folder_id ? target_.folder_id() : Text("-1");
}

void UploadWindow::add_upload_files(const Text& paths) {
  // What the list does not take is said, not dropped: files the service
  // refuses, and what cannot be read. Folders come with their trees.
  QStringList refused;
  // This first pass only collects reasons. Folders are skipped here because upload_tasks_for_paths
  // expands them and reports, through skipped, what it leaves out.
  for (const Text& path : util::split_text(paths, "\r\n")) {
    if (util::is_folder(path)) continue;
    const Text why = upload_refusal(path);
    if (!why.empty()) refused << gui::qs(util::file_name_of_path(path)) + QString::fromUtf8("：") + gui::qs(why);
  }
  std::vector<Text> skipped;
  // rows_ and list_ receive the same tasks in the same order, so a row index from the worker names
  // the same list item in show_state.
  for (const UploadTask& task : upload_tasks_for_paths(paths, destination_folder(), rows_->count(), &skipped)) {
    rows_->append(task);
    auto* item = new QTreeWidgetItem(list_);
    for (int column = 0; column < kColumns; ++column) item->setText(column, gui::qs(task[column]));
    // A file of a folder shows where it goes: its path below the folder it was added to.
    const Text& below = task[kSubfolderColumn];
    if (!below.empty())
      item->setText(kNameColumn, gui::qs(is_folder_row(task) ? below + "/" : below + "/" + task[kNameColumn]));
    item->setToolTip(kNameColumn, gui::qs(task[kFolderColumn] + task[kNameColumn]));
    item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(kStateColumn, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (const Text& what : skipped) refused << gui::qs(what);
  if (!refused.isEmpty()) {
    // At most ten reasons are listed. With 13 refused, the message names ten and adds a line
    // counting the other 3.
    const int shown = std::min<int>(refused.size(), 10);
    QString text = QString::fromUtf8("以下 %1 项未加入上传列表：\n").arg(refused.size()) + refused.mid(0, shown).join('\n');
    if (refused.size() > shown) text += QString::fromUtf8("\n……另有 %1 项").arg(refused.size() - shown);
    open_message(this, text);
  }
}

void UploadWindow::start_upload() {
  // running() is worker_.joinable(), which stays true after the thread ends until run_finished or
  // stop_worker joins it.
  if (running()) return;
  start_button_->setEnabled(false);
  cancel_ = false;
  // The jobs hook is read once on the UI thread, before the thread starts.
  const int jobs = owner_ && target_.jobs ? target_.jobs() : 1;
  worker_ = std::thread([this, jobs] {
    // run_finished is posted only when upload_runner returns true. Otherwise nothing is posted,
    // and the thread stays joinable until stop_worker joins it.
    if (upload_runner(*rows_, &cancel_, {}, jobs, target_.limit.get()))
      QMetaObject::invokeMethod(this, [this] { run_finished(); }, Qt::QueuedConnection);
  });
}

// A row index past the end of the list is ignored. A row that reaches kSendingState is scrolled
// into view.
void UploadWindow::show_state(int row, const Text& state) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return;
  item->setText(kStateColumn, gui::qs(state));
  if (state == kSendingState) list_->scrollToItem(item);
}

void UploadWindow::run_finished() {
  // The join happens on the UI thread after the worker has posted this call, so running() is
  // already false when the hooks run.
  if (worker_.joinable()) worker_.join();
  // The hooks are called only while the owner still exists.
  if (owner_ && target_.refresh) target_.refresh();
  if (owner_ && target_.run_finished) target_.run_finished();
  start_button_->setEnabled(true);
}

void UploadWindow::stop_worker() {
  // The flag is set before the join so the runner can stop at its next check. It is cleared
  // afterwards so a later start begins clear.
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  cancel_ = false;
  start_button_->setEnabled(true);
}

void UploadWindow::closeEvent(QCloseEvent* event) {
  // The question is asked only while a worker is joinable, and a "no" keeps the window open with
  // its run going on.
  if (!running()) {
    event->accept();
    return;
  }
  bool stop = gui::ask_yes_no(this, QString::fromUtf8("还有上传任务未完成，是否终止上传?"), QString::fromUtf8("提示"),
                             QMessageBox::Warning);
  if (!stop) {
    event->ignore();
    return;
  }
  stop_worker();
  event->accept();
}

// Escape is the close box, as in a dialog: the question about a running upload included.
void UploadWindow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape closes the window; with a modifier the key goes to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void UploadWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (holds_local_files(event->mimeData())) event->acceptProposedAction();
}

void UploadWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (holds_local_files(event->mimeData())) event->acceptProposedAction();
}

// A drop with no local file is left unaccepted.
void UploadWindow::dropEvent(QDropEvent* event) {
  Text paths = dropped_paths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  add_upload_files(paths);
}

}  // namespace quarrow::gui
