#include "layer/posix/names.h"

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layer/cp437.h"
#include "layer/posix/terminal_info.h"
#include "layer/text.h"

namespace {
const char kHex[] = "0123456789ABCDEF";
constexpr uint32_t kMarkerGlyph = 0x2302;  // the glyph the marker byte shows as
constexpr size_t kHashFormSize = 18;       // marker, "#", 16 hex digits

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Lower-case digits give -1 too, so an escape has just one accepted spelling.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint64_t NameHash(const char* name) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    hash = (hash ^ *p) * 0x100000001b3ull;
  return hash;
}

// Controls would act on the terminal or hide in a name, and a real marker glyph would make one
// name look like another.
bool NeedsEscape(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == kMarkerGlyph;
}

int namesUtf8 = -1;  // -1: from the locale, at the first name

bool NamesUtf8() {
  if (namesUtf8 < 0)
    namesUtf8 = LocaleNamesUtf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")) ? 1 : 0;
  return namesUtf8 == 1;
}

// Writes the units of text that fit whole into out (NUL-terminated, when outSize > 0) and returns
// the length the complete form needs.
size_t EscapeUnits(const char* text, char* out, size_t outSize, bool nameRules) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = strlen(text), used = 0, needed = 0;
  bool full = outSize == 0;
  // Whether a character hides depends on its neighbours: the whole text is decoded first.
  std::vector<char32_t> chars;
  for (size_t i = 0; i < n;) {
    uint32_t code = 0;
    int k = DecodeUtf8(s + i, n - i, &code);
    chars.push_back(k > 0 ? char32_t(code) : 0);
    i += k > 0 ? size_t(k) : 1;
  }
  std::vector<char> hidden(chars.size() + 1, 0);
  static_assert(sizeof(bool) == sizeof(char));
  MarkHiddenInName(chars.data(), chars.size(), reinterpret_cast<bool*>(hidden.data()));
  // Without UTF-8 the terminal shows no character beyond ASCII as itself.
  const bool asciiOnly = !NamesUtf8();
  size_t index = 0;
  for (size_t i = 0; i < n;) {
    uint32_t code = 0;
    int k = DecodeUtf8(s + i, n - i, &code);
    size_t unit = k > 0 ? size_t(k) : 1;
    bool hides = hidden[index++] || (asciiOnly && code >= 0x80);
    bool shown = k > 0 && !NeedsEscape(code) && !hides;
    if (nameRules && (code == '\\' || (code == ':' && needed == 1))) shown = false;
    char form[12];
    size_t formLength = 0;
    if (shown) {
      memcpy(form, s + i, unit);
      formLength = unit;
    } else {
      for (size_t j = 0; j < unit; ++j) {
        form[formLength++] = kNameMarker;
        form[formLength++] = kHex[s[i + j] >> 4];
        form[formLength++] = kHex[s[i + j] & 15];
      }
    }
    if (!full && used + formLength < outSize) {
      memcpy(out + used, form, formLength);
      used += formLength;
    } else {
      full = true;
    }
    needed += formLength;
    i += unit;
  }
  if (outSize) out[used] = 0;
  return needed;
}

// Decodes one component or text of the program's form onto the end of out.
int DecodeInto(const char* text, size_t length, char* out, size_t outSize, size_t* used) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char bytes[4];
    int count = 1;
    if (c == static_cast<unsigned char>(kNameMarker)) {
      // Both digits must lie inside this component; the bound stops an escape cut short from
      // taking bytes past the separator.
      int high = i + 2 < length ? HexValue(text[i + 1]) : -1;
      int low = high < 0 ? -1 : HexValue(text[i + 2]);
      if (low < 0) return 123;  // never produced by ListedName
      bytes[0] = char(high * 16 + low);
      i += 2;
    } else {
      bytes[0] = char(c);
    }
    if (*used + count >= outSize) return 206;
    memcpy(out + *used, bytes, count);
    *used += count;
  }
  out[*used] = 0;
  return 0;
}

// "#" is no hex digit, so this pair cannot be mistaken for an escaped byte.
bool HasHashForm(const char* component, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i)
    if (component[i] == kNameMarker && component[i + 1] == '#') return true;
  return false;
}

