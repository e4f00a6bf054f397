// One instance per user: a lock that the system drops with the process (even
// after a crash), and a local socket over which a second start asks the first
// to bring its window to the front, or to open NewTaskWindow with the links
// it was started with.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace quarrow::gui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& identifier, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True for the first instance, which now holds the lock and listens. A second
  // instance hands `text` to the first (or asks it only to activate its window
  // when the text is empty), with the desktop's activation token, and gets false.
  bool ensure_single_instance(const QString& text = {});

 signals:
  // `token`: what the desktop gave the second start to take the focus with ("" none).
  void activation_requested(const QString& token);
  // A second start was given links or share texts.
  void open_requested(const QString& text);

 private:
  void read_client(class QLocalSocket* client);

  QString lock_path_;
  QString socket_path_;
  int lock_fd_ = -1;
  QLocalServer server_;
};

}  // namespace quarrow::gui
