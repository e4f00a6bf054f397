// The Range and If-Range headers of direct file requests.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace qs {

struct ByteRange {
  enum Kind {
    whole,          // not a form we serve: the whole file with 200
    partial,        // bytes first..last with 206
    unsatisfiable,  // 416
  };
  Kind kind = whole;
  uint64_t first = 0, last = 0;
};

// "bytes=A-B", "bytes=A-", "bytes=-N" (spaces allowed around the set); any
// other form, several ranges included, asks for the whole file.
ByteRange parse_range(std::string_view value, uint64_t size);

// What a file's validators are at the moment: a strong entity tag (quoted)
// and the time of the content's last change.
struct Validators {
  std::string etag;
  time_t last_modified = 0;
};

// RFC 9110 section 13.1.5: a Range is honoured only when the If-Range value
// is the current strong entity tag, or an HTTP date equal to Last-Modified.
bool if_range_holds(std::string_view if_range, const Validators& current);

}  // namespace qs
