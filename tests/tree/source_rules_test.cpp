// What builds where, read off the include lines: src/core links no Qt and knows
// nothing of the windows or the terminal; src/daemon (the remote API) sees the
// core and itself, and only the terminal program and gui/app use it; a window
// folder of src/gui sees the core, gui/common and itself, and only gui/app
// puts the windows together.
// Files stay small, and a non-ASCII literal in the core is always a Text (_t).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;  // relative to src/, with "/"
  std::string text;
};

std::vector<Source> sources() {
  std::vector<Source> out;
  const fs::path root = fs::path(QUARROW_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.push_back({fs::relative(entry.path(), root).generic_string(), text.str()});
  }
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return out;
}

std::vector<std::string> quoted_includes(const std::string& text) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re", std::regex::multiline);
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

bool includes_qt(const std::string& text) {
  static const std::regex qt(R"re(^\s*#\s*include\s*<Q[A-Za-z]*(/[A-Za-z]+)?>)re", std::regex::multiline);
  return std::regex_search(text, qt);
}

std::string folder_of(const std::string& path) {  // "gui/download/x.h" -> "gui/download"
  const size_t first = path.find('/');
  const size_t second = path.find('/', first + 1);
  return second == std::string::npos ? path.substr(0, first) : path.substr(0, second);
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The string literals of a source, comments and character literals skipped,
// each with what follows its closing quote.
struct Literal {
  std::string body;
  std::string suffix;
  int line;
};
std::vector<Literal> string_literals(const std::string& s) {
  std::vector<Literal> out;
  int line = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') ++line;
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      ++line;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      line += static_cast<int>(std::count(s.begin() + i, s.begin() + (end == std::string::npos ? s.size() : end), '\n'));
      i = end == std::string::npos ? s.size() : end + 1;
      continue;
    }
    if (s[i] == '\'') {
      for (++i; i < s.size() && s[i] != '\''; ++i)
        if (s[i] == '\\') ++i;
      continue;
    }
    if (s[i] != '"') continue;
    if (i > 0 && s[i - 1] == 'R') {  // a raw literal R"delim( … )delim"
      const size_t open = s.find('(', i);
      const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
      const size_t end = s.find(close, open);
      std::string body = s.substr(open + 1, end - open - 1);
      line += static_cast<int>(std::count(body.begin(), body.end(), '\n'));
      i = end + close.size() - 1;
      out.push_back({body, s.substr(i + 1, 2), line});
      continue;
    }
    std::string body;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] == '\\') body += s[i++];
      body += s[i];
    }
    out.push_back({body, s.substr(i + 1, 2), line});
  }
  return out;
}

TEST(SourceRules, IncludesFollowTheBuildTargets) {
  const std::vector<Source> all = sources();
  ASSERT_GT(all.size(), 50u);
  for (const Source& src : all) {
    SCOPED_TRACE(src.path);
    const std::string folder = folder_of(src.path);
    if (starts_with(src.path, "core/")) EXPECT_FALSE(includes_qt(src.text)) << "the core links no Qt";
    if (starts_with(src.path, "cli/")) EXPECT_FALSE(includes_qt(src.text)) << "the terminal program links no Qt";
    if (starts_with(src.path, "daemon/")) EXPECT_FALSE(includes_qt(src.text)) << "the remote API links no Qt";
    for (const std::string& inc : quoted_includes(src.text)) {
      SCOPED_TRACE(inc);
      if (starts_with(src.path, "core/")) {
        EXPECT_TRUE(starts_with(inc, "core/")) << "the core includes only the core";
      } else if (starts_with(src.path, "daemon/")) {
        EXPECT_TRUE(starts_with(inc, "core/") || starts_with(inc, "daemon/")) << "the remote API includes the core and itself";
      } else if (starts_with(src.path, "cli/")) {
        EXPECT_TRUE(starts_with(inc, "core/") || starts_with(inc, "cli/") || starts_with(inc, "daemon/"));
      } else if (folder == "gui/app") {
        EXPECT_TRUE(starts_with(inc, "core/") || starts_with(inc, "gui/") || starts_with(inc, "daemon/"));
      } else if (starts_with(src.path, "gui/")) {
        EXPECT_TRUE(starts_with(inc, "core/") || starts_with(inc, "gui/common/") || starts_with(inc, folder + "/"))
            << "a window folder sees the core, gui/common and itself";
      }
    }
  }
}

TEST(SourceRules, FilesStaySmall) {
  for (const Source& src : sources()) {
    const auto lines = std::count(src.text.begin(), src.text.end(), '\n');
    EXPECT_LE(lines, 500) << src.path;
  }
}

// In the core every string is a Text in GB18030: a literal that is not ASCII
// (UTF-8 in the source) becomes one only through _t.
TEST(SourceRules, NonAsciiLiteralsInTheCoreAreTexts) {
  for (const Source& src : sources()) {
    if (!starts_with(src.path, "core/")) continue;
    for (const Literal& lit : string_literals(src.text)) {
      const bool ascii = std::all_of(lit.body.begin(), lit.body.end(), [](char c) { return (c & 0x80) == 0; });
      if (!ascii) EXPECT_EQ(lit.suffix, "_t") << src.path << ":" << lit.line << ": \"" << lit.body << "\"";
    }
  }
}

}  // namespace
