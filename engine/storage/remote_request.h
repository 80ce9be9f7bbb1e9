// The wire form of remote requests and replies: the 27-byte header, the
// items of the body, compression, padding to 8 bytes and encipherment.
// The client session packs requests and takes replies apart with it; the
// server does the reverse with the same codec (its outgoing message is the
// reply, its incoming one the request: the two headers share one layout).
//
// Message layout (all numbers little-endian):
//   0  16  signature digest (plain)
//   16  4  total size, header and padding included, a multiple of 8 (plain)
//   20  1  compression byte
//   21  2  request code / result code
//   23  4  size of the (possibly compressed) body
//   27  ..  items: an int32 length L, then L bytes; then padding
// On an enciphered connection bytes 20 to the end are enciphered in whole
// 8-byte blocks, so the last 4 bytes stay plain.
//
// Invariants:
//  1. Every incoming message is checked before anything is allocated from
//     it: total at least 27, a multiple of 8, at most the incoming limit;
//     the buffer grows as bytes arrive, never to a size the header claims.
//  2. After BeginUnpack every read lies inside [27, TotalReplySize); an
//     item that does not fit raises NUXTOR_UNCOMPRESS before any copy.
//  3. Inflation stops at the incoming limit.
//  4. Nothing is enciphered or deciphered while FInitializingConnection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/md5.h"

namespace nuxtor {

class TDataEngine;

inline constexpr size_t kRemoteHeaderSize = 27;
// Largest message either side accepts (after inflating, too).
inline constexpr int32_t kMaxRemoteMessageSize = 256 * 1024 * 1024;
// Buffers grow in these steps; messages move in pieces of at most this.
inline constexpr size_t kRemoteBufferStep = 65536;

// Engine versions travel as fixed-point numbers with four decimals.
inline constexpr int64_t kClientEngineVersion = 43200;
inline constexpr int64_t kVersionErrorPosition = 40900;     // line and column in error replies
inline constexpr int64_t kVersionSizedCompression = 41100;  // level chosen by size
inline constexpr int64_t kVersionMemoryTables = 42000;      // request 41
inline constexpr int64_t kVersionBuildNumber = 42300;       // build number in code 0

struct TRequestHeader {
  TMD5Digest RequestSignature{};
  int32_t TotalRequestSize = 0;
  uint8_t RequestCompression = 0;
  uint16_t RequestCode = 0;
  int32_t RequestParamSize = 0;
};

struct TReplyHeader {
  TMD5Digest ReplySignature{};
  int32_t TotalReplySize = 0;
  uint8_t ReplyCompression = 0;
  uint16_t ResultCode = 0;
  int32_t ResultSize = 0;
};

// Field-by-field header access. REQUIRE: at least 27 bytes.
void WriteRequestHeader(std::span<uint8_t> buffer, const TRequestHeader& header);
TRequestHeader ReadRequestHeader(std::span<const uint8_t> buffer);
void WriteReplyHeader(std::span<uint8_t> buffer, const TReplyHeader& header);
TReplyHeader ReadReplyHeader(std::span<const uint8_t> buffer);

// The compression byte for a body of `param_size` bytes: the level chosen
// by size towards peers of 4.11 or later, else `compression`; the byte is
// the level when it equals `compression`, else level + 10 x compression.
uint8_t CompressionLevelFor(int64_t remote_version, uint8_t compression, int32_t param_size);
uint8_t CompressionByte(uint8_t level, uint8_t compression);
// The level part of a received compression byte.
uint8_t CompressionLevelOf(uint8_t compression_byte);

// Inflates one zlib stream, refusing (NUXTOR_UNCOMPRESS) damage, trailing
// data and output beyond `limit` bytes.
std::vector<uint8_t> InflateBounded(const uint8_t* input, size_t input_size, size_t limit);

// The items of a received message after BeginUnpack, read in order. Every
// read lies inside the message: an item whose length is negative or passes
// the end raises NUXTOR_UNCOMPRESS before anything is copied. A reader
// only borrows the bytes. The cursor keeps one over its saved copy of a
// multi-record reply.
class TReplyReader {
 public:
  TReplyReader() = default;
  // REQUIRES: `message` outlives the reader; `position` >= 27.
  TReplyReader(std::span<const uint8_t> message, size_t position)
      : FData(message.data()), FEnd(message.size()), FPos(position) {}

