// The saved form of the download lists: one line per row, cells joined by "|",
// every line ending in CR LF, the whole in Base64. A row with a cell that holds
// "|", CR, LF, ESC or NUL, or that ends in the middle of a character, is written
// escaped: it starts with ESC, and in its cells ESC, "|", CR, LF and NUL become
// ESC + "e", "p", "r", "n", "0" (a lone lead byte at a cell's end ESC + "x" and
// two hex digits). Rows without such cells keep the plain form byte for byte,
// and a plain row never starts with ESC. Every byte of every cell comes back.
#pragma once

#include <vector>

#include "core/text/text.h"

namespace quarrow::download {

using ListRows = std::vector<std::vector<Text>>;

Text list_text(const ListRows& rows);
ListRows parse_list_text(const Text& text);

// Base64 of the list text, and back (tolerant decoding of every byte).
Text encode_list(const ListRows& rows);
ListRows decode_list(const Text& stored);

}  // namespace quarrow::download
