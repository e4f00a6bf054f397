// quarrow-cli: the disk from a terminal, sharing the desktop program's
// configuration and saved log-in.
#include <cstring>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "core/config/config_store.h"

namespace {

// Printed to stdout for -h or --help, and to stderr when no command is given. It is the only
// description of commands such as login, ls, put, daemon and the remote ones, whose handlers are
// only dispatched to here.
constexpr char kHelp[] = R"(Usage: quarrow-cli [--json] COMMAND [ARGUMENTS]

The disk from a terminal. Shares the configuration and the saved log-in of the
desktop program (the file "config" in its run directory).

Ids: a file is written as its number (123), a folder with a slash (123/), as
"ls" prints them. The root folder is -1.

Account:
  The password and the session cookie are kept in the desktop's keyring
  (Secret Service) when one runs. While it waits on its prompt, Ctrl-C at
  "login" keeps them in the configuration file instead.
  login ACCOUNT [--password-stdin]   log in and remember the log-in; the password
                                     is asked without echo, or read from stdin
  logout                             log out: the saved session goes, the
                                     remembered password stays (for the
                                     desktop program's log-in window)
  whoami                             the account of the saved log-in

Disk:
  ls [FOLDER_ID]                     folders, then files: id, name, size, time
  mkdir PARENT_ID NAME [DESCRIPTION] create a folder
  rm ID...                           delete files and folders
  describe ID DESCRIPTION            set the description of a file or folder
  rename FOLDER_ID NAME              rename a folder
  share ID                           the share link, with its password when on
  passwd ID on|off [PASSWORD]        switch the share password; without PASSWORD
                                     the current one is kept

Download:
  get SHARE_LINK... [-p PASSWORD|-p -|--password-stdin] [-o DIR] [-c N]
      [-j N] [--tries N]             download shared files into DIR (default:
                                     the current folder); prints each file's
                                     path. "-p -" asks for the share password
                                     (read from stdin when it is no terminal),
                                     --password-stdin reads it from stdin: a
                                     password on the command line shows in ps
  get --id FILE_ID... [-o DIR] [-c N] [-j N] [--tries N]
                                     the same for files of the logged-in disk
  get --id FOLDER_ID/ [-o DIR]       a folder of the disk with its whole tree:
                                     DIR/FOLDER/SUB/FILE, empty folders too,
                                     listed folder by folder as the files come
                                     down. What cannot be taken (a listing that
                                     loops, a name the file system cannot hold,
                                     more than 64 levels) is said on stderr and
                                     skipped, and the status is then 1

  -c N, --connections N              fetch each file over N connections at
                                     once, 1 to 8 (default: the desktop's
                                     "分段下载", else 1); a server that does
                                     not allow it gets one connection
  --limit-rate RATE                  at most RATE bytes a second over every
                                     connection and file of the command, in
                                     curl's form: 500K, 2M, 1G (1024-based);
                                     0 for none. Also for import --download
                                     and put
  -j N, --jobs N                     fetch N files at once, 1 to 8 (default:
                                     the desktop's "同时下载", else 1); on a
                                     terminal, one progress line per file
  --tries N                          tries of each file, 1 to 100 (default 5):
                                     a connection refused, broken or timed
                                     out, a busy server (5xx, 429) and an
                                     expired direct link are tried again
                                     after 1, 2, 4, 8 s (a Retry-After up to
                                     60 s is honoured), resuming from what
                                     arrived

  Of several files, those that arrived are printed and each one that failed
  is named on stderr with its reason ("NAME 下载失败：reason"); the status is
  then 1 when others arrived.
  Ctrl-C stops a download and keeps the partial file; the same command resumes
  it. A file of the same name that the download did not start is never touched:
  the new one is saved as "NAME (1).EXT", unless that file is the one asked for
  whole (no partial record beside it, the server's size): then it is skipped
  ("已存在，跳过") and its path printed.

Import:
  import FILE|- [--download [-o DIR] [-c N] [-j N] [--tries N]]
                                     read share texts from FILE or stdin as
                                     they are sent: share links (a password
                                     after "密码", "提取码" or "访问码" on the
                                     link's line or the next), folder share
                                     links and direct URLs; prints every file
                                     found: name, size, share link, password,
                                     direct URL. Links that give no file are
                                     named on stderr ("LINK: reason"), and the
                                     status is then 1, or 4 when the service
                                     could not be reached. --download fetches
                                     them into DIR (default: the current
                                     folder), each over N connections, N files
                                     at once (-c, -j, --tries as for get), and
                                     prints each saved path. Names
                                     lose a ".ke" suffix when the desktop's
                                     "智能处理ke扩展名" is on.

Remote (the download list of a running daemon, or of the desktop program
with 设置 "远程控制" on, found through the run directory):
  daemon [--listen ADDR:PORT] [-o DIR] [--origin URL]...
                                     keep the download list without a display
                                     and serve its API and web page on
                                     ADDR:PORT (default 127.0.0.1:7391; port 0
                                     takes a free one); prints the page's
                                     address with its token, logs to stderr,
                                     saves into DIR (default: the desktop's
                                     "固定下载储存位置" when on, else
                                     ~/Downloads); SIGTERM saves the list and
                                     ends, the next start resumes it.
                                     --origin: the address a TLS proxy in
                                     front serves the page at, whose pages
                                     may use the API too
  add FILE|-                         hand share texts to the running program;
                                     prints each task made: id, state,
                                     percent, size, name; links that gave no
                                     file are named on stderr (status 1)
  tasks                              the download list, then the completed one
  pause [TASK...]                    pause the tasks (every one without ids)
  resume [TASK...]                   start them again (every one without ids)
  remove TASK...                     take tasks off the lists

Upload:
  put FILE|DIR... [--folder FOLDER_ID] [--limit-rate RATE]
                                     upload files into the folder (default: the
                                     root), as many at once as the desktop's
                                     "同时上传" (default 2); prints each file
                                     with the service's answer, in the order
                                     given. A folder goes with its tree into
                                     folders of the same names, made on the
                                     disk or found there. Files of more than
                                     100 MiB and empty files are refused,
                                     said on stderr before anything is sent.

Options:
  --json                             machine-readable output
  -h, --help                         this text
  --version                          the program's version

Output is tab-separated; errors go to stderr. Control characters and
bidirectional controls in names and messages from the service are shown
escaped (\e, \r, \n, \t, \u202e), and a backslash doubled (\\); --json
output keeps them exact.

Exit status:
  0    success
  1    the service refused, or a transfer failed (an error status, the
       local file or disk); of several files, some failed and others arrived
  2    wrong usage
  3    not logged in, or the log-in expired
  4    the service could not be reached, or the connection broke off
       (a download says "连接中断")
  5    timed out: no connection in time, or under 1 KB/s for 30 s
  6    the server's certificate was refused
  7    an answer refused: too large, or too many redirects
  8    an answer not understood (a page where data was expected, a web page
       instead of the file)
  9    add, tasks, pause, resume, remove: nothing keeps the run directory's
       download list, or the program keeping it serves no API
  10   daemon: another program keeps the run directory's download list
  130  stopped by Ctrl-C (a download, a wait on the keyring)

A download of one file (get, or import --download of one) that fails exits
with its failure's status, 1, 4, 5, 6, 7 or 8, and says what failed.
)";

}  // namespace

// Every argument is scanned before dispatch. -h, --help and --version act wherever they appear,
// even after a command. --json and --password-stdin are taken out at any position, the first other
// argument is the command, and the rest go to the command in their order. For example, "get --json
// LINK -o d" gives command get, args LINK, -o, d, and json on.
int main(int argc, char** argv) {
  using namespace quarrow::cli;
  Context ctx;
  std::string command;
  bool password_stdin = false;
  // A command's option placed before the command becomes the command itself: "-o x get" names "-o"
  // as the command and ends as an unknown command.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help returns before anything else is checked or any configuration is touched, so
    // "quarrow-cli bogus --help" still prints help with status kOk.
    if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      return kOk;
    }
    if (arg == "--version") {
      // QUARROW_VERSION is pasted between the string literals, so it has to expand to a string
      // literal itself.
      std::cout << "quarrow-cli " QUARROW_VERSION "\n";
      return kOk;
    }
    // These two are global switches: each one is set for every command, and what it changes is up
    // to the command that reads it.
    if (arg == "--json") ctx.json = true;
    else if (arg == "--password-stdin") password_stdin = true;
    else if (command.empty()) command = arg;
    else ctx.args.push_back(arg);
  }
  // Only the dispatch is guarded. A CommandError thrown by any command ends here, with its message
  // on stderr and its status as the exit status.
  try {
    // Reached when no argument was given, or only --json and --password-stdin were.
    if (command.empty()) {
      std::cerr << kHelp;
      return kUsage;
    }
    // Stale temporaries are cleared only once a command is about to run; help, version and a
    // missing command leave the configuration alone.
    quarrow::config::remove_stale_temporaries();
    // The flag is stored in the context for commands that read it there, such as get's password
    // handling, and is also passed to login directly.
    ctx.password_stdin = password_stdin;
    // Commands are matched exactly and case-sensitively, one comparison after another, so their
    // order does not change which handler runs.
    if (command == "login") return cmd_login(ctx, password_stdin);
    if (command == "logout") return cmd_logout(ctx);
    if (command == "whoami") return cmd_whoami(ctx);
    if (command == "ls") return cmd_ls(ctx);
    if (command == "mkdir") return cmd_mkdir(ctx);
    if (command == "rm") return cmd_rm(ctx);
    if (command == "describe") return cmd_describe(ctx);
    if (command == "rename") return cmd_rename(ctx);
    if (command == "share") return cmd_share(ctx);
    if (command == "passwd") return cmd_passwd(ctx);
    if (command == "get") return cmd_get(ctx);
    if (command == "put") return cmd_put(ctx);
    if (command == "import") return cmd_import(ctx);
    if (command == "daemon") return cmd_daemon(ctx);
    if (command == "add") return cmd_add(ctx);
    if (command == "tasks") return cmd_tasks(ctx);
    if (command == "pause") return cmd_pause(ctx);
    if (command == "resume") return cmd_resume(ctx);
    if (command == "remove") return cmd_remove(ctx);
    // The name comes straight from argv and can hold control characters, so it is escaped before
    // it reaches the terminal. An unknown command exits with the same status as wrong usage.
    std::cerr << "unknown command: " << escape_for_terminal(command) << "\n(quarrow-cli --help lists the commands)\n";
    return kUsage;
  } catch (const CommandError& e) {
    // The message may carry text from the service, so it is escaped before printing.
    std::cerr << "quarrow-cli: " << escape_for_terminal(e.message, true) << '\n';
    return e.status;
  }
}
