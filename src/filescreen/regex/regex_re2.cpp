// Regular expressions over RE2: linear-time matching, so no pattern can hang the search. RE2's
// prefilter names the literal texts a match needs; the search scans the file for one of them
// and runs the expression only on the lines that hold it.
#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <cstring>
#include <string>
#include <vector>

#include "filescreen/regex/regex.h"
#include "layer/text.h"

struct Regex {
  explicit Regex(const std::string& pattern, const RE2::Options& options) : re(pattern, options) {}
  RE2 re;
  char literal[32] = "";
  static constexpr int kMostExact = 8;
  char exact[kMostExact][32] = {};
  int exactCount = 0;
};

namespace {
constexpr int kMinAtom = 3;
constexpr size_t kMaxLiteral = 30;

RE2::Options Options(bool caseSensitive, bool utf8) {
  RE2::Options options;
  // A byte is a character, or the text is UTF-8 (a byte outside it matches no character).
  options.set_encoding(utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  options.set_case_sensitive(caseSensitive);
  options.set_log_errors(false);  // standard error is the terminal
  return options;
}

bool Ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c == '\r' || c == '\n') return false;
  return true;
}

// The longest atom without which the expression cannot match. The prefilter's atoms are lower
// case; only ASCII ones are taken: the scan folds them as the engine does in either encoding
// (in UTF-8 with the KELVIN SIGN and the LONG S), where the foldings of other letters could
// differ between the two.
void PickLiteral(const std::string& pattern, const RE2::Options& options, char* out) {
  re2::FilteredRE2 filter(kMinAtom);
  int id = 0;
  if (filter.Add(pattern, options, &id) != RE2::NoError) return;
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (!Ascii(atoms[i]) || atoms[i].size() > kMaxLiteral) continue;
    if (best != SIZE_MAX && atoms[i].size() <= atoms[best].size()) continue;
    // Required: with every other atom present but this one, the expression is ruled out.
    std::vector<int> others, potential;
    for (size_t k = 0; k < atoms.size(); ++k)
      if (k != i) others.push_back(int(k));
    filter.AllPotentials(others, &potential);
    if (potential.empty()) best = i;
  }
  if (best == SIZE_MAX) return;
  size_t n = 0;
  for (char c : atoms[best]) out[n++] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  out[n] = 0;
}
// The runs of plain ASCII characters of a case-sensitive expression that lie outside every group,
// class and repetition: each is in every match as it stands. An expression with an alternative,
// a flag, a quoted stretch or an escape that names a character by its code is not read, nor is a
// brace that opens no repetition: a run read there could be one no match needs.
void PickExact(const char* p, Regex* re) {
  if (strchr(p, '|') || strstr(p, "(?") || strstr(p, "\\Q")) return;
  std::string run;
  int depth = 0;
  auto keep = [&] {
    if (depth == 0 && run.size() >= size_t(kMinAtom) && re->exactCount < Regex::kMostExact) {
      // A longer run holds its first kMaxLiteral characters too.
      CopyText(re->exact[re->exactCount++], kMaxLiteral + 1, run.substr(0, kMaxLiteral).c_str());
    }
    run.clear();
  };
  auto digits = [&](size_t i) {
    while (p[i] >= '0' && p[i] <= '9') ++i;
    return i;
  };
  for (size_t i = 0; p[i];) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '*' || c == '+' || c == '?' || c == '{') {
      if (c == '{') {
        size_t j = digits(i + 1);
        if (j == i + 1) return;
        if (p[j] == ',') j = digits(j + 1);
        if (p[j] != '}') return;
        i = j + 1;
      } else {
        ++i;
      }
      // The repeated character is not held as it stands.
      if (!run.empty()) run.pop_back();
      keep();
    } else if (c == '\\') {
      keep();
      const char e = p[i + 1];
      if (e == 0 || (e >= '0' && e <= '9') || e == 'x' || e == 'p' || e == 'P' || e == 'C') return;
      i += 2;
    } else if (c == '[') {
      keep();
      ++i;
      if (p[i] == '^') ++i;
      if (p[i] == ']') ++i;
      while (p[i] && p[i] != ']') {
        if (p[i] == '\\' && p[i + 1]) {
          i += 2;
        } else if (p[i] == '[' && p[i + 1] == ':') {
          const char* close = strstr(p + i + 2, ":]");
          if (!close) return;
          i = size_t(close - p) + 2;
        } else {
          ++i;
        }
      }
      if (!p[i]) return;
      ++i;
    } else if (c == '(' || c == ')') {
      keep();
      depth += c == '(' ? 1 : -1;
      if (depth < 0) return;
      ++i;
    } else if (c == '.' || c == '^' || c == '$' || c < 0x20 || c >= 0x7F) {
      keep();
      ++i;
    } else {
      run += char(c);
      ++i;
    }
  }
  keep();
}
}  // namespace

bool RegexAvailable() {
  return true;
}

Regex* CompileRegex(const char* pattern, bool caseSensitive, char* error, size_t errorSize,
                    bool utf8) {
  RE2::Options options = Options(caseSensitive, utf8);
  Regex* re = new Regex(pattern, options);
  if (!re->re.ok()) {
    CopyText(error, errorSize, re->re.error().c_str());
    delete re;
    return nullptr;
  }
  PickLiteral(pattern, options, re->literal);
  if (caseSensitive) PickExact(pattern, re);
  return re;
}

void FreeRegex(Regex* re) {
  delete re;
}

bool RegexFind(const Regex* re, const uint8_t* text, size_t length, size_t from, size_t to,
               size_t* start, size_t* end) {
  if (from > to || to > length) return false;
  re2::StringPiece whole(reinterpret_cast<const char*>(text), length), match;
  if (!re->re.Match(whole, from, to, RE2::UNANCHORED, &match, 1)) return false;
  *start = size_t(match.data() - whole.data());
  *end = *start + match.size();
  return true;
}

const char* RegexLiteral(const Regex* re) {
  return re->literal;
}

int RegexExactTexts(const Regex* re, const char** texts, int most) {
  int n = 0;
  for (; n < re->exactCount && n < most; ++n) texts[n] = re->exact[n];
  return n;
}
