/*
 * Checks how TRemoteCodec builds wire messages and takes incoming ones apart, without a socket. A
 * message is a 27-byte header (signature digest, total size at offset 16, compression byte at 20,
 * code at 21, parameter or result size at 23), then items made of a 4-byte length and a value,
 * then zeros up to a multiple of 8. Outgoing tests set the code and call BeginPack, the Pack
 * methods and EndPack before they read the message. Incoming ones pass a frame to SetIncoming,
 * then BeginUnpack, then the Unpack methods. Bad signatures or totals end in Rejected, damaged
 * bodies in NUXTOR_UNCOMPRESS.
 */
#include "engine/storage/remote_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/remote/scripted_peer.h"
#include "tests/engine/storage/storage_test_helpers.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using remote_test::Bytes;

namespace {

// The signature digest, computed here from the engine's signature text.
TMD5Digest Signature() { return MD5String("NUXTOR2026"); }

Bytes Message(const TRemoteCodec& codec) {
  const auto message = codec.OutgoingMessage();
  return Bytes(message.begin(), message.end());
}

int32_t I32At(const Bytes& bytes, size_t offset) {
  // The top byte is widened to uint32_t before its shift, because a byte of 0x80 or more moved up
  // 24 bits would not fit a signed int. Putting the value together byte by byte also gives the
  // same result whatever the host's byte order.
  return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

Bytes Frame(uint16_t code, const Bytes& body, uint8_t compression = 0) {
  return remote_test::BuildFrame(code, body, compression);
}

void AppendTextItem(Bytes& body, const std::string& text) { remote_test::AppendText(body, text); }

Bytes Deflated(const Bytes& plain, int level) {
  // compressBound gives the worst-case length, so the buffer cannot be too short for compress2.
  // size goes in as that capacity and comes back as the length written; without the resize the
  // frame would carry unused bytes after the stream.
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  compress2(out.data(), &size, plain.data(), plain.size(), level);
  out.resize(size);
  return out;
}

TEST(RemoteRequestTest, RequestWithoutParametersIs32BytesOnTheWire) {
  TRemoteCodec codec(DataEngine());
  codec.SetRequestCode(100);
  codec.BeginPack();
  codec.EndPack();
  // The 27 header bytes round up to 32, so the last five are padding. The upper bytes of total and
  // code must be zero too, as 32 and 100 each fit in one byte.
  Bytes expected(32, 0);
  const TMD5Digest digest = Signature();
  std::memcpy(expected.data(), digest.data(), 16);
  expected[16] = 32;  // total
  expected[21] = 100; // code; compression byte and parameter size stay 0
  EXPECT_EQ(Message(codec), expected);
  EXPECT_EQ(codec.LastRequestHeader().TotalRequestSize, 32);
}

// The byte can carry two levels: 60 is a level-6 session whose data was left at level 0, 61 the
// same session at level 1, and a plain 6 means the session's level was used. The 41000 peer is
// sent 6 even for 10 bytes of parameters, where a 43200 peer gets 60.
TEST(RemoteRequestTest, CompressionByteFollowsLevelAndPeerVersion) {
  const struct {
    uint8_t compression;
    int64_t version;
    size_t param_bytes;
    uint8_t expected_byte;
  } cases[] = {
      {0, 43200, 2000, 0},   // nothing compressed
      {6, 43200, 10, 60},    // small: level 0 within a level-6 session
      {6, 43200, 100, 61},   // mid-sized: fastest level
      {6, 43200, 2000, 6},   // large: the session's level
      {6, 41000, 10, 6},     // an older peer: always the session's level
  };
  for (const auto& c : cases) {
    TRemoteCodec codec(DataEngine());
    codec.SetCompression(c.compression);
    codec.SetRemoteEngineVersion(c.version);
    codec.SetRequestCode(350);
    codec.BeginPack();
    // An item costs its text plus a 4-byte length, so the text is four letters shorter than the
    // parameter size wanted: 2000 bytes need 1996 letters.
    const std::string payload(c.param_bytes - 4, 'k');
    codec.PackString(payload);
    codec.EndPack();
    const Bytes message = Message(codec);
    SCOPED_TRACE(static_cast<int>(c.expected_byte));
    EXPECT_EQ(message[20], c.expected_byte);
    EXPECT_EQ(message.size() % 8, 0u);
    // The receiving side gets the items back whatever the level.
    TRemoteCodec peer(DataEngine());
    // The second codec is told neither level nor version, so the compression byte in the frame has
    // to be enough to undo the packing. A remaining size of 0 after one item shows that padding is
    // not counted as data.
    ASSERT_EQ(peer.SetIncoming(message), TIncomingState::Complete);
    peer.BeginUnpack();
    EXPECT_EQ(peer.UnpackText(), payload);
    EXPECT_EQ(peer.RemainingReplySize(), 0);
  }
}

// With 60 the body must not go through zlib, although the session level in it is 6: the item's
// length bytes are no deflate header and inflating would fail. The same codec then takes a second
// frame, which has to replace everything kept from the first.
TEST(RemoteRequestTest, ReplyByte60IsTakenAsItIsAnd61IsInflated) {
  Bytes body;
  AppendTextItem(body, "plain");
  TRemoteCodec codec(DataEngine());
  ASSERT_EQ(codec.SetIncoming(Frame(0, body, 60)), TIncomingState::Complete);
  codec.BeginUnpack();
  EXPECT_EQ(codec.UnpackText(), "plain");

  Bytes inflated_body;
  AppendTextItem(inflated_body, std::string(300, 'z'));
  ASSERT_EQ(codec.SetIncoming(Frame(0, Deflated(inflated_body, 1), 61)), TIncomingState::Complete);
  codec.BeginUnpack();
  // The total is restated for the inflated body: 300 letters and their length make 304 bytes, so
  // 331 with the header, although far fewer came in the frame.
  EXPECT_EQ(codec.ReplyHeader().TotalReplySize, static_cast<int32_t>(27 + inflated_body.size()));
  EXPECT_EQ(codec.UnpackText(), std::string(300, 'z'));
}

// The message is 27 + 4 + 38 = 69 bytes, padded to 72. A receiver needs signature and total size
// before it can decipher anything, so the first 20 bytes stay readable. The other 52 are six
// blocks of 8 with four bytes over, and those four go out unchanged.
TEST(RemoteRequestTest, EncipheredRequestKeepsSignatureSizeAndLastFourBytesPlain) {
  TRemoteCodec plain(DataEngine());
  TRemoteCodec secret(DataEngine());
  const TMD5Digest key = MD5String("quorbantixy");
  secret.MakeEncryptData(key.data(), 16);
  secret.SetIsEncrypted(true);
  for (TRemoteCodec* codec : {&plain, &secret}) {
    codec->SetRequestCode(1090);
    codec->BeginPack();
    codec->PackString("a parameter long enough to fill blocks");
    codec->EndPack();
  }
  const Bytes clear = Message(plain);
  const Bytes enciphered = Message(secret);
  ASSERT_EQ(clear.size(), enciphered.size());
  EXPECT_TRUE(std::equal(clear.begin(), clear.begin() + 20, enciphered.begin()));
  EXPECT_TRUE(std::equal(clear.end() - 4, clear.end(), enciphered.end() - 4));
  EXPECT_FALSE(std::equal(clear.begin() + 20, clear.end() - 4, enciphered.begin() + 20));
  // Independently deciphered from offset 20, it is the plain request.
  Bytes tail(enciphered.begin() + 20, enciphered.end());
  tail = remote_test::DecipherWith("quorbantixy", tail);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), clear.begin() + 20));

  // While the connection is being set up nothing is enciphered.
  secret.SetInitializingConnection(true);
  // The request code set earlier still holds, so packing the parameter again rebuilds the whole
  // message. Key and encryption setting are also still in place; the initializing flag alone turns
  // the cipher off.
  secret.BeginPack();
  secret.PackString("a parameter long enough to fill blocks");
  secret.EndPack();
  EXPECT_EQ(Message(secret), clear);
}

