#include "core/download/list_format.h"

#include "core/text/base64.h"
#include "core/text/text_search.h"

namespace quarrow::download {
namespace {

constexpr char kEsc = '\x1B';

bool lead_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// True when the cell's last byte starts a double-byte character it does not
// finish: split character by character, it would swallow the separator after it.
bool ends_inside_a_character(const Text& cell) {
  for (size_t i = 0; i < cell.size(); ++i) {
    if (!lead_byte(cell[i])) continue;
    if (i + 1 == cell.size()) return true;
    ++i;
  }
  return false;
}

// "|" counts only where a character starts: the trail byte of a double-byte
// character may be 0x7C and needs no escape.
bool needs_escape(const Text& cell) {
  return cell.find_first_of(Text::from_bytes("\r\n\x1B\0", 4)) != Text::npos ||
         util::find_marker(cell, "|") != util::npos || ends_inside_a_character(cell);
}

const char kHex[] = "0123456789ABCDEF";

Text escape_cell(const Text& cell) {
  Text out;
  const bool odd_end = ends_inside_a_character(cell);
  for (size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (odd_end && i + 1 == cell.size()) {
      const auto b = static_cast<unsigned char>(c);
      out += kEsc;
      out += 'x';
      out += kHex[b >> 4];
      out += kHex[b & 15];
      continue;
    }
    switch (c) {
      case kEsc: out.append(Text::from_bytes("\x1B" "e")); break;
      case '|': out.append(Text::from_bytes("\x1B" "p")); break;
      case '\r': out.append(Text::from_bytes("\x1B" "r")); break;
      case '\n': out.append(Text::from_bytes("\x1B" "n")); break;
      case '\0': out.append(Text::from_bytes("\x1B" "0")); break;
      default: out += c;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape the reader does not know is kept as it was read.
Text unescape_cell(const Text& cell) {
  Text out;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != kEsc || i + 1 >= cell.size()) {
      out += cell[i];
      continue;
    }
    const char code = cell[i + 1];
    switch (code) {
      case 'e': out += kEsc; break;
      case 'p': out += '|'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '0': out += '\0'; break;
      case 'x':
        if (i + 3 < cell.size() && hex_value(cell[i + 2]) >= 0 && hex_value(cell[i + 3]) >= 0) {
          out += static_cast<char>(hex_value(cell[i + 2]) * 16 + hex_value(cell[i + 3]));
          i += 2;
          break;
        }
        [[fallthrough]];
      default:
        out += kEsc;
        out += code;
    }
    ++i;
  }
  return out;
}

// Lines end at the bytes CR LF: no cell holds them raw, and a lone lead byte
// before them must not swallow them.
std::vector<Text> lines_of(const Text& text) {
  std::vector<Text> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == Text::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace

Text list_text(const ListRows& rows) {
  Text text;
  for (const auto& row : rows) {
    bool escaped = false;
    for (const Text& cell : row) escaped = escaped || needs_escape(cell);
    if (escaped) text += kEsc;
    for (size_t c = 0; c < row.size(); ++c) {
      text += escaped ? escape_cell(row[c]) : row[c];
      text += c + 1 == row.size() ? Text("\r\n") : Text("|");
    }
  }
  return text;
}

ListRows parse_list_text(const Text& text) {
  ListRows rows;
  for (const Text& line : lines_of(text)) {
    bool escaped = !line.empty() && line[0] == kEsc;
    std::vector<Text> cells = util::split_text(escaped ? line.substr(1) : line, "|");
    if (escaped)
      for (Text& cell : cells) cell = unescape_cell(cell);
    rows.push_back(std::move(cells));
  }
  return rows;
}

Text encode_list(const ListRows& rows) { return Text::from_bytes(util::base64_encode(list_text(rows).view())); }

// Every decoded byte counts: a NUL is a byte of a cell, not the end of the list.
ListRows decode_list(const Text& stored) { return parse_list_text(Text::from_bytes(util::base64_decode(stored.view()))); }

}  // namespace quarrow::download
