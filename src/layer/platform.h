// The platform's defaults and conventions: one record, defined by each back-end, so that nothing
// above the layer asks which platform it is.
#pragma once

struct PlatformDefaults {
  char switchCharacter;  // starts an option: "/" on Win32, "-" on POSIX
  // Win32 runs the options together (collected with nothing between them, and VANTREXFLAGS loses
  // its blanks); on POSIX each option is a word of its own.
  bool optionsRunTogether;
  const char* shell;           // when SHELL names none
  const char* editor;          // when no option names one
  bool editorFromEnvironment;  // VISUAL, else EDITOR, come before that default
  const char* tempVariable;    // read when TMP is not set; null for none
  // Entries run through the shell: their upper-case extensions (a null ends the list) and the
  // options given to the shell before the entry's name (null for none).
  const char* scriptExtensions[3];
  const char* scriptOptions;
  // Program names compared without regard to case and kept upper case (Win32); a case-sensitive
  // file system keeps the case they were given.
  bool upperCasePrograms;
  // The command line that clears the user's screen and prints the hint before a command shell.
  const char* shellHint;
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
// Writes a text of the program's own (CP437) to standard output, converted for the platform.
void WriteStandardOutput(const char* text);
