/*
 * Gathers README.md and the Markdown under docs, extracts the link targets that lie outside code,
 * and tests each against the disk and, for Markdown files, against the headings of the page it
 * leads to. Pages are parsed on first use and kept for the length of one call, so a page that is
 * both checked and linked to is read once. A bad link becomes a line of text in the result, in
 * page order.
 */
#include "tests/docs/doc_links.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace kelvo_docs {
namespace {

// Text is still as written in the page, with its percent escapes and "#heading"; Image only
// selects the wording of the message.
struct Target {
  int Line = 0;
  bool Image = false;
  std::string Text;
};

// At most three leading spaces count, since four make an indented code block in Markdown. A blank
// line gives npos and is no fence.
bool IsFence(const std::string& line) {
  const size_t start = line.find_first_not_of(' ');
  return start != std::string::npos && start < 4 &&
         (line.compare(start, 3, "```") == 0 || line.compare(start, 3, "~~~") == 0);
}

// The line without its code spans, so that `a](b)` in code is no link.
std::string WithoutCode(const std::string& line) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '`') {
      out += line[i++];
      continue;
    }
    // The span ends at the same number of backticks that opened it, so the single one inside ``a `
    // b`` does not close it.
    size_t ticks = 0;
    while (i + ticks < line.size() && line[i + ticks] == '`') ++ticks;
    const size_t close = line.find(std::string(ticks, '`'), i + ticks);
    // Backticks that never close are plain text, so links after them still count.
    if (close == std::string::npos) {
      out.append(line, i, std::string::npos);
      break;
    }
    // Blanks of the same length keep the text on both sides apart; dropping the span would turn
    // "]`x`(" into a false "](".
    out.append(close + ticks - i, ' ');
    i = close + ticks;
  }
  return out;
}

// The destination of "(...)" starting at `open`: "<a b>" or up to the first
// space or the matching ")".
std::string Destination(const std::string& line, size_t open) {
  size_t i = open + 1;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '<') {
    // Angle brackets allow spaces in a path. Without the closing one the result is empty, which
    // BrokenDocLinks passes over.
    const size_t close = line.find('>', i);
    return close == std::string::npos ? std::string() : line.substr(i + 1, close - i - 1);
  }
  int depth = 0;
  std::string out;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    // What follows the space is a title, as in (page.md "Title").
    if (c == ' ') break;
    if (c == '(') ++depth;
    // The old depth is compared, then lowered: in "(a(b).md)" the first ")" meets 1 and is kept,
    // the last meets 0 and ends the link, giving "a(b).md".
    if (c == ')' && depth-- == 0) break;
    out += c;
  }
  return out;
}

void InlineTargets(const std::string& line, int number, std::vector<Target>& out) {
  for (size_t i = line.find("]("); i != std::string::npos; i = line.find("](", i + 2)) {
    // The bracket that opens this text, for the image mark before it.
    int depth = 0;
    size_t open = std::string::npos;
    // Walks left from the "]" and skips inner pairs. In "[![a](b.png)](c.md)" the second "]("
    // pairs with the very first "[", so c.md is no image, while b.png has the "!" before its own
    // bracket.
    for (size_t j = i; j-- > 0;) {
      if (line[j] == ']') ++depth;
      if (line[j] == '[' && depth-- == 0) {
        open = j;
        break;
      }
    }
    if (open == std::string::npos) continue;
    out.push_back({number, open > 0 && line[open - 1] == '!', Destination(line, i + 1)});
  }
  // Reference definitions: "[name]: target".
  const size_t start = line.find_first_not_of(' ');
  if (start != std::string::npos && start < 4 && line[start] == '[') {
    const size_t close = line.find("]:", start);
    if (close != std::string::npos) {
      std::istringstream rest(line.substr(close + 2));
      std::string target;
      // Extraction stops at white space, which leaves out a title after the target.
      rest >> target;
      if (!target.empty()) out.push_back({number, false, target});
    }
  }
  // Pictures written as HTML.
  for (size_t i = line.find("<img"); i != std::string::npos; i = line.find("<img", i + 4)) {
    const size_t src = line.find("src=\"", i);
    // A missing src makes `end` npos as well, so the one test below covers both a missing
    // attribute and a missing closing quote.
    const size_t end = src == std::string::npos ? src : line.find('"', src + 5);
    if (end != std::string::npos) out.push_back({number, true, line.substr(src + 5, end - src - 5)});
  }
}

