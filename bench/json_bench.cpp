// JsonDoc on a folder listing of 60 MiB (about 390,000 file entries): peak
// memory of the parsing process above its idle size as a multiple of the
// text's size, the parse time, reading every entry's name back, and to_text.
// Once with ASCII names and once with names starting in Chinese (strings of
// two bytes per unit).
//
//   json_bench [SIZE_MIB]      (default 60)
//
// The figures come from a child process, so that its high-water mark holds
// only the text and the document. Figures only; nothing here passes or fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "core/text/json_doc.h"

using namespace quarrow;
using namespace quarrow::bench;

namespace {

// The answer of a listing request, in the service's own form.
std::string listing_text(size_t target_bytes, const std::string& prefix, long& entries) {
  std::string out;
  out.reserve(target_bytes + 4096);
  out += R"({"zt":1,"info":"ok","text":[)";
  char entry[512];
  entries = 0;
  while (out.size() < target_bytes) {
    const long n = entries + 1;
    int len = std::snprintf(entry, sizeof entry,
                            R"(%s{"icon":"zip","id":"%ld","name_all":"%s-%07ld.zip","name":"%s-%07ld.zip",)"
                            R"("size":"1.0 M","time":"2024-03-01","downs":"0","onof":"0","is_des":0})",
                            entries ? "," : "", 900000000 + n, prefix.c_str(), n, prefix.c_str(), n);
    out.append(entry, static_cast<size_t>(len));
    ++entries;
  }
  out += "]}";
  return out;
}

// GB18030 bytes of the names' first part.
std::string name_prefix(bool wide) { return wide ? "文件"_t.bytes() : "filler"; }

int child(size_t target_bytes, bool wide) {
  {  // Idle: the converters of the text functions loaded once.
    util::JsonDoc warm;
    warm.parse(R"({"a":"b"})");
  }
  const long idle_kib = status_kib("VmRSS:");
  long entries = 0;
  const std::string prefix = name_prefix(wide);
  const Text text = Text::from_bytes(listing_text(target_bytes, prefix, entries));

  util::JsonDoc doc;
  auto start = Clock::now();
  const bool parsed = doc.parse(text);
  const double parse_s = seconds_since(start);
  const long peak_kib = status_kib("VmHWM:");

  start = Clock::now();
  long found = 0;
  for (long i = 0; i < entries; ++i) {
    Text name = doc.get_text("text[" + Text::number(i) + "]['name_all']");
    found += !name.empty();
  }
  const double names_s = seconds_since(start);
  char last_name[64];
  std::snprintf(last_name, sizeof last_name, "%s-%07ld.zip", prefix.c_str(), entries);
  const bool last_right = doc.get_text("text[" + Text::number(entries - 1) + "].name") == Text::from_bytes(last_name);

  start = Clock::now();
  const bool same_text = doc.to_text() == text;
  const double to_text_s = seconds_since(start);

  const bool ok = parsed && found == entries && last_right && same_text && doc.count("text") == entries;
  std::printf("%d %zu %ld %ld %ld %.6f %.6f %.6f\n", ok ? 1 : 0, text.size(), entries, idle_kib, peak_kib, parse_s,
              names_s, to_text_s);
  return ok ? 0 : 1;
}

// Runs one child; false when it failed.
bool report(const std::string& self, size_t target, bool wide) {
  std::string out;
  if (run_timed({self, "--child", std::to_string(target), wide ? "wide" : "ascii"}, &out) < 0) {
    std::printf("the parsing child failed: %s\n", out.c_str());
    return false;
  }
  int ok = 0;
  size_t text_bytes = 0;
  long entries = 0, idle_kib = 0, peak_kib = 0;
  double parse_s = 0, names_s = 0, to_text_s = 0;
  if (std::sscanf(out.c_str(), "%d %zu %ld %ld %ld %lf %lf %lf", &ok, &text_bytes, &entries, &idle_kib, &peak_kib,
                  &parse_s, &names_s, &to_text_s) != 8) {
    std::printf("unreadable figures: %s\n", out.c_str());
    return false;
  }
  const double text_mib = static_cast<double>(text_bytes) / (1 << 20);
  const double above_idle_mib = static_cast<double>(peak_kib - idle_kib) / 1024;
  std::printf("JsonDoc on a listing of %.1f MiB, %ld entries, %s names\n", text_mib, entries,
              wide ? "Chinese" : "ASCII");
  std::printf("  peak above idle:   %.1f MiB = %.2f x the text (target <= 4, text included)\n", above_idle_mib,
              above_idle_mib / text_mib);
  std::printf("  parse:             %.3f s (%.1f MiB/s)\n", parse_s, text_mib / parse_s);
  std::printf("  get_text name_all: %.3f s for %ld entries (%.0f ns each)\n", names_s, entries,
              names_s * 1e9 / static_cast<double>(entries));
  std::printf("  to_text:           %.3f s\n", to_text_s);
  std::printf("  results right:     %s\n", ok ? "yes" : "NO");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
    return child(std::strtoull(argv[2], nullptr, 10), std::strcmp(argv[3], "wide") == 0);
  const size_t target = static_cast<size_t>(argc > 1 ? std::atoll(argv[1]) : 60) << 20;
  const bool ascii_ok = report(argv[0], target, false);
  const bool wide_ok = report(argv[0], target, true);
  return ascii_ok && wide_ok ? 0 : 1;
}
