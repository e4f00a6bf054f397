/*
 * Builds every message box with one helper that keeps it on top, names it and supplies a title
 * when none is given. show_message and ask_yes_no run a nested event loop with exec and delete the
 * box themselves. open_message returns at once and lets the box delete itself when it closes.
 */
#include "gui/common/message_box.h"

#include <QAbstractButton>

namespace quarrow::gui {
namespace {

QMessageBox* make_box(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon) {
  auto* box = new QMessageBox(icon, title.isEmpty() ? QString::fromUtf8("信息：") : title, text,
                              QMessageBox::NoButton, owner);
  box->setObjectName("消息框");
  // Turned off here because show_message and ask_yes_no delete the box after exec; open_message
  // turns it back on.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return box;
}

}  // namespace

void show_message(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon) {
  QMessageBox* box = make_box(owner, text, title, icon);
  box->setStandardButtons(QMessageBox::Ok);
  box->exec();
  delete box;
}

QMessageBox* open_message(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon) {
  QMessageBox* box = make_box(owner, text, title, icon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose, true);
  box->open();
  return box;
}

bool ask_yes_no(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon) {
  QMessageBox* box = make_box(owner, text, title, icon);
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
  box->button(QMessageBox::No)->setText(QString::fromUtf8("否"));
  // Every question asks before something goes: Enter keeps it.
  box->setDefaultButton(QMessageBox::No);
  bool yes = box->exec() == QMessageBox::Yes;
  delete box;
  return yes;
}

}  // namespace quarrow::gui