// "a%20b" becomes "a b"; a "%" without two hex digits after it is copied unchanged.
std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasScheme(const std::string& target) {
  const size_t colon = target.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  // A slash before the colon fails this test, so "docs/a:b.md" stays a relative path.
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// Lines keeps fenced and blank lines too, so that index + 1 is the line number in the file.
struct Page {
  std::vector<std::string> Lines;
  std::set<std::string> Anchors;
};

Page ReadPage(const fs::path& path) {
  Page page;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool fenced = false;
  std::map<std::string, int> seen;
  while (std::getline(in, line)) {
    // The binary stream leaves the "\r" of CRLF files in place on every platform.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    page.Lines.push_back(line);
    if (IsFence(line)) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    // The index is also the count of "#": "### A" gives 3. "#include" has no space after it and is
    // no heading.
    const size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || text > 6 || line[text] != ' ') continue;
    std::string anchor = HeadingAnchor(line.substr(text + 1));
    // A repeated heading gets "-1", "-2", … as it does where pages are shown.
    const int count = seen[anchor]++;
    page.Anchors.insert(count == 0 ? anchor : anchor + "-" + std::to_string(count));
  }
  return page;
}

}  // namespace

// Works byte by byte, so UTF-8 letters pass through without lowering. Spaces are not merged: "A &
// B" gives "a--b".
std::string HeadingAnchor(const std::string& heading) {
  std::string out;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') {
      out += static_cast<char>(u < 0x80 ? std::tolower(u) : u);
    } else if (c == ' ') {
      out += '-';
    }
  }
  return out;
}

std::vector<std::string> BrokenDocLinks(const fs::path& root) {
  std::vector<fs::path> pages;
  if (fs::exists(root / "README.md")) pages.push_back(root / "README.md");
  if (fs::is_directory(root / "docs")) {
    for (const auto& entry : fs::recursive_directory_iterator(root / "docs")) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") pages.push_back(entry.path());
    }
  }
  // Directory iteration has no set order; sorting keeps the report stable.
  std::sort(pages.begin(), pages.end());

  std::map<fs::path, Page> read;
  // The reference stays valid while other pages are added, because std::map does not move its
  // nodes; the loop below holds `page` across such calls.
  const auto page_of = [&](const fs::path& path) -> const Page& {
    auto found = read.find(path);
    if (found == read.end()) found = read.emplace(path, ReadPage(path)).first;
    return found->second;
  };

  std::vector<std::string> broken;
  for (const fs::path& path : pages) {
    const Page& page = page_of(path);
    std::vector<Target> targets;
    bool fenced = false;
    for (size_t n = 0; n < page.Lines.size(); ++n) {
      if (IsFence(page.Lines[n])) {
        fenced = !fenced;
        continue;
      }
      if (!fenced) InlineTargets(WithoutCode(page.Lines[n]), static_cast<int>(n + 1), targets);
    }
    const std::string name = fs::relative(path, root).generic_string();
    for (const Target& target : targets) {
      if (target.Text.empty() || HasScheme(target.Text) || target.Text.starts_with("//")) continue;
      const size_t hash = target.Text.find('#');
      const std::string file = Decoded(target.Text.substr(0, hash));
      const std::string anchor = hash == std::string::npos ? std::string() : target.Text.substr(hash + 1);
      // "#heading" alone means the page itself. Normalising folds "b/../a.md" to "a.md", so both
      // spellings share one entry in `read`.
      const fs::path resolved = file.empty() ? path : (path.parent_path() / file).lexically_normal();
      const std::string where = name + ":" + std::to_string(target.Line) + ": ";
      if (!fs::exists(resolved)) {
        broken.push_back(where + (target.Image ? "missing image " : "broken link ") + target.Text);
      } else if (!anchor.empty() && resolved.extension() == ".md" && !page_of(resolved).Anchors.contains(anchor)) {
        broken.push_back(where + "missing heading " + target.Text);
      }
    }
  }
  return broken;
}

}  // namespace kelvo_docs