// An error body is eight names in a fixed order, followed from version 40900 on by line and column
// as two more items. For 40800 the codec must not look for them, since the body ends after the
// eighth name; both values then stay 0.
TEST(RemoteRequestTest, ErrorRepliesCarryLineAndColumnFrom409) {
  const char* names[] = {"user", "db", "table", "field", "index", "message", "proc", "event"};
  for (const int64_t version : {40800, 40900}) {
    Bytes body;
    for (const char* name : names) AppendTextItem(body, name);
    if (version >= 40900) {
      for (const int32_t value : {12, 34}) {
        const int32_t four = 4;
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(&four), reinterpret_cast<const uint8_t*>(&four) + 4);
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
      }
    }
    TRemoteCodec codec(DataEngine());
    codec.SetRemoteEngineVersion(version);
    ASSERT_EQ(codec.SetIncoming(Frame(11294, body)), TIncomingState::Complete);
    codec.BeginUnpack();
    try {
      codec.CheckForException("server1");
      ADD_FAILURE() << "no error raised";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, 11294);
      EXPECT_EQ(error.ErrorRemoteName, "server1");
      EXPECT_EQ(error.ErrorUserName, "user");
      EXPECT_EQ(error.ErrorDatabaseName, "db");
      EXPECT_EQ(error.ErrorEventName, "event");
      EXPECT_EQ(error.ErrorLine, version >= 40900 ? 12 : 0);
      EXPECT_EQ(error.ErrorColumn, version >= 40900 ? 34 : 0);
    }
  }
}

