/*
 * Maps each Settings field to a section and key through one table, stored as text. Booleans are
 * stored as "真" or "假", numbers as decimal text and Text values as they are. Loading begins from
 * the defaults and reads only keys whose stored text differs from the default's text, clamping
 * numbers to the key's range. Saving compares the text forms of two records and writes only keys
 * whose text differs, in table order, in one config_apply call.
 */
#include "core/config/settings.h"

#include <algorithm>
#include <vector>

#include "core/config/run_dir.h"
#include "core/text/text_search.h"

namespace quarrow::config {
namespace {

const std::vector<SettingKey>& keys() {
  static const Text downloads = "下载设置"_t, program = "配置"_t, limits = "限速设置"_t;
  // Every int key carries a range; one added without low and high would read back as 0 every time,
  // since the range would default to [0, 0].
  static const std::vector<SettingKey> table = {
      {downloads, "选择框_智能处理ke扩展名"_t, &Settings::smart_ke},
      {downloads, "选择框_启动断点续载"_t, &Settings::resume},
      {downloads, "选择框_固定下载储存位置"_t, &Settings::fixed_dir},
      {downloads, "编辑框_固定下载储存位置"_t, &Settings::fixed_folder},
      {downloads, "编辑框_分段下载"_t, &Settings::connections, 1, 8},
      {downloads, "选择框_剪贴板监视"_t, &Settings::clipboard_watch},
      {downloads, "编辑框_同时下载"_t, &Settings::jobs, 1, 8},
      {downloads, "编辑框_同时上传"_t, &Settings::upload_jobs, 1, 4},
      {downloads, "选择框_添加后立即开始"_t, &Settings::start_when_added},
      {downloads, "选择框_阻止休眠"_t, &Settings::keep_awake},
      {downloads, "组合框_完成后操作"_t, &Settings::when_done, 0, 4},
      {downloads, "编辑框_完成后命令"_t, &Settings::when_done_command},
      {program, "选择框_退出时询问"_t, &Settings::confirm_quit},
      {program, "超级列表框_网盘目录_排序列"_t, &Settings::disk_sort_column, -1, 2},
      {program, "超级列表框_网盘目录_排序方向"_t, &Settings::disk_sort_order, 0, 1},
      {program, "选择框_远程控制"_t, &Settings::remote_control},
      {limits, "编辑框_下载限速"_t, &Settings::download_limit, 0, kMaxLimitKb},
      {limits, "编辑框_上传限速"_t, &Settings::upload_limit, 0, kMaxLimitKb},
      {limits, "编辑框_备用下载限速"_t, &Settings::alt_download_limit, 0, kMaxLimitKb},
      {limits, "编辑框_备用上传限速"_t, &Settings::alt_upload_limit, 0, kMaxLimitKb},
      {limits, "选择框_备用限速"_t, &Settings::alt_limits},
      {limits, "选择框_限速计划"_t, &Settings::limit_schedule},
      {limits, "选择框_限速计划星期"_t, &Settings::schedule_days, 0, 0x7f},
      {limits, "编辑框_限速计划开始"_t, &Settings::schedule_from, 0, 23},
      {limits, "编辑框_限速计划结束"_t, &Settings::schedule_to, 0, 23},
  };
  return table;
}

Text truth(bool on) { return on ? "真"_t : "假"_t; }

// Produces the exact text that load compares against and save writes, so any change here alters
// which stored values count as the default.
Text stored_value(const SettingKey& key, const Settings& s) {
  return std::visit(
      [&s](auto member) -> Text {
        const auto& value = s.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bool>) return truth(value);
        else if constexpr (std::is_same_v<Value, int>) return Text::number(value);
        else return value;
      },
      key.field);
}

// For example, a stored "12" for connections is clamped to 8, and "-5" for jobs becomes 1.
void read_value(const SettingKey& key, const Text& stored, Settings& s) {
  std::visit(
      [&](auto member) {
        auto& value = s.*member;
        using Value = std::decay_t<decltype(value)>;
        // Only "真" reads as true; a number keeps its leading digits, as hand edits mean.
        if constexpr (std::is_same_v<Value, bool>) value = stored == "真"_t;
        else if constexpr (std::is_same_v<Value, int>)
          value = static_cast<int>(std::clamp<long long>(util::text_to_int(stored), key.low, key.high));
        else value = stored;
      },
      key.field);
}

}  // namespace

const std::vector<SettingKey>& setting_keys() { return keys(); }

// Works only for int fields; a field that is not in the table returns false.
bool setting_is_stored(int Settings::*field) {
  for (const SettingKey& key : keys()) {
    const auto* member = std::get_if<int Settings::*>(&key.field);
    if (!member || *member != field) continue;
    const Text marker = "\x01";  // no value a person or the program writes
    // config_read returns the marker only when nothing is stored, so any stored value, including
    // the default's text, counts.
    return config_read(key.section, key.name, marker) != marker;
  }
  return false;
}

Settings default_settings() {
  Settings s;
  // The default folder comes from run_dir, which on its first call may choose and create the run
  // directory.
  s.fixed_folder = default_download_dir();
  return s;
}

Settings load_settings() {
  Settings s = default_settings();
  for (const SettingKey& key : keys()) {
    // The default's text, for example "3" for jobs, serves as the fallback, so an absent key and a
    // key holding exactly the default both skip read_value.
    const Text fallback = stored_value(key, s);
    const Text stored = config_read(key.section, key.name, fallback);
    if (stored != fallback) read_value(key, stored, s);
  }
  return s;
}

std::vector<ConfigChange> changed_settings(const Settings& now, const Settings& before) {
  std::vector<ConfigChange> changes;
  for (const SettingKey& key : keys()) {
    // The comparison is on text, so two values that give the same text count as unchanged.
    const Text value = stored_value(key, now);
    if (value != stored_value(key, before)) changes.push_back({key.section, key.name, value});
  }
  return changes;
}

std::vector<ConfigChange> setting_changes(const Settings& s, const std::vector<SettingField>& fields) {
  std::vector<ConfigChange> changes;
  // The outer loop follows the order of `fields`; each field appears once in the table, so every
  // known field gives one change and an unknown field gives none.
  for (const SettingField& field : fields)
    for (const SettingKey& key : keys())
      if (key.field == field) changes.push_back({key.section, key.name, stored_value(key, s)});
  return changes;
}

WriteResult save_settings(const Settings& now, const Settings& before) {
  const std::vector<ConfigChange> changes = changed_settings(now, before);
  // When nothing differs, config_apply is not called and a default WriteResult is returned.
  if (changes.empty()) return {};
  return config_apply(changes);
}

}  // namespace quarrow::config
