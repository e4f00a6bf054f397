/*
 * Holds two copies of the settings: settings_, as the page shows and changes it, and written_, as
 * the configuration last accepted it. Every control's signal goes through change(), which edits
 * settings_, redraws the page with showing_ set so the redraw's own signals are dropped, saves the
 * keys that differ from written_, and emits changed. A failed write leaves written_ behind, so the
 * next save sends those keys again; reload() replaces both copies from disk.
 */
#include "gui/app/settings_binding.h"

#include "core/config/autostart.h"
#include "core/config/run_dir.h"
#include "core/text/file_ops.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

SettingsBinding::SettingsBinding(SettingsPage* page, QObject* parent)
    : QObject(parent), page_(page), settings_(config::load_settings()), written_(settings_) {
  SettingsPage* p = page_;
  // The three boxes of the download settings save the four download values
  // together; the other controls their own key only.
  auto box = [this](QCheckBox* box, bool config::Settings::*field, bool whole) {
    connect(box, &QCheckBox::clicked, this,
            [this, field, whole](bool on) { change([&](config::Settings& s) { s.*field = on; }, whole); });
  };
  box(p->smart_ke_box, &config::Settings::smart_ke, true);
  box(p->resume_box, &config::Settings::resume, true);
  box(p->clipboard_watch_box, &config::Settings::clipboard_watch, false);
  box(p->start_when_added_box, &config::Settings::start_when_added, false);
  box(p->keep_awake_box, &config::Settings::keep_awake, false);
  box(p->confirm_quit_box, &config::Settings::confirm_quit, false);
  box(p->remote_control_box, &config::Settings::remote_control, false);
  connect(p->fixed_dir_box, &QCheckBox::clicked, this, [this](bool on) {
    change(
        [&](config::Settings& s) {
          s.fixed_dir = on;
          // A fixed folder that is nowhere becomes the default one.
          if (s.fixed_folder.empty()) s.fixed_folder = config::default_download_dir();
        },
        true);
    // Reads settings_ after change() has run, so it gets the default folder filled in above when
    // the field was empty; it runs on unchecking as well.
    util::ensure_folder(settings_.fixed_folder);
  });
  // valueChanged also fires when show() sets the value; the showing_ guard in change() drops those
  // calls.
  connect(p->connections_box, &QSpinBox::valueChanged, this,
          [this](int n) { change([&](config::Settings& s) { s.connections = n; }); });
  connect(p->jobs_box, &QSpinBox::valueChanged, this, [this](int n) { change([&](config::Settings& s) { s.jobs = n; }); });
  connect(p->upload_jobs_box, &QSpinBox::valueChanged, this,
          [this](int n) { change([&](config::Settings& s) { s.upload_jobs = n; }); });
  // The combo's index is stored as a number; show() compares it with WhenDone::run_command to
  // enable the command box.
  connect(p->when_done_box, &QComboBox::currentIndexChanged, this, [this](int i) {
    change([&](config::Settings& s) { s.when_done = i; });
  });
  // editingFinished saves once, when the user presses Enter or leaves the box, rather than on
  // every key.
  connect(p->when_done_command_box, &QLineEdit::editingFinished, this, [this] {
    change([&](config::Settings& s) { s.when_done_command = tx(page_->when_done_command_box->text()); });
  });
  connect(p->choose_folder_button, &QPushButton::clicked, this, [this] { choose_fixed_folder(); });
  p->limit_settings->bind(this);
  // 开机启动 is the autostart entry itself, not a key of the configuration.
  connect(p->autostart_box, &QCheckBox::clicked, this, [this](bool on) {
    const config::WriteResult result = config::set_autostart(on);
    if (!result)
      open_message(page_, QString::fromUtf8("无法更改开机启动：") + QString::fromStdString(result.error));
    // Reads the entry back after either outcome, so after a failed change the box returns to what
    // the system has.
    page_->autostart_box->setChecked(config::autostart_on());
  });
  show();
}

void SettingsBinding::show() {
  showing_ = true;
  const config::Settings& s = settings_;
  page_->smart_ke_box->setChecked(s.smart_ke);
  page_->resume_box->setChecked(s.resume);
  page_->fixed_dir_box->setChecked(s.fixed_dir);
  page_->fixed_folder_box->setText(qs(s.fixed_folder));
  page_->connections_box->setValue(s.connections);
  page_->clipboard_watch_box->setChecked(s.clipboard_watch);
  page_->jobs_box->setValue(s.jobs);
  page_->upload_jobs_box->setValue(s.upload_jobs);
  page_->start_when_added_box->setChecked(s.start_when_added);
  page_->keep_awake_box->setChecked(s.keep_awake);
  page_->when_done_box->setCurrentIndex(s.when_done);
  page_->when_done_command_box->setText(qs(s.when_done_command));
  page_->when_done_command_box->setEnabled(s.when_done == static_cast<int>(config::WhenDone::run_command));
  page_->confirm_quit_box->setChecked(s.confirm_quit);
  // Taken from the system each time, not from settings_.
  page_->autostart_box->setChecked(config::autostart_on());
  page_->remote_control_box->setChecked(s.remote_control);
  showing_ = false;
}

void SettingsBinding::reload() {
  // Both copies get the loaded values, so right after a reload nothing counts as unsaved.
  settings_ = written_ = config::load_settings();
  show();
  emit changed(settings_);
}

void SettingsBinding::change(const std::function<void(config::Settings&)>& apply, bool whole) {
  if (showing_) return;  // the controls follow the record, not the reverse
  apply(settings_);
  // Redraws every control from the record, so dependent states follow: after choosing 运行命令 the
  // command box is enabled before the save.
  show();
  save(whole);
  emit changed(settings_);
}

void SettingsBinding::set_fixed_folder(const Text& folder) {
  change([&](config::Settings& s) { s.fixed_folder = folder; });
}

void SettingsBinding::save(bool whole) {
  // Starts from what differs between the record and the last successful write.
  std::vector<config::ConfigChange> changes = config::changed_settings(settings_, written_);
  if (whole) {
    using S = config::Settings;
    for (config::ConfigChange& c : config::setting_changes(
             settings_, {&S::smart_ke, &S::resume, &S::fixed_dir, &S::fixed_folder})) {
      // Any entry for the same section and key is dropped first, so each of the four download
      // values appears once even when it also differed from written_.
      std::erase_if(changes, [&](const config::ConfigChange& o) { return o.section == c.section && o.key == c.key; });
      changes.push_back(std::move(c));
    }
    if (extra_changes)
      for (config::ConfigChange& c : extra_changes()) changes.push_back(std::move(c));
  }
  // Nothing to write: returns without emitting written.
  if (changes.empty()) return;
  const config::WriteResult result = config::config_apply(changes);
  // Only a successful write moves written_; after a failure the same keys still differ next time
  // and are sent again.
  if (result) written_ = settings_;
  emit written(result);
}

void SettingsBinding::choose_fixed_folder() {
  // Without a picker, the choice counts as cancelled.
  const QString chosen = folder_picker ? folder_picker() : QString();
  if (chosen.isEmpty()) return;
  const Text folder = util::with_trailing_slash(tx(chosen));
  // A path that fails is_folder is reported, and the setting stays as it was.
  if (util::is_folder(folder)) set_fixed_folder(folder);
  else show_message(page_, QString::fromUtf8("该位置不能进行保存\r\n") + qs(folder));
}

}  // namespace quarrow::gui
