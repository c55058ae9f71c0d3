// Helpers shared by the Win32 back-end files: names between the program's form and the wide
// calls, and the last error.
//
// The program's form of a wide text is UTF-8. A unit that cannot be shown (a control, the marker
// glyph U+2302 itself, a surrogate without its pair) is written as the marker byte 0x7F and two
// upper-case hex digits for each byte of its UTF-8 form (a lone surrogate as the three bytes of
// its generalised form), as the POSIX back-end does for bytes; the form decodes back to exactly
// the original units, so every listed name reaches the same file again. In a listed name the
// characters that the calls reserve (\ / : * ? " < > |, which a Unix name under Wine may hold)
// are escaped too, and so is a last dot or blank (which the calls drop), and a text holding such
// an escaped character is refused (123): the calls could only take it as a path to another file. A
// name whose form does not fit a find record is listed cut, followed by the marker, "#" and a
// 64-bit hash of the name; a path component of that form is found again by listing its directory,
// and refused when two entries share it.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Path buffers in UTF-16 units, counted as the system counts MAX_PATH, with room for a pattern
// put after a path. The one limit of a path given to the calls is that of the system: fewer than
// MAX_PATH units (its zero makes the MAX_PATH), checked where a text becomes a wide path.
constexpr size_t kWinPathSize = MAX_PATH + 8;
constexpr size_t kWinPathLimit = MAX_PATH;
constexpr size_t kListedNameSize = 256;  // a find record's name

// The last-error value, never 0 after a call that reported failure.
int LastCode();
// A program text or path as the wide text of the W calls; 0, 206 when it needs more than outUnits
// units or kWinPathLimit (its zero included), 123 when it is not a text of the program's form, or
// the code of finding a hash form's entry (2 or 3 when there is none, 87 when it names two).
int WideText(const char* text, WCHAR* out, size_t outUnits);
// The same for texts of any length (command lines), without hash forms; 0 or 123.
int WideString(const char* text, std::wstring* out);
// A wide text from the W calls in the program's form. out gets the units that fit whole (and a
// zero, when outSize > 0); returns the length the whole form needs.
size_t ProgramText(const WCHAR* wide, char* out, size_t outSize);
// A command line split as CommandLineToArgvW splits it, each argument in the program's form;
// null when that cannot be done. The arguments stay for the rest of the run.
char** ProgramArguments(const WCHAR* commandLine, int* argc);
// The name of a find record: the program's form, or the hash form where that does not fit.
void ListedName(const WCHAR* wide, char* out, size_t outSize);
// Packs a UTC file time as the local date and time words of a find record.
void PackFileTime(const FILETIME& utc, uint16_t* date, uint16_t* time);

struct WorkHooks;
// The one file copy, between wide paths (dest: the full destination name), through a private
// temporary file moved over dest only when whole; refuses a copy onto itself. durable: flushed
// to the disk before it is placed. 0 or a code (kWorkStopped when the hooks stopped it).
int CopyFileWide(const WCHAR* source, const WCHAR* dest, int replace, bool durable,
                 WorkHooks* hooks);
// A symbolic link copied as the link (CopyFileExW's COPY_FILE_COPY_SYMLINK).
int CopyLinkWide(const WCHAR* source, const WCHAR* dest, WorkHooks* hooks);
// Whether the file or link at dest is kept rather than replaced by the copy of source: the
// hooks' question, where they ask one. A kept entry counts as skipped.
bool KeepExisting(WorkHooks* hooks, const WCHAR* source, const WCHAR* dest);
// The source's wide path and the destination targetDir\NAME, as DosCopy forms it.
int DestinationWide(const char* name, const char* targetDir, WCHAR* source, WCHAR* dest);
