// Reading a source file as the IDE's editor would hold it, for the tools that parse one
// (header only: this folder is no program).
#pragma once

#include "Arguments.h"

#include "Platform/Rtl/Files.h"
#include "Platform/Rtl/SysUtils.h"
#include "World/ClassEx.h"

#include <string>

namespace krx::tool {

// Reads a file as ReadRegularFileBytes does and decodes it by its byte-order mark, as the
// editor loads a file (no mark: the ANSI code page). `size`, when given, receives the number
// of bytes read.
inline bool ReadSourceFile(const String &fileName, String &text, std::string &error,
                           std::size_t *size = nullptr) {
  std::string bytes;
  if (!ReadRegularFileBytes(fileName, bytes, error))
    return false;
  if (size)
    *size = bytes.size();
  TTextEncoding enc;
  if (!DecodeTextBytes(reinterpret_cast<const Byte *>(bytes.data()), bytes.size(), text, enc)) {
    error = "text encoding not readable";
    return false;
  }
  return true;
}

} // namespace krx::tool
