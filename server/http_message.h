// The messages of the HTTP layer: a request as received (header lines kept
// exactly, name case and order) and an answer, from memory or from a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent on the request line
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::string path;     // target up to '?', not decoded
  std::string query;    // after the first '?', not decoded
  std::vector<std::string> header_lines;  // without the line break, in order
  std::string body;                       // de-chunked
  std::string peer_ip;
  uint64_t connection = 0;  // sequence number of the connection on this server

  // First header of that name (case-insensitive), value trimmed.
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> headers(std::string_view name) const;
};

// An open file descriptor shared between the handler and the writer, so a file
// deleted or replaced while it is being sent still finishes with its old bytes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }
  static std::shared_ptr<FileHandle> open_read(const std::string& path);

 private:
  int fd_;
};

// How the end of the body is shown to the client.
enum class BodyFraming {
  length,   // Content-Length
  close,    // no length: the body ends when the connection closes
  chunked,  // Transfer-Encoding: chunked
};

struct HttpResponse {
  int status = 200;
  std::vector<std::string> header_lines;  // "Name: value", sent as given
  std::string body;
  std::shared_ptr<FileHandle> file;  // when set, the body is file[offset, offset+length)
  uint64_t file_offset = 0;
  uint64_t file_length = 0;
  BodyFraming framing = BodyFraming::length;
  // The connection is closed after this many body bytes, whatever the framing announced.
  std::optional<uint64_t> cut_after;
  // The body is sent at no more than this many bytes a second (0: as fast as possible).
  uint64_t rate = 0;
  // The whole answer, header block included, is sent at this many bytes a second (0: no limit).
  uint64_t trickle = 0;
  bool close = false;
  // Told how many bytes of a file body went out, piece by piece.
  std::function<void(uint64_t)> on_file_bytes;
  // Kept alive until the answer has been sent (a transfer slot, for one).
  std::shared_ptr<void> hold;

  void add_header(std::string_view name, std::string_view value);
  bool has_header(std::string_view name) const;

  static HttpResponse html(int status, std::string body);
  static HttpResponse json(std::string body);
  static HttpResponse text(int status, std::string body);
  static HttpResponse redirect(const std::string& location);
};

const char* reason_phrase(int status);

}  // namespace qs
