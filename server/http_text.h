// Small pieces of HTTP text shared by the parser, the messages and the routes:
// tokens, header lines and dates.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

bool iequals(std::string_view a, std::string_view b);
// Without leading and trailing spaces and tabs.
std::string_view trim_blanks(std::string_view s);
bool is_token(std::string_view s);
// Splits "Name: value"; false when the line has no colon or a bad name.
bool split_header(std::string_view line, std::string_view& name, std::string_view& value);

bool parse_hex(std::string_view s, uint64_t& out);  // at most 15 digits
bool parse_dec(std::string_view s, uint64_t& out);  // at most 18 digits

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(time_t t);
// The three date forms of RFC 9110 section 5.6.7; nothing for anything else.
std::optional<time_t> parse_http_date(std::string_view text);

}  // namespace qs
