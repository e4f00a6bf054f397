#include "core/download/task_fetch.h"

#include <algorithm>
#include <ctime>

#include "core/download/answer_checks.h"
#include "core/download/direct_link.h"
#include "core/download/partial_file.h"
#include "core/download/ranged_download.h"
#include "core/download/segmented_download.h"
#include "core/net/failure_text.h"
#include "core/net/http_client.h"
#include "core/text/file_ops.h"

namespace quarrow::download {
namespace {

using Kind = TryOutcome::Kind;

// The last path segment of a URL, for a task that has no name from anywhere else.
Text name_from_url(const Text& url) {
  Text path = url.substr(0, url.find_first_of("?#"));
  size_t scheme = path.find("://");
  if (scheme != Text::npos && path.find('/', scheme + 3) == Text::npos) return {};
  return path.substr(path.rfind('/') + 1);
}

// One connection onto a file that holds its bytes from the start goes as it
// always has: the rest from the file's size on. Anything else is fetched in pieces.
Text transfer(const Text& url, const Text& path, int64_t size, bool resume, const TransferOptions& options,
              const ProgressRoutine& progress) {
  const std::vector<ByteRange>& done = options.done;
  const bool from_start = done.empty() || (done.size() == 1 && done[0].first == 0);
  if (options.connections == 1 && from_start)
    return ranged_download(url, path, progress, done.empty() ? size : done[0].end, resume, options);
  return segmented_download(url, path, progress, options);
}

// The save folder, made again when it went; nothing when it cannot be.
std::optional<Text> usable_folder(const Task& task, const EngineOptions& options) {
  Text folder = task.folder.empty() ? options.default_folder : util::with_trailing_slash(task.folder);
  if (folder.empty()) return std::nullopt;
  if (util::is_folder(folder) || util::ensure_folder(folder)) return folder;
  return std::nullopt;
}

// A file that a download before finished: of this name (or one of its
// numbered ones), no record beside it, and of the server's size exactly
// (asked for when the size announced allows it).
std::optional<LocalFile> already_there(const Text& folder, const Text& name, const Target& target, const Text& direct,
                                       const Text& announced, const std::atomic<bool>& cancel) {
  std::vector<LocalFile> files = finished_files(folder, name, target);
  if (const std::optional<SizeBounds> bounds = announced_size(announced))
    std::erase_if(files, [&](const LocalFile& f) { return !bounds->contains(f.size); });
  if (files.empty()) return std::nullopt;
  const std::optional<int64_t> size = server_file_size(direct, &cancel);
  for (const LocalFile& f : files)
    if (size && f.size == *size) return f;
  return std::nullopt;
}

}  // namespace

FailureKind failure_kind_of(net::Failure failure) {
  switch (failure) {
    case net::Failure::unreachable:
    case net::Failure::broken: return FailureKind::unreachable;
    case net::Failure::timed_out: return FailureKind::timed_out;
    case net::Failure::certificate: return FailureKind::certificate;
    case net::Failure::too_large:
    case net::Failure::too_many_redirects: return FailureKind::refused;
    default: return FailureKind::none;
  }
}

TryOutcome outcome_of_failure(const Text& failure, const TransferReport& report) {
  TryOutcome o{Kind::permanent, failure, failure_kind(failure)};
  if (report.http_status == 429 || report.http_status >= 500) {
    o.kind = Kind::transient;
    o.retry_after_s = report.retry_after_s;
    return o;
  }
  // A direct URL the file host no longer takes: it went stale, the share link gives a fresh one.
  if (report.http_status == 403 || report.http_status == 404 || report.http_status == 410) {
    o.kind = Kind::transient;
    o.resolve_again = true;
    return o;
  }
  if (report.http_status >= 400) return o;
  // A cut, a timeout, no answer: another try resumes from what is on disk.
  // The rest (a refused certificate, a page instead of the file, the disk)
  // will not mend by itself.
  const bool transport = o.failure == FailureKind::unreachable || o.failure == FailureKind::timed_out;
  if (transport && !report.local_file && !report.changed_file) o.kind = Kind::transient;
  return o;
}

// A share link's direct URL found when it was listed (or by an earlier try) is
// used without asking the share host again while it is young and has not
// failed: a stale one answers 403 or 404, and the next try resolves afresh.
bool young_direct(const Task& task, const EngineOptions& options, bool resolve_again) {
  if (task.direct.empty() || task.direct_at <= 0 || resolve_again) return false;
  const int64_t age = static_cast<int64_t>(std::time(nullptr)) - task.direct_at;
  return age >= 0 && age < options.direct_link_keeps_s;
}

TryOutcome fetch_task(TaskContext& context) {
  const Task& task = context.task();
  const EngineOptions& options = context.options();
  const std::optional<Text> folder = usable_folder(task, options);
  if (!folder)
    return {Kind::permanent, "保存位置不能写入："_t + (task.folder.empty() ? options.default_folder : task.folder),
            FailureKind::other};

  Text direct = task.direct, found_name, found_size, error;
  const bool resolved = !task.link.empty() && !young_direct(task, options, context.resolve_again());
  if (resolved) {
    context.set_state(TaskState::resolving);
    bool answered = true;
    net::CancelScope scope(&context.cancel());
    direct = resolve_direct_link(task.link, task.password, found_name, found_size, error, &answered);
    if (context.cancel()) return {Kind::stopped, {}};
    if (direct.empty() && !answered)
      return {Kind::transient, net::last_failure_text(task.link), failure_kind_of(net::last_failure())};
    if (direct.empty())
      return {Kind::permanent, error.empty() ? "链接已失效"_t : "链接已失效："_t + error, FailureKind::other};
    context.set_direct(direct);  // kept for the next try
  }
  if (direct.empty()) return {Kind::permanent, "没有下载地址"_t, FailureKind::other};

  Text wanted = safe_file_name(task.name);
  if (wanted.empty()) wanted = safe_file_name(found_name);
  if (wanted.empty()) wanted = safe_file_name(name_from_url(direct));
  if (wanted.empty()) wanted = "download";
  const Text key = task_key(task);
  const Target target = choose_target(*folder, wanted, key);
  if (target.path.empty()) return {Kind::permanent, failure::cannot_open_file(), FailureKind::other};
  // The size the service shows for the file now: the share page's, or for a
  // direct URL taken as it was found, the listing's it was found in. What the
  // task reported in an earlier run is no announcement.
  const Text announced = !found_size.empty() ? found_size : !resolved ? task.size_text : Text();
  if (std::optional<LocalFile> there = already_there(*folder, wanted, target, direct, announced, context.cancel())) {
    context.set_file(util::file_name_of_path(there->path), *folder);
    context.progress(there->size, there->size);
    return {Kind::already_there, {}};
  }
  if (context.cancel()) return {Kind::stopped, {}};
  context.set_file(target.name, *folder);

  const int connections = context.acquire_connections(net::host_of(direct), options.connections);
  if (connections == 0) return {Kind::stopped, {}};
  context.set_state(TaskState::downloading);

  const bool resume = target.own_partial && options.resume &&
                      (target.expected_size < 0 || target.partial_size <= target.expected_size);
  std::atomic<int> busy{1};
  TransferReport report;
  TransferOptions transfer_options;
  if (resume) transfer_options.known = {target.expected_size, target.record.etag, target.record.last_modified};
  transfer_options.busy = &busy;
  transfer_options.cancel = &context.cancel();
  transfer_options.report = &report;
  // The record goes down before the file is created or emptied, so a file
  // without one is never ours; it names the server's file it is a part of.
  transfer_options.on_accepted = [&](const FileIdentity& answer) {
    return write_record(target.path, {key, answer.size, answer.etag, answer.last_modified, {}});
  };
  transfer_options.on_ranges = [&](const FileIdentity& answer, const std::vector<ByteRange>& done,
                                   const std::vector<ByteRange>& durable) {
    return write_record(target.path, {key, answer.size, answer.etag, answer.last_modified, durable, done, {}});
  };
  transfer_options.announced = announced;
  transfer_options.retry_busy = false;  // the engine tries again, and says so
  transfer_options.connections = connections;
  transfer_options.limits = context.limits();
  if (resume) transfer_options.done = ranges_in_file(target.record, target.partial_size);
  const Text result = transfer(direct, target.path, resume ? target.partial_size : 0, resume, transfer_options,
                               [&](int64_t total, int64_t position, int64_t, int64_t) {
                                 context.progress(total, position);
                               });
  context.release_connections();

  if (context.cancel()) return {Kind::stopped, {}};
  if (result != "ok") return outcome_of_failure(result, report);
  remove_record(target.path);
  return {Kind::arrived, {}};
}

}  // namespace quarrow::download
