// Tokens handed out by the share host: the share key, "_", and a keyed
// checksum that binds the key to the token's purpose ("fn", "sign", "file", "dl").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app.h"

namespace qs {

std::string share_token(const App& app, std::string_view purpose, const std::string& key);
// The share key of a token made for that purpose; nothing for a forged one.
std::optional<std::string> key_of_token(const App& app, std::string_view purpose, std::string_view token);
// The live file of a token made for that purpose.
std::optional<StoredFile> file_of_token(const App& app, std::string_view purpose, std::string_view token);

}  // namespace qs
