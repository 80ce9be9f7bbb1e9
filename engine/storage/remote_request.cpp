/*
 * Builds request messages and takes apart reply messages for a remote session, both framed as a
 * fixed header followed by a body of length-prefixed items. Outgoing, BeginPack, the Pack calls
 * and EndPack run in that order: items collect in the send buffer, then EndPack compresses, writes
 * the header, pads and enciphers, and OutgoingMessage exposes the result. Incoming bytes alternate
 * between IncomingSpace and IncomingReceived until the state is Complete or Rejected. BeginUnpack
 * then deciphers and inflates the reply in the receive buffer and sets up the reader that the
 * unpack methods advance. Both buffers are reused from one message to the next, so views into them
 * are short-lived.
 */
#include "engine/storage/remote_request.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Requests and replies share this layout. Fields are packed without alignment gaps: the two-byte
// code at 21 runs straight into the four-byte body size at 23, which ends at 27. Digest and total
// come first because they are needed before anything else can be read.
constexpr size_t kSignatureOffset = 0;
constexpr size_t kTotalSizeOffset = 16;
constexpr size_t kCompressionOffset = 20;
constexpr size_t kCodeOffset = 21;
constexpr size_t kBodySizeOffset = 23;
// Bytes that carry the digest and the total size.
constexpr size_t kPrefixSize = 20;
// No message is shorter (a header padded to 8 bytes): the first read may
// take this much at once without reaching into the next message.
constexpr size_t kSmallestMessage = 32;

// Whole multiples stay as they are; a value one byte over a multiple takes a further full step.
int64_t RoundUpToStep(int64_t value) {
  const int64_t step = static_cast<int64_t>(kRemoteBufferStep);
  return (value + step - 1) / step * step;
}

// Messages travel in multiples of 8 bytes, and the receiver rejects other totals: 27 becomes 32,
// 32 stays 32, 33 becomes 40.
size_t PaddedTotal(size_t size) { return (size + 7) / 8 * 8; }

// The common end for a reply that cannot be decoded, be it the frame, the body size, the
// compressed stream or an item length.
[[noreturn]] void RaiseUncompress() { NUXTORError(NUXTOR_UNCOMPRESS); }

}  // namespace

void WriteRequestHeader(std::span<uint8_t> buffer, const TRequestHeader& header) {
  WriteBytes(buffer, kSignatureOffset, header.RequestSignature.data(), header.RequestSignature.size());
  WriteI32(buffer, kTotalSizeOffset, header.TotalRequestSize);
  WriteU8(buffer, kCompressionOffset, header.RequestCompression);
  WriteU16(buffer, kCodeOffset, header.RequestCode);
  WriteI32(buffer, kBodySizeOffset, header.RequestParamSize);
}

TRequestHeader ReadRequestHeader(std::span<const uint8_t> buffer) {
  TRequestHeader header;
  ReadBytes(buffer, kSignatureOffset, header.RequestSignature.data(), header.RequestSignature.size());
  header.TotalRequestSize = ReadI32(buffer, kTotalSizeOffset);
  header.RequestCompression = ReadU8(buffer, kCompressionOffset);
  header.RequestCode = ReadU16(buffer, kCodeOffset);
  header.RequestParamSize = ReadI32(buffer, kBodySizeOffset);
  return header;
}

void WriteReplyHeader(std::span<uint8_t> buffer, const TReplyHeader& header) {
  WriteBytes(buffer, kSignatureOffset, header.ReplySignature.data(), header.ReplySignature.size());
  WriteI32(buffer, kTotalSizeOffset, header.TotalReplySize);
  WriteU8(buffer, kCompressionOffset, header.ReplyCompression);
  WriteU16(buffer, kCodeOffset, header.ResultCode);
  WriteI32(buffer, kBodySizeOffset, header.ResultSize);
}

// In an encrypted session the fields from kCompressionOffset on are readable only after
// deciphering, so BeginUnpack calls this afterwards.
TReplyHeader ReadReplyHeader(std::span<const uint8_t> buffer) {
  TReplyHeader header;
  ReadBytes(buffer, kSignatureOffset, header.ReplySignature.data(), header.ReplySignature.size());
  header.TotalReplySize = ReadI32(buffer, kTotalSizeOffset);
  header.ReplyCompression = ReadU8(buffer, kCompressionOffset);
  header.ResultCode = ReadU16(buffer, kCodeOffset);
  header.ResultSize = ReadI32(buffer, kBodySizeOffset);
  return header;
}

