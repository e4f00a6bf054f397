// quarrow-cli import: share texts from a file or stdin, parsed as the desktop's
// NewTaskWindow parses them; the candidates are printed, the links that gave
// no file named on stderr and, with --download, the candidates fetched one
// after another through the download engine.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"
#include "cli/download_options.h"
#include "cli/terminal_text.h"
#include "core/config/settings.h"
#include "core/download/task.h"
#include "core/share/share_import.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::cli {
namespace {

using namespace quarrow::download;

constexpr char kUsageText[] =
    "usage: quarrow-cli import FILE|- [--download [-o DIR] [-c N] [-j N] [--tries N] [--limit-rate RATE]]";

// folder is filled only with --download, from options.dir through save_folder.
struct Request {
  std::string source;  // a path, or "-" for stdin
  bool download = false;
  Text folder;
  DownloadOptions options;
};

Request parse_request(const Context& ctx) {
  Request r;
  r.options = saved_download_options();
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    // --download is matched first, and any other flag goes to take_download_option. The one
    // argument that is not a flag (or "-" for stdin) becomes the source, and a second source fails
    // with the usage text.
    if (arg == "--download") r.download = true;
    else if (take_download_option(ctx.args, i, r.options, kUsageText)) continue;
    else if (r.source.empty() && !arg.empty() && (arg == "-" || arg[0] != '-')) r.source = arg;
    else fail(kUsage, kUsageText);
  }
  // Download flags without --download are refused rather than silently ignored, and a missing
  // source is refused too.
  if (r.source.empty() || (r.options.given && !r.download)) fail(kUsage, kUsageText);
  if (!r.download) return r;

  r.folder = save_folder(r.options.dir);
  return r;
}


std::string candidate_json(const share::FoundFile& f) {
  return "{\"name\":" + json_quote(utf8(f.name)) + ",\"type\":" + json_quote(utf8(f.type)) +
         ",\"size\":" + json_quote(utf8(f.size)) + ",\"link\":" + json_quote(utf8(f.link)) +
         ",\"password\":" + json_quote(utf8(f.password)) + ",\"direct\":" + json_quote(utf8(f.direct)) + "}";
}

std::string failure_json(const share::FoundFile& f) {
  return "{\"link\":" + json_quote(utf8(f.link)) + ",\"password\":" + json_quote(utf8(f.password)) +
         ",\"reason\":" + json_quote(utf8(share::link_failure_text(f.failure))) + "}";
}

// Each failed link on a line of its own: the link, then why.
int report_failures(const std::vector<share::FoundFile>& failed) {
  // Every failed link is printed before the status is chosen. A single unreachable failure among
  // them makes the whole status kUnreachable rather than kFailed.
  bool unreachable = false;
  for (const share::FoundFile& f : failed) {
    std::cerr << escape_for_terminal(utf8(util::trim(f.link))) << ": "
              << terminal_text(share::link_failure_text(f.failure)) << '\n';
    unreachable = unreachable || f.failure == share::LinkFailure::unreachable;
  }
  if (failed.empty()) return kOk;
  return unreachable ? kUnreachable : kFailed;
}

}  // namespace

int cmd_import(Context& ctx) {
  const Request r = parse_request(ctx);
  const Text pasted = read_share_texts(r.source);

  std::vector<share::FoundFile> found, failed;
  // Found files are printed as the parser yields them and flushed at once, so a reader at the
  // other end of a pipe sees each one before parsing ends. With --json nothing is printed until
  // all of them are collected.
  share::parse_share_text(pasted, config::load_settings().smart_ke, [&](const share::FoundFile& f) {
    if (!f.ok()) {
      failed.push_back(f);
      return;
    }
    found.push_back(f);
    if (!ctx.json) {
      print_fields({f.name, f.size, f.link, f.password, f.direct});
      std::cout.flush();
    }
  });
  std::string json;
  if (ctx.json) {
    json = "{\"candidates\":[";
    // The first element gets "\n  " and later ones ",\n  ", and a non-empty list closes on its own
    // line, so two candidates give [\n  {..},\n  {..}\n].
    for (size_t i = 0; i < found.size(); ++i) json += (i ? ",\n  " : "\n  ") + candidate_json(found[i]);
    json += found.empty() ? "]" : "\n]";
    json += ",\"failures\":[";
    for (size_t i = 0; i < failed.size(); ++i) json += (i ? ",\n  " : "\n  ") + failure_json(failed[i]);
    json += failed.empty() ? "]" : "\n]";
  }
  // Link failures reach stderr before any download starts, and their status is held until the
  // downloads are judged.
  const int links_status = report_failures(failed);
  // Without --download, or with no file to fetch, the JSON object is closed here holding only
  // candidates and failures.
  if (!r.download || found.empty()) {
    if (ctx.json) std::cout << json << "}\n";
    return links_status;
  }

  std::vector<Task> tasks;
  for (const auto& f : found) tasks.push_back(new_task(f.name, f.size, f.link, f.password, r.folder, f.direct));
  TerminalDownloads downloads(engine_options(r.options), r.options.limit_rate);
  const TerminalRun run = downloads.run(tasks);

  if (ctx.json) {
    json += ",\"saved\":[";
    for (size_t i = 0; i < run.arrived.size(); ++i) json += (i ? "," : "") + json_quote(utf8(local_path_of(run.arrived[i])));
    // failed counts every found file that did not arrive, stopped ones included, not only those in
    // run.failed.
    json += "],\"failed\":" + std::to_string(static_cast<int>(found.size() - run.arrived.size())) + "}";
    std::cout << json << "\n";
  } else {
    for (const Task& t : run.arrived) print_line(local_path_of(t));
  }
  // A download status other than kOk wins over the link status; link failures decide the status
  // only when every download arrived.
  const int status = downloads_status(run);
  if (status != kOk) return status;
  return links_status;
}

}  // namespace quarrow::cli
