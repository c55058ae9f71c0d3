/*
 * Lets SystemArguments adjust the arguments, then returns ProgramMain's result as exit status.
 */
#include "frame/frame.h"
#include "layer/platform.h"

int main(int argc, char** argv) {
  SystemArguments(&argc, &argv);
  return ProgramMain(argc, argv);
}