// Small bodies gain little from compression, so for peers that know the scheme the size picks the
// level. With compression 6, a body of 16 bytes gets level 0, 17 to 1024 bytes get level 1, and
// 1025 gets 6. Older peers get the configured level whatever the size.
uint8_t CompressionLevelFor(int64_t remote_version, uint8_t compression, int32_t param_size) {
  if (remote_version < kVersionSizedCompression || compression == 0) return compression;
  if (param_size <= 16) return 0;
  if (param_size <= 1024) return 1;
  return compression;
}

// Carries both the level used and the level configured when they differ: level 1 under compression
// 6 gives 61, level 0 gives 60, and level 6 gives plain 6. CompressionLevelOf takes the last digit
// to get the level back.
uint8_t CompressionByte(uint8_t level, uint8_t compression) {
  return level == compression ? level : static_cast<uint8_t>(level + 10 * compression);
}

uint8_t CompressionLevelOf(uint8_t compression_byte) {
  return compression_byte < 10 ? compression_byte : static_cast<uint8_t>(compression_byte % 10);
}

// Inflates through a fixed chunk so that output grows only by what was really produced, and raises
// unless the input is exactly one complete zlib stream of at most `limit` bytes inflated. Empty
// input fails too.
std::vector<uint8_t> InflateBounded(const uint8_t* input, size_t input_size, size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) RaiseUncompress();
  std::vector<uint8_t> output;
  uint8_t chunk[16384];
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(input_size);
  int status = Z_OK;
  // avail_in is only 32 bits wide, so a larger input would have been cut by the cast above; it is
  // refused before the loop starts.
  bool failed = input_size > UINT32_MAX;
  while (!failed && status != Z_STREAM_END) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - stream.avail_out;
    if (status != Z_OK && status != Z_STREAM_END) failed = true;
    else if (produced > limit - output.size()) failed = true;  // a bomb stops here
    else output.insert(output.end(), chunk, chunk + produced);
    if (!failed && status == Z_OK && produced == 0 && stream.avail_in == 0) failed = true;  // truncated
  }
  // Bytes left after the end of the stream also count as damage. The flag is taken before
  // inflateEnd, and raising waits until after it so the zlib state is released on failure as well.
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);
  if (failed || trailing) RaiseUncompress();
  return output;
}

// ---- TRemoteCodec ------------------------------------------------------------

TRemoteCodec::TRemoteCodec(TDataEngine* engine) : FEngine(engine) {}

TRemoteCodec::~TRemoteCodec() { FreeEncryptData(); }

// Replaces any earlier cipher state. The state is released with std::free, so CryptoInit has to
// hand out memory from the malloc family.
void TRemoteCodec::MakeEncryptData(const void* key, uint32_t key_size) {
  FreeEncryptData();
  uint32_t state_size = 0;
  FEngine->CryptoInit(key, key_size, FEncryptData, state_size);
}

// May be called repeatedly: freeing null does nothing, and the pointer is cleared so the
// destructor cannot free it twice.
void TRemoteCodec::FreeEncryptData() {
  std::free(FEncryptData);
  FEncryptData = nullptr;
}

void TRemoteCodec::EncipherBlock(uint8_t* data, uint32_t size) { FEngine->Encrypt(FEncryptData, data, size); }

void TRemoteCodec::DecipherBlock(uint8_t* data, uint32_t size) { FEngine->Decrypt(FEncryptData, data, size); }

// Sizes are rounded to whole steps so that a run of small Pack calls does not resize for each
// item. The buffer is therefore usually longer than the message; lengths come from the header or
// FPackPos, not from the buffer.
void TRemoteCodec::ResizeSendBuffer(int64_t value, bool shrink) {
  ResizeBuffer(value <= 0 ? 0 : RoundUpToStep(value), FSendBuffer, shrink);
}

void TRemoteCodec::ResizeReceiveBuffer(int64_t value, bool shrink) {
  ResizeBuffer(value <= 0 ? 0 : RoundUpToStep(value), FReceiveBuffer, shrink);
}

