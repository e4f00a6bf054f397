/*
 * Turns a finished run's summary into a notification's title and text. With no failures it gives
 * the arrived count, or a stop when none arrived; otherwise it counts both and lists up to five
 * failures with their reasons.
 */
#include <algorithm>

#include "gui/download/run_summary.h"

#include "gui/common/qt_text.h"

namespace quarrow::gui {

RunWords run_summary_words(const download::RunSummary& s) {
  RunWords w;
  if (s.failures.empty()) {
    w.title = QString::fromUtf8("下载完成");
    w.text = s.arrived > 0 ? QString::fromUtf8("%1 个文件已下载完成。").arg(s.arrived)
                           : QString::fromUtf8("下载已停止。");
    return w;
  }
  w.title = QString::fromUtf8("下载结束，%1 个失败").arg(s.failures.size());
  w.text = QString::fromUtf8("%1 个文件已下载完成，%2 个失败：").arg(s.arrived).arg(s.failures.size());
  // The first few by name; a long list would not fit a notification.
  const size_t shown = std::min<size_t>(s.failures.size(), 5);
  for (size_t i = 0; i < shown; ++i)
    w.text += "\n" + qs(s.failures[i].name) + QString::fromUtf8("：") + qs(s.failures[i].reason);
  // With eight failures, five are listed and the text ends with 另有 3 个.
  if (s.failures.size() > shown) w.text += QString::fromUtf8("\n……另有 %1 个").arg(s.failures.size() - shown);
  return w;
}

}  // namespace quarrow::gui
