// Blowfish, the engine's block cipher: 64-bit blocks, 16 rounds, used in CBC
// mode for encrypted tables and encrypted remote traffic.
//
// Invariant: every buffer is one CBC chain that starts at InitBlock; the
// chain is reset after each buffer, so equal plaintext buffers give equal
// ciphertexts and no chaining state survives between buffers.
// A cipher state is mutated by every block operation (LastBlock): one state
// must not be used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuxtor {

// The cipher state, handed around as an opaque block of BlowfishDataSize bytes.
struct TBlowfishData {
  uint8_t InitBlock[8];       // initial vector of the CBC chain
  uint8_t LastBlock[8];       // current chaining block
  uint32_t SBoxM[4][256];     // the four key-dependent S-boxes
  uint32_t PBoxM[18];         // the key-dependent P-array
};

inline constexpr uint32_t BlowfishDataSize = 4184;
static_assert(sizeof(TBlowfishData) == BlowfishDataSize);

// Runs the published key schedule for `key_size` bytes at `key` (taken
// cyclically; 0 bytes leaves the P-array unkeyed) and sets InitBlock and
// LastBlock to the 8 bytes at `iv`, or to zeros when `iv` is null.
void BFInit(TBlowfishData& state, const void* key, uint32_t key_size, const void* iv);

// One block, no chaining; halves are big-endian words. `in` may equal `out`.
void BFEncryptECB(const TBlowfishData& state, const void* in, void* out);
void BFDecryptECB(const TBlowfishData& state, const void* in, void* out);

// CBC: out = E(in XOR LastBlock), LastBlock = out. `in` may equal `out`.
void BFEncrypt(TBlowfishData& state, const void* in, void* out);
// CBC: out = D(in) XOR LastBlock, LastBlock = in. `in` may equal `out`.
void BFDecrypt(TBlowfishData& state, const void* in, void* out);

// Restarts the chain: LastBlock = InitBlock.
void BFReset(TBlowfishData& state);

// out[i] = a[i] XOR b[i] for `length` bytes; `out` may be `a` or `b`.
void XorBlock(const void* a, const void* b, void* out, size_t length);

// The engine's default cipher hooks. `state` is a TBlowfishData.

// Allocates a zeroed state with std::calloc (the receiver frees it with
// std::free, as DeAllocMem does), keys it with no IV and reports its size.
void BlowfishCryptoInit(const void* key, uint32_t key_size, void*& state, uint32_t& state_size);
// BFEncrypt / BFDecrypt of the 8-byte block in place.
void BlowfishEncryptBlock(void* state, void* block);
void BlowfishDecryptBlock(void* state, void* block);
// BFReset.
void BlowfishCryptoReset(void* state);

// Buffer rule with the default hooks: the first size / 8 blocks in order,
// the last size % 8 bytes left plain, then the chain reset in every case.
void BlowfishEncryptBuffer(void* state, void* buffer, uint32_t size);
void BlowfishDecryptBuffer(void* state, void* buffer, uint32_t size);

}  // namespace nuxtor
