// The program's settings as one typed record, and the keys they are kept
// under in the configuration file. Every key is named here once; the desktop
// program, quarrow-cli and its daemon read the same record.
#pragma once

#include <vector>
#include <variant>

#include "core/config/config_store.h"
#include "core/text/text.h"

namespace quarrow::config {

// What to do when every download of a run has ended (完成后操作).
enum class WhenDone { nothing = 0, quit = 1, suspend = 2, power_off = 3, run_command = 4 };

struct Settings {
  bool smart_ke = false;         // 智能处理ke扩展名
  bool resume = true;            // 启用断点续载
  bool fixed_dir = false;        // 固定下载储存位置
  Text fixed_folder;             // … its folder (the default download folder when never set)
  int connections = 1;           // 分段下载: connections per file
  bool clipboard_watch = false;  // 剪贴板监视
  int jobs = 3;                  // 同时下载: files at once
  int upload_jobs = 2;           // 同时上传: files sent at once
  bool start_when_added = true;  // 添加后立即开始
  bool keep_awake = true;        // 下载时阻止系统休眠
  int when_done = 0;             // WhenDone
  Text when_done_command;        // 运行命令: the command line; "%f" stands for the last file's path
  bool confirm_quit = true;      // 退出时询问 (off after "不再询问")
  int disk_sort_column = -1;     // the disk list's sort: a column, -1 for the service's order
  int disk_sort_order = 0;       // … 0 ascending, 1 descending
  bool remote_control = false;   // 远程控制: the desktop program serves the remote API and page
  // Speed limits in KB/s, 0 for none: 下载限速 and 上传限速, the alternative
  // pair 备用限速 and whether it is in force, and the weekly schedule that
  // switches it (days: Monday bit 0 … Sunday bit 6; hours from and to, 0-23).
  int download_limit = 0;
  int upload_limit = 0;
  int alt_download_limit = 512;
  int alt_upload_limit = 128;
  bool alt_limits = false;
  bool limit_schedule = false;
  int schedule_days = 0x7f;
  int schedule_from = 8;
  int schedule_to = 20;
};

// The highest limit a setting holds, in KB/s (1 TiB/s).
inline constexpr int kMaxLimitKb = 1 << 30;

using SettingField = std::variant<bool Settings::*, int Settings::*, Text Settings::*>;

// One key: where it lives and which field it holds. Numbers are brought into
// [low, high] when read.
struct SettingKey {
  Text section;
  Text name;  // the name of the control that shows it
  SettingField field;
  int low = 0, high = 0;
};
const std::vector<SettingKey>& setting_keys();

// Whether the configuration holds the key of this field (not only its default).
bool setting_is_stored(int Settings::*field);

// What a fresh configuration holds.
Settings default_settings();
// Read from the configuration file; absent or unreadable keys keep their defaults.
Settings load_settings();
// The keys whose values differ between `before` and `now`, in one write, so a
// change made meanwhile by another program to another key stays.
WriteResult save_settings(const Settings& now, const Settings& before);
// The changes that write these fields' values as `s` holds them.
std::vector<ConfigChange> setting_changes(const Settings& s, const std::vector<SettingField>& fields);
// The changes that write the fields whose values differ between `before` and `now`.
std::vector<ConfigChange> changed_settings(const Settings& now, const Settings& before);

}  // namespace quarrow::config