// The sizes fail for different reasons, so one check cannot cover them. 0x7FFFFFF8 is positive and
// a multiple of 8, which leaves only the upper limit to stop it, and -8 passes both the multiple
// and the upper limit. A refused size must not drive an allocation, hence the check that the
// buffer is no larger than one step.
TEST(RemoteRequestTest, MalformedFramesAreRefusedBeforeAnythingIsAllocated) {
  const auto with_total = [](int32_t total) {
    Bytes frame = Frame(0, {});
    std::memcpy(&frame[16], &total, 4);
    return frame;
  };
  const struct {
    const char* name;
    Bytes frame;
  } refused[] = {
      {"claims 2^31-8", with_total(0x7FFFFFF8)},
      {"shorter than a header", with_total(20)},
      {"not a multiple of 8", with_total(33)},
      {"negative", with_total(-8)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    TRemoteCodec codec(DataEngine());
    EXPECT_EQ(codec.SetIncoming(c.frame), TIncomingState::Rejected);
    EXPECT_LE(codec.ReceiveBufferSize(), kRemoteBufferStep);
    // Ours, refused for its size: the server tells the sender why.
    EXPECT_TRUE(codec.IncomingSigned());
  }
  // A foreign signature is refused at byte 16, and is not ours.
  Bytes foreign = Frame(0, {});
  // Inverting one digest byte leaves the size field valid, so the signature alone causes this
  // refusal. Both kinds of refusal end in Rejected, and IncomingSigned is what tells them apart.
  foreign[0] ^= 0xFF;
  TRemoteCodec codec(DataEngine());
  EXPECT_EQ(codec.SetIncoming(foreign), TIncomingState::Rejected);
  EXPECT_FALSE(codec.IncomingSigned());
  // One that claims the limit but has sent 20 bytes holds one step only.
  Bytes prefix = with_total(kMaxRemoteMessageSize);
  // Twenty bytes hold the signature and the total but not the rest of the header, so the size has
  // been accepted while the message is still Incomplete. IncomingSpace is called before the check
  // because asking for room is where a buffer sized by the claim would show.
  prefix.resize(20);
  EXPECT_EQ(codec.SetIncoming(prefix), TIncomingState::Incomplete);
  static_cast<void>(codec.IncomingSpace());
  EXPECT_EQ(codec.ReceiveBufferSize(), kRemoteBufferStep);
}

// The first space offered is 32 bytes, the smallest message, and the next is just what the total
// still lacks. The first message is done in one read. The second has 27 + 104 = 131 bytes, padded
// to 136, and takes 32 and then 104. Offering more would pull in the start of the following
// message.
TEST(RemoteRequestTest, TheFirstReadTakesASmallestMessageWholeAndNeverMore) {
  TRemoteCodec codec(DataEngine());
  codec.ResetIncoming();
  EXPECT_EQ(codec.IncomingSpace().size(), 32u);
  // Two messages back to back (a callback reply, then the final one): each
  // is read to its own end and no byte of the next.
  const Bytes first = Frame(11284, {});
  Bytes second_body;
  AppendTextItem(second_body, std::string(100, 'x'));
  const Bytes second = Frame(0, second_body);
  Bytes wire = first;
  wire.insert(wire.end(), second.begin(), second.end());
  size_t offset = 0;
  for (const Bytes* expected : {&first, &second}) {
    codec.ResetIncoming();
    TIncomingState state = TIncomingState::Incomplete;
    int reads = 0;
    while (state == TIncomingState::Incomplete) {
      // The space is asked for again on each turn, as its length depends on what has arrived.
      // IncomingReceived has to be told the count in between, or the codec would not move on.
      const auto space = codec.IncomingSpace();
      ASSERT_LE(offset + space.size(), wire.size());
      std::memcpy(space.data(), wire.data() + offset, space.size());
      offset += space.size();
      state = codec.IncomingReceived(space.size());
      ++reads;
    }
    EXPECT_EQ(state, TIncomingState::Complete);
    EXPECT_EQ(codec.IncomingReceivedSize(), expected->size());
    EXPECT_EQ(reads, expected->size() == 32 ? 1 : 2);
  }
  EXPECT_EQ(offset, wire.size());
}

TEST(RemoteRequestTest, DamagedBodiesRaise15002) {
  Bytes negative_item(4);
  const int32_t minus = -5;
  std::memcpy(negative_item.data(), &minus, 4);
  Bytes long_item;
  AppendTextItem(long_item, "abc");
  long_item[0] = 200;  // claims 200 bytes
  const struct {
    const char* name;
    Bytes frame;
    int32_t limit;
  } cases[] = {
      {"result size past the end", [] {
         Bytes frame = Frame(0, Bytes(8, 0));
         const int32_t size = 4000;
         std::memcpy(&frame[23], &size, 4);
         return frame;
       }(), kMaxRemoteMessageSize},
      {"negative item length", Frame(0, negative_item), kMaxRemoteMessageSize},
      {"item past the end", Frame(0, long_item), kMaxRemoteMessageSize},
      {"deflate bomb", Frame(0, Deflated(Bytes(1 << 20, 0), 9), 9), 4096},
      {"not a deflate stream", Frame(0, Bytes(16, 0x55), 9), kMaxRemoteMessageSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRemoteCodec codec(DataEngine());
    // A frame above the limit would be rejected before any unpacking, so the limit is raised to
    // the frame's own size where needed. The 1 MiB of zeros deflates to well under 4096 bytes, so
    // there 4096 stays in force and inflating has to stop at it.
    codec.SetIncomingLimit(std::max<int32_t>(c.limit, static_cast<int32_t>(c.frame.size())));
    ASSERT_EQ(codec.SetIncoming(c.frame), TIncomingState::Complete);
    EXPECT_EQ(ErrorOf([&] {
                // The error may come from BeginUnpack or from a later item, so both run inside the
                // lambda. An item length of -5 taken at face value would step backwards, and this
                // loop might not end.
                codec.BeginUnpack();
                while (codec.RemainingReplySize() > 0) codec.SkipUnpack();
              }),
              NUXTOR_UNCOMPRESS);
  }
}

TEST(RemoteRequestTest, ABombIsCutAtTheLimitNotInflatedWhole) {
  const Bytes bomb = Deflated(Bytes(4 << 20, 0), 9);
  // The limit is inclusive: the same stream fails at 65536 bytes and succeeds at 4 << 20, which is
  // exactly its inflated size.
  EXPECT_EQ(ErrorOf([&] { InflateBounded(bomb.data(), bomb.size(), 65536); }), NUXTOR_UNCOMPRESS);
  EXPECT_EQ(InflateBounded(bomb.data(), bomb.size(), 4 << 20).size(), static_cast<size_t>(4 << 20));
}

// The item itself is sound and lies within the body, but its 8 bytes are too many for the 4 that
// UnpackI32 fills. Copying by the item's length would write past the value.
TEST(RemoteRequestTest, ItemsLongerThanTheirValueAreDamage) {
  Bytes body;
  AppendTextItem(body, "12345678");
  TRemoteCodec codec(DataEngine());
  ASSERT_EQ(codec.SetIncoming(Frame(0, body)), TIncomingState::Complete);
  codec.BeginUnpack();
  EXPECT_EQ(ErrorOf([&] { codec.UnpackI32(); }), NUXTOR_UNCOMPRESS);
}

TEST(RemoteRequestTest, PaddingNeverCarriesAnEarlierRequest) {
  TRemoteCodec codec(DataEngine());
  codec.SetRequestCode(840);
  codec.BeginPack();
  codec.PackString("user");
  codec.PackString("a new password");
  codec.EndPack();
  codec.SetRequestCode(1090);
  codec.BeginPack();
  codec.PackU16(1);  // 27 + 6 bytes: seven bytes of padding
  codec.EndPack();
  // The first message was 27 + 8 + 18 = 53 bytes, padded to 56. If EndPack left the padding alone,
  // offsets 33 to 39 here would still show the end of "user", the length 14 and the first letter
  // of the password.
  const Bytes message = Message(codec);
  ASSERT_EQ(message.size(), 40u);
  EXPECT_EQ(Bytes(message.begin() + 33, message.end()), Bytes(7, 0));
}

TEST(RemoteRequestTest, BuffersGrowIn64KStepsAndShrinkBack) {
  TRemoteCodec codec(DataEngine());
  codec.SetRequestCode(680);
  codec.BeginPack();
  EXPECT_EQ(codec.SendBufferSize(), kRemoteBufferStep);
  // The temporary vector lives until the end of this statement, so Pack has to copy the bytes and
  // not keep the pointer for EndPack. The message comes to 100031 bytes, 100032 when padded, which
  // is too much for one step and fits in two.
  codec.Pack(Bytes(100000, 1).data(), 100000);
  codec.EndPack();
  EXPECT_EQ(codec.SendBufferSize(), 2 * kRemoteBufferStep);
  EXPECT_EQ(I32At(Message(codec), 16), 27 + 100004 + 1);  // padded to 8
  codec.ShrinkBuffers();
  EXPECT_EQ(codec.SendBufferSize(), kRemoteBufferStep);
}

}  // namespace
