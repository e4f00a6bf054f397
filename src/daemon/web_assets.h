// The web page's files (web/), compiled into the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::daemon {

struct EmbeddedFile {
  std::string_view name;   // "index.html"
  std::string_view bytes;
};
const std::vector<EmbeddedFile>& embedded_files();

struct WebAsset {
  std::string_view bytes;
  std::string content_type;
};
// The file a path of the page asks for ("/" is index.html); nothing for any other path.
std::optional<WebAsset> web_asset(std::string_view path);

}  // namespace quarrow::daemon
