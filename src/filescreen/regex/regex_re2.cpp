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