// Finds the one entry of dir whose listed form is the component and appends its host name.
int ResolveHashForm(const char* dir, const char* component, size_t length, char* out,
                    size_t outSize, size_t* used) {
  if (length >= kListedNameSize) return 2;
  char wanted[kListedNameSize];
  memcpy(wanted, component, length);
  wanted[length] = 0;
  DIR* stream = opendir(dir);
  if (!stream) return 3;
  char found[kListedNameSize] = "";
  int matches = 0;
  while (dirent* entry = readdir(stream)) {
    char listed[kListedNameSize];
    // The same buffer size as the listing must be used here, because the size decides where a name
    // is cut.
    ListedName(entry->d_name, listed, sizeof listed);
    if (strcmp(listed, wanted) == 0 && ++matches == 1) CopyText(found, entry->d_name);
  }
  closedir(stream);
  if (matches == 0) return 2;
  if (matches > 1) return 87;  // two names share the form: refuse rather than guess
  size_t n = strlen(found);
  if (*used + n >= outSize) return 206;
  memcpy(out + *used, found, n + 1);
  *used += n;
  return 0;
}
}  // namespace

void SetNamesUtf8(int utf8) {
  namesUtf8 = utf8;
}

void ListedName(const char* hostName, char* out, size_t outSize) {
  if (outSize < kHashFormSize + 2) {
    if (outSize) out[0] = 0;
    return;
  }
  if (EscapeUnits(hostName, out, outSize, true) < outSize) return;
  // With outSize 256 the prefix gets a limit of 238, so at most 237 bytes; the 18 of the hash form
  // and the NUL then just fit.
  EscapeUnits(hostName, out, outSize - kHashFormSize, true);
  size_t used = strlen(out);
  uint64_t hash = NameHash(hostName);
  out[used++] = kNameMarker;
  out[used++] = '#';
  for (int shift = 60; shift >= 0; shift -= 4) out[used++] = kHex[(hash >> shift) & 15];
  out[used] = 0;
}

size_t ListedText(const char* hostText, char* out, size_t outSize) {
  return EscapeUnits(hostText, out, outSize, false);
}

int HostText(const char* text, char* out, size_t outSize) {
  size_t used = 0;
  if (outSize == 0) return 206;
  out[0] = 0;
  return DecodeInto(text, strlen(text), out, outSize, &used);
}

int HostPath(const char* path, char* out, size_t outSize) {
  if (outSize < 2) return 206;
  out[0] = 0;
  const char* p = path;
  // Only the drive is removed: "C:\a" gives "/a", while "C:a" gives the relative "a".
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    if (UpperAscii(p[0]) != 'C') return 15;
    p += 2;
    if (!*p) {
      CopyText(out, outSize, ".");
      return 0;
    }
  }
  if (!*p) return 2;
  size_t used = 0;
  if (IsSeparator(*p)) out[used++] = '/';
  out[used] = 0;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    size_t length = size_t(p - start);
    // Taken before the joining slash is added, so for "/a/b" the directory searched for b is "/a".
    // It is 0 for a first relative component, which is searched in ".".
    size_t dirEnd = used;
    if (used > 0 && out[used - 1] != '/') {
      if (used + 1 >= outSize) return 206;
      out[used++] = '/';
    }
    int code;
    if (HasHashForm(start, length)) {
      char dir[kHostPathSize] = ".";
      if (dirEnd > 0 && dirEnd < sizeof dir) {
        memcpy(dir, out, dirEnd);
        dir[dirEnd] = 0;
      }
      code = ResolveHashForm(dir, start, length, out, outSize, &used);
      if (code == 2 && *p) code = 3;  // a missing directory along the path
    } else {
      code = DecodeInto(start, length, out, outSize, &used);
    }
    if (code) return code;
  }
  // The loop drops separators at the end, so "a\" has given "a" by now and gets its slash back; a
  // bare root already has one.
  if (p > path && IsSeparator(p[-1]) && used > 0 && out[used - 1] != '/') {
    if (used + 1 >= outSize) return 206;
    out[used++] = '/';
    out[used] = 0;
  }
  return 0;
}

const char* HostBaseName(const char* hostPath) {
  const char* slash = strrchr(hostPath, '/');
  return slash ? slash + 1 : hostPath;
}

// Works on the undecoded path. A trailing separator leaves an empty last component, which gives
// false.
bool EndsInHashForm(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) last = p + 1;
  return HasHashForm(last, strlen(last));
}
