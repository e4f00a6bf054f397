#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/download/list_format.h"

using quarrow::Text;
using quarrow::download::ListRows;

// The input cut into rows of eight cells at 0xFF bytes; saved and read back,
// every row comes back with every byte of every cell (trailing empty cells
// may read as absent, as the format has always had it). Arbitrary saved bytes
// read without failing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  quarrow::download::decode_list(Text::from_bytes(bytes, size));
  quarrow::download::parse_list_text(Text::from_bytes(bytes, size));

  ListRows rows;
  std::vector<Text> row;
  Text cell;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFF) {
      cell += bytes[i];
      continue;
    }
    row.push_back(cell);
    cell.clear();
    if (row.size() == 8 || i == size) {
      row.resize(8);
      rows.push_back(row);
      row.clear();
    }
  }
  const ListRows back = quarrow::download::decode_list(quarrow::download::encode_list(rows));
  if (back.size() != rows.size()) std::abort();
  // Missing cells are empty cells: compare without the trailing empty ones.
  auto trimmed = [](std::vector<Text> cells) {
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
  };
  for (size_t r = 0; r < rows.size(); ++r)
    if (trimmed(back[r]) != trimmed(rows[r])) std::abort();
  return 0;
}