  // Reads one item into `buffer` of `width` bytes and returns its length
  // L; a shorter item leaves the rest zero, a longer one raises 15002.
  int32_t Unpack(void* buffer, size_t width);
  int32_t UnpackString(std::string& text);
  int32_t UnpackBytes(std::vector<uint8_t>& bytes);
  int32_t SkipUnpack();
  bool UnpackBool();
  uint8_t UnpackU8();
  uint16_t UnpackU16();
  int32_t UnpackI32();
  int64_t UnpackI64();
  double UnpackDouble();
  std::string UnpackText();
  // Bytes not read yet.
  int64_t Remaining() const { return static_cast<int64_t>(FEnd) - static_cast<int64_t>(FPos); }
  size_t Position() const { return FPos; }

 private:
  // Length of the next item; raises 15002 unless it fits.
  int32_t NextItem();

  const uint8_t* FData = nullptr;
  size_t FEnd = 0;  // the message's total size after inflating
  size_t FPos = 0;  // next item
};

// Outcome of feeding bytes of an incoming message.
enum class TIncomingState { Incomplete, Complete, Rejected };

class TRemoteCodec {
 public:
  // Buffers empty, nothing enciphered, compression 0, peer version 4.32.
  explicit TRemoteCodec(TDataEngine* engine);
  ~TRemoteCodec();
  TRemoteCodec(const TRemoteCodec&) = delete;
  TRemoteCodec& operator=(const TRemoteCodec&) = delete;

  // ---- Settings
  uint8_t GetCompression() const { return FCompression; }
  void SetCompression(uint8_t level) { FCompression = level > 9 ? uint8_t{9} : level; }
  int64_t GetRemoteEngineVersion() const { return FRemoteEngineVersion; }
  void SetRemoteEngineVersion(int64_t version) { FRemoteEngineVersion = version; }
  bool GetIsEncrypted() const { return FIsEncrypted; }
  void SetIsEncrypted(bool value) { FIsEncrypted = value; }
  bool GetInitializingConnection() const { return FInitializingConnection; }
  void SetInitializingConnection(bool value) { FInitializingConnection = value; }
  // Makes the cipher state from `key` (the digest of the encryption
  // password), replacing any earlier one.
  void MakeEncryptData(const void* key, uint32_t key_size);
  void FreeEncryptData();
  bool HasEncryptData() const { return FEncryptData != nullptr; }
  // Enciphers / deciphers `size` bytes in place with the cipher state
  // (whole blocks; a tail shorter than 8 stays plain), whatever the
  // connection's state. REQUIRES: HasEncryptData().
  void EncipherBlock(uint8_t* data, uint32_t size);
  void DecipherBlock(uint8_t* data, uint32_t size);
  // Largest incoming message accepted (default kMaxRemoteMessageSize).
  void SetIncomingLimit(int32_t limit) { FIncomingLimit = limit; }

  // ---- Building an outgoing message
  uint16_t GetRequestCode() const { return FRequestHeader.RequestCode; }
  void SetRequestCode(uint16_t code) { FRequestHeader.RequestCode = code; }
  // Starts the body at offset 27.
  void BeginPack();
  // One item: length, then the bytes. Raises NUXTOR_COMPRESS when the
  // message would pass the size limit.
  void Pack(const void* buffer, size_t size);
  void PackString(std::string_view text) { Pack(text.data(), text.size()); }
  void PackBool(bool value) { PackU8(value ? 1 : 0); }
  void PackU8(uint8_t value) { Pack(&value, 1); }
  void PackU16(uint16_t value);
  void PackI32(int32_t value);
  void PackI64(int64_t value);
  void PackDouble(double value);
  // Compresses, completes the header, pads and enciphers.
  void EndPack();
  const TRequestHeader& RequestHeader() const { return FRequestHeader; }
  const TRequestHeader& LastRequestHeader() const { return FLastRequestHeader; }
  // The finished message. REQUIRES: EndPack since the last BeginPack.
  std::span<const uint8_t> OutgoingMessage() const;

  // A copy of the message being built, to send it again after a
  // reconnection exchange has used the buffer.
  struct TSavedRequest {
    std::vector<uint8_t> Buffer;
    TRequestHeader Header;
    TRequestHeader LastHeader;
    size_t PackPos = 0;
  };
  TSavedRequest SaveRequest() const;
  void RestoreRequest(TSavedRequest saved);

