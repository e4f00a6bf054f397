#include "core/disk/file_pages.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/disk/disk_ops.h"
#include "core/net/cookies.h"
#include "core/net/http_client.h"
#include "core/text/json_doc.h"

namespace quarrow::disk {
namespace {

constexpr int kMaxFilePages = 10000;

Text page_request(const Text& folder_id, int pg, Text* cookie, Text* set_cookies = nullptr) {
  return task_request(net::FormBody().field("task", "5").field("folder_id", folder_id).field("pg", Text::number(pg)),
                      cookie, set_cookies);
}

// Pages beyond one of this size are asked for one at a time: a host that
// sends such pages must not have several in memory at once.
constexpr size_t kLargePage = 1 << 20;

// Reads the answers in page order and says where the listing ends.
class PageReader {
 public:
  // False when this answer ends the listing (it is not kept). `failure` is
  // the exchange's, for an answer that is not there.
  bool take(Text answer, const net::FailureRecord& failure) {
    if (answer.empty()) {
      pages_.failure = failure;
      return stop(PagesEnd::no_answer);
    }
    // A file-list answer is an object with a status; anything else (a login
    // page, an error page, JSON cut short) is not one.
    if (!page_.parse(answer) || !page_.exists("zt")) return stop(PagesEnd::not_understood);
    const int entries = page_.count("text");
    last_entries_ = entries;
    if (entries < 1) {
      const Text zt = page_.get_text("zt");
      if (zt == "1" || zt == "2") return false;  // the end of the list
      pages_.refusal = page_.get_text("info");
      return stop(PagesEnd::refused);
    }
    Text first = page_.get_object("text[0]").to_text();
    // A host that ignores "pg" answers the same page for ever.
    if (!pages_.pages.empty() && first == previous_first_) return false;
    previous_first_ = std::move(first);
    page_.clear();
    pages_.entries += static_cast<size_t>(entries);
    pages_.pages.push_back(std::move(answer));
    return true;
  }
  FilePages pages() { return std::move(pages_); }
  // The entries of the answer taken last.
  int last_entries() const { return last_entries_; }

 private:
  bool stop(PagesEnd end) {
    pages_.end = end;
    return false;
  }

  util::JsonDoc page_;
  int last_entries_ = 0;
  Text previous_first_;
  FilePages pages_;
};

FilePages one_after_another(const Text& folder_id, Text& cookie) {
  PageReader reader;
  for (int pg = 1; pg <= kMaxFilePages; ++pg) {
    Text answer = page_request(folder_id, pg, &cookie);
    if (!reader.take(std::move(answer), net::last_failure_record())) break;
  }
  return reader.pages();
}

class PagesAhead {
 public:
  PagesAhead(const Text& folder_id, Text& cookie, int ahead)
      : folder_id_(folder_id), cookie_(cookie), ahead_(ahead) {}

  FilePages run() {
    const std::atomic<bool>* cancel = net::current_cancel_flag();
    std::vector<std::thread> workers;
    for (int i = 0; i < ahead_; ++i) workers.emplace_back([this, cancel] { ask(cancel); });
    PageReader reader;
    int first_entries = 0;
    for (int pg = 1; pg <= kMaxFilePages; ++pg) {
      Answer answer = wait_for(pg);
      {
        std::lock_guard lock(mutex_);
        net::merge_cookies(cookie_, answer.set_cookies);
      }
      const bool large = answer.text.size() > kLargePage;
      if (!reader.take(std::move(answer.text), answer.failure)) break;
      if (pg == 1) first_entries = reader.last_entries();
      // A full page after a full first one says more are coming; a part page
      // says the next is most likely the end.
      const bool full = pg >= 2 && reader.last_entries() == first_entries;
      std::lock_guard lock(mutex_);
      allowed_ = pg + (full && !large ? ahead_ : 1);
      changed_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      changed_.notify_all();
    }
    for (auto& w : workers) w.join();
    return reader.pages();
  }

 private:
  struct Answer {
    Text text;
    Text set_cookies;
    net::FailureRecord failure;
  };

  // A worker: the next page not yet asked for, while it is within reach.
  void ask(const std::atomic<bool>* cancel) {
    net::CancelScope scope(cancel);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return finished_ || next_ <= std::min(allowed_, kMaxFilePages); });
      if (finished_) return;
      const int pg = next_++;
      // The cookie as the answers read so far left it (page 1's, at least).
      Text cookie = cookie_;
      lock.unlock();
      Answer answer;
      answer.text = page_request(folder_id_, pg, &cookie, &answer.set_cookies);
      answer.failure = net::last_failure_record();
      lock.lock();
      answers_[pg] = std::move(answer);
      changed_.notify_all();
    }
  }

  Answer wait_for(int pg) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answers_.count(pg) > 0; });
    Answer answer = std::move(answers_[pg]);
    answers_.erase(pg);
    return answer;
  }

  const Text folder_id_;
  Text& cookie_;  // guarded by mutex_ while workers run
  const int ahead_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Answer> answers_;
  int next_ = 1;     // the next page to ask for
  int allowed_ = 1;  // pages up to this one may be asked for: page 1 alone at first
  bool finished_ = false;
};

}  // namespace

FilePages file_pages(const Text& folder_id, Text& cookie, int ahead) {
  if (ahead <= 1) return one_after_another(folder_id, cookie);
  return PagesAhead(folder_id, cookie, ahead).run();
}

}  // namespace quarrow::disk
