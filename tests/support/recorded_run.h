// A download queue with its run status and a host that remembers what a run
// showed, for tests of the runner. The failure message is answered at once
// unless a test says otherwise.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/download/run_host.h"
#include "core/download/run_status.h"
#include "core/download/task_queue.h"

namespace quarrow::testing {

class RecordedRun : public download::RunHost {
 public:
  explicit RecordedRun(const std::vector<download::TaskRow>& downloads = {},
                       const std::vector<download::TaskRow>& completed = {});
  ~RecordedRun() override;

  download::TaskQueue queue;
  download::RunStatus status;

  std::vector<download::TaskRow> downloads() const;
  std::vector<download::TaskRow> completed() const;
  void append_download(const download::TaskRow& row);

  // Called on the runner's thread after a status part changed.
  void on_status(std::function<void(int part, const Text& text)> hook);
  // Called on the runner's thread for every question; without one, it is answered at once.
  std::function<void(const std::shared_ptr<download::UserQuestion>&)> on_question;
  void set_resume_enabled(bool on) { resume_ = on; }

  struct Snapshot {
    std::array<Text, 4> status;
    Text tooltip;                      // of part 2
    std::vector<Text> status_history;  // every new text of parts 0 and 1, in order
    std::vector<Text> messages;
    Text clipboard;
    int sounds = 0;
    std::vector<bool> running_changes;
  };
  Snapshot snapshot() const;

  void copy_to_clipboard(const Text& text) override;
  void completion_sound() override;
  void ask(std::shared_ptr<download::UserQuestion> question) override;
  bool resume_enabled() override { return resume_; }

 private:
  void status_changed();

  mutable std::mutex mutex_;
  Snapshot s_;
  download::RunStatus::Parts last_;
  std::function<void(int, const Text&)> hook_;
  int watcher_ = 0;
  bool resume_ = true;
};

}  // namespace quarrow::testing
