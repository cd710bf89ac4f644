// The reload's memory between requests, and the digest it compares by.
#include "KR4expt/KestruneReloads.h"

#include <bit>
#include <cstring>
#include <random>

namespace krx {

namespace {

// The 64-bit finaliser of MurmurHash3: every input bit reaches every output bit.
constexpr std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

struct TDigestKey {
  std::uint64_t Seeds[2];
  TDigestKey() {
    std::random_device device;
    for (std::uint64_t &seed : Seeds)
      seed = (std::uint64_t{device()} << 32) ^ device();
  }
};

const TDigestKey &DigestKey() {
  static const TDigestKey key; // drawn on first use, not at load
  return key;
}

} // namespace

TTextDigest DigestOf(std::string_view bytes) {
  const TDigestKey &key = DigestKey();
  // Two lanes with their own seeds, multipliers and rotations: a collision must meet both.
  std::uint64_t a = key.Seeds[0], b = key.Seeds[1];
  const auto take = [&a, &b](std::uint64_t word) {
    a = std::rotl((a ^ word) * 0x9E3779B97F4A7C15ULL, 29);
    b = std::rotl((b + word) * 0xD6E8FEB86659FD93ULL, 37) ^ (b >> 17);
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    take(word);
  }
  // The tail, with its length, so that "a" and "a\0" differ.
  std::uint64_t tail = 0;
  if (at < bytes.size()) // an empty view may have no data at all
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  take(tail ^ (std::uint64_t{bytes.size() - at} << 59));
  TTextDigest digest;
  digest.Size = bytes.size();
  digest.Lanes[0] = Mix(a ^ bytes.size());
  digest.Lanes[1] = Mix(b + Mix(a));
  return digest;
}

bool TKestruneReloads::Unchanged(const String &BufferName, const TTextDigest &FileBytes,
                                 const TTextDigest &EditorText) const {
  const auto done = FDone.find(BufferName);
  return done != FDone.end() && done->second.FileBytes == FileBytes &&
         done->second.EditorText == EditorText;
}

void TKestruneReloads::Completed(const String &BufferName, const TTextDigest &FileBytes,
                                 const TTextDigest &EditorText) {
  if (FDone.size() >= MaxFiles && !FDone.contains(BufferName))
    FDone.clear();
  FDone.insert_or_assign(BufferName, TDone{FileBytes, EditorText});
}

} // namespace krx
