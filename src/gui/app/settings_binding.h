// The settings record behind the "设置" page: read from the configuration when
// made, shown in the page's controls, changed by them, and written a key at a
// time as they change, so the engine and the commands always read one record.
#pragma once

#include <QObject>

#include <functional>

#include "core/config/settings.h"
#include "gui/app/settings_page.h"

namespace quarrow::gui {

class SettingsBinding : public QObject {
  Q_OBJECT
 public:
  SettingsBinding(SettingsPage* page, QObject* parent);

  const config::Settings& settings() const { return settings_; }
  // Reads the configuration again and shows it (the window's first activation).
  void reload();
  // The program chose another fixed folder (the old one could not be used).
  void set_fixed_folder(const Text& folder);
  // A change the program makes (an answer given elsewhere, as "不再询问"): shown, saved and told.
  void change(const std::function<void(config::Settings&)>& change, bool whole = false);
  // Writes every change not written yet; `whole` writes the four download
  // values (ke, resume, fixed folder and its box) and `extra_changes` with them
  // whatever changed: the window's exit save, and a click on those boxes.
  void save(bool whole = false);
  std::function<std::vector<config::ConfigChange>()> extra_changes;

  // Picks a folder for the fixed download folder; "" when cancelled.
  std::function<QString()> folder_picker;

 signals:
  // After every change, and after reload().
  void changed(const config::Settings& settings);
  // After every write of the configuration, whether it reached the disk or not
  // (a failed write is tried again with the next change).
  void written(const config::WriteResult& result);

 private:
  void show();
  void choose_fixed_folder();

  SettingsPage* page_;
  config::Settings settings_;
  config::Settings written_;  // as the configuration holds it
  bool showing_ = false;
};

}  // namespace quarrow::gui
