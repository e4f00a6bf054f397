/*
 * Drives the disk list and the path bar. show_folder either starts a listing or parks it as the
 * one pending request. start fetches the folder and prepares its rows on a worker thread, and
 * finish, back on the UI thread, shows them or keeps the previous folder and reports the problem.
 * While a listing runs, the list and path bar are disabled under a busy cursor, and afterwards the
 * focus returns to the remembered row by id. Right clicks and take_selection store the clicked and
 * selected items for the menu commands, and file descriptions are fetched per row as rows are
 * hovered or made current.
 */
#include "gui/disk/disk_browser.h"

#include <QAction>
#include <QApplication>

#include <algorithm>

#include "core/disk/disk_ops.h"
#include "core/disk/listing.h"
#include "core/net/failure_text.h"
#include "gui/common/key_commands.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/disk/disk_dialog.h"

namespace quarrow::gui {

using namespace quarrow::disk;

namespace {

// What kept the listing from being the whole folder, in words; "" when nothing did.
QString problem_of(const DiskListing& listing) {
  // An unreachable page or a paging that got no answer both read as a connection failure, and this
  // is checked before the other ends.
  if (listing.state == PageState::kUnreachable || listing.files_end == PagesEnd::no_answer)
    return QString::fromUtf8("无法连接服务器，请检查网络后重试。");
  const QString cut = QString::fromUtf8("文件列表读取失败：");
  if (listing.files_end == PagesEnd::not_understood) return cut + qs(net::not_understood_text());
  // A refusal quotes the service's own reason when it sent one, else a fixed line.
  if (listing.files_end == PagesEnd::refused)
    return cut + (listing.files_refusal.empty() ? QString::fromUtf8("服务器拒绝了请求。") : qs(listing.files_refusal));
  // Any other end counts as a whole listing, so callers test isEmpty() to tell success.
  return {};
}

}  // namespace

// What a listing came to: the rows to show, or why there are none.
struct DiskBrowser::Listed {
  PageState state = PageState::kUnreachable;
  QString problem;
  std::shared_ptr<PreparedRows> rows;
};

DiskBrowser::DiskBrowser(QToolBar* path_bar, QTreeView* list, QObject* parent)
    : QObject(parent), path_bar_(path_bar), list_(list), model_(qobject_cast<DiskListModel*>(list->model())) {
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click opens a folder, and Enter; not Qt's "activated", which a
  // double click also sends and a single click does on some desktops.
  connect(list_, &QTreeView::doubleClicked, this, [this] { open_selected_folder(); });
  KeyCommands& keys = key_commands(list_);
  keys.add(QKeySequence(Qt::Key_Return), [this] { open_selected_folder(); });
  keys.add(QKeySequence(Qt::Key_Enter), [this] { open_selected_folder(); });
  connect(list_, &QWidget::customContextMenuRequested, this, &DiskBrowser::on_context_menu);
  // Files' descriptions (备注) come when their rows are hovered or selected.
  list_->setMouseTracking(true);
  // Hovering a row and moving the current row both ask for that row's note; ask_file_note drops
  // repeats and rows that need nothing.
  connect(list_, &QAbstractItemView::entered, this, [this](const QModelIndex& index) { ask_file_note(index.row()); });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { ask_file_note(index.row()); });
  // The root button, id "-1", is added only to an empty bar, so a bar that already has buttons
  // keeps them.
  if (path_bar_->actions().isEmpty()) append_path_button(QString::fromUtf8("根目录"), "-1");
  connect(path_bar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
    // A button's index in the bar is its depth, which open_path_button uses to drop the buttons
    // after it.
    open_path_button(static_cast<int>(path_bar_->actions().indexOf(action)));
  });
}

DiskBrowser::~DiskBrowser() {
  // Raises the cancel flag shared with the background tasks started by this browser before the
  // browser goes away.
  cancel_->store(true);
  // The busy cursor pushed in start is normally popped in finish; if the browser is destroyed
  // mid-listing, it is popped here.
  if (running_) QApplication::restoreOverrideCursor();
}

int DiskBrowser::path_button_count() const { return static_cast<int>(path_bar_->actions().size()); }

QString DiskBrowser::path_button_caption(int index) const {
  auto actions = path_bar_->actions();
  return index >= 0 && index < actions.size() ? actions[index]->text() : QString();
}

Text DiskBrowser::path_button_id(int index) const {
  auto actions = path_bar_->actions();
  // The id is stored as the action's data string; an index out of range gives an empty Text.
  return index >= 0 && index < actions.size() ? tx(actions[index]->data().toString()) : Text();
}