void TRemoteCodec::ShrinkBuffers() {
  ResizeSendBuffer(kRemoteBufferStep, true);
  ResizeReceiveBuffer(kRemoteBufferStep, true);
}

// ---- Packing -------------------------------------------------------------------

void TRemoteCodec::BeginPack() {
  // The body is written first, behind space kept for the header, because the header's sizes are
  // known only in EndPack.
  FPackPos = kRemoteHeaderSize;
  ResizeSendBuffer(kRemoteHeaderSize, false);
  FRequestHeader.RequestParamSize = 0;
}

// Appends one item: a four-byte length, then the bytes, so PackI32 adds 8 bytes in all. The size
// is tested alone first so that the sum in the second test cannot wrap, and the 7 leaves room for
// the padding EndPack may add.
void TRemoteCodec::Pack(const void* buffer, size_t size) {
  // Nothing the peer would refuse is ever built.
  if (size > static_cast<size_t>(kMaxRemoteMessageSize) ||
      FPackPos + 4 + size + 7 > static_cast<size_t>(kMaxRemoteMessageSize)) {
    NUXTORError(NUXTOR_COMPRESS);
  }
  ResizeSendBuffer(static_cast<int64_t>(FPackPos + 4 + size), false);
  WriteI32(FSendBuffer, FPackPos, static_cast<int32_t>(size));
  if (size > 0) std::memcpy(FSendBuffer.data() + FPackPos + 4, buffer, size);
  FPackPos += 4 + size;
  // Counts the length prefixes too, since the peer needs them to walk the body.
  FRequestHeader.RequestParamSize += static_cast<int32_t>(4 + size);
}

void TRemoteCodec::PackU16(uint16_t value) {
  uint8_t bytes[2];
  WriteU16(bytes, 0, value);
  Pack(bytes, sizeof bytes);
}

void TRemoteCodec::PackI32(int32_t value) {
  uint8_t bytes[4];
  WriteI32(bytes, 0, value);
  Pack(bytes, sizeof bytes);
}

void TRemoteCodec::PackI64(int64_t value) {
  uint8_t bytes[8];
  WriteI64(bytes, 0, value);
  Pack(bytes, sizeof bytes);
}

void TRemoteCodec::PackDouble(double value) {
  uint8_t bytes[8];
  WriteDouble(bytes, 0, value);
  Pack(bytes, sizeof bytes);
}

// Finishes the request and must run once per BeginPack: a second call would take the compressed or
// enciphered body for plain items. The level is chosen from the uncompressed size, before
// RequestParamSize is replaced by the compressed one.
void TRemoteCodec::EndPack() {
  const uint8_t level = CompressionLevelFor(FRemoteEngineVersion, FCompression, FRequestHeader.RequestParamSize);
  std::vector<uint8_t> compressed;
  if (level > 0) {
    // Compressed into a separate vector, because the plain body still occupies the place in the
    // send buffer where the result goes.
    compressed = FEngine->Compress(FSendBuffer.data() + kRemoteHeaderSize,
                                   static_cast<size_t>(FRequestHeader.RequestParamSize), level);
    if (compressed.size() + kRemoteHeaderSize + 7 > static_cast<size_t>(kMaxRemoteMessageSize)) {
      NUXTORError(NUXTOR_COMPRESS);
    }
    FRequestHeader.RequestParamSize = static_cast<int32_t>(compressed.size());
  }
  FRequestHeader.RequestSignature = FEngine->SignatureDigest();
  FRequestHeader.RequestCompression = CompressionByte(level, FCompression);
  const size_t total = PaddedTotal(kRemoteHeaderSize + static_cast<size_t>(FRequestHeader.RequestParamSize));
  FRequestHeader.TotalRequestSize = static_cast<int32_t>(total);
  ResizeSendBuffer(static_cast<int64_t>(total), false);
  WriteRequestHeader(FSendBuffer, FRequestHeader);
  if (level > 0) {
    std::memcpy(FSendBuffer.data() + kRemoteHeaderSize, compressed.data(), compressed.size());
  }
  // The buffer is reused: without this the padding would carry bytes of an
  // earlier request (a password, say) onto the wire.
  const size_t body_end = kRemoteHeaderSize + static_cast<size_t>(FRequestHeader.RequestParamSize);
  std::memset(FSendBuffer.data() + body_end, 0, total - body_end);
  FLastRequestHeader = FRequestHeader;
  FPackPos = total;
  // Enciphering comes last, over header fields, body and padding alike. The first 20 bytes, digest
  // and total, stay plain so the receiver can check and frame the message before deciphering.
  // While the connection is being initialized, messages go out plain.
  if (FIsEncrypted && !FInitializingConnection) {
    EncipherBlock(FSendBuffer.data() + kCompressionOffset, static_cast<uint32_t>(total - kCompressionOffset));
  }
}

