#include "gui/disk/disk_browser.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QHeaderView>

#include "core/disk/listing.h"
#include "core/net/failure_text.h"
#include "gui/common/icons.h"
#include "gui/common/key_commands.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "core/text/file_types.h"
#include "core/text/json_doc.h"
#include "core/text/text_search.h"

#include <QRegularExpression>

namespace quarrow::gui {

using namespace quarrow::disk;

namespace {

// Sizes as the listing writes them ("532 B", "1.2 K", "3.4 M", "2.0 G") in bytes, to sort by.
double size_bytes(const QString& text) {
  QString t = text.trimmed();
  if (t.endsWith("KB") || t.endsWith("MB") || t.endsWith("GB") || t.endsWith("TB")) t.chop(1);  // "1.2 KB" as "1.2 K"
  double scale = 1;
  if (t.endsWith('K')) scale = 1024.0;
  else if (t.endsWith('M')) scale = 1024.0 * 1024;
  else if (t.endsWith('G')) scale = 1024.0 * 1024 * 1024;
  else if (t.endsWith('T')) scale = 1024.0 * 1024 * 1024 * 1024;
  bool ok = false;
  const double v = QString(t).remove(QRegularExpression("[^0-9.]")).toDouble(&ok);
  return ok ? v * scale : -1;
}

// Names as a person orders them: "a" beside "B", "2" before "10".
const QCollator& name_order() {
  static const QCollator collator = [] {
    QCollator c(QLocale::system());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
  }();
  return collator;
}

// Folders stay first whichever way a column is sorted; equal sizes or times
// go by name.
class DiskRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const bool mine = data(kDiskName, kIconRole).toInt() == 0, theirs = other.data(kDiskName, kIconRole).toInt() == 0;
    const QTreeWidget* tree = treeWidget();
    const bool descending = tree && tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    if (mine != theirs) return descending ? !mine : mine;
    const int column = tree ? tree->sortColumn() : kDiskName;
    if (column == kDiskSize) {
      const double a = data(kDiskSize, kSortRole).toDouble(), b = other.data(kDiskSize, kSortRole).toDouble();
      if (a != b) return a < b;
    } else if (column == kDiskTime && text(column) != other.text(column)) {
      return text(column) < other.text(column);  // dates ("2024-03-01") order as text
    }
    return name_order().compare(text(kDiskName), other.text(kDiskName)) < 0;
  }
};

// What kept the listing from being the whole folder, in words; "" when nothing did.
QString problem_of(const FolderListing& listing) {
  if (listing.state == PageState::kUnreachable || listing.files_end == PagesEnd::no_answer)
    return QString::fromUtf8("无法连接服务器，请检查网络后重试。");
  const QString cut = QString::fromUtf8("文件列表读取失败：");
  if (listing.files_end == PagesEnd::not_understood) return cut + qs(net::not_understood_text());
  if (listing.files_end == PagesEnd::refused)
    return cut + (listing.files_refusal.empty() ? QString::fromUtf8("服务器拒绝了请求。") : qs(listing.files_refusal));
  return {};
}

}  // namespace

QTreeWidget* make_disk_list(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromUtf8("超级列表框_网盘目录"));
  list->setColumnCount(3);
  list->setHeaderLabels({QString::fromUtf8("名称"), QString::fromUtf8("大小"), QString::fromUtf8("时间")});
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setIconSize(QSize(20, 20));
  list->setAllColumnsShowFocus(true);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(kDiskName, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(kDiskSize, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(kDiskTime, QHeaderView::ResizeToContents);
  list->header()->setSortIndicator(-1, Qt::AscendingOrder);  // the service's order until a header is clicked
  list->setSortingEnabled(true);
  list->setAccessibleName(QString::fromUtf8("网盘目录"));
  return list;
}

DiskBrowser::DiskBrowser(QToolBar* path_bar, QTreeWidget* list, QObject* parent)
    : QObject(parent), path_bar_(path_bar), list_(list) {
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click opens a folder, and Enter; not Qt's "activated", which a
  // double click also sends and a single click does on some desktops.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_selected_folder(); });
  KeyCommands& keys = key_commands(list_);
  keys.add(QKeySequence(Qt::Key_Return), [this] { open_selected_folder(); });
  keys.add(QKeySequence(Qt::Key_Enter), [this] { open_selected_folder(); });
  connect(list_, &QWidget::customContextMenuRequested, this, &DiskBrowser::on_context_menu);
  if (path_bar_->actions().isEmpty()) append_path_button(QString::fromUtf8("根目录"), "-1");
  connect(path_bar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
    open_path_button(static_cast<int>(path_bar_->actions().indexOf(action)));
  });
}

DiskBrowser::~DiskBrowser() {
  cancel_->store(true);
  if (running_) QApplication::restoreOverrideCursor();
}

int DiskBrowser::path_button_count() const { return static_cast<int>(path_bar_->actions().size()); }

QString DiskBrowser::path_button_caption(int index) const {
  auto actions = path_bar_->actions();
  return index >= 0 && index < actions.size() ? actions[index]->text() : QString();
}

Text DiskBrowser::path_button_id(int index) const {
  auto actions = path_bar_->actions();
  return index >= 0 && index < actions.size() ? tx(actions[index]->data().toString()) : Text();
}

void DiskBrowser::append_path_button(const QString& caption, const Text& id) {
  QAction* action = path_bar_->addAction(caption);
  action->setData(qs(id));  // the id is the button's; its tooltip names the folder
  action->setToolTip(caption);
}

bool DiskBrowser::row_is_folder(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item && item->data(kDiskName, kIconRole).toInt() == 0;
}

