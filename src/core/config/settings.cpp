#include "core/config/settings.h"

#include <algorithm>
#include <vector>

#include "core/config/run_dir.h"
#include "core/text/text_search.h"

namespace quarrow::config {
namespace {

constexpr char kDownloads[] = "下载设置";
constexpr char kProgram[] = "配置";

const SettingKey kKeys[] = {
    {kDownloads, "选择框_智能处理ke扩展名", &Settings::smart_ke},
    {kDownloads, "选择框_启动断点续载", &Settings::resume},
    {kDownloads, "选择框_固定下载储存位置", &Settings::fixed_dir},
    {kDownloads, "编辑框_固定下载储存位置", &Settings::fixed_folder},
    {kDownloads, "编辑框_分段下载", &Settings::connections, 1, 8},
    {kDownloads, "选择框_剪贴板监视", &Settings::clipboard_watch},
    {kDownloads, "编辑框_同时下载", &Settings::jobs, 1, 8},
    {kDownloads, "选择框_添加后立即开始", &Settings::start_when_added},
    {kDownloads, "选择框_阻止休眠", &Settings::keep_awake},
    {kDownloads, "组合框_完成后操作", &Settings::when_done, 0, 4},
    {kDownloads, "编辑框_完成后命令", &Settings::when_done_command},
    {kProgram, "选择框_退出时询问", &Settings::confirm_quit},
    {kProgram, "选择框_远程控制", &Settings::remote_control},
};

Text truth(bool on) { return on ? "真"_t : "假"_t; }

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

std::span<const SettingKey> setting_keys() { return kKeys; }

bool setting_is_stored(int Settings::*field) {
  for (const SettingKey& key : kKeys) {
    const auto* member = std::get_if<int Settings::*>(&key.field);
    if (!member || *member != field) continue;
    const Text marker = "\x01";  // no value a person or the program writes
    return config_read(Text::from_utf8(key.section), Text::from_utf8(key.name), marker) != marker;
  }
  return false;
}

Settings default_settings() {
  Settings s;
  s.fixed_folder = default_download_dir();
  return s;
}

Settings load_settings() {
  Settings s = default_settings();
  for (const SettingKey& key : kKeys) {
    const Text section = Text::from_utf8(key.section), name = Text::from_utf8(key.name);
    const Text fallback = stored_value(key, s);
    const Text stored = config_read(section, name, fallback);
    if (stored != fallback) read_value(key, stored, s);
  }
  return s;
}

WriteResult save_settings(const Settings& now, const Settings& before) {
  std::vector<ConfigChange> changes;
  for (const SettingKey& key : kKeys) {
    const Text value = stored_value(key, now);
    if (value != stored_value(key, before))
      changes.push_back({Text::from_utf8(key.section), Text::from_utf8(key.name), value});
  }
  if (changes.empty()) return {};
  return config_apply(changes);
}

}  // namespace quarrow::config
