// Work off the UI thread: the network requests of a window run on a pool
// thread, and their result comes back to the UI thread, to a callback that only
// runs while the window still exists.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <utility>

#include "core/net/http_client.h"

namespace quarrow::gui {

// Set when the owning window goes away, or the program ends; the work's
// requests then end at once.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
// A new flag, which cancel_all_background_work also sets.
CancelFlag make_cancel_flag();
// The exit: every flag made so far is set, so no request keeps the program
// waiting on the network, and the keyring's waits end.
void cancel_all_background_work();

// The pool of run_in_order: one thread, work in the order it was given.
QThreadPool* ordered_pool();

namespace detail {
template <typename Work, typename Done>
void run_on(QThreadPool* pool, QObject* context, CancelFlag cancel, Work work, Done done) {
  QPointer<QObject> guard(context);
  pool->start([guard, cancel, work = std::move(work), done = std::move(done)]() mutable {
    net::CancelScope scope(cancel.get());
    auto result = work();
    // qApp lives as long as the program; the guard is read on the UI thread.
    QMetaObject::invokeMethod(
        qApp,
        [guard, cancel, done = std::move(done), result = std::move(result)]() mutable {
          if (guard && !cancel->load()) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}
}  // namespace detail

// Runs `work` on a pool thread, then `done(result)` on the UI thread if
// `context` still exists.
template <typename Work, typename Done>
void run_in_background(QObject* context, CancelFlag cancel, Work work, Done done) {
  detail::run_on(QThreadPool::globalInstance(), context, std::move(cancel), std::move(work), std::move(done));
}

// The same, one piece of work after the other: what the saved log-in goes
// through (the keyring, the configuration), so that a log-out's clean-up never
// overtakes the next log-in's save.
template <typename Work, typename Done>
void run_in_order(QObject* context, CancelFlag cancel, Work work, Done done) {
  detail::run_on(ordered_pool(), context, std::move(cancel), std::move(work), std::move(done));
}

// Runs a function on the UI thread and waits for it (for workers that must
// read or change widgets).
template <typename F>
auto on_ui_thread(F f) -> decltype(f()) {
  if (QThread::currentThread() == qApp->thread()) return f();
  using R = decltype(f());
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

}  // namespace quarrow::gui
