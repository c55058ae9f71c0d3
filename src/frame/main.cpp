#include "frame/frame.h"
#include "layer/platform.h"

#ifdef VANTREX_TEST_SEAMS
#include <cstdint>
#include <cstdlib>

#include "layer/faults.h"

namespace {
// Only in the program the tests build, never in the user's: VANTREX_SLOW_COPY=bytes,millis slows
// every copy as a slow disk would, so that the progress line and Esc can be seen through the
// terminal.
void TakeTestSeams() {
  const char* slow = std::getenv("VANTREX_SLOW_COPY");
  if (!slow) return;
  char* rest = nullptr;
  const unsigned long bytes = std::strtoul(slow, &rest, 10);
  const unsigned long millis = *rest == ',' ? std::strtoul(rest + 1, nullptr, 10) : 0;
  SlowCopies(uint32_t(bytes), uint32_t(millis));
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef VANTREX_TEST_SEAMS
  TakeTestSeams();
#endif
  SystemArguments(&argc, &argv);
  return ProgramMain(argc, argv);
}
