// Fuzzes splitting, joining and the display forms of file specifications, with and without
// resolving against the file system (read-only queries only).
#include <cstdint>
#include <cstring>

#include "layer/screen.h"
#include "services/paths.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every part, however it was filled, is a terminated string within its buffer.
void CheckPart(const char* part, size_t size) {
  Check(memchr(part, 0, size) != nullptr);
}

// A display form fits its buffer and takes at most `cells` cells of the screen (a character may
// take several bytes).
void CheckForm(const char* form, int cells) {
  CheckPart(form, 80);
  Check(TextWidth(form, strlen(form)) <= cells);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int resolve = data[0] & 1;
  ++data;
  --size;
  // The input is a spec, or with a zero byte in it, name and extension parts for a join.
  char spec[kPathSize];
  size_t n = size < sizeof spec - 1 ? size : sizeof spec - 1;
  memcpy(spec, data, n);
  spec[n] = 0;

  char drive[8], dir[kPathSize], name[kNameSize], ext[kNameSize];
  SplitSpec(spec, drive, dir, name, ext, resolve);
  CheckPart(drive, 3);
  CheckPart(dir, sizeof dir);
  CheckPart(name, sizeof name);
  CheckPart(ext, sizeof ext);

  char joined[kPathSize];
  JoinPathParts(joined, drive, dir, name, ext, resolve);
  CheckPart(joined, sizeof joined);
  CheckPart(drive, 3);
  CheckPart(dir, sizeof dir);

  // Long parts from the raw input: the join must fit or come back empty.
  char longName[kNameSize];
  size_t m = size < sizeof longName - 1 ? size : sizeof longName - 1;
  memcpy(longName, data, m);
  longName[m] = 0;
  JoinPathParts(joined, drive, dir, longName, longName, resolve);
  CheckPart(joined, sizeof joined);
  Check(joined[0] == 0 || strlen(joined) >= strlen(longName));

  char shortForm[80], longForm[80];
  DisplayForms(spec, shortForm, longForm);
  CheckForm(shortForm, 19);
  CheckForm(longForm, 51);
  DisplayForms(joined, shortForm, longForm);
  CheckForm(shortForm, 19);
  CheckForm(longForm, 51);

  char base[kNameSize], withDot[kNameSize], withoutDot[kNameSize];
  SplitExtension(longName, base, withDot, withoutDot);
  Check(strlen(base) + strlen(withDot) == strlen(longName));
  return 0;
}