  // ---- Receiving an incoming message in pieces
  // Forgets any partly received message.
  void ResetIncoming();
  // Where the next bytes go: at most what the message still lacks (before
  // its total is known, what the smallest message lacks) and at most
  // 65,536 bytes; the buffer has grown to hold them.
  std::span<uint8_t> IncomingSpace();
  // Accounts for `count` bytes written into IncomingSpace. Rejected: the
  // signature is not the engine's (or its default's) or the total size
  // breaks invariant 1.
  TIncomingState IncomingReceived(size_t count);
  size_t IncomingReceivedSize() const { return FIncomingReceived; }
  // The message's digest has arrived and is the engine's (or its default's):
  // a rejection after this is one of its size.
  bool IncomingSigned() const { return FIncomingSigned; }
  // The total size once known, else 0.
  int32_t IncomingTotalSize() const { return FIncomingTotal; }
  // For tests and fuzzing: takes a whole message as if received.
  TIncomingState SetIncoming(std::span<const uint8_t> message);

  // ---- Taking a received message apart
  // Deciphers, copies the header, inflates. Raises NUXTOR_UNCOMPRESS for a
  // body size that does not fit or a failed inflate.
  void BeginUnpack();
  const TReplyHeader& ReplyHeader() const { return FReplyHeader; }
  uint16_t GetResultCode() const { return FReplyHeader.ResultCode; }
  // The items of the reply (TReplyReader); the forwards below read them.
  TReplyReader& Reader() { return FReader; }
  // The whole reply after BeginUnpack: header and inflated items.
  std::span<const uint8_t> ReceivedReply() const;
  int32_t Unpack(void* buffer, size_t width) { return FReader.Unpack(buffer, width); }
  int32_t UnpackString(std::string& text) { return FReader.UnpackString(text); }
  int32_t UnpackBytes(std::vector<uint8_t>& bytes) { return FReader.UnpackBytes(bytes); }
  int32_t SkipUnpack() { return FReader.SkipUnpack(); }
  bool UnpackBool() { return FReader.UnpackBool(); }
  uint8_t UnpackU8() { return FReader.UnpackU8(); }
  uint16_t UnpackU16() { return FReader.UnpackU16(); }
  int32_t UnpackI32() { return FReader.UnpackI32(); }
  int64_t UnpackI64() { return FReader.UnpackI64(); }
  double UnpackDouble() { return FReader.UnpackDouble(); }
  std::string UnpackText() { return FReader.UnpackText(); }
  int64_t RemainingReplySize() const { return FReader.Remaining(); }
  // Raises the error of an error reply (result code not 0), naming
  // `remote_location`.
  void CheckForException(std::string_view remote_location);
  [[noreturn]] void UnpackException(std::string_view remote_location);

  // ---- Buffers (sizes are multiples of 65,536; 0 frees)
  void ResizeSendBuffer(int64_t value, bool shrink);
  void ResizeReceiveBuffer(int64_t value, bool shrink);
  size_t SendBufferSize() const { return FSendBuffer.size(); }
  size_t ReceiveBufferSize() const { return FReceiveBuffer.size(); }
  // Both buffers back to 65,536 bytes (end of a request).
  void ShrinkBuffers();

 private:
  TDataEngine* FEngine;
  std::vector<uint8_t> FSendBuffer;
  std::vector<uint8_t> FReceiveBuffer;
  size_t FPackPos = 0;    // next write position in the send buffer
  TReplyReader FReader;   // the items of the reply in the receive buffer
  TRequestHeader FRequestHeader;
  TRequestHeader FLastRequestHeader;
  TReplyHeader FReplyHeader;
  uint8_t FCompression = 0;
  int64_t FRemoteEngineVersion = kClientEngineVersion;
  bool FIsEncrypted = false;
  bool FInitializingConnection = false;
  void* FEncryptData = nullptr;  // cipher state, freed with std::free
  int32_t FIncomingLimit = kMaxRemoteMessageSize;
  size_t FIncomingReceived = 0;  // bytes of the incoming message so far
  int32_t FIncomingTotal = 0;    // its total size once read, else 0
  bool FIncomingSigned = false;  // its digest arrived and matched
};

}  // namespace nuxtor
