#include "layer/win32/win32_common.h"

#include <cstring>
#include <memory>
#include <vector>

#include "layer/cp437.h"
#include "layer/text.h"

namespace {
// NeedsEscape covers this value too, so in ProgramText's output the byte only ever starts a form:
// U+007F itself becomes the marker and "7F".
constexpr unsigned char kMarker = 0x7F;
constexpr uint32_t kMarkerGlyph = 0x2302;
const char kHex[] = "0123456789ABCDEF";
constexpr size_t kHashFormSize = 18;  // marker, "#", 16 hex digits

bool IsSurrogate(uint32_t code) {
  return code >= 0xD800 && code <= 0xDFFF;
}

// Controls would act on the console or hide in a name; a real marker glyph would make one name
// look like another.
bool NeedsEscape(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == kMarkerGlyph || IsSurrogate(code);
}

// What the Win32 calls take as separators, a drive, a stream or wildcards: a name holding one
// (a Unix name seen through Wine) is listed with it escaped, and the escaped form is refused, so
// it is never split into a path that names another file.
bool Reserved(uint32_t code) {
  return code != 0 && code < 0x80 && strchr("\\/:*?\"<>|", int(code));
}

// The calls drop a name's trailing dots and blanks ("a." opens "a"): in a listed name the last
// one is escaped, and refused as the reserved characters are.
bool Dropped(uint32_t code) {
  return code == '.' || code == ' ';
}
bool EscapedLast(const WCHAR* name, size_t i) {
  if (name[i + 1] || !Dropped(name[i])) return false;
  return !(name[0] == '.' && (i == 0 || (i == 1 && name[1] == '.')));  // "." and ".."
}

// The program's form of a wide text; with name set, reserved characters are escaped too.
size_t ProgramForm(const WCHAR* wide, char* out, size_t outSize, bool name);

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of the text with the marker forms decoded; false for a broken form or the form of a
// reserved character.
bool Unescaped(const char* text, std::string* bytes) {
  bytes->clear();
  for (const char* p = text; *p; ++p) {
    if (static_cast<unsigned char>(*p) != kMarker) {
      bytes->push_back(*p);
      continue;
    }
    int high = HexValue(p[1]);
    int low = high < 0 ? -1 : HexValue(p[2]);
    uint32_t byte = uint32_t(high * 16 + low);
    if (low < 0 || Reserved(byte) || Dropped(byte)) return false;
    bytes->push_back(char(high * 16 + low));
    p += 2;
  }
  return true;
}

// UTF-8, where a surrogate in its three-byte form stands for itself (an escaped lone one), into
// UTF-16 units; false for bytes that are no such form.
template <typename Put>
bool DecodeWide(const std::string& bytes, Put put) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    uint32_t code;
    int k = DecodeUtf8(s + i, n - i, &code);
    if (k <= 0) {
      // Takes ED A0..BF 80..BF, the surrogate range: ED A0 80 gives 0xD000 | 0x20 << 6 = 0xD800.
      if (n - i < 3 || s[i] != 0xED || (s[i + 1] & 0xE0) != 0xA0 || (s[i + 2] & 0xC0) != 0x80)
        return false;
      code = 0xD000 | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      k = 3;
    }
    if (code >= 0x10000) {
      put(WCHAR(0xD800 + ((code - 0x10000) >> 10)));
      put(WCHAR(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      put(WCHAR(code));
    }
    i += size_t(k);
  }
  return true;
}

}  // namespace

int LastCode() {
  DWORD code = GetLastError();
  // A failure that left no error code must still not return 0, which callers read as success.
  return code ? int(code) : 87;
}

namespace {
int PlainWide(const char* text, WCHAR* out, size_t outUnits) {
  std::string bytes;
  if (!Unescaped(text, &bytes)) return ERROR_INVALID_NAME;
  size_t used = 0;
  bool fits = true;
  bool valid = DecodeWide(bytes, [&](WCHAR unit) {
    if (used + 1 < outUnits)
      out[used++] = unit;
    else
      fits = false;
  });
  if (outUnits) out[used] = 0;
  if (!valid) return ERROR_INVALID_NAME;
  return fits && outUnits && used < kWinPathLimit ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

// "#" is no hex digit, so this pair cannot be confused with an escaped byte.
bool HasHashForm(const char* text, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i)
    if (static_cast<unsigned char>(text[i]) == kMarker && text[i + 1] == '#') return true;
  return false;
}

uint64_t NameHash(const WCHAR* name) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the units' bytes
  for (const WCHAR* p = name; *p; ++p) {
    hash = (hash ^ (*p & 0xFF)) * 0x100000001b3ull;
    hash = (hash ^ (*p >> 8)) * 0x100000001b3ull;
  }
  return hash;
}

// The one entry of the directory (a wide path ending in a separator, or empty for the current
// one) whose listed name is the component; 0, 2 when none is, 87 when two are.
int ResolveHashForm(const std::wstring& dir, const std::string& component, std::wstring* name) {
  std::wstring pattern = dir + L"*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return ERROR_PATH_NOT_FOUND;
  int matches = 0;
  do {
    char listed[kListedNameSize];
    ListedName(data.cFileName, listed, sizeof listed);
    // The search goes on after a match, since only a full pass shows that no second entry shares
    // the listed name.
    if (component == listed && ++matches == 1) *name = data.cFileName;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  if (matches == 0) return ERROR_FILE_NOT_FOUND;
  return matches == 1 ? 0 : ERROR_INVALID_PARAMETER;  // two names share it: refused, not guessed
}
}  // namespace

