// Start-up settings on Win32: options start with "/" and run together, the defaults are the DOS
// programs, and VANTREXFLAGS loses its blanks.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "frame/configure.h"
#include "layer/device.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "state/archivers.h"
#include "state/state.h"

// Checks how ConfigureSettings turns the environment and the command line into the program's
// global settings. The tests go through Settle, which fills VANTREXFLAGS and optionsText, resets
// some globals and hands back the status, 0 for success. They then read the globals directly, or
// look up archiver rows through Row. The fixture swaps in a memory console device and deletes the
// variables first, so the machine's own TMP or SHELL cannot change the results.
int ConfigureSettings();

namespace {
const char* kVariables[] = {"VANTREXFLAGS", "TMP", "SHELL"};

struct W32Options : ::testing::Test {
  void SetUp() override {
    savedDevice = consoleDevice;
    InstallMemoryDevice(25);
    // A null value deletes the variable, which is not the same as setting it to an empty string.
    for (const char* v : kVariables) SetEnvironmentVariableA(v, nullptr);
  }
  void TearDown() override {
    for (const char* v : kVariables) SetEnvironmentVariableA(v, nullptr);
    consoleDevice = savedDevice;
  }
  // A null flags leaves VANTREXFLAGS as it is, so a caller that loops must delete it itself. TMP
  // and SHELL have to be set before the call.
  int Settle(const char* flags, const char* commandLine) {
    if (flags) SetEnvironmentVariableA("VANTREXFLAGS", flags);
    CopyText(optionsText, commandLine);
    pendingMessage[0] = 0;
    modeFlags = 0;
    screenRows = 25;
    screenCols = 80;
    return ConfigureSettings();
  }
  const ConsoleDevice* savedDevice = nullptr;
};

std::string Row(const char* ext) {
  const ArchiverRow* row = FindArchiver(ext);
  return row ? std::string(row->program) + "|" + row->listOptions : "none";
}

TEST_F(W32Options, DefaultsAreTheDosPrograms) {
  ASSERT_EQ(Settle(nullptr, ""), 0) << pendingMessage;
  EXPECT_STREQ(editorName, "EDIT.COM");
  EXPECT_STREQ(shellName, "COMMAND.COM");
  EXPECT_EQ(Row(".ZIP"), "PKUNZIP.EXE|-v");
  EXPECT_EQ(Row(".ARC"), "ARC.EXE|-v");
  EXPECT_EQ(Row(".LZH"), "LHA.EXE|l /v /o");
  EXPECT_EQ(Row(".RAM"), "LOADRAM2.EXE|/G /Q");
  EXPECT_EQ(Row(".TAR"), "TAR.EXE|-tvf");
  EXPECT_STREQ(tempDir, ".\\");
}

TEST_F(W32Options, EnvironmentAndCommandLine) {
  SetEnvironmentVariableA("TMP", "C:\\TEMP");
  SetEnvironmentVariableA("SHELL", "CMD.EXE /Q");
  // In /E the first "~" ends the program name and the later ones become blanks, and the text is
  // put in upper case: "notepad~-a~-b~" gives NOTEPAD and "-A -B ".
  ASSERT_EQ(Settle("/D3 /B-", "/D1/Enotepad~-a~-b~"), 0) << pendingMessage;
  EXPECT_EQ(dirColumns, 1);  // the command line comes last
  EXPECT_FALSE(IsSet(Mode::Beep));
  EXPECT_STREQ(tempDir, "C:\\TEMP\\");
  EXPECT_STREQ(shellName, "CMD.EXE");
  EXPECT_STREQ(editorName, "NOTEPAD");
  EXPECT_STREQ(editorOptions, "-A -B ");
}

struct Failure {
  const char* flags;
  const char* commandLine;
  const char* message;
};

TEST_F(W32Options, BadOptionsNameTheirSource) {
  // "/D 9" fails on its range, not on its blank, while "D3" fails for want of a slash. Messages
  // quote the letter as typed, so 'q' stays small.
  const Failure cases[] = {
      {nullptr, "/Q", "Invalid option 'Q' in command line input"},
      {nullptr, "/D3/q", "Invalid option 'q' in command line input"},
      {nullptr, "/T0", "Invalid tab length in command line input"},
      {nullptr, "/P10", "Invalid message clear pause seconds in command line input"},
      {nullptr, "/X3", "Invalid execute program type in command line input"},
      {nullptr, "/1G0", "Invalid border color attribute in command line input"},
      {nullptr, "/1ABC", "Invalid character 'C' in options in command line input"},
      {nullptr, "/Kfx", "Invalid character 'x' in sort key string \"fx\" in command line input"},
      {nullptr, "/Czip~pkunzip.exe~", "Invalid archive utility spec in command line input"},
      {"D3", "", "Invalid character 'D' in options in VANTREXFLAGS environment variable"},
      {"/D 9", "", "Invalid directory listing column count in VANTREXFLAGS environment variable"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(std::string(c.flags ? c.flags : "") + " | " + c.commandLine);
    SetEnvironmentVariableA("VANTREXFLAGS", nullptr);
    EXPECT_NE(Settle(c.flags, c.commandLine), 0);
    EXPECT_STREQ(pendingMessage, c.message);
  }
}

TEST_F(W32Options, ArchiverSpecAddsOrReplaces) {
  // The spec names the extension without its dot, the lookup with it. The last "~" leaves no blank
  // here, unlike in the editor options.
  ASSERT_EQ(Settle(nullptr, "/Czip~pkunzip.exe~-v~/Cjar~unzip.exe~-l~-q~"), 0) << pendingMessage;
  EXPECT_EQ(Row(".ZIP"), "PKUNZIP.EXE|-v");
  EXPECT_EQ(Row(".jar"), "UNZIP.EXE|-l -q");
}
}  // namespace
