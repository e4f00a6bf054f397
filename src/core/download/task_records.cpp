/*
 * Builds the two tab captions by appending each list's row count to its label.
 */
#include "core/download/task_records.h"

namespace quarrow::download {

TabCaptions tab_caption_texts(int download_rows, int completed_rows) {
  return {"下载列表"_t + Text::number(download_rows), "下载完成"_t + Text::number(completed_rows)};
}

}  // namespace quarrow::download