void DiskBrowser::append_path_button(const QString& caption, const Text& id) {
  QAction* action = path_bar_->addAction(caption);
  action->setData(qs(id));  // the id is the button's; its tooltip names the folder
  action->setToolTip(caption);
  // Tool bars keep their buttons out of the Tab order; the path is reachable.
  if (QWidget* button = path_bar_->widgetForAction(action)) {
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(caption);
    KeyCommands& keys = key_commands(button);
    keys.add(QKeySequence(Qt::Key_Left), [this, button] { step_path_focus(button, -1); });
    keys.add(QKeySequence(Qt::Key_Right), [this, button] { step_path_focus(button, 1); });
  }
}

void DiskBrowser::step_path_focus(QWidget* from, int step) {
  const QList<QAction*> actions = path_bar_->actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    // Finds the focused button by its widget; at either end of the bar the focus stays where it
    // is.
    if (path_bar_->widgetForAction(actions[i]) != from) continue;
    const qsizetype to = i + step;
    if (to >= 0 && to < actions.size())
      if (QWidget* next = path_bar_->widgetForAction(actions[to])) next->setFocus(Qt::TabFocusReason);
    return;
  }
}

bool DiskBrowser::row_is_folder(int row) const {
  return row >= 0 && row < model_->rowCount() && model_->row_at(row).entry.folder;
}

Text DiskBrowser::row_id(int row) const {
  return row >= 0 && row < model_->rowCount() ? model_->row_at(row).entry.id : Text();
}

QString DiskBrowser::row_title(int row) const {
  return row >= 0 && row < model_->rowCount() ? qs(model_->row_at(row).entry.name) : QString();
}

std::vector<int> DiskBrowser::selected_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Sorted ascending, whatever order the selection model reports the rows in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void DiskBrowser::show_folder(const Text& folder_id, std::function<void()> after) {
  Request request{folder_id, std::move(after)};
  // A request made while a listing runs only waits, and a later one overwrites it, so the
  // overwritten request's `after` never runs.
  if (running_) {
    pending_ = std::move(request);
    return;
  }
  start(std::move(request));
}

void DiskBrowser::start(Request request) {
  running_ = true;
  // The window's focus, active or not (a listing may start while it is behind another).
  if (list_->window()->focusWidget() == list_) {
    refocus_ = true;
    const QModelIndex current = list_->currentIndex();
    focus_id_ = current.isValid() && current.row() < model_->rowCount() ? model_->row_at(current.row()).entry.id : Text();
  }
  // The target id is recorded now, before the answer comes; finish puts back shown_folder_id_ if
  // the listing fails.
  current_folder_id_ = request.id;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  list_->setEnabled(false);
  path_bar_->setEnabled(false);
  // The rows are made and ordered for the sort chosen now, off the UI thread.
  gui::run_in_background(
      this, cancel_,
      [id = request.id, locale = QLocale(), column = model_->sort_column(), order = model_->sort_order()] {
        DiskListing listing = list_folder_entries(id);
        Listed listed;
        listed.state = listing.state;
        listed.problem = problem_of(listing);
        // Rows are prepared only for a logged-in page with no problem; otherwise rows stays null,
        // which finish treats as a failed listing.
        if (listed.state == PageState::kLoggedIn && listed.problem.isEmpty())
          listed.rows = prepare_rows(std::move(listing.entries), locale, column, order);
        return listed;
      },
      [this, request](Listed listed) { finish(request, listed); });
}

void DiskBrowser::finish(const Request& request, const Listed& listed) {
  running_ = false;
  QApplication::restoreOverrideCursor();
  list_->setEnabled(true);
  path_bar_->setEnabled(true);
  // A logged-out page drops any waiting request and emits only session_expired, with no
  // listing_finished and no refocus.
  if (listed.state == PageState::kLoggedOut) {
    // The page a logged-out visitor gets: the session has expired.
    pending_.reset();
    emit session_expired();
    return;
  }
  if (!listed.problem.isEmpty() || !listed.rows) {
    // A listing cut short is not the folder: the one shown before stays, with
    // its path, and the window says what went wrong.
    current_folder_id_ = shown_folder_id_;
    emit listing_problem(listed.problem);
    after_listing();
    return;
  }
  shown_folder_id_ = request.id;
  model_->show_rows(listed.rows);
  gui::play_sound(gui::Sound::kListing);
  // `after` runs only after show_rows, so path-bar changes follow a successful listing, and a
  // failed one leaves the path as it was.
  if (request.after) request.after();
  after_listing();
}