// A view into the send buffer, meaningful after EndPack and until the next request is packed or
// the buffer is resized. It ends at the padded total, leaving out the spare room of the rounded
// buffer.
std::span<const uint8_t> TRemoteCodec::OutgoingMessage() const {
  return std::span<const uint8_t>(FSendBuffer.data(), static_cast<size_t>(FRequestHeader.TotalRequestSize));
}

// Copies the whole packing state, so another request can be built and sent in between and this one
// put back. A request saved after EndPack in an encrypted session is kept enciphered.
TRemoteCodec::TSavedRequest TRemoteCodec::SaveRequest() const {
  return TSavedRequest{FSendBuffer, FRequestHeader, FLastRequestHeader, FPackPos};
}

void TRemoteCodec::RestoreRequest(TSavedRequest saved) {
  FSendBuffer = std::move(saved.Buffer);
  FRequestHeader = saved.Header;
  FLastRequestHeader = saved.LastHeader;
  FPackPos = saved.PackPos;
}

// ---- Receiving -------------------------------------------------------------------

void TRemoteCodec::ResetIncoming() {
  // A total of 0 means "not known yet", which IncomingSpace relies on. FIncomingLimit is left as
  // it was.
  FIncomingReceived = 0;
  FIncomingTotal = 0;
  FIncomingSigned = false;
}

// Returns where the next bytes go and how many may be read. With 10 bytes in and no total yet it
// offers 22; with 32 in and a total of 100 it offers 68, or less if a step boundary comes first.
// Neither subtraction can go below zero, as an accepted total is at least 32. The span is valid
// only until the buffer is next resized.
std::span<uint8_t> TRemoteCodec::IncomingSpace() {
  size_t wanted;
  if (FIncomingTotal == 0) {
    // Digest, total and what follows in one read.
    wanted = kSmallestMessage - FIncomingReceived;
  } else {
    // Up to the next step boundary, so the buffer holds only what came.
    wanted = std::min(static_cast<size_t>(FIncomingTotal) - FIncomingReceived,
                      kRemoteBufferStep - FIncomingReceived % kRemoteBufferStep);
  }
  // Grown for what arrives next, never for what the header only claims.
  ResizeReceiveBuffer(static_cast<int64_t>(FIncomingReceived + wanted), false);
  return std::span<uint8_t>(FReceiveBuffer.data() + FIncomingReceived, wanted);
}

// Accounts for `count` bytes placed in the span from IncomingSpace. Each check runs once, on the
// call that crosses its offset, so reads of 10 and then 22 bytes trigger both on the second call.
// Rejected is therefore final: later calls would not repeat the check.
TIncomingState TRemoteCodec::IncomingReceived(size_t count) {
  const size_t before = FIncomingReceived;
  FIncomingReceived += count;
  if (before < kTotalSizeOffset && FIncomingReceived >= kTotalSizeOffset) {
    const std::span<const uint8_t> digest(FReceiveBuffer.data(), kTotalSizeOffset);
    const auto matches = [&](const TMD5Digest& expected) {
      return std::equal(digest.begin(), digest.end(), expected.begin());
    };
    // Either the engine's own digest or the default one is accepted. It is tested as soon as 16
    // bytes are in, before the total is looked at.
    if (!matches(FEngine->SignatureDigest()) && !matches(TDataEngine::DefaultSignatureDigest())) {
      return TIncomingState::Rejected;
    }
    FIncomingSigned = true;
  }
  if (before < kPrefixSize && FIncomingReceived >= kPrefixSize) {
    const int32_t total = ReadI32(FReceiveBuffer, kTotalSizeOffset);
    // The lower bound also stops negative totals, and the multiple of 8 matches the padding added
    // by senders.
    if (total < static_cast<int32_t>(kRemoteHeaderSize) || total % 8 != 0 || total > FIncomingLimit) {
      return TIncomingState::Rejected;
    }
    FIncomingTotal = total;
  }
  if (FIncomingTotal > 0 && FIncomingReceived == static_cast<size_t>(FIncomingTotal)) return TIncomingState::Complete;
  return TIncomingState::Incomplete;
}

