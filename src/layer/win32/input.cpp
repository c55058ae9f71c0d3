// Standard input is not paged in this build: the program starts as it does with a console.
#include "layer/input.h"

bool StandardInputIsData() {
  return false;
}

int StartInputStore(const char*, char*, size_t) {
  return 50;  // not supported
}

bool IsInputStore(const char*) {
  return false;
}

void SetInputArrival(void (*)()) {}

bool InputEnded(int* code) {
  if (code) *code = 0;
  return true;
}

bool AwaitFirstInput(int32_t) {
  return true;
}
