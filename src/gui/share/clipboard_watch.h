// The clipboard watch: while it is on, a text copied in any program that holds
// a file or folder link of the share host is offered for import. The
// program's own copies (gui::set_clipboard_text, and whatever is copied while
// one of its windows has the focus) are never offered.
#pragma once

#include <QObject>
#include <QString>

namespace quarrow::gui {

class ClipboardWatch : public QObject {
  Q_OBJECT
 public:
  explicit ClipboardWatch(QObject* parent = nullptr);

  // Off at first. Turning it on offers nothing of what the clipboard holds
  // already: only what is copied from then on.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }

 signals:
  // The clipboard's new text, whole, as NewTaskWindow is to be given it.
  void offer(const QString& text);

 private:
  void clipboard_changed();

  bool enabled_ = false;
  QString last_seen_;  // a desktop may announce one copy more than once
};

}  // namespace quarrow::gui