// Runs a message already in memory through the same steps as one read from a connection, so the
// same checks apply. It stops at Complete or Rejected, ignoring bytes after that; an empty message
// is Incomplete.
TIncomingState TRemoteCodec::SetIncoming(std::span<const uint8_t> message) {
  ResetIncoming();
  size_t offset = 0;
  while (offset < message.size()) {
    const std::span<uint8_t> space = IncomingSpace();
    const size_t count = std::min(space.size(), message.size() - offset);
    std::memcpy(space.data(), message.data() + offset, count);
    offset += count;
    const TIncomingState state = IncomingReceived(count);
    if (state != TIncomingState::Incomplete) return state;
  }
  return TIncomingState::Incomplete;
}

// ---- Unpacking -------------------------------------------------------------------

void TRemoteCodec::BeginUnpack() {
  // Dropped first, so that if anything below raises, no reader is left over the previous reply.
  // The method works in place and must run once per message, since a second run would decipher
  // again.
  FReader = TReplyReader();
  if (FIncomingTotal < static_cast<int32_t>(kRemoteHeaderSize) ||
      FIncomingReceived != static_cast<size_t>(FIncomingTotal)) {
    RaiseUncompress();
  }
  const size_t total = static_cast<size_t>(FIncomingTotal);
  if (FIsEncrypted && !FInitializingConnection) {
    DecipherBlock(FReceiveBuffer.data() + kCompressionOffset, static_cast<uint32_t>(total - kCompressionOffset));
  }
  FReplyHeader = ReadReplyHeader(FReceiveBuffer);
  // The body size comes from the peer and is checked against the bytes received before it is used
  // as a length.
  if (FReplyHeader.ResultSize < 0 || static_cast<size_t>(FReplyHeader.ResultSize) > total - kRemoteHeaderSize) {
    RaiseUncompress();
  }
  if (CompressionLevelOf(FReplyHeader.ReplyCompression) > 0) {
    // Inflated into its own vector because the source lies in the buffer about to be resized and
    // overwritten. The bound keeps header and inflated body together within FIncomingLimit.
    std::vector<uint8_t> inflated =
        InflateBounded(FReceiveBuffer.data() + kRemoteHeaderSize, static_cast<size_t>(FReplyHeader.ResultSize),
                       static_cast<size_t>(FIncomingLimit) - kRemoteHeaderSize);
    FReplyHeader.ResultSize = static_cast<int32_t>(inflated.size());
    FReplyHeader.TotalReplySize = static_cast<int32_t>(kRemoteHeaderSize + inflated.size());
    ResizeReceiveBuffer(FReplyHeader.TotalReplySize, false);
    if (!inflated.empty()) std::memcpy(FReceiveBuffer.data() + kRemoteHeaderSize, inflated.data(), inflated.size());
  } else {
    // From here on the total means header plus body without padding, so the reader cannot run into
    // the padding bytes.
    FReplyHeader.TotalReplySize = static_cast<int32_t>(kRemoteHeaderSize) + FReplyHeader.ResultSize;
  }
  // The bytes in the buffer are brought into line with the plain body, as ReceivedReply hands out
  // the header too. The reader is set up last because resizing may move the storage.
  WriteReplyHeader(FReceiveBuffer, FReplyHeader);
  FReader = TReplyReader(ReceivedReply(), kRemoteHeaderSize);
}

std::span<const uint8_t> TRemoteCodec::ReceivedReply() const {
  return {FReceiveBuffer.data(), static_cast<size_t>(FReplyHeader.TotalReplySize)};
}

// ---- TReplyReader ------------------------------------------------------------

