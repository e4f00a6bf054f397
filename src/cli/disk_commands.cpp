/*
 * Runs the commands that read and edit the disk: ls, mkdir, rm, describe, rename, share and
 * passwd. Apart from ls's folder id, arguments and ids are checked before require_login, so a
 * wrong command line fails with the usage status without contacting the service. Each command then
 * calls disk operations and checks the JSON answer through parse_answer, expect_zt_one or
 * expect_zt_not_zero. Output is tab-separated fields or a line of text, or JSON when ctx.json is
 * set.
 */
#include <iostream>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "core/disk/disk_entry.h"
#include "core/disk/disk_ops.h"
#include "core/disk/listing.h"
#include "core/share/share_texts.h"
#include "core/text/codepage.h"
#include "core/text/text_search.h"

namespace quarrow::cli {
namespace {

// low and high are inclusive bounds on the number of arguments.
void need_args(const Context& ctx, size_t low, size_t high, const char* usage) {
  if (ctx.args.size() < low || ctx.args.size() > high) fail(kUsage, std::string("usage: quarrow-cli ") + usage);
}

// Folders, then files: id (a folder's with "/" after it), name, size and
// time, sizes written as everywhere else in the program ("1.5 KB").
Text shown_id(const disk::DiskEntry& e) { return e.folder ? e.id + Text("/") : e.id; }

// A folder's time is printed empty.
void print_entries(const std::vector<disk::DiskEntry>& entries) {
  for (const disk::DiskEntry& e : entries)
    print_fields({shown_id(e), e.name, disk::size_text_of(e.size), e.folder ? Text() : e.time});
}

void print_entries_json(const std::vector<disk::DiskEntry>& entries) {
  bool first = true;
  std::cout << "[";
  for (const disk::DiskEntry& e : entries) {
    std::cout << (first ? "" : ",");
    first = false;
    std::cout << "\n  {\"id\":" << json_quote(utf8(shown_id(e))) << ",\"name\":" << json_quote(utf8(e.name))
              << ",\"folder\":" << (e.folder ? "true" : "false")
              << ",\"size\":" << json_quote(utf8(disk::size_text_of(e.size)))
              << ",\"time\":" << json_quote(utf8(e.folder ? Text() : e.time)) << "}";
  }
  // An empty list prints [] on one line; otherwise each entry stands on a line of its own.
  std::cout << (first ? "]\n" : "\n]\n");
}

// The share text of a file or folder, as the share dialog shows it.
Text share_text(const DiskId& target) {
  Text answer = target.folder ? disk::get_folder_info(target.id) : disk::get_file_share_info(target.id);
  util::JsonDoc doc = parse_answer(answer);
  share::ShareInfo info = share::read_share_info(doc, true, target.folder, 1);
  if (info.failure) fail(kFailed, *info.failure);
  Text text = target.folder ? share::folder_share_text(info.url, info.on, info.password)
                            : share::file_share_text(info.url, info.on, info.password);
  // CRLF line breaks become LF for both the terminal and the JSON output.
  return util::replace_all(text, "\r\n", "\n");
}

}  // namespace

int cmd_ls(Context& ctx) {
  need_args(ctx, 0, 1, "ls [FOLDER_ID]");
  require_login();
  // With no argument, the listing is of folder -1; a given id is always taken as a folder.
  Text folder = ctx.args.empty() ? Text("-1") : parse_disk_id(ctx.args[0], true).id;
  const disk::DiskListing listing = disk::list_folder_entries(folder);
  if (listing.state == disk::PageState::kUnreachable) fail_transport();
  if (listing.state == disk::PageState::kLoggedOut)
    fail(kNotLoggedIn, "the log-in has expired: run  quarrow-cli login ACCOUNT");
  // A file list cut short is no listing: an empty folder must not be printed for it.
  if (listing.files_end == disk::PagesEnd::no_answer) fail_transport();
  if (listing.files_end == disk::PagesEnd::not_understood)
    fail_not_understood("the service's file list is not one (an HTML page, or JSON cut short)");
  if (listing.files_end == disk::PagesEnd::refused) {
    // A page of the list refused: the folder is not whole, and must not be printed as if it were.
    const Text& why = listing.files_refusal;
    // A refusal containing the text searched for here is reported as an expired log-in, status 3.
    // Any other refusal gets status 1, with a stock reason when the service gave none.
    if (util::contains(why, "登录"_t))
      fail(kNotLoggedIn, "the file list was cut short, the log-in has expired (" + utf8(why) +
                             "): run  quarrow-cli login ACCOUNT");
    fail(kFailed, "the file list was cut short: " + utf8(why.empty() ? Text("the service refused a page") : why));
  }
  if (ctx.json)
    print_entries_json(listing.entries);
  else
    print_entries(listing.entries);
  return kOk;
}

int cmd_mkdir(Context& ctx) {
  need_args(ctx, 2, 3, "mkdir PARENT_ID NAME [DESCRIPTION]");
  Text parent = parse_disk_id(ctx.args[0], true).id;
  require_login();
  util::JsonDoc answer = expect_zt_one(
      disk::create_folder(parent, text_of(ctx.args[1]), ctx.args.size() > 2 ? text_of(ctx.args[2]) : Text()));
  if (ctx.json) std::cout << "{\"info\":" << json_quote(utf8(answer.get_text("info"))) << "}\n";
  else print_line(answer.get_text("info"));
  return kOk;
}

int cmd_rm(Context& ctx) {
  if (ctx.args.empty()) fail(kUsage, "usage: quarrow-cli rm ID... (files 123, folders 123/)");
  std::vector<DiskId> targets;
  // All ids are parsed before logging in, so one malformed id stops the command before anything is
  // deleted.
  for (const auto& arg : ctx.args) targets.push_back(parse_disk_id(arg));
  require_login();
  int status = kOk;
  // Each id is tried even after an earlier one failed.
  for (size_t i = 0; i < targets.size(); ++i) {
    const DiskId& t = targets[i];
    try {
      util::JsonDoc answer =
          expect_zt_one(t.folder ? disk::delete_folder(t.id) : disk::delete_file(t.id));
      // Text output names each id as it was typed, next to the service's info. With JSON, only the
      // overall result is printed, after the loop.
      if (!ctx.json) print_fields({text_of(ctx.args[i]), answer.get_text("info")});
    } catch (const CommandError& e) {
      std::cerr << escape_for_terminal(ctx.args[i]) << ": " << escape_for_terminal(e.message, true) << '\n';
      // A refusal is 1; what went wrong on the way (statuses 4 to 8) outranks it.
      if (status == kOk || status == kFailed) status = e.status;
    }
  }
  if (ctx.json) std::cout << "{\"ok\":" << (status == kOk ? "true" : "false") << "}\n";
  return status;
}

int cmd_describe(Context& ctx) {
  need_args(ctx, 2, 2, "describe ID DESCRIPTION");
  DiskId target = parse_disk_id(ctx.args[0]);
  Text description = text_of(ctx.args[1]);
  require_login();
  // A folder keeps its name: edit_folder looks up what it is not given.
  Text answer = target.folder ? disk::edit_folder(target.id, std::nullopt, description)
                              : disk::set_file_description(target.id, description);
  util::JsonDoc doc = expect_zt_not_zero(answer);
  if (ctx.json) std::cout << "{\"info\":" << json_quote(utf8(doc.get_text("info"))) << "}\n";
  else print_line(doc.get_text("info"));
  return kOk;
}

int cmd_rename(Context& ctx) {
  need_args(ctx, 2, 2, "rename FOLDER_ID/ NAME");
  DiskId target = parse_disk_id(ctx.args[0], true);  // files cannot be renamed on the disk
  require_login();
  // The description is left to edit_folder with nullopt, as describe leaves the name.
  util::JsonDoc doc = expect_zt_not_zero(disk::edit_folder(target.id, text_of(ctx.args[1]), std::nullopt));
  if (ctx.json) std::cout << "{\"info\":" << json_quote(utf8(doc.get_text("info"))) << "}\n";
  else print_line(doc.get_text("info"));
  return kOk;
}

int cmd_share(Context& ctx) {
  need_args(ctx, 1, 1, "share ID");
  DiskId target = parse_disk_id(ctx.args[0]);
  require_login();
  Text text = share_text(target);
  if (ctx.json) std::cout << "{\"share\":" << json_quote(utf8(text)) << "}\n";
  else print_line(text);
  return kOk;
}

int cmd_passwd(Context& ctx) {
  need_args(ctx, 2, 3, "passwd ID on|off [PASSWORD]");
  DiskId target = parse_disk_id(ctx.args[0]);
  const std::string& state = ctx.args[1];
  if (state != "on" && state != "off") fail(kUsage, "usage: quarrow-cli passwd ID on|off [PASSWORD]");
  // on becomes "1" and off becomes "0", the values the disk operations are given.
  Text on_off = state == "on" ? "1" : "0";
  require_login();
  std::optional<Text> password;
  if (ctx.args.size() > 2) password = text_of(ctx.args[2]);
  Text answer;
  if (target.folder) {
    answer = disk::set_folder_password(target.id, on_off, password);
  } else {
    // Setting a file's password needs one even when none was given, so the current one is read
    // from the share info's info.pwd. A folder is simply passed the absent optional.
    if (!password) password = expect_zt_one(disk::get_file_share_info(target.id)).get_text("info.pwd");
    answer = disk::set_file_password(target.id, on_off, *password);
  }
  util::JsonDoc doc = expect_zt_one(answer);
  if (ctx.json) std::cout << "{\"info\":" << json_quote(utf8(doc.get_text("info"))) << "}\n";
  else print_line(doc.get_text("info"));
  return kOk;
}

}  // namespace quarrow::cli
