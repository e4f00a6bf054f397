// The disk browser of the main window: the disk list with the sub-folders and
// files of one folder, and the path bar with one button per level from the root.
// Listings run off the UI thread, one at a time; a request made while one runs
// waits for it (the latest request wins).
#pragma once

#include <QObject>
#include <QToolBar>
#include <QTreeView>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/disk/disk_item.h"
#include "core/disk/listing.h"
#include "core/text/text.h"
#include "gui/common/background.h"
#include "gui/disk/disk_list_model.h"
#include "gui/disk/disk_list_view.h"

namespace quarrow::gui {

class DiskBrowser : public QObject {
  Q_OBJECT
 public:
  // The list is one make_disk_list made.
  DiskBrowser(QToolBar* path_bar, QTreeView* list, QObject* parent);
  ~DiskBrowser() override;

  // Lists the folder into the disk list, then runs `after` (path-bar changes).
  void show_folder(const Text& folder_id, std::function<void()> after = {});
  // Opens the folder of a path button and drops the buttons behind it; the last
  // button refreshes the folder shown.
  void open_path_button(int index);
  void refresh() { open_path_button(path_button_count() - 1); }
  // The double click (and Enter): opens the selected folder row.
  void open_selected_folder();
  // Backspace: the folder above the one shown.
  void open_parent_folder();
  // Takes the current row and selection as what the disk menu's commands act
  // on, as a right click does (a command from the keyboard).
  void take_selection();

  int path_button_count() const;
  QString path_button_caption(int index) const;
  Text path_button_id(int index) const;
  void append_path_button(const QString& caption, const Text& id);

  int selected_row() const { return selected_row_; }
  // The row right-clicked last and the rows selected then, as they were: what
  // the disk menu's commands act on. Nothing when no row was clicked.
  std::optional<disk::DiskItem> clicked_item() const { return clicked_; }
  std::vector<disk::DiskItem> selected_items() const { return selection_; }
  disk::DiskItem item_at(int row) const;
  Text current_folder_id() const { return current_folder_id_; }
  // A listing is under way, or its rows are still arriving.
  bool listing() const { return running_ || model_->filling(); }
  DiskListModel* model() const { return model_; }

  // Row facts, rows in the order shown: a folder row has icon 0; the value is the id.
  bool row_is_folder(int row) const;
  Text row_id(int row) const;
  QString row_title(int row) const;
  // Selected rows in list order.
  std::vector<int> selected_rows() const;

 signals:
  void listing_finished();
  void session_expired();
  // A listing was cut short and not shown (the folder before stays): what
  // failed, in words.
  void listing_problem(const QString& words);
  void context_menu_requested(const QPoint& global_position);

 private:
  struct Request {
    Text id;
    std::function<void()> after;
  };
  void start(Request request);
  struct Listed;
  void finish(const Request& request, const Listed& listed);
  // The listing is over (shown or not): the next one asked for meanwhile starts.
  void after_listing();
  void on_context_menu(const QPoint& position);
  // After a listing the list has the focus again if it had it before, on the
  // row that was current (a refresh) or the first one.
  void give_focus_back();
  // Left and Right move between the path bar's buttons.
  void step_path_focus(QWidget* from, int step);
  // A file row's description, asked for once (when the listing says it has one).
  void ask_file_note(int row);

  QToolBar* path_bar_;
  QTreeView* list_;
  DiskListModel* model_;
  gui::CancelFlag cancel_ = gui::make_cancel_flag();
  bool running_ = false;
  std::optional<Request> pending_;
  int selected_row_ = -1;
  std::optional<disk::DiskItem> clicked_;
  std::vector<disk::DiskItem> selection_;
  Text current_folder_id_ = "-1";
  Text shown_folder_id_ = "-1";  // the folder the list holds
  std::set<std::string> notes_asked_;  // file ids whose descriptions are on their way
  bool refocus_ = false;         // the list had the focus when the listing began
  Text focus_id_;                // the row current then
};

}  // namespace quarrow::gui