void DiskBrowser::give_focus_back() {
  if (!refocus_ || running_) return;
  refocus_ = false;
  // Falls back to the first row when the remembered id is not among the new rows, such as after
  // entering another folder.
  int row = 0;
  for (int r = 0; r < model_->rowCount(); ++r) {
    if (model_->row_at(r).entry.id != focus_id_) continue;
    row = r;
    break;
  }
  list_->setFocus(Qt::OtherFocusReason);
  if (model_->rowCount() > 0)
    list_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DiskBrowser::after_listing() {
  // With another listing queued, the focus is not restored yet; refocus_ stays set and the last
  // listing in the chain restores it.
  if (!pending_) give_focus_back();
  emit listing_finished();
  if (pending_) {
    Request next = std::move(*pending_);
    pending_.reset();
    start(std::move(next));
  }
}

void DiskBrowser::ask_file_note(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const disk::DiskEntry& e = model_->row_at(row).entry;
  // Only file rows whose listing description is exactly "1", and whose note the model does not
  // hold yet, are asked for.
  if (e.folder || e.description != "1" || model_->has_file_note(e.id)) return;
  // notes_asked_ allows one request per id at a time; the insert fails while one is still out.
  if (!notes_asked_.insert(std::string(e.id.view())).second) return;
  run_in_background(
      this, cancel_, [id = e.id] { return ask_service([&id] { return disk::get_file_info(id); }); },
      [this, id = e.id](TaskAnswer answer) {
        // The id is erased on any answer, so a request that failed can be made again on the next
        // hover.
        notes_asked_.erase(std::string(id.view()));
        // The note shown is the answer's "info", set only when a JSON answer came and its "text"
        // is non-empty.
        if (answer.answered && !answer.text("text").empty()) model_->set_file_note(id, qs(answer.text("info")));
      });
}

void DiskBrowser::open_selected_folder() {
  const QModelIndex current = list_->currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  // Only a current row that is also selected and is a folder opens; Enter on an empty list or on a
  // file row does nothing.
  if (row < 0 || !list_->selectionModel()->isRowSelected(row) || !row_is_folder(row)) return;
  Text id = row_id(row);
  QString name = row_title(row);
  // The name and id are captured now because the rows change with the listing; the path button is
  // added only once the listing succeeds.
  show_folder(id, [this, name, id] { append_path_button(name, id); });
}

void DiskBrowser::open_path_button(int index) {
  Text id = path_button_id(index);
  if (index < 0 || index >= path_button_count()) return;
  show_folder(id, [this, id] {
    // Pops buttons off the end until the last one holds the target id, stopping after at most as
    // many pops as there were buttons.
    for (int n = path_button_count(); n > 0; --n) {
      QList<QAction*> actions = path_bar_->actions();
      if (tx(actions.last()->data().toString()) == id) break;
      path_bar_->removeAction(actions.last());
      delete actions.last();
    }
  });
}

disk::DiskItem DiskBrowser::item_at(int row) const {
  if (row < 0 || row >= model_->rowCount()) return {};
  const disk::DiskEntry& e = model_->row_at(row).entry;
  return {e.id, e.name, e.folder};
}

void DiskBrowser::open_parent_folder() {
  // With only the root button there is no parent to open.
  if (path_button_count() <= 1) return;
  const Text left = shown_folder_id_;
  open_path_button(path_button_count() - 2);
  // The listing has only been started or queued, so this overwrites whatever start stored, and
  // give_focus_back later lands on the child folder's row in the parent.
  if (refocus_) focus_id_ = left;  // back on the folder just left
}

void DiskBrowser::take_selection() {
  const QModelIndex current = list_->currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const std::vector<int> selected = selected_rows();
  // The current row counts only if it is selected, else the first selected row is used; with no
  // selection nothing is taken, and the commands see no clicked item.
  selected_row_ = (row >= 0 && list_->selectionModel()->isRowSelected(row)) ? row : -1;
  if (selected_row_ < 0 && !selected.empty()) selected_row_ = selected.front();
  clicked_.reset();
  selection_.clear();
  if (selected_row_ >= 0) {
    clicked_ = item_at(selected_row_);
    selection_.reserve(selected.size());
    for (int r : selected) selection_.push_back(item_at(r));
  }
}

void DiskBrowser::on_context_menu(const QPoint& position) {
  take_selection();
  // The items are captured before the menu is asked for, so commands act on the rows as they were
  // when clicked.
  emit context_menu_requested(list_->viewport()->mapToGlobal(position));
}

}  // namespace quarrow::gui
