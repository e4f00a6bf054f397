/*
 * Keeps one line per part that failed to save in failed_, ordered by the map's key, and shows them
 * joined in a status-bar label whose bar is visible only while some part is unsaved. report() is
 * called after each save; a success for a part that had failed removes its line and redraws.
 */
#include "gui/app/save_status.h"

namespace quarrow::gui {
namespace {

QString part_name(SavePart part) {
  return QString::fromUtf8(part == SavePart::settings ? "设置和窗口位置" : "下载列表");
}

}  // namespace

SaveStatus::SaveStatus(QStatusBar* bar, QObject* parent)
    : QObject(parent), bar_(bar), line_(new QLabel(bar)) {
  line_->setObjectName("标签_保存状态");
  line_->setWordWrap(true);
  bar_->addWidget(line_, 1);
  bar_->setSizeGripEnabled(false);
  bar_->hide();
}

void SaveStatus::report(SavePart part, const config::WriteResult& written) {
  if (written) {
    if (failed_.erase(part)) show();
    return;
  }
  // Read before failed_ is written, so the notification below goes out only when this part was not
  // already failing.
  const bool new_failure = failed_.count(part) == 0;
  failed_[part] = QString::fromUtf8("无法保存配置（") + part_name(part) + QString::fromUtf8("）：") +
                  QString::fromStdString(written.error);
  show();
  // Said once: a failure that repeats (the lists change every moment) stays in the bar.
  if (new_failure && notify) notify(QString::fromUtf8("无法保存配置"), failed_[part]);
}

QStringList SaveStatus::problems() const {
  QStringList lines;
  for (const auto& [part, line] : failed_) lines << line;
  return lines;
}

void SaveStatus::show() {
  line_->setText(problems().join(QString::fromUtf8("；")));
  bar_->setVisible(!failed_.empty());
}

}  // namespace quarrow::gui
