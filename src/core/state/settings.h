// The process-wide download settings of the settings page "下载设置": read by
// the runner, the download commands and the share import while the page
// changes them.
#pragma once

#include <atomic>

#include "core/text/text.h"

namespace quarrow::state {

struct Settings {
  std::atomic<int> smart_ke_enabled{0};
  std::atomic<int> resume_enabled{1};  // on until a configuration says otherwise
  std::atomic<int> fixed_dir_enabled{0};
  // 分段下载: connections per file, 1 to 8.
  std::atomic<int> connections{1};
};

Settings& settings();

// The fixed download folder (编辑框_固定下载储存位置).
Text fixed_folder();
void set_fixed_folder(const Text& folder);

}  // namespace quarrow::state
