// The texts of the two tab captions of the download lists.
#pragma once

#include "core/text/text.h"

namespace quarrow::download {

// "下载列表" and "下载完成" followed by the row counts, for the second and third tab.
struct TabCaptions {
  Text download;
  Text completed;
};
TabCaptions tab_caption_texts(int download_rows, int completed_rows);

}  // namespace quarrow::download
