// Names and paths between the program (UTF-8 bytes, "C:\a\b") and the host (any bytes, UTF-8 by
// convention, "/a/b").
//
// A host name is shown as its own bytes where they are valid UTF-8. Any other unit (a byte that is
// not valid UTF-8, a control character, the marker's own glyph U+2302, "\", a ":" as second
// character) is shown as the marker byte 0x7F followed by the two upper-case hex digits of each of
// its bytes; so is a character that would make one name look like another (MarkHiddenInName),
// and in a locale without UTF-8 every byte beyond ASCII. 0x7F is a control, so no shown name ever
// holds it, it draws as the U+2302 glyph, and the form decodes back to exactly the original bytes.
// A form longer than a name field is shown cut, followed by the marker, "#" and a 64-bit hash of
// the host name; such a component is found again by listing its directory and comparing listed
// forms, and refused when two entries share it.
#pragma once
#include <cstddef>

constexpr char kNameMarker = '\x7F';
constexpr size_t kHostPathSize = 4096;
constexpr size_t kListedNameSize = 256;

// Whether names are shown in UTF-8: 1, 0 (every byte beyond ASCII escaped, as the terminal shows
// no such character), or -1 to take it from the locale named by the environment (the default).
void SetNamesUtf8(int utf8);
// The listed form of one host name; out holds at least kListedNameSize bytes.
void ListedName(const char* hostName, char* out, size_t outSize);
// A host text (environment value) in the program's form: valid characters kept, others escaped
// as in names; separators and ":" are kept as they are. Returns the length the whole form needs
// (what did not fit is left out, unit by unit).
size_t ListedText(const char* hostText, char* out, size_t outSize);
// A program text back to host bytes (escapes decoded); 0, or 206 when it does not fit.
int HostText(const char* text, char* out, size_t outSize);
// A program path to a host path: drive "C:" or none (15 for another drive), "\" and "/" both
// separators, each component decoded. "C:" alone is "."; a trailing separator is kept. 0 or a code.
int HostPath(const char* path, char* out, size_t outSize);
// The last component of a host path (after the last "/"), or the path itself.
const char* HostBaseName(const char* hostPath);
// Whether the last component of a program path is a hash form (it names an existing entry only).
bool EndsInHashForm(const char* path);
