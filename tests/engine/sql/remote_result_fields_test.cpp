// The fields of a remote statement's result set read from a reply.
#include "engine/sql/remote_result_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/remote_request.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/engine/sql/expression_engine_fixture.h"

namespace {

using namespace nuxtor;
using namespace cursor_test;

// Packs field definitions and a calculated field's expression into a message, unpacks them into an
// open cursor, and looks at the fields the cursor then has. One codec builds the message, its
// bytes go to the `reply` member, and that codec's reader is what UnpackResultSetFields consumes.
// Both tests start from a two-field cursor, so a field list that was replaced can be told from one
// that was kept.
class RemoteResultFieldsTest : private sql_test::ExpressionEngine, public CursorTest {
 protected:
  // Bases are built in listed order, so the expression engine exists before the cursor fixture and
  // outlives it.
  RemoteResultFieldsTest() : reply(DataEngine()) {
    TTableCreateParams params =
        Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 30)});
    cursor = &CreateOpen("Ventas", params);
  }

  // A reply holding `count` and the items `pack` adds, ready to be read.
  TReplyReader& Reply(uint16_t count, const std::function<void(TRemoteCodec&)>& pack) {
    // The builder is local, but the returned reader belongs to `reply`. A further call loads the
    // same codec, so finish with one reader before asking for the next.
    TRemoteCodec message(DataEngine());
    message.BeginPack();
    message.PackU16(count);
    pack(message);
    message.EndPack();
    reply.SetIncoming(message.OutgoingMessage());
    reply.BeginUnpack();
    return reply.Reader();
  }

  static void PackDefinition(TRemoteCodec& codec, const TFieldDefinition& field) {
    std::vector<uint8_t> area(kFieldDefinitionSize);
    PackFieldDefinition(field, area.data(), TFieldPacking::Complete);
    codec.Pack(area.data(), area.size());
  }

  // "Code * 2" as a peer of `version` packs it.
  static std::vector<uint8_t> Doubled(int64_t version) {
    TExpressionParser parser;
    parser.ErrorCode = NUXTOR_INVALIDFILTER;
    parser.SetExpression("Code * 2", 1, 1);
    // The first token has to be fetched before ParseExpression1 is called.
    parser.NextToken();
    const TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates));
    std::vector<uint8_t> packed;
    PackExpressionTokensForPeer(tree.get(), version, packed);
    return packed;
  }

  TRemoteCodec reply;
  TDataCursor* cursor = nullptr;
};

TEST_F(RemoteResultFieldsTest, TheFieldsReplaceTheCursorsWithTheirCalculatedOnes) {
  // Copied by value, because the unpacking below replaces the cursor's own definitions.
  const TFieldDefinition name = cursor->GetFieldDefinitionByPos(2);
  TFieldDefinition doubled = cursor->GetFieldDefinitionByPos(1);
  doubled.FieldNum = 3;
  doubled.FieldName = "Doble";
  doubled.ExpressionField = true;
  // The second pass starts from the fields the first one left, so replacing is also tried on a
  // cursor that already has a calculated field.
  for (const int64_t version : {int64_t{40500}, int64_t{43200}}) {
    const std::vector<uint8_t> packed = Doubled(version);
    TReplyReader& reader = Reply(2, [&](TRemoteCodec& codec) {
      PackDefinition(codec, name);
      PackDefinition(codec, doubled);
      // A calculated field's definition is followed by the byte size of its tree and then the
      // tree; a plain field such as `name` has neither.
      codec.PackI32(static_cast<int32_t>(packed.size()));
      codec.Pack(packed.data(), packed.size());
    });
    UnpackResultSetFields(*cursor, reader, version);
    ASSERT_EQ(cursor->GetFieldCount(), 2) << version;
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(1).FieldName, "Name");
    EXPECT_TRUE(cursor->GetFieldDefinitionByPos(2).ExpressionField);
    EXPECT_EQ(reader.Remaining(), 0);
  }
}

TEST_F(RemoteResultFieldsTest, DamageLeavesTheFieldsAsTheyWere) {
  TFieldDefinition doubled = cursor->GetFieldDefinitionByPos(1);
  doubled.FieldNum = 3;
  doubled.ExpressionField = true;
  const std::vector<uint8_t> packed = Doubled(43200);
  // In order: a count of 1025 with nothing behind it, a size of 5 before a longer tree, a tree cut
  // by 4 bytes whose size agrees with the cut, and two fields promised but one sent.
  const struct {
    uint16_t count;
    int32_t announced;  // the size item before the tree
    size_t kept;        // bytes of the tree sent
  } cases[] = {{1025, 0, 0}, {1, 5, packed.size()}, {1, static_cast<int32_t>(packed.size()) - 4, packed.size() - 4},
               {2, static_cast<int32_t>(packed.size()), packed.size()}};
  for (const auto& item : cases) {
    TReplyReader& reader = Reply(item.count, [&](TRemoteCodec& codec) {
      if (item.count > 1024) return;
      PackDefinition(codec, doubled);
      codec.PackI32(item.announced);
      codec.Pack(packed.data(), item.kept);
    });
    EXPECT_EQ(ErrorOf([&] { UnpackResultSetFields(*cursor, reader, 43200); }), NUXTOR_UNCOMPRESS) << item.count;
    // The cases share one cursor, so a field list changed by one failure would also show in the
    // cases after it.
    EXPECT_EQ(cursor->GetFieldCount(), 2);
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(2).FieldName, "Name");
  }
}

}  // namespace
