/*
 * Counts transfers in progress per link and bytes moved per file and per connection, all under one
 * mutex. begin hands out a Slot in a shared_ptr, and the Slot's destructor gives the place back
 * through end. The Transfers object must therefore outlive every slot.
 */
#include "transfers.h"

namespace qs {

std::shared_ptr<void> Transfers::begin(const std::string& link, std::optional<uint64_t> limit) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates a zero entry. A refused first transfer erases it again so unused links do
    // not pile up. For example, with limit 2 and two active, a third call gets nullptr; a limit of
    // 0 refuses every transfer.
    uint64_t& n = active_[link];
    if (limit && n >= *limit) {
      if (n == 0) active_.erase(link);
      return nullptr;
    }
    ++n;
  }
  // The slot is given back when the answer is done with it.
  return std::make_shared<Slot>(this, link);
}

Transfers::Slot::~Slot() { owner_->end(link_); }

void Transfers::end(const std::string& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = active_.find(link);
  // Entries at zero are removed, so active() sums only links in use.
  if (it != active_.end() && --it->second == 0) active_.erase(it);
}

uint64_t Transfers::active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t total = 0;
  for (const auto& [link, n] : active_) total += n;
  return total;
}

// Running totals that keep growing until reset_bytes.
void Transfers::count_bytes(int64_t file_id, uint64_t connection, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_[file_id] += bytes;
  connection_bytes_[connection] += bytes;
}

std::map<uint64_t, uint64_t> Transfers::bytes_by_connection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_bytes_;
}

std::map<int64_t, uint64_t> Transfers::bytes_by_file() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void Transfers::reset_bytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.clear();
  connection_bytes_.clear();
}

}  // namespace qs
