// Bookkeeping of direct file answers: how many of a link are being sent at
// once (the max_connections fault refuses more) and how many body bytes each
// file has sent since the counters were reset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qs {

class Transfers {
 public:
  // A slot held while one body of the link is sent; nothing when `limit`
  // bodies of it are being sent already.
  std::shared_ptr<void> begin(const std::string& link, std::optional<uint64_t> limit);
  uint64_t active() const;

  // Body bytes sent of a file, over the share host's connection numbered `connection`.
  void count_bytes(int64_t file_id, uint64_t connection, uint64_t bytes);
  std::map<int64_t, uint64_t> bytes_by_file() const;
  std::map<uint64_t, uint64_t> bytes_by_connection() const;
  void reset_bytes();

 private:
  class Slot {
   public:
    Slot(Transfers* owner, std::string link) : owner_(owner), link_(std::move(link)) {}
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    Transfers* owner_;
    std::string link_;
  };
  void end(const std::string& link);

  mutable std::mutex mutex_;
  std::map<std::string, uint64_t> active_;
  std::map<int64_t, uint64_t> bytes_;
  std::map<uint64_t, uint64_t> connection_bytes_;
};

}  // namespace qs
