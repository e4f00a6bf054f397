#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/share/share_import.h"

using quarrow::Text;
namespace share = quarrow::share;

// Pasted text, as NewTaskWindow and quarrow-cli import read it, without the
// network: lines, passwords, kinds, names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text pasted = Text::from_bytes(reinterpret_cast<const char*>(data), size);
  const Text domain = share::share_domain("http://127.0.0.1:41234");
  for (const Text& line : share::share_lines(pasted)) {
    const share::LinkAndPassword lp = share::split_password(line);
    if (lp.link.size() > line.size()) std::abort();
    share::line_kind(lp.link, domain);
    share::last_path_segment(lp.link);
    share::direct_url_name(lp.link);
  }
  share::share_domain(pasted);
  share::folder_entry_link(pasted, "i1");
  return 0;
}
