// MD5 message digest (RFC 1321): the engine's one digest, used for the
// signature stamp, password digests, record hashes and copy markers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuxtor {

// Working state of an incremental digest.
struct TMD5Context {
  uint32_t State[4];   // the four chaining words A, B, C, D
  uint32_t Count[2];   // message length in bits, low word first
  uint8_t Buffer[64];  // input not yet making up a whole 64-byte block
};

// The 16 digest bytes in standard order (word A little-endian first).
using TMD5Digest = std::array<uint8_t, 16>;

// Zeroes the context and loads the standard initial words.
void MD5Init(TMD5Context& context);

// Feeds `length` bytes at `input`. REQUIRES: MD5Init since the last MD5Final.
void MD5Update(TMD5Context& context, const void* input, size_t length);

// Pads, appends the length, writes the digest and zeroes the context.
void MD5Final(TMD5Digest& digest, TMD5Context& context);

// Digest of `length` bytes at `buffer`.
TMD5Digest MD5Buffer(const void* buffer, size_t length);

// Digests of `count` buffers of `length` bytes each (`buffers[i]` into
// `digests[i]`), as MD5Buffer gives them, several worked side by side.
void MD5Buffers(const uint8_t* const* buffers, size_t count, size_t length, TMD5Digest* digests);

// Digest of the bytes of `text` (single-byte text, no terminator).
TMD5Digest MD5String(std::string_view text);

// 32 upper-case hexadecimal digits, two per byte, in byte order.
std::string MD5DigestToString(const TMD5Digest& digest);

// True when all 16 bytes are equal.
bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b);

}  // namespace nuxtor