void ListedName(const WCHAR* wide, char* out, size_t outSize) {
  if (outSize <= kHashFormSize + 1) {
    if (outSize) out[0] = 0;
    return;
  }
  if (ProgramForm(wide, out, outSize, true) < outSize) return;
  ProgramForm(wide, out, outSize - kHashFormSize, true);
  size_t used = strlen(out);
  uint64_t hash = NameHash(wide);
  out[used++] = char(kMarker);
  out[used++] = '#';
  for (int shift = 60; shift >= 0; shift -= 4) out[used++] = kHex[(hash >> shift) & 15];
  out[used] = 0;
}

int WideText(const char* text, WCHAR* out, size_t outUnits) {
  size_t length = strlen(text);
  if (!HasHashForm(text, length)) return PlainWide(text, out, outUnits);
  std::wstring path;
  for (const char* p = text; *p;) {
    const char* start = p;
    while (*p && *p != '\\' && *p != '/') ++p;
    std::string component(start, size_t(p - start));
    std::wstring part;
    if (HasHashForm(component.data(), component.size())) {
      if (int code = ResolveHashForm(path, component, &part))
        return code == ERROR_FILE_NOT_FOUND && *p ? ERROR_PATH_NOT_FOUND : code;
      for (WCHAR unit : part)
        if (Reserved(unit)) return ERROR_INVALID_NAME;
      if (!part.empty() && Dropped(part.back()) && part != L"." && part != L"..")
        return ERROR_INVALID_NAME;
    } else if (int code = WideString(component.c_str(), &part)) {
      return code;
    }
    path += part;
    if (*p) path += WCHAR(*p++);
  }
  if (path.size() + 1 > outUnits || path.size() >= kWinPathLimit) return ERROR_FILENAME_EXCED_RANGE;
  memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return 0;
}

// Has no directory to search, so a hash form fails here as an invalid name.
int WideString(const char* text, std::wstring* out) {
  out->clear();
  std::string bytes;
  if (!Unescaped(text, &bytes)) return ERROR_INVALID_NAME;
  return DecodeWide(bytes, [&](WCHAR unit) { out->push_back(unit); }) ? 0 : ERROR_INVALID_NAME;
}

namespace {
size_t ProgramForm(const WCHAR* wide, char* out, size_t outSize, bool name) {
  size_t used = 0, needed = 0;
  bool full = outSize == 0;
  // Whether a character hides depends on its neighbours: the whole text is decoded first.
  std::vector<char32_t> chars;
  for (size_t i = 0; wide[i]; ++i) {
    uint32_t code = wide[i];
    if (code >= 0xD800 && code < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    chars.push_back(IsSurrogate(code) ? 0 : char32_t(code));
  }
  std::unique_ptr<bool[]> hidden(new bool[chars.size() + 1]());
  MarkHiddenInName(chars.data(), chars.size(), hidden.get());
  size_t index = 0;
  for (size_t i = 0; wide[i];) {
    uint32_t code = wide[i];
    size_t units = 1;
    if (code >= 0xD800 && code < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(wide[i + 1]) - 0xDC00);
      units = 2;
    }
    char utf8[4];
    int length;
    if (IsSurrogate(code)) {
      utf8[0] = char(0xE0 | (code >> 12));
      utf8[1] = char(0x80 | ((code >> 6) & 0x3F));
      utf8[2] = char(0x80 | (code & 0x3F));
      length = 3;
    } else {
      length = EncodeUtf8(code, utf8);
    }
    char form[12];
    size_t formLength = 0;
    if (hidden[index++] || NeedsEscape(code) ||
        (name && (Reserved(code) || EscapedLast(wide, i)))) {
      for (int j = 0; j < length; ++j) {
        unsigned char b = static_cast<unsigned char>(utf8[j]);
        form[formLength++] = char(kMarker);
        form[formLength++] = kHex[b >> 4];
        form[formLength++] = kHex[b & 15];
      }
    } else {
      memcpy(form, utf8, size_t(length));
      formLength = size_t(length);
    }
    if (!full && used + formLength < outSize) {
      memcpy(out + used, form, formLength);
      used += formLength;
    } else {
      full = true;
    }
    needed += formLength;
    i += units;
  }
  if (outSize) out[used] = 0;
  return needed;
}
}  // namespace

size_t ProgramText(const WCHAR* wide, char* out, size_t outSize) {
  return ProgramForm(wide, out, outSize, false);
}

void PackFileTime(const FILETIME& utc, uint16_t* date, uint16_t* time) {
  FILETIME local;
  WORD d = 0, t = 0;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToDosDateTime(&local, &d, &t)) {
    *date = d;
    *time = t;
  } else {
    *date = (1 << 5) | 1;  // 1 January 1980, the earliest packed date
    *time = 0;
  }
}
