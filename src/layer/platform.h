// The platform's defaults and conventions: one record, defined by each back-end, so that nothing
// above the layer asks which platform it is.
#pragma once
#include <cstddef>

struct PlatformDefaults {
  char switchCharacter;  // starts an option: "/" on Win32, "-" on POSIX
  // Win32 runs the options together (collected with nothing between them, and VANTREXFLAGS loses
  // its blanks); on POSIX each option is a word of its own.
  bool optionsRunTogether;
  // Besides --help, an argument that asks for the help text ("/?", the Win32 console's way); null
  // for none.
  const char* helpQuestion;
  // Added to the message of a bad option (on POSIX, where --help lists the options); null for none.
  const char* badOptionHint;
  bool posixHelpPages;  // the help pages in POSIX terms: its option words, variables and wording
  const char* shell;    // when SHELL names none
  const char* editor;   // when no option names one
  bool editorFromEnvironment;  // VISUAL, else EDITOR, come before that default
  const char* tempVariable;    // read when TMP is not set; null for none
  const char* tempDirectory;   // when no variable names one
  // Entries run through the shell: their upper-case extensions (a null ends the list) and the
  // options given to the shell before the entry's name (null for none).
  const char* scriptExtensions[3];
  const char* scriptOptions;
  // Program names compared without regard to case and kept upper case (Win32); a case-sensitive
  // file system keeps the case they were given.
  bool upperCasePrograms;
  // Paths are shown in the system's own form ("/a/b", the drive left out) rather than the
  // program's ("C:\a\b"), and a typed "~" or "~/" at the start of a path stands for $HOME.
  bool posixPaths;
  struct Archiver {
    const char* extension;
    const char* program;
    const char* listOptions;
  };
  Archiver archivers[7];
};
extern const PlatformDefaults platformDefaults;

inline char SwitchCharacter() {
  return platformDefaults.switchCharacter;
}
// Writes a text of the program's own (CP437) to standard output, converted for the platform;
// false when it could not all be written.
bool WriteStandardOutput(const char* text);
// The same for a message about the run (the one at exit, a refused command line): standard
// error where that is the convention, else standard output.
void WriteDiagnostic(const char* text);
// The command line that clears the user's screen and prints the hint before a command shell.
const char* ShellHintCommand();
// Why the console could not be taken over, for the message at exit; empty when nothing more is
// known.
const char* ConsoleRefusal();
// Replaces main's arguments where the system has them in a fuller form than the C runtime gives
// (the wide command line of Win32); otherwise leaves them.
void SystemArguments(int* argc, char*** argv);
// A command-line argument in the program's own form, as the names of a listing are (so every name
// the listing shows can be given); 0, or 206 when it does not fit out. Three bytes for each byte
// of the argument, and one, always do.
int ArgumentText(const char* argument, char* out, size_t outSize);
// Whether texts of the user's locale are UTF-8 (the File Screen's text mode starts from it).
bool LocaleTextIsUtf8();
