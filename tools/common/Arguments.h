// Program arguments taken as texts exactly or not at all, and the files they name read whole
// (header only: this folder is no program). An argument that is not valid UTF-8 has no exact
// String: a substitute character would make a file name name another file ('bad\xFF.pas'
// would read 'bad\uFFFD.pas').
#pragma once

#include "Platform/Rtl/Encoding.h"
#include "Platform/Rtl/Files.h"
#include "Platform/Rtl/SysUtils.h"

#include <iostream>
#include <string>

namespace krx::tool {

// The argument's text; false, with the argument and the reason said on standard error under
// the tool's name, for one that is not valid UTF-8.
inline bool TakeArgument(const char *tool, std::string_view arg, String &text) {
  if (TryUtf8ToString(arg, text))
    return true;
  std::cerr << tool << ": cannot take the argument \"" << ShownOSName(arg) << "\": it "
            << OSNameProblem(arg) << ", and names are taken exactly or not at all\n";
  return false;
}

// True when the only argument asks for the usage (`--help` or `-h`), which a tool prints on
// standard output before it exits with 0.
inline bool AsksForHelp(int argc, char **argv) {
  return argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
}

// The message of a tool that cannot read the file an argument names, the same in every tool.
inline void SayCannotRead(const char *tool, StringView fileName, const std::string &reason) {
  std::cerr << tool << ": cannot read " << StringToUtf8(fileName) << ": " << reason << "\n";
}

// An editor buffer is held whole in memory, twice while decoding (bytes, then UTF-16): a file
// past the bound the IDE side reads is refused rather than let a device or a runaway file
// exhaust memory.
inline constexpr Int64 MaxSourceFileSize = MaxReadFileSize;

// Reads a regular file of at most MaxSourceFileSize bytes whole. On failure `error` says why.
// Folders, devices and pipes are refused without waiting on them.
inline bool ReadRegularFileBytes(const String &fileName, std::string &bytes, std::string &error) {
  TReadResult read = ReadRegularFile(FileNameToOS(fileName), MaxSourceFileSize);
  if (!read.Ok()) {
    error = StringToUtf8(read.Reason());
    return false;
  }
  bytes = std::move(read.Bytes);
  return true;
}

// Reads the file a program argument names (a script, a list of files) as ReadRegularFileBytes
// does, the name taken exactly. False, with the name and the reason said on standard error
// under the tool's name, when the name is not valid UTF-8 or the file cannot be read.
inline bool ReadArgumentFile(const char *tool, std::string_view arg, std::string &bytes) {
  String fileName;
  if (!TakeArgument(tool, arg, fileName))
    return false;
  std::string error;
  if (ReadRegularFileBytes(fileName, bytes, error))
    return true;
  SayCannotRead(tool, fileName, error);
  return false;
}

} // namespace krx::tool