Text DiskBrowser::row_id(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? tx(item->data(kDiskName, kIdRole).toString()) : Text();
}

QString DiskBrowser::row_title(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(kDiskName) : QString();
}

std::vector<int> DiskBrowser::selected_rows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

void DiskBrowser::show_folder(const Text& folder_id, std::function<void()> after) {
  Request request{folder_id, std::move(after)};
  if (running_) {
    pending_ = std::move(request);
    return;
  }
  start(std::move(request));
}

void DiskBrowser::start(Request request) {
  running_ = true;
  current_folder_id_ = request.id;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  list_->setEnabled(false);
  path_bar_->setEnabled(false);
  gui::run_in_background(
      this, cancel_, [id = request.id] { return list_folder(id); },
      [this, request](FolderListing listing) {
        finish(request, listing);
      });
}

void DiskBrowser::finish(const Request& request, const FolderListing& listing) {
  const Text& folders = listing.folders;
  const Text& files = listing.files;
  const PageState state = listing.state;
  running_ = false;
  QApplication::restoreOverrideCursor();
  list_->setEnabled(true);
  path_bar_->setEnabled(true);
  if (state == PageState::kLoggedOut) {
    // The page a logged-out visitor gets: the session has expired.
    pending_.reset();
    emit session_expired();
    return;
  }
  if (const QString problem = problem_of(listing); !problem.isEmpty()) {
    // A listing cut short is not the folder: the one shown before stays, with
    // its path, and the window says what went wrong.
    current_folder_id_ = shown_folder_id_;
    emit listing_problem(problem);
    after_listing();
    return;
  }
  shown_folder_id_ = request.id;
  folder_list_json_ = folders;
  file_list_json_ = files;

  util::JsonDoc doc;
  doc.parse(folders);
  list_->setSortingEnabled(false);  // rows go in the service's order, then the chosen sort applies
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  auto add = [&rows](const Text& id, const Text& name, int icon, const Text& size, const Text& time) {
    auto* row = new DiskRow;
    row->setIcon(kDiskName, gui::file_type_icon_picture(icon));
    row->setText(kDiskName, qs(name));
    row->setText(kDiskSize, qs(size));
    row->setText(kDiskTime, qs(time));
    row->setTextAlignment(kDiskSize, Qt::AlignRight | Qt::AlignVCenter);
    row->setData(kDiskName, kIdRole, qs(id));  // as text: ids need not fit an int
    row->setData(kDiskName, kIconRole, icon);
    row->setData(kDiskSize, kSortRole, size_bytes(qs(size)));
    rows.append(row);
  };
  long long n = util::text_to_int(doc.get_text("FolderNum"));
  for (long long i = 0; i < n; ++i) {
    Text item = "FolderList[" + Text::number(i) + "].";
    add(doc.get_text(item + "id"), doc.get_text(item + "name"), 0, {}, {});
  }
  doc.parse(files);
  n = util::text_to_int(doc.get_text("FileNum"));
  for (long long i = 0; i < n; ++i) {
    Text item = "FileList[" + Text::number(i) + "].";
    Text name = doc.get_text(item + "name_all");
    add(doc.get_text(item + "id"), name, util::file_type_icon(name), doc.get_text(item + "size"),
        doc.get_text(item + "time"));
  }
  list_->addTopLevelItems(rows);
  list_->setSortingEnabled(true);
  gui::play_sound(gui::Sound::kListing);
  if (request.after) request.after();
  after_listing();
}

void DiskBrowser::after_listing() {
  emit listing_finished();
  if (pending_) {
    Request next = std::move(*pending_);
    pending_.reset();
    start(std::move(next));
  }
}

void DiskBrowser::open_selected_folder() {
  QTreeWidgetItem* current = list_->currentItem();
  int row = current ? list_->indexOfTopLevelItem(current) : -1;
  if (row < 0 || !current->isSelected() || !row_is_folder(row)) return;
  Text id = row_id(row);
  QString name = row_title(row);
  show_folder(id, [this, name, id] { append_path_button(name, id); });
}

void DiskBrowser::open_path_button(int index) {
  Text id = path_button_id(index);
  if (index < 0 || index >= path_button_count()) return;
  show_folder(id, [this, id] {
    for (int n = path_button_count(); n > 0; --n) {
      QList<QAction*> actions = path_bar_->actions();
      if (tx(actions.last()->data().toString()) == id) break;
      path_bar_->removeAction(actions.last());
      delete actions.last();
    }
  });
}

disk::DiskItem DiskBrowser::item_at(int row) const { return {row_id(row), tx(row_title(row)), row_is_folder(row)}; }

void DiskBrowser::open_parent_folder() {
  if (path_button_count() > 1) open_path_button(path_button_count() - 2);
}

void DiskBrowser::take_selection() {
  QTreeWidgetItem* current = list_->currentItem();
  int row = current ? list_->indexOfTopLevelItem(current) : -1;
  selected_row_ = (row >= 0 && current->isSelected()) ? row : -1;
  if (selected_row_ < 0 && !list_->selectedItems().isEmpty())
    selected_row_ = list_->indexOfTopLevelItem(list_->selectedItems().first());
  clicked_.reset();
  selection_.clear();
  if (selected_row_ >= 0) {
    clicked_ = item_at(selected_row_);
    for (int r : selected_rows()) selection_.push_back(item_at(r));
  }
}

void DiskBrowser::on_context_menu(const QPoint& position) {
  take_selection();
  emit context_menu_requested(list_->viewport()->mapToGlobal(position));
}

}  // namespace quarrow::gui
