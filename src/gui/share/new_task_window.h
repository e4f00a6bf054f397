// NewTaskWindow: share texts pasted in, parsed into candidate files in a
// check-box list, and the ticked ones handed to the download list.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/download/task.h"
#include "core/share/share_import.h"
#include "gui/common/background.h"

namespace quarrow::gui {

struct NewTaskOptions {
  QString save_folder;        // 编辑框_储存位置's first text: MainWindow's fixed download folder text
  std::optional<QString> text;  // 编辑框_任务地址's first text; unset: the clipboard's
  bool smart_ke = false;      // smart_ke_enabled at the moment of parsing
  // Appends the ticked rows to the download list (the lead numbers them: column 0 is set by the callee).
  std::function<void(const std::vector<download::Task>&)> add_tasks;
  std::function<QString()> folder_picker;  // "..."; empty → a QFileDialog folder picker
};

// Opens NewTaskWindow modal and unowned; it reads the clipboard into 编辑框_任务地址 when it opens
// (or takes options.text).
QWidget* open_new_task_window(const NewTaskOptions& options);

// Columns of the found-file list.
enum FoundColumn : int {
  kFoundName = 0,
  kFoundType = 1,
  kFoundSize = 2,
  kFoundLink = 3,
  kFoundPassword = 4,
  kFoundDirect = 5,
};
// On column 0 of a row whose link gave no file: the reason in words. Such a
// row is shown disabled, unticked, and is never added to the download list.
inline constexpr int kFoundFailureRole = Qt::UserRole + 1;

class NewTaskWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NewTaskWindow(const NewTaskOptions& options);
  ~NewTaskWindow() override;

  // "解析": the list is emptied and refilled off the UI thread.
  void parse();
  // "...": a folder that does not exist is refused with a message.
  void choose_save_folder();
  // "加入下载列表": the ticked rows that found a file go to add_tasks, then the window closes.
  void add_to_download_list();

  bool parsing() const { return parsing_; }

 signals:
  // A parse has ended and every row it found is in the list.
  void parse_finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void lay_out();
  void append_row(const share::FoundFile& file);
  void set_busy(bool busy);

  NewTaskOptions options_;
  QPlainTextEdit* address_box_;
  QPushButton* parse_button_;
  QTreeWidget* found_list_;
  QLineEdit* folder_box_;
  QPushButton* folder_button_;
  QPushButton* add_button_;
  gui::CancelFlag cancel_;
  bool parsing_ = false;
};

}  // namespace quarrow::gui
