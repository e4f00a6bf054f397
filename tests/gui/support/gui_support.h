// Helpers for tests of the windows: waiting on the event loop, finding
// widgets by name, and answering message boxes as they come.
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "gui/common/background.h"

namespace quarrow::testing {

inline bool wait_for(const std::function<bool()>& condition, int ms = 10000) {
  return QTest::qWaitFor(condition, ms);
}

// A barrier before a "nothing happened" check: every piece of background work
// the windows started has finished, and what it handed back has been carried out.
inline void drain() {
  for (int round = 0; round < 100; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    gui::ordered_pool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (QThreadPool::globalInstance()->activeThreadCount() == 0 && gui::ordered_pool()->activeThreadCount() == 0) break;
  }
}

template <typename T>
T* find_widget(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QString::fromUtf8(name))
      if (auto* w = qobject_cast<T*>(top)) return w;
    if (auto* w = top->findChild<T*>(QString::fromUtf8(name))) return w;
  }
  return nullptr;
}

struct SeenMessage {
  std::string title;
  std::string text;
  std::string default_button;  // the text of the button Enter presses
};

// Answers every message box that appears while it lives, with the button whose
// text or role is given (the first button when none matches), and keeps what
// each one said.
// A key pressed in a widget that has the focus.
inline void press(QWidget* target, const QKeySequence& key) {
  target->setFocus();
  QTest::keySequence(target, key);
}

class MessageAnswerer {
 public:
  explicit MessageAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  void answer_with(QMessageBox::StandardButton answer) { answer_ = answer; }
  // Only boxes with this text are answered; the others are left up.
  void only(const std::string& text) { only_ = text; }
  const std::vector<SeenMessage>& seen() const { return seen_; }
  bool wait_for_message(size_t count = 1, int ms = 10000) {
    return QTest::qWaitFor([&] { return seen_.size() >= count; }, ms);
  }

 private:
  void poll() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
      if (!only_.empty() && box->text().toStdString() != only_) continue;
      box->setProperty("answered", true);
      seen_.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                       box->defaultButton() ? box->defaultButton()->text().toStdString() : std::string()});
      QAbstractButton* button = box->button(answer_);
      if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
      if (button) QTimer::singleShot(0, button, &QAbstractButton::click);
    }
  }

  QMessageBox::StandardButton answer_;
  std::string only_;
  QTimer timer_;
  std::vector<SeenMessage> seen_;
};

}  // namespace quarrow::testing