int32_t TReplyReader::NextItem() {
  // Checks the next item without moving FPos. The order matters: FPos must be known not to exceed
  // FEnd before the subtraction. With 12 bytes left, a length of up to 8 passes and 9 raises.
  if (FPos < kRemoteHeaderSize || FPos > FEnd || FEnd - FPos < 4) RaiseUncompress();
  const int32_t length = ReadI32({FData, FEnd}, FPos);
  if (length < 0 || static_cast<size_t>(length) > FEnd - FPos - 4) RaiseUncompress();
  return length;
}

// Reads an item into a fixed-width buffer. A shorter item leaves the rest zero, so 2 bytes read
// into a width of 4 are followed by two zeros; a longer one raises before the buffer or FPos
// changes.
int32_t TReplyReader::Unpack(void* buffer, size_t width) {
  const int32_t length = NextItem();
  if (static_cast<size_t>(length) > width) RaiseUncompress();
  std::memset(buffer, 0, width);
  if (length > 0) std::memcpy(buffer, FData + FPos + 4, static_cast<size_t>(length));
  FPos += 4 + static_cast<size_t>(length);
  return length;
}

// Takes the item at whatever length it has, zero bytes included, replacing the old content of
// `text`.
int32_t TReplyReader::UnpackString(std::string& text) {
  const int32_t length = NextItem();
  text.assign(reinterpret_cast<const char*>(FData + FPos + 4), static_cast<size_t>(length));
  FPos += 4 + static_cast<size_t>(length);
  return length;
}

int32_t TReplyReader::UnpackBytes(std::vector<uint8_t>& bytes) {
  const int32_t length = NextItem();
  bytes.assign(FData + FPos + 4, FData + FPos + 4 + length);
  FPos += 4 + static_cast<size_t>(length);
  return length;
}

// Passes over an item unread, still with the length checks of NextItem.
int32_t TReplyReader::SkipUnpack() {
  const int32_t length = NextItem();
  FPos += 4 + static_cast<size_t>(length);
  return length;
}

bool TReplyReader::UnpackBool() { return UnpackU8() != 0; }

uint8_t TReplyReader::UnpackU8() {
  uint8_t value = 0;
  Unpack(&value, 1);
  return value;
}

// The local bytes need no initial value, as Unpack zeroes the full width first; an empty item thus
// reads as 0. The other numeric readers rely on the same.
uint16_t TReplyReader::UnpackU16() {
  uint8_t bytes[2];
  Unpack(bytes, sizeof bytes);
  return ReadU16(bytes, 0);
}

int32_t TReplyReader::UnpackI32() {
  uint8_t bytes[4];
  Unpack(bytes, sizeof bytes);
  return ReadI32(bytes, 0);
}

int64_t TReplyReader::UnpackI64() {
  uint8_t bytes[8];
  Unpack(bytes, sizeof bytes);
  return ReadI64(bytes, 0);
}

double TReplyReader::UnpackDouble() {
  uint8_t bytes[8];
  Unpack(bytes, sizeof bytes);
  return ReadDouble(bytes, 0);
}

std::string TReplyReader::UnpackText() {
  std::string text;
  UnpackString(text);
  return text;
}

// ---- Errors --------------------------------------------------------------------

void TRemoteCodec::CheckForException(std::string_view remote_location) {
  // Looks at the header filled in by BeginUnpack, so it has to be called after that. With a
  // non-zero code the body holds the error's details instead of a result.
  if (FReplyHeader.ResultCode != 0) UnpackException(remote_location);
}

void TRemoteCodec::UnpackException(std::string_view remote_location) {
  std::string names[8];  // user, database, table, field, index, message, procedure, event
  // Items carry no names or types, so they must be read in exactly the order the peer packed them.
  for (std::string& name : names) UnpackString(name);
  int32_t line = 0;
  int32_t column = 0;
  // Only peers from this version on send a position; for older ones nothing more is read and both
  // stay 0.
  if (FRemoteEngineVersion >= kVersionErrorPosition) {
    line = UnpackI32();
    column = UnpackI32();
  }
  FEngine->RaiseError(FReplyHeader.ResultCode, remote_location, names[0], names[1], names[2], names[3], names[4],
                      names[5], names[6], names[7], line, column);
}

}  // namespace nuxtor
