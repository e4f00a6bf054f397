/*
 * Grows a task=5 listing answer in place by appending generated file entries to its array until
 * the text reaches the requested size, capped at kMaxListingBytes.
 */
#include "listing_padding.h"

#include <algorithm>
#include <cstdio>

namespace qs {

void pad_listing(std::string& listing, uint64_t bytes) {
  const size_t target = static_cast<size_t>(std::min(bytes, kMaxListingBytes));
  // An answer that does not end in "]}", or is already at least the target size, is left as it is.
  // For example, bytes=100 with a 120-byte listing returns at once.
  if (listing.size() < 2 || listing.compare(listing.size() - 2, 2, "]}") != 0 || listing.size() >= target) return;
  // True when the array is still empty, so the first added entry needs no leading comma.
  bool first = listing.size() >= 3 && listing[listing.size() - 3] == '[';
  listing.resize(listing.size() - 2);
  listing.reserve(target + 256);
  // Ids far above the ones the store hands out, so no entry names a real file.
  char entry[256];
  // The loop runs while size+2 is below target, and "]}" is added after it, so the final size is
  // at least target. The last entry may run past target by less than the reserved 256 bytes.
  for (uint64_t i = 1; listing.size() + 2 < target; ++i) {
    int n = std::snprintf(entry, sizeof entry,
                          "%s{\"icon\":\"zip\",\"id\":\"%llu\",\"name_all\":\"filler-%07llu.zip\","
                          "\"name\":\"filler-%07llu.zip\",\"size\":\"1.0 M\",\"time\":\"2024-03-01\","
                          "\"downs\":\"0\",\"onof\":\"0\",\"is_des\":0}",
                          first ? "" : ",", static_cast<unsigned long long>(900000000 + i),
                          static_cast<unsigned long long>(i), static_cast<unsigned long long>(i));
    listing.append(entry, static_cast<size_t>(n));
    first = false;
  }
  listing += "]}";
}

}  // namespace qs
