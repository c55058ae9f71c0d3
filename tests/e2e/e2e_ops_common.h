// Shared steps of the entry-operation end-to-end tests: a session of the program in one
// directory, selecting the n-th entry and answering questions.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace ops_e2e {

struct Session {
  e2e::Terminal t;
  std::vector<std::string> writable;  // besides the test's temporary directories
  // Starts the program on dir (also its working directory); waits for the listing to show
  // firstName.
  bool Open(const std::string& dir, const std::string& firstName,
            std::vector<std::string> options = {}, std::vector<std::string> env = {}) {
    e2e::StartOptions o;
    o.args = std::move(options);
    o.args.push_back(dir);
    o.env = std::move(env);
    o.env.push_back("TZ=UTC");
    o.cwd = dir;
    o.writable = writable;
    return t.Start(o) && t.WaitForScreenContains(firstName);
  }
  // The listing starts with ".." (entry 0 here); n counts the entries after it.
  bool Select(int n) {
    if (!t.Key("Home")) return false;
    for (int i = 0; i < n; ++i)
      if (!t.Key("Down")) return false;
    return true;
  }
  // Types key and waits for the question (or message) text to show.
  bool Ask(std::string_view key, std::string_view text) {
    return t.Type(key) && t.WaitForScreenContains(text);
  }
  bool Answer(std::string_view typed, std::string_view then) {
    return t.Type(typed) && t.Key("Enter") && t.WaitForScreenContains(then);
  }
  int Marks() const {
    std::string s = t.Text();
    int n = 0;
    for (size_t p = s.find("\u221a"); p != std::string::npos; p = s.find("\u221a", p + 1)) ++n;
    return n;
  }
  bool Quit() { return t.Key("F10") && t.WaitExit().code == 0; }
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace ops_e2e
