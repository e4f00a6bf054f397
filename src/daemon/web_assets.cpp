/*
 * Serves the page's files compiled into the program, looked up by path, with a content type chosen
 * from the name's ending.
 */
#include "daemon/web_assets.h"

namespace quarrow::daemon {
namespace {

std::string content_type_of(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

std::optional<WebAsset> web_asset(std::string_view path) {
  if (path == "/") path = "/index.html";
  // Paths without a leading slash are refused; the slash is then dropped to match names such as
  // index.html, and the first file whose name matches is served.
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  for (const EmbeddedFile& file : embedded_files())
    if (file.name == path) return WebAsset{file.bytes, content_type_of(file.name)};
  return std::nullopt;
}

}  // namespace quarrow::daemon
