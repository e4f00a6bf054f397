/*
 * Provides the request helpers and the base dialog that the disk dialogs share. ask_service runs a
 * request and parses its reply into a TaskAnswer, taking the disk host's last network failure as
 * the reason when no JSON came. answer_message turns an answer into words for the user. DiskDialog
 * builds a modal, self-deleting form laid out top to bottom. run_save disables the form under a
 * busy cursor while the request runs off the UI thread, then hands a parsed answer to the caller's
 * `done`.
 */
#include "gui/disk/disk_dialog.h"

#include <QApplication>
#include <QHBoxLayout>

#include <algorithm>

#include "gui/disk/disk_browser.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/screen_fit.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"

namespace quarrow::gui {

using namespace quarrow::share;

TaskAnswer read_answer(const Text& raw, const Text& why_not) {
  TaskAnswer answer;
  answer.raw = raw;
  answer.answered = answer.doc.parse(raw);
  // An empty why_not falls back to the generic not-understood text.
  if (!answer.answered) answer.why_not = why_not.empty() ? net::not_understood_text() : why_not;
  return answer;
}

TaskAnswer ask_service(const std::function<Text()>& request) {
  const Text raw = request();
  TaskAnswer answer = read_answer(raw);
  // Replaces the reason read_answer gave with the disk host's last recorded failure.
  if (!answer.answered) answer.why_not = net::last_failure_text(net::disk_host());
  return answer;
}

QString answer_message(const TaskAnswer& answer, bool done) {
  if (!answer.answered) return qs(answer.why_not);
  // "info" is tried before "text", and each counts only as a non-empty JSON string; for example, a
  // numeric "info" is skipped in favour of "text".
  for (const Text member : {Text("info"), Text("text")}) {
    const Text words = answer.text(member);
    if (answer.doc.type_of(member) == util::JsonDoc::kString && !words.empty()) return qs(words);
  }
  return QString::fromUtf8(done ? "操作成功" : "操作未完成");
}

ShareInfo read_share_info(const TaskAnswer& answer, bool folder, size_t min_key_length) {
  return share::read_share_info(answer.doc, answer.answered, folder, min_key_length);
}

DiskDialog::DiskDialog(const DiskView& view, const char* name, const char* caption)
    : QDialog(view.window), view_(view), body_(new QVBoxLayout(this)) {
  setObjectName(name);
  setWindowTitle(QString::fromUtf8(caption));
  // The dialog frees itself when closed, and its destructor then raises the cancel flag for any
  // save still running.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);
  body_->setContentsMargins(22, 16, 22, 16);
  move(50, 50);
  keep_on_screen(this);
}

DiskDialog::~DiskDialog() { cancel_->store(true); }

QLabel* DiskDialog::add_label(const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  label->setObjectName(QString::fromUtf8(name));
  body_->addWidget(label);
  return label;
}

QPushButton* DiskDialog::add_save_button(QLabel* note) {
  save_button_ = new QPushButton(QString::fromUtf8("保存"), this);
  save_button_->setObjectName("按钮_保存");
  save_button_->setAccessibleName(QString::fromUtf8("保存"));
  save_button_->setDefault(true);
  save_button_->setMinimumSize(104, 32);
  auto* row = new QHBoxLayout;
  if (note) {
    note->setParent(this);
    note->setWordWrap(true);
    row->addWidget(note, 1);
  } else {
    row->addStretch(1);
  }
  row->addWidget(save_button_, 0, Qt::AlignRight | Qt::AlignVCenter);
  body_->addSpacing(4);
  body_->addLayout(row);
  return save_button_;
}

void DiskDialog::fit_to_content() {
  // The dialog is never narrower than 350 pixels, or than its layout's hint when that is wider.
  setMinimumWidth(std::max(350, minimumSizeHint().width()));
  adjustSize();
}

void DiskDialog::run_save(std::function<Text()> request, std::function<void(const TaskAnswer&)> done) {
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  run_in_background(
      this, cancel_, [request] { return ask_service(request); },
      [this, done](TaskAnswer answer) {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        // No answer, or no JSON: the change was not made, whatever a check of
        // "zt" would say, and the user's input stays.
        if (!answer.answered) {
          show_message(this, qs(answer.why_not));
          return;
        }
        done(answer);
      });
}

void DiskDialog::confirm(const TaskAnswer& answer, bool refresh) {
  view_.balloon(answer_message(answer, true));
  // refresh re-lists the last path button's folder, which is the folder shown.
  if (refresh) view_.browser->refresh();
  accept();
}

void DiskDialog::refuse(const TaskAnswer& answer) { show_message(this, answer_message(answer, false)); }

void fetch_for_dialog(const DiskView& view, std::function<Text()> request, std::function<void(const TaskAnswer&)> done) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QWidget* window = view.window;
  window->setEnabled(false);
  // The flag is a fresh one that nothing else holds, and the whole window, not one dialog, stays
  // disabled until `done` runs.
  run_in_background(
      window, make_cancel_flag(), [request] { return ask_service(request); },
      [window, done](TaskAnswer answer) {
        QApplication::restoreOverrideCursor();
        window->setEnabled(true);
        done(answer);
      });
}

}  // namespace quarrow::gui
