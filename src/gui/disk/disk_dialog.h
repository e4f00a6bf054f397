// What the file and folder dialogs share: modal, owned by MainWindow at (50, 50),
// laid out top to bottom with the save button at the lower right, a save that
// runs off the UI thread, and the ways to answer (a balloon tip on
// MainWindow, a message box, the refresh of the folder shown).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "gui/common/background.h"
#include "gui/disk/disk_view.h"
#include "core/share/share_texts.h"
#include "core/text/json_doc.h"
#include "core/text/text.h"

namespace quarrow::gui {

// The disk-list row a dialog works on.
struct DialogTarget {
  Text id;
  QString title;
  bool folder = false;
};

// An answer of the task endpoint as the dialogs read it.
struct TaskAnswer {
  Text raw;              // as it came
  util::JsonDoc doc;     // parsed as it came
  bool answered = false; // a JSON text came back
  Text why_not;          // when none did: what failed, in words
  Text text(const Text& path) const { return doc.get_text(path); }
  // The JSON form of "zt": "1" for a number, "\"1\"" for a string.
  Text zt_json() const { return doc.get_object("zt").to_text(); }
};
TaskAnswer read_answer(const Text& raw, const Text& why_not = {});

// Runs a request of the task endpoint; on the worker thread, so a failure is
// put in words where it happened.
TaskAnswer ask_service(const std::function<Text()>& request);

// What a person reads of an answer: the service's "info" message when it sent
// one as text, else its "text", else whether it was `done`; never the JSON.
QString answer_message(const TaskAnswer& answer, bool done);

// The share facts of the answer (see share_texts.h).
share::ShareInfo read_share_info(const TaskAnswer& answer, bool folder, size_t min_key_length);

class DiskDialog : public QDialog {
  Q_OBJECT
 public:
  DiskDialog(const DiskView& view, const char* name, const char* caption);
  ~DiskDialog() override;

 protected:
  // The next control from the top, with the label that names it (its buddy
  // and its accessible name) above it.
  QLabel* add_label(const char* name, const char* text);
  template <class Control>
  Control* add_field(Control* control, const char* name, QLabel* label) {
    control->setObjectName(QString::fromUtf8(name));
    if (label) {
      label->setBuddy(control);
      control->setAccessibleName(label->text().remove(QString::fromUtf8("：")));
    }
    body_->addWidget(control);
    return control;
  }
  // The bottom row: `note` (a hint, may be null) at the left, "保存" at the
  // right, the default button, so Enter in a one-line box saves.
  QPushButton* add_save_button(QLabel* note = nullptr);
  // The dialog at the size of its content (never narrower than 350).
  void fit_to_content();
  // Runs the request off the UI thread with the dialog's controls disabled, then
  // `done` with the answer.
  void run_save(std::function<Text()> request, std::function<void(const TaskAnswer&)> done);
  // A change made: the answer's message in MainWindow's balloon tip, then close.
  void confirm(const TaskAnswer& answer, bool refresh);
  void refuse(const TaskAnswer& answer);

  DiskView view_;
  QVBoxLayout* body_;
  QPushButton* save_button_ = nullptr;
  CancelFlag cancel_ = make_cancel_flag();
};

// Runs a dialog's opening request off the UI thread (busy cursor on MainWindow),
// then `done` with the answer on the UI thread.
void fetch_for_dialog(const DiskView& view, std::function<Text()> request, std::function<void(const TaskAnswer&)> done);

}  // namespace quarrow::gui
