// What the reload of a file Kestrune rewrote (request 1026) remembers between requests: for
// each buffer whose last reload completed, the size and a 128-bit digest of the file's bytes
// as that reload left them and of the text it gave the editor. Kestrune sends 1026 again for
// a file it did not write since; the reload is skipped only while both are as they were.
// Digests, not bytes: a unit may be megabytes, and a long session reloads many.
#pragma once

#include "Platform/Rtl/Types.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace krx {

// The size of some bytes and a keyed 128-bit hash of them (two independent 64-bit lanes).
// Not a cryptographic hash; the key is drawn once per process, so that another program cannot
// prepare bytes that collide with a file's.
struct TTextDigest {
  std::uint64_t Size = 0;
  std::uint64_t Lanes[2] = {0, 0};
  friend bool operator==(const TTextDigest &, const TTextDigest &) = default;
};
TTextDigest DigestOf(std::string_view bytes);

class TKestruneReloads {
public:
  // Whether the last completed reload of the buffer's file left these bytes in the file and
  // this text in the editor.
  bool Unchanged(const String &BufferName, const TTextDigest &FileBytes,
                 const TTextDigest &EditorText) const;
  void Completed(const String &BufferName, const TTextDigest &FileBytes,
                 const TTextDigest &EditorText);
  // Whether a completed reload of the buffer's file is remembered: only then are digests worth
  // taking for Unchanged.
  bool Remembers(const String &BufferName) const { return FDone.contains(BufferName); }
  void Forget(const String &BufferName) { FDone.erase(BufferName); }
  std::size_t Count() const { return FDone.size(); }
  // More are forgotten at once: each costs a few bytes, but one per file ever reloaded should
  // not pile up in a long session.
  static constexpr std::size_t MaxFiles = 1024;

private:
  struct TDone {
    TTextDigest FileBytes, EditorText;
  };
  std::unordered_map<String, TDone> FDone;
};

} // namespace krx
