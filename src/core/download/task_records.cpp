#include "core/download/task_records.h"

#include "core/text/file_ops.h"

namespace quarrow::download {

DownloadTask new_download_task(int index, const Text& name, const Text& size, const Text& link,
                               const Text& password, const Text& folder, const Text& direct) {
  return {Text::number(index + 1), name, size, "等待下载"_t, link, password, folder, direct};
}

Text local_path_of(const TaskRow& cells) {
  return util::with_trailing_slash(cells[kFolderColumn]) + cells[kNameColumn];
}

Text task_key(const TaskRow& cells) { return cells[kLinkColumn].empty() ? cells[kDirectColumn] : cells[kLinkColumn]; }

TabCaptions tab_caption_texts(int download_rows, int completed_rows) {
  return {"下载列表"_t + Text::number(download_rows), "下载完成"_t + Text::number(completed_rows)};
}

}  // namespace quarrow::download
