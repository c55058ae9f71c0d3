// The one file copy in-process, without any progress line: the base the terminal's copy is set
// against (tree: the tree copy likewise, for looking into its time).
//   usage: tree_bench_tool copy|tree SOURCE TARGET_DIR   prints the seconds it took.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "layer/files.h"

int main(int argc, char** argv) {
  const bool tree = argc == 4 && strcmp(argv[1], "tree") == 0;
  if (argc != 4 || (!tree && strcmp(argv[1], "copy") != 0)) {
    fprintf(stderr, "usage: tree_bench_tool copy|tree SOURCE TARGET_DIR\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  int rc =
      tree ? DosCopyTree(argv[2], argv[3], nullptr) : DosCopyFile(argv[2], argv[3], 1, nullptr);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    fprintf(stderr, "copy failed: %d\n", rc);
    return 1;
  }
  printf("%.6f\n", seconds);
  return 0;
}
