/*
 * Checks the expression token tree: its buffers and arguments, comparison, deep copy and searches,
 * and the packed byte form in which a tree travels. Most tests build a tree with Parse, turn it
 * into bytes with Pack and look at single items through ItemPosition and ReadInt32. A packed
 * record is a run of 19 items, numbered from 0, each a four-byte little-endian length followed by
 * that many bytes; the records of operands and arguments follow their parent. The later tests
 * damage such blocks and expect NUXTOR_UNCOMPRESS, with the caller's root pointer left as it was.
 */
#include "engine/sql/exp_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {
namespace {

// NextToken has to run once before ParseExpression1, so that parsing starts on the first token of
// the text. The returned TExpTokenTree owns the nodes, while the get() pointers the tests pass on
// do not.
TExpTokenTree Parse(const std::string& text) {
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  return TExpTokenTree(parser.ParseExpression1(pmAllowExtPredicates));
}

std::vector<uint8_t> Pack(const TExpToken* tree) {
  std::vector<uint8_t> block;
  PackExpressionTokens(tree, block);
  return block;
}

// The top byte is made unsigned before its shift, so a value of 0x80 or more is not pushed into
// the sign bit of an int. The final cast brings negative numbers back: FB FF FF FF reads as -5.
// Four bytes must be there from position on.
int32_t ReadInt32(const std::vector<uint8_t>& block, size_t position) {
  return static_cast<int32_t>(block[position] | block[position + 1] << 8 | block[position + 2] << 16 |
                              static_cast<uint32_t>(block[position + 3]) << 24);
}

// Position of the N-th item (0-based) of the record at `record`.
size_t ItemPosition(const std::vector<uint8_t>& block, size_t record, int item) {
  // The result is where the item's length starts; callers add 4 to reach its data. In the packed
  // form of 'ab' the literal takes 4 + 4 bytes, so item 1 starts at 8 and its type byte is at 12.
  // The walk follows the stored lengths, so those before the wanted item must be intact.
  size_t position = record;
  for (int i = 0; i < item; ++i) position += 4 + static_cast<size_t>(ReadInt32(block, position));
  return position;
}

// A new token has 1024 bytes of buffer. SetDataSize(2000) enlarges it and keeps the old bytes, and
// a small size such as 10 brings it back to 1024. ResizeValueBuffer does not shrink from 1500 to
// 1200, yet a size of 0 gives the buffer up.
TEST(ExpTokenTest, ValueBufferGrowsAndShrinksAsDocumented) {
  TExpToken token;
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  EXPECT_EQ(token.ArgumentCount(), 0);
  token.Value()[1023] = 7;
  token.SetDataSize(2000);
  EXPECT_EQ(token.ValueBufferSize(), 2000);
  EXPECT_EQ(token.Value()[1023], 7);
  EXPECT_EQ(token.Value()[1999], 0);
  token.SetDataSize(10);
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  token.ResizeValueBuffer(1500);
  token.ResizeValueBuffer(1200);
  EXPECT_EQ(token.ValueBufferSize(), 1500);
  token.ResizeValueBuffer(0);
  EXPECT_EQ(token.ValueBufferSize(), 0);

  // Setting argument 2 in an empty list makes three slots with null in the skipped ones, and
  // reading past the end gives null. The token is its own argument here, which works as long as a
  // token's destructor leaves its arguments alone.
  token.SetArgumentExpToken(2, &token);
  EXPECT_EQ(token.ArgumentCount(), 3);
  EXPECT_EQ(token.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(token.GetArgumentExpToken(2), &token);
  EXPECT_EQ(token.GetArgumentExpToken(3), nullptr);
}

// A text counts its terminating zero, so 513 bytes hold 512 characters. One byte more and the
// parameter changes its form, from the value itself to a length and a pointer, which is why the
// buffer below is sized by GetParamDataSize and not by the token's data size.
TEST(ExpTokenTest, CustomFunctionsSeeLongTextsAsMemoParameters) {
  struct Case {
    uint8_t type, sub_type;
    int32_t size;
    uint8_t param_type, param_sub_type;
    int32_t blob_length;  // -1: the value itself is handed over
  };
  const Case cases[] = {
      {dtString, 0, 513, dtString, 0, -1},       // 512 characters still travel as text
      {dtString, 0, 514, dtBlob, stMemo, 514},   // longer ones as a memo of the stored size
      {dtBlob, stMemo, 11, dtBlob, stMemo, 10},  // a memo's size counts its terminating zero
      {dtBlob, stGraphic, 11, dtBlob, stGraphic, 11},
      {dtInteger, 0, 4, dtInteger, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TExpToken token;
    token.DataType = c.type;
    token.SubType = c.sub_type;
    token.SetDataSize(c.size);
    std::memset(token.Value(), 'x', static_cast<size_t>(c.size));
    EXPECT_EQ(token.GetParamDataType(), c.param_type);
    EXPECT_EQ(token.GetParamSubType(), c.param_sub_type);
    std::vector<uint8_t> param(static_cast<size_t>(token.GetParamDataSize()), 0);
    token.GetParamData(param.data());
    if (c.blob_length < 0) {
      EXPECT_EQ(token.GetParamDataSize(), c.size);
      EXPECT_EQ(param, std::vector<uint8_t>(static_cast<size_t>(c.size), 'x'));
      continue;
    }
    // The length is in the first four bytes and the pointer in the last ones, so the pointer is
    // found by counting back from the end. memcpy reads both whatever their alignment. As the
    // pointer leads into the token's buffer, the token must outlive the parameter and keep that
    // buffer.
    int32_t length = 0;
    const uint8_t* bytes = nullptr;
    std::memcpy(&length, param.data(), sizeof length);
    std::memcpy(&bytes, param.data() + param.size() - sizeof bytes, sizeof bytes);
    EXPECT_EQ(length, c.blob_length);
    EXPECT_EQ(bytes, token.Value());  // the function reads the token's own bytes
  }
}

// The trees made inside a call live until the end of the full expression, so the raw pointers stay
// valid during the comparison.
TEST(ExpTokenTest, CompareTrees) {
  EXPECT_TRUE(CompareExpressionTokens(Parse("a + 1").get(), Parse("a + 1").get()));
  EXPECT_TRUE(CompareExpressionTokens(Parse("a + 1").get(), Parse("A + 1").get()));
  EXPECT_FALSE(CompareExpressionTokens(Parse("a + 1").get(), Parse("a + 2").get()));
  // Names are Windows-1252: a field "a\xF1o" is the field "A\xD1O".
  EXPECT_TRUE(CompareExpressionTokens(Parse("a\xF1o + 1").get(), Parse("A\xD1O + 1").get()));
  // Only case is folded, not accents: \xF1 and n remain different letters.
  EXPECT_FALSE(CompareExpressionTokens(Parse("a\xF1o + 1").get(), Parse("ano + 1").get()));
  EXPECT_FALSE(CompareExpressionTokens(Parse("a + 1").get(), Parse("a - 1").get()));
  // The calls agree in function and in the first two arguments, so the extra argument alone must
  // make them differ.
  EXPECT_FALSE(CompareExpressionTokens(Parse("SUBSTRING(s, 1)").get(), Parse("SUBSTRING(s, 1, 2)").get()));
  EXPECT_FALSE(CompareExpressionTokens(Parse("a IS NULL").get(), Parse("a = 'x'").get()));
  EXPECT_TRUE(CompareExpressionTokens(nullptr, nullptr));
  EXPECT_FALSE(CompareExpressionTokens(Parse("a").get(), nullptr));
}

// The root has two operands, and its left one is an IF with three arguments, so the copy must
// follow both kinds of link. Different addresses show that the nodes are new.
TEST(ExpTokenTest, DeepCopyIsIndependentAndEqual) {
  TExpTokenTree tree = Parse("IF(a > 1 THEN UPPER(s) ELSE 'x') = 'Y'");
  TExpTokenTree copy(CopyExpressionTokens(tree.get()));
  EXPECT_TRUE(CompareExpressionTokens(tree.get(), copy.get()));
  EXPECT_NE(copy->LeftExpToken, tree->LeftExpToken);
  EXPECT_NE(copy->LeftExpToken->GetArgumentExpToken(1), tree->LeftExpToken->GetArgumentExpToken(1));
  // Both texts take two bytes with their zero, so the write fits. If the copy shared its buffer,
  // the original would read "Z" in the next check.
  std::strcpy(reinterpret_cast<char*>(copy->RightExpToken->Value()), "Z");
  EXPECT_STREQ(reinterpret_cast<const char*>(tree->RightExpToken->Value()), "Y");
  EXPECT_EQ(CopyExpressionTokens(nullptr), nullptr);
}

TEST(ExpTokenTest, SearchRoutines) {
  TExpTokenTree tree = Parse("1 + UPPER(b) = c");
  // The root is the =, with 1 + UPPER(b) on its left and c on its right. The search goes down
  // through the + and into the function's argument, and so finds b before c.
  EXPECT_EQ(GetFieldToken(tree.get())->FieldName, "b");
  // The later of the two operands' positions is the one reported.
  EXPECT_EQ(GetLeftMostToken(tree.get())->FieldName, "c");
  // Aggregate names are matched without regard to case, and an unknown name gives eoNOTDEFINED
  // instead of an error.
  EXPECT_EQ(GetOperatorForAggregate("count"), eoCOUNT);
  EXPECT_EQ(GetOperatorForAggregate("List"), eoLIST);
  EXPECT_EQ(GetOperatorForAggregate("TOTAL"), eoNOTDEFINED);
}

// Pins down one whole record, since both ends of a transfer must agree on it. Empty items are
// written too, as a bare length, so an item's number does not depend on the token. The 19 lengths
// take 76 bytes and the data 42, together 118.
TEST(ExpTokenTest, StringConstantPacksByteExactly) {
  TExpTokenTree tree = Parse("'ab'");
  std::vector<uint8_t> expected;
  // Appends the length, lowest byte first, and then the bytes: four bytes of data are preceded by
  // 4, 0, 0, 0.
  auto item = [&](std::initializer_list<uint8_t> bytes) {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(length >> (8 * i)));
    expected.insert(expected.end(), bytes);
  };
  item({'\'', 'a', 'b', '\''});  // literal
  item({6});                     // etCONST
  item({0});                     // operator
  item({0});                     // optimise level
  item({});                      // field name
  item({0, 0});                  // field number
  item({3, 0, 0, 0});            // data size
  item({'a', 'b', 0});           // value
  item({0});                     // null
  item({0, 0, 0, 0});            // partial length
  item({0});                     // case-insensitive
  item({0});                     // descending
  item({1});                     // String
  item({0});                     // subtype
  item({0});                     // decimals
  item({0, 0, 0, 0});            // left
  item({0, 0, 0, 0});            // right
  item({0, 0, 0, 0});            // argument count
  item({0, 0, 0, 0});            // arguments
  // Stops the test if the block built by hand is itself of the wrong size, before it is used as
  // the measure.
  ASSERT_EQ(expected.size(), 118u);
  EXPECT_EQ(Pack(tree.get()), expected);
  EXPECT_EQ(tree->GetTotalPackSize(), 118);
}

// Items 15 and 16 hold the block positions of the left and right records, item 17 the number of
// arguments and item 18 the position of the first one.
TEST(ExpTokenTest, OperandAndArgumentRecordsFollowTheirParent) {
  TExpTokenTree binary = Parse("a = 1");
  std::vector<uint8_t> block = Pack(binary.get());
  // GetTotalPackSize counts a token's own record without its operands. For a = 1 the left record
  // therefore starts at the root's size, the right one after the left, and the block ends with the
  // right one.
  const size_t root = static_cast<size_t>(binary->GetTotalPackSize());
  const size_t left = root + static_cast<size_t>(binary->LeftExpToken->GetTotalPackSize());
  EXPECT_EQ(ReadInt32(block, ItemPosition(block, 0, 15) + 4), static_cast<int32_t>(root));
  EXPECT_EQ(ReadInt32(block, ItemPosition(block, 0, 16) + 4), static_cast<int32_t>(left));
  EXPECT_EQ(block.size(), left + static_cast<size_t>(binary->RightExpToken->GetTotalPackSize()));

  TExpTokenTree function = Parse("SUBSTRING(a + b, 1, 2)");
  block = Pack(function.get());
  const size_t first = static_cast<size_t>(function->GetTotalPackSize());
  EXPECT_EQ(ReadInt32(block, ItemPosition(block, 0, 17) + 4), 3);
  EXPECT_EQ(ReadInt32(block, ItemPosition(block, 0, 18) + 4), static_cast<int32_t>(first));
  // The second argument's record comes after the whole first subtree (a + b).
  const TExpToken* sum = function->GetArgumentExpToken(0);
  const size_t second = first + static_cast<size_t>(sum->GetTotalPackSize() + sum->LeftExpToken->GetTotalPackSize() +
                                                    sum->RightExpToken->GetTotalPackSize());
  // Finding a one-byte item with the value etCONST at this place shows that a record really starts
  // there: the 1 of the call, after the records of the sum, a and b.
  EXPECT_EQ(ReadInt32(block, ItemPosition(block, second, 1)), 1);
  EXPECT_EQ(block[ItemPosition(block, second, 1) + 4], etCONST);

  // The return value is the number of bytes used, here the whole block. The raw root goes straight
  // to an owner, which frees it at the end of the test.
  TExpToken* unpacked = nullptr;
  EXPECT_EQ(UnpackExpressionTokens(block.data(), block.size(), unpacked), static_cast<int32_t>(block.size()));
  TExpTokenTree owner(unpacked);
  EXPECT_TRUE(CompareExpressionTokens(function.get(), unpacked));
  // Unpacking an argument does not set its link to the parent.
  EXPECT_EQ(unpacked->GetArgumentExpToken(0)->UpperExpToken, nullptr);
}

// Packing nothing returns 0 and leaves the bytes already in the block alone. The sentinel gives
// root a known address, so a write to root, even of null, would show.
TEST(ExpTokenTest, EmptyTreeAndEmptyBlock) {
  std::vector<uint8_t> block = {1, 2, 3};
  EXPECT_EQ(PackExpressionTokens(nullptr, block), 0);
  EXPECT_EQ(block.size(), 3u);
  TExpToken sentinel;
  TExpToken* root = &sentinel;
  EXPECT_EQ(UnpackExpressionTokens(nullptr, 0, root), 0);
  EXPECT_EQ(root, &sentinel);
}

// A peer of version 40500 numbers some token types differently: etEXTBINARY travels as 12 and
// etFIELD as 4, while 40600 uses 4 and 5. The number 4 thus means two things, and the version
// passed along decides which.
TEST(ExpTokenTest, OldPeersGetRenumberedTypesWithoutTouchingTheCallersTree) {
  TExpTokenTree tree = Parse("a BETWEEN 1 AND 2");
  const std::string before = DumpExpressionTokens(tree.get());
  std::vector<uint8_t> old_block;
  PackExpressionTokensForPeer(tree.get(), 40500, old_block);
  // The first argument, the field a, has its record directly after the root's.
  const size_t field = static_cast<size_t>(tree->GetTotalPackSize());
  EXPECT_EQ(old_block[ItemPosition(old_block, 0, 1) + 4], 12);      // etEXTBINARY
  EXPECT_EQ(old_block[ItemPosition(old_block, field, 1) + 4], 4);   // etFIELD
  EXPECT_EQ(tree->TokenType, etEXTBINARY);
  EXPECT_EQ(tree->GetArgumentExpToken(0)->TokenType, etFIELD);
  EXPECT_EQ(DumpExpressionTokens(tree.get()), before);

  std::vector<uint8_t> new_block;
  PackExpressionTokensForPeer(tree.get(), 40600, new_block);
  EXPECT_EQ(new_block[ItemPosition(new_block, 0, 1) + 4], 4);
  EXPECT_EQ(new_block[ItemPosition(new_block, field, 1) + 4], 5);

  TExpToken* received = nullptr;
  UnpackExpressionTokensFromPeer(old_block.data(), old_block.size(), 40500, received);
  TExpTokenTree owner(received);
  EXPECT_TRUE(CompareExpressionTokens(tree.get(), received));

  // Untranslation maps every old number back and leaves others alone.
  TExpTokenTree function = Parse("UPPER(s) = 'x'");
  // Works in place on the tree: etFUNC becomes 10 and etCONST 5, while etBINARY keeps its number.
  TranslateExpressionTokens(function.get());
  EXPECT_EQ(function->TokenType, etBINARY);
  EXPECT_EQ(function->LeftExpToken->TokenType, 10);
  EXPECT_EQ(function->RightExpToken->TokenType, 5);
  UntranslateExpressionTokens(function.get());
  EXPECT_EQ(function->LeftExpToken->TokenType, etFUNC);
  EXPECT_EQ(function->RightExpToken->TokenType, etCONST);

  // An old number reaching a current peer (or a number no engine uses) is damage.
  std::vector<uint8_t> stale = new_block;
  stale[ItemPosition(stale, 0, 1) + 4] = 12;
  TExpToken sentinel;
  TExpToken* target = &sentinel;
  // The first round sends 12 as a current peer. That number would be right from a 40500 peer, so
  // the second round replaces it with 9.
  for (int64_t version : {40600, 40500}) {
    if (version == 40500) stale[ItemPosition(stale, 0, 1) + 4] = 9;
    try {
      UnpackExpressionTokensFromPeer(stale.data(), stale.size(), version, target);
      ADD_FAILURE() << version;
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, NUXTOR_UNCOMPRESS);
    }
    EXPECT_EQ(target, &sentinel);
  }
}

// Returns the error code, or 0 if the block was accepted. On an error the root must be untouched;
// on success the new tree is freed here, but not the sentinel, which lives on the stack.
uint16_t UnpackError(const std::vector<uint8_t>& block) {
  TExpToken sentinel;
  TExpToken* root = &sentinel;
  try {
    UnpackExpressionTokens(block.data(), block.size(), root);
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(root, &sentinel);
    return error.ErrorCode;
  }
  if (root != &sentinel) FreeExpressionTokens(root);
  return 0;
}

TEST(ExpTokenTest, MalformedBlocksAreRejectedWithoutLeavingTheBlock) {
  TExpTokenTree tree = Parse("IF(a IN (1, 2) THEN 'x' ELSE s) = 'y'");
  const std::vector<uint8_t> block = Pack(tree.get());
  // Every truncation runs out of bytes somewhere.
  for (size_t size = 1; size < block.size(); ++size) {
    // The sizes start at 1 because an empty block is no error: it unpacks to nothing.
    std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(UnpackError(cut), NUXTOR_UNCOMPRESS) << size;
  }
  struct Damage {
    // The number of the item whose four-byte length is overwritten with value; the data behind it
    // stays as it was.
    int item;
    int32_t value;
  };
  const Damage damages[] = {
      {0, 0x7fffffff},  // literal longer than the block
      {0, -5},          // negative length
      {1, 2},           // fixed-size item of the wrong width
      {6, 3},           // data size prefix not 4
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = block;
    // The position comes from the intact block, as a damaged length would lead the walk astray.
    const size_t position = ItemPosition(block, 0, d.item);
    for (int i = 0; i < 4; ++i) bad[position + i] = static_cast<uint8_t>(static_cast<uint32_t>(d.value) >> (8 * i));
    EXPECT_EQ(UnpackError(bad), NUXTOR_UNCOMPRESS) << d.item;
  }
  // Overwrites an item's data, four bytes past its length, so the record keeps its layout and just
  // the number in it is wrong. It suits items with four bytes of data, such as 6.
  auto set_item = [&](std::vector<uint8_t>& bad, int item, int32_t value) {
    const size_t position = ItemPosition(block, 0, item) + 4;
    for (int i = 0; i < 4; ++i) bad[position + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  };
  std::vector<uint8_t> bad = block;
  set_item(bad, 6, 1 << 30);  // value size the block cannot hold
  EXPECT_EQ(UnpackError(bad), NUXTOR_UNCOMPRESS);
  TExpTokenTree function = Parse("UPPER(s)");
  const std::vector<uint8_t> function_block = Pack(function.get());
  // UPPER(s) has one argument, so even the modest count of 2 promises a record that the block does
  // not hold.
  for (int32_t count : {-1, 1 << 30, 2}) {
    std::vector<uint8_t> wrong = function_block;
    const size_t position = ItemPosition(function_block, 0, 17) + 4;
    for (int i = 0; i < 4; ++i) wrong[position + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
    EXPECT_EQ(UnpackError(wrong), NUXTOR_UNCOMPRESS) << count;
  }
  bad = block;
  bad[ItemPosition(block, 0, 2) + 4] = 200;  // no such operator
  EXPECT_EQ(UnpackError(bad), NUXTOR_UNCOMPRESS);
}

TEST(ExpTokenTest, UnpackingBoundsTheNestingDepth) {
  // Builds from the bottom up: each new token takes the chain so far as its left operand and
  // becomes the root. The first one has no operand, and the tree is exactly depth levels deep.
  auto chain = [](int depth) {
    TExpToken* root = nullptr;
    for (int i = 0; i < depth; ++i) {
      auto* token = new TExpToken;
      token->TokenType = etUNARY;
      token->TokenOperator = eoNOT;
      token->LeftExpToken = root;
      root = token;
    }
    return TExpTokenTree(root);
  };
  // The limit itself is still accepted, and one level more is refused.
  TExpTokenTree deep = chain(kMaxUnpackDepth + 1);
  EXPECT_EQ(UnpackError(Pack(deep.get())), NUXTOR_UNCOMPRESS);
  TExpTokenTree allowed = chain(kMaxUnpackDepth);
  EXPECT_EQ(UnpackError(Pack(allowed.get())), 0);
}

}  // namespace
}  // namespace nuxtor
