// Collecting the command line into the options text and the one file specification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "layer/platform.h"

namespace {

// Runs CollectArguments over a table of command lines and checks the result code, the joined
// options text and the one file specification. Collect puts a program name in front of a row's
// arguments, builds a writable argv from them and fills both output buffers with junk before the
// call. In the rows, leading options are joined with single blanks and the first other argument
// becomes the specification. Result 1 stands for arguments left over, 2 for one that did not fit,
// and 2 wins when both apply.
struct ArgsCase {
  const char* what;
  std::vector<std::string> args;  // after the program name
  std::string options, spec;
  int result;
};

// The array sizes set the limits the table probes: 79 characters of options and 255 of
// specification, each with one byte kept for the terminator.
struct Collected {
  char options[80];
  char spec[256];
  int result;
};

Collected Collect(const std::vector<std::string>& args) {
  std::vector<std::string> owned = {"vantrex"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  // These pointers lead into the strings of owned, so owned must not grow or change after this
  // loop.
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  Collected c;
  // Left-overs of an earlier call must not show through.
  std::fill(std::begin(c.options), std::end(c.options), 'x');
  std::fill(std::begin(c.spec), std::end(c.spec), 'y');
  char* outputs[2] = {c.options, c.spec};
  const int sizes[2] = {int(sizeof c.options), int(sizeof c.spec)};
  c.result = CollectArguments(int(owned.size()), argv.data(), 2, outputs, sizes);
  return c;
}

TEST(FrameArgs, CollectTable) {
  // The rows spell their options with '-', so their expected results hold only under that switch
  // character.
  ASSERT_EQ(SwitchCharacter(), '-');
  const std::string fits79 = "-E" + std::string(77, 'e');
  const std::string spec255(255, 's');
  const ArgsCase cases[] = {
      {"nothing", {}, "", "", 0},
      {"only options", {"-D3", "-W+"}, "-D3 -W+", "", 0},
      {"options then a specification", {"-D3", "-W+", "/etc"}, "-D3 -W+", "/etc", 0},
      {"a specification alone", {"/etc"}, "", "/etc", 0},
      {"a value holding / and -",
       {"-E/usr/bin/vim~-p~", "x.txt"},
       "-E/usr/bin/vim~-p~",
       "x.txt",
       0},
      {"-- ends the options", {"--", "-odd-name"}, "", "-odd-name", 0},
      {"options, --, then a name", {"-D3", "--", "-odd-name"}, "-D3", "-odd-name", 0},
      {"-- and nothing after it", {"-D3", "--"}, "-D3", "", 0},
      {"an option after the specification", {"/etc", "-D3"}, "", "/etc", 1},
      {"an extra argument", {"-D3", "a", "b"}, "-D3", "a", 1},
      {"two names, no options", {"a", "b"}, "", "a", 1},
      {"options exactly filling the buffer", {fits79}, fits79, "", 0},
      {"a specification of 255 characters", {spec255}, "", spec255, 0},
      // Too long for a buffer: the whole argument is refused, never cut into another name.
      {"one option too long", {fits79 + "e", "x.txt"}, "", "x.txt", 2},
      {"the blank pushes it over", {"-D3", "-E" + std::string(75, 'e')}, "-D3", "", 2},
      {"a specification too long", {"-D3", spec255 + "s"}, "-D3", "", 2},
      {"too long and left over", {spec255 + "s", "b"}, "", "", 2},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.what);
    Collected got = Collect(c.args);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(std::string(got.options), c.options);
    EXPECT_EQ(std::string(got.spec), c.spec);
  }
}

}  // namespace
