/*
 * Copies, compares, frees, searches, packs and prints trees of expression tokens, where a token
 * owns its left and right operands and its list of arguments. The public functions near the end
 * deal with empty trees and ownership, then mostly hand over to recursive helpers in the unnamed
 * namespace. Packing leaves room for a token's record, appends its subtrees and then fills in the
 * record; unpacking reads the records back in that same order. For a peer with the old numbering,
 * token types are translated just before packing and back just after unpacking. Trees under
 * construction are held by TExpTokenTree, so an error raised midway frees them.
 */
#include "engine/sql/expression_tokens.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/storage/data_engine.h"

namespace nuxtor {

// Values are packed as the native bytes of the value buffer; the wire form
// is little-endian, so the engine runs on little-endian hosts only.
static_assert(std::endian::native == std::endian::little, "packed values are little-endian");

namespace {

// Engine error for a damaged block: the same as an item that runs past the
// end of a reply.
constexpr uint16_t kUncompressError = 15002;
// The part of a record that does not vary: 19 length prefixes of 4 bytes make 76, and the fixed
// values add 35 (nine single bytes, one 2-byte and six 4-byte numbers). ReadRecord takes it as the
// smallest possible record, so it has to change together with the items that WriteRecord writes.
constexpr int32_t kRecordOverhead = 111;

// Copies the token itself first, then its subtrees by recursion. The unique_ptr owns the
// unfinished copy, and the raw pointer is handed out once the subtrees are in place.
TExpToken* CopyNextExpressionToken(const TExpToken* source) {
  TExpTokenTree copy(new TExpToken);
  copy->Copy(*source);
  // Copy brings over the source's links. They are cleared before anything else is allocated,
  // because the deleter of `copy` would otherwise free the source's own subtrees if a later step
  // failed.
  copy->LeftExpToken = nullptr;
  copy->RightExpToken = nullptr;
  for (auto& entry : copy->ArgumentExpTokens) entry = nullptr;
  if (source->LeftExpToken) copy->LeftExpToken = CopyNextExpressionToken(source->LeftExpToken);
  if (source->RightExpToken) copy->RightExpToken = CopyNextExpressionToken(source->RightExpToken);
  // A null argument is skipped rather than closed up, so later arguments keep their index.
  for (int32_t i = 0; i < source->ArgumentCount(); ++i) {
    const TExpToken* argument = source->GetArgumentExpToken(i);
    if (argument) copy->SetArgumentExpToken(i, CopyNextExpressionToken(argument));
  }
  return copy.release();
}

// Compares the subtrees before the tokens themselves. A child present on one side and missing on
// the other makes the trees unequal, and operand order counts: a = b differs from b = a.
bool CompareNextExpressionToken(const TExpToken* a, const TExpToken* b) {
  if ((a->LeftExpToken == nullptr) != (b->LeftExpToken == nullptr)) return false;
  if (a->LeftExpToken && !CompareNextExpressionToken(a->LeftExpToken, b->LeftExpToken)) return false;
  if ((a->RightExpToken == nullptr) != (b->RightExpToken == nullptr)) return false;
  if (a->RightExpToken && !CompareNextExpressionToken(a->RightExpToken, b->RightExpToken)) return false;
  if (a->ArgumentCount() != b->ArgumentCount()) return false;
  // Without arguments the tokens' own Compare decides here; with arguments it is called inside the
  // loop, after a pair of arguments has matched.
  if (a->ArgumentCount() == 0) return a->Compare(*b);
  for (int32_t i = 0; i < a->ArgumentCount(); ++i) {
    const TExpToken* x = a->GetArgumentExpToken(i);
    const TExpToken* y = b->GetArgumentExpToken(i);
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x && !CompareNextExpressionToken(x, y)) return false;
    if (!a->Compare(*b)) return false;
  }
  return true;
}

// Renumbers the whole tree in place. The two switches are inverses of each other, so a type added
// to one needs its counterpart in the other; a type that neither lists keeps its number.
void TranslateNext(TExpToken* token, bool to_old) {
  if (token->LeftExpToken) TranslateNext(token->LeftExpToken, to_old);
  if (token->RightExpToken) TranslateNext(token->RightExpToken, to_old);
  for (TExpToken* argument : token->ArgumentExpTokens)
    if (argument) TranslateNext(argument, to_old);
  // The switch reads the saved code and the token is written once at the end, so a number that has
  // just been mapped cannot be mapped a second time.
  const uint8_t code = token->TokenType;
  uint8_t result = code;
  if (to_old) {
    switch (code) {
      case etEXTBINARY: result = 12; break;
      case etFIELD: result = 4; break;
      case etCONST: result = 5; break;
      case etTUPLE: result = 6; break;
      case etFUNC: result = 10; break;
      default: break;
    }
  } else {
    switch (code) {
      case 4: result = etFIELD; break;
      case 5: result = etCONST; break;
      case 6: result = etTUPLE; break;
      case 10: result = etFUNC; break;
      case 12: result = etEXTBINARY; break;
      default: break;
    }
  }
  token->TokenType = static_cast<TExpTokenType>(result);
}

// ---- packing ----

class PackWriter {
 public:
  explicit PackWriter(std::vector<uint8_t>& block) : block_(block) {}

  // Writes one item (length prefix and bytes) at `position`, growing the block.
  size_t Item(size_t position, const void* bytes, int32_t length) {
    const size_t end = position + 4 + static_cast<size_t>(length);
    // The block only grows here, and `position` may lie beyond its present end: subtrees are
    // written before their parent's record, which leaves a zero-filled gap that WriteRecord fills
    // later.
    if (block_.size() < end) block_.resize(end, 0);
    const uint32_t prefix = static_cast<uint32_t>(length);
    // Low byte first: a length of 300 is written as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) block_[position + i] = static_cast<uint8_t>(prefix >> (8 * i));
    if (length > 0) std::memcpy(block_.data() + position + 4, bytes, static_cast<size_t>(length));
    return end;
  }
  size_t Byte(size_t position, uint8_t value) { return Item(position, &value, 1); }
  size_t Int16(size_t position, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return Item(position, bytes, 2);
  }
  size_t Int32(size_t position, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    return Item(position, bytes, 4);
  }

 private:
  std::vector<uint8_t>& block_;
};

// Writes the 19 items of one record. ReadRecord takes them by order alone, with no tags to go by,
// so both functions must list the same items in the same sequence.
void WriteRecord(PackWriter& writer, const TExpToken& token, size_t position, int32_t left_offset,
                 int32_t right_offset, int32_t arguments_offset) {
  size_t p = position;
  p = writer.Item(p, token.TokenLiteral.data(), static_cast<int32_t>(token.TokenLiteral.size()));
  p = writer.Byte(p, token.TokenType);
  p = writer.Byte(p, token.TokenOperator);
  p = writer.Byte(p, token.OptimizeLevel);
  p = writer.Item(p, token.FieldName.data(), static_cast<int32_t>(token.FieldName.size()));
  p = writer.Int16(p, token.FieldNumber);
  // A negative size is packed as 0, since ReadRecord refuses a negative one. The value item below
  // is then exactly `size` bytes long, which the reader also demands.
  const int32_t size = std::max<int32_t>(token.DataSize, 0);
  p = writer.Int32(p, size);
  // A size beyond the buffer (never made by the engine) packs zeros, not foreign memory.
  std::vector<uint8_t> value(static_cast<size_t>(size), 0);
  const size_t known = std::min<size_t>(value.size(), static_cast<size_t>(token.ValueBufferSize()));
  if (known > 0) std::memcpy(value.data(), token.Value(), known);
  p = writer.Item(p, value.data(), size);
  p = writer.Byte(p, token.IsNull ? 1 : 0);
  p = writer.Int32(p, token.PartialLength);
  p = writer.Byte(p, token.CaseInsensitive ? 1 : 0);
  p = writer.Byte(p, token.Descending ? 1 : 0);
  p = writer.Byte(p, token.DataType);
  p = writer.Byte(p, token.SubType);
  p = writer.Byte(p, token.DataDecimals);
  p = writer.Int32(p, left_offset);
  p = writer.Int32(p, right_offset);
  p = writer.Int32(p, token.ArgumentCount());
  writer.Int32(p, arguments_offset);
}

// One shared default token that stands in for a null argument. Packing a record for it keeps the
// number of argument records equal to the argument count in the parent's record.
const TExpToken& EmptyArgumentPlaceholder() {
  static const TExpToken placeholder;
  return placeholder;
}

// Packs the token at `start` and its subtrees behind it, and returns the first position after them
// all. That return value is where the next sibling begins.
size_t PackNextExpressionToken(PackWriter& writer, const TExpToken& token, size_t start) {
  // Reserves the token's own record. GetTotalPackSize must agree with what WriteRecord writes, or
  // the record would run into the first subtree. A root with a one-character literal and no field
  // name or value takes 112 bytes, so its left operand starts at 112.
  size_t next = start + static_cast<size_t>(token.GetTotalPackSize());
  int32_t left_offset = 0, right_offset = 0, arguments_offset = 0;
  // Offset 0 means "no such subtree". It cannot be mistaken for a real position, because the
  // root's record occupies the start of the block.
  if (token.LeftExpToken) {
    left_offset = static_cast<int32_t>(next);
    next = PackNextExpressionToken(writer, *token.LeftExpToken, next);
  }
  if (token.RightExpToken) {
    right_offset = static_cast<int32_t>(next);
    next = PackNextExpressionToken(writer, *token.RightExpToken, next);
  }
  if (!token.ArgumentExpTokens.empty()) {
    arguments_offset = static_cast<int32_t>(next);
    for (const TExpToken* argument : token.ArgumentExpTokens)
      next = PackNextExpressionToken(writer, argument ? *argument : EmptyArgumentPlaceholder(), next);
  }
  // The record comes last because its offsets are known only after the subtrees have been laid
  // out.
  WriteRecord(writer, token, start, left_offset, right_offset, arguments_offset);
  return next;
}

// ---- unpacking ----

class UnpackReader {
 public:
  UnpackReader(const uint8_t* block, size_t size) : block_(block), size_(size) {}

  size_t position() const { return position_; }
  // Cannot wrap around, because Item moves `position_` only after checking that the bytes are
  // there.
  size_t remaining() const { return size_ - position_; }

  // The next item's bytes; `expected` >= 0 demands that exact length.
  std::pair<const uint8_t*, size_t> Item(int64_t expected) {
    // The prefix must fit before it is read. This check also keeps the subtraction of 4 further
    // down from going below zero.
    if (remaining() < 4) Fail();
    const uint8_t* p = block_ + position_;
    const uint32_t raw = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    const int32_t length = static_cast<int32_t>(raw);
    // A negative length is refused before the cast to size_t would turn it into a huge one. With
    // 10 bytes left and a length of 7, the next test compares 6 with 7 and fails.
    if (length < 0 || (expected >= 0 && length != expected)) Fail();
    if (remaining() - 4 < static_cast<size_t>(length)) Fail();
    position_ += 4 + static_cast<size_t>(length);
    // The pointer leads into the caller's block; nothing is copied, so the block must outlive its
    // use.
    return {p + 4, static_cast<size_t>(length)};
  }
  std::string Text() {
    auto [bytes, length] = Item(-1);
    return std::string(reinterpret_cast<const char*>(bytes), length);
  }
  uint8_t Byte() { return Item(1).first[0]; }
  uint16_t Int16() {
    const uint8_t* p = Item(2).first;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  int32_t Int32() {
    const uint8_t* p = Item(4).first;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }

  // Callers go on as if the failed check had passed, so this must not return. Tokens built so far
  // belong to TExpTokenTree owners and are freed on the way out.
  [[noreturn]] void Fail() {
    DataEngine()->RaiseError(kUncompressError, "", "", "", "", "", "", "", "", "", 0, 0);
  }

 private:
  const uint8_t* block_;
  size_t size_;
  size_t position_ = 0;
};

struct RecordLinks {
  int32_t left_offset = 0;
  int32_t right_offset = 0;
  int32_t arguments_offset = 0;
};

// Reads one record into `token`. Kept out of the recursion so each level of
// a deep tree costs only a small stack frame.
[[gnu::noinline]] RecordLinks ReadRecord(UnpackReader& reader, TExpToken& token) {
  token.TokenLiteral = reader.Text();
  const uint8_t type = reader.Byte();
  const uint8_t op = reader.Byte();
  const uint8_t optimize = reader.Byte();
  // Old peers number types up to 12; nothing beyond travels.
  if (type > 12 || op > eoLIST || optimize > olFull) reader.Fail();
  token.TokenType = static_cast<TExpTokenType>(type);
  token.TokenOperator = static_cast<TExpOperator>(op);
  token.OptimizeLevel = static_cast<TOptimizeLevel>(optimize);
  token.FieldName = reader.Text();
  token.FieldNumber = reader.Int16();
  const int32_t size = reader.Int32();
  if (size < 0) reader.Fail();
  // The size travels twice, as a number and as the prefix of the value item, and the two must
  // match.
  const auto value = reader.Item(size);
  // The size is set before the copy so that the token's buffer can hold the bytes written to
  // Value().
  token.SetDataSize(size);
  if (value.second > 0) std::memcpy(token.Value(), value.first, value.second);
  token.IsNull = reader.Byte() != 0;
  token.PartialLength = reader.Int32();
  token.CaseInsensitive = reader.Byte() != 0;
  token.Descending = reader.Byte() != 0;
  token.DataType = reader.Byte();
  token.SubType = reader.Byte();
  token.DataDecimals = reader.Byte();
  RecordLinks links;
  links.left_offset = reader.Int32();
  links.right_offset = reader.Int32();
  // Checked against the bytes that remain after this record: with 250 left, 250 / 111 allows at
  // most 2 arguments. This also bounds the allocation below by the size of the block.
  const int32_t argument_count = reader.Int32();
  links.arguments_offset = reader.Int32();
  // Every argument is a whole record; a count the block cannot hold is damage.
  if (argument_count < 0 || (argument_count > 0 && links.arguments_offset == 0) ||
      static_cast<size_t>(argument_count) > reader.remaining() / kRecordOverhead)
    reader.Fail();
  // The slots start out null, so a tree whose arguments are only partly read can still be freed.
  token.ArgumentExpTokens.assign(static_cast<size_t>(argument_count), nullptr);
  return links;
}

// Builds the subtree that starts at the reader's position. The offsets are tested only against 0;
// since records lie in pre-order, the next subtree begins where the previous one ended. The order
// left, right, arguments therefore has to match PackNextExpressionToken.
TExpTokenTree UnpackNextExpressionToken(UnpackReader& reader, int32_t depth) {
  // The root counts as depth 1, so a token at depth 1025 is refused before it is allocated.
  if (depth > kMaxUnpackDepth) reader.Fail();
  TExpTokenTree token(new TExpToken);
  const RecordLinks links = ReadRecord(reader, *token);
  if (links.left_offset != 0) token->LeftExpToken = UnpackNextExpressionToken(reader, depth + 1).release();
  if (links.right_offset != 0) token->RightExpToken = UnpackNextExpressionToken(reader, depth + 1).release();
  if (links.arguments_offset != 0)
    for (int32_t i = 0; i < token->ArgumentCount(); ++i)
      token->SetArgumentExpToken(i, UnpackNextExpressionToken(reader, depth + 1).release());
  return token;
}

// ---- dump ----

void AppendConstant(const TExpToken& token, std::string& out) {
  // A null constant is settled first, so its value bytes are not looked at.
  if (token.IsNull) {
    out += "NULL";
    return;
  }
  const uint8_t* v = token.Value();
  char text[64];
  switch (token.DataType) {
    case dtString: {
      out += '\'';
      // The text ends at its zero byte, not at DataSize, so a string value must be terminated.
      // Quotes are doubled: it's becomes 'it''s'.
      for (const char* c = reinterpret_cast<const char*>(v); *c; ++c) {
        if (*c == '\'') out += '\'';
        out += *c;
      }
      out += '\'';
      return;
    }
    case dtBoolean: {
      // Values are copied out with memcpy, here and below, because the value buffer is plain bytes
      // and need not be aligned for the type. A boolean takes two bytes.
      uint16_t b;
      std::memcpy(&b, v, 2);
      out += b ? "TRUE" : "FALSE";
      return;
    }
    case dtSmallInt: {
      int16_t x;
      std::memcpy(&x, v, 2);
      std::snprintf(text, sizeof text, "%d", x);
      break;
    }
    case dtWord: {
      uint16_t x;
      std::memcpy(&x, v, 2);
      std::snprintf(text, sizeof text, "word(%u)", x);
      break;
    }
    case dtInteger:
    case dtDate:
    case dtTime: {
      int32_t x;
      std::memcpy(&x, v, 4);
      std::snprintf(text, sizeof text, token.DataType == dtInteger ? "%d" : token.DataType == dtDate ? "date(%d)" : "time(%d)", x);
      break;
    }
    case dtLargeInt: {
      int64_t x;
      std::memcpy(&x, v, 8);
      std::snprintf(text, sizeof text, "large(%" PRId64 ")", x);
      break;
    }
    case dtFloat:
    case dtTimestamp: {
      double x;
      std::memcpy(&x, v, 8);
      // Seventeen significant digits are enough to tell any two doubles apart, so different
      // constants do not print alike.
      std::snprintf(text, sizeof text, token.DataType == dtFloat ? "float(%.17g)" : "timestamp(%.17g)", x);
      break;
    }
    default:
      std::snprintf(text, sizeof text, "const(%s)", DataTypeName(token.DataType, token.SubType));
      break;
  }
  out += text;
}

// Prints a token's name, then its children in parentheses: an equality between field id of alias t
// and the integer 5 gives CMP_EQ(t.id, 5). With types, a boolean AND starts as AND:Boolean/2.
void DumpNext(const TExpToken* token, bool with_types, std::string& out) {
  // A null argument prints as a dash, which keeps the positions of the others readable.
  if (!token) {
    out += "-";
    return;
  }
  switch (token->TokenType) {
    case etFIELD:
      if (!token->SourceAlias.empty()) out += token->SourceAlias + ".";
      out += token->FieldName;
      break;
    case etCONST:
      AppendConstant(*token, out);
      break;
    case etCOMPARE:
      out += "CMP_";
      out += ExpOperatorName(token->TokenOperator);
      break;
    default:
      if (token->TokenOperator == eoCUSTOMFUNC) {
        out += token->TokenLiteral;
      } else {
        out += ExpOperatorName(token->TokenOperator);
      }
      // The target type is what tells one cast from another, so it is printed even without types;
      // with types the suffix below already shows it.
      if (token->TokenOperator == eoCAST && !with_types) {
        out += " AS ";
        out += DataTypeName(token->DataType, token->SubType);
      }
      break;
  }
  if (with_types) {
    char text[64];
    std::snprintf(text, sizeof text, ":%s/%d", DataTypeName(token->DataType, token->SubType), token->DataSize);
    out += text;
    if (token->DataDecimals) out += "." + std::to_string(token->DataDecimals);
  }
  if (!token->LeftExpToken && !token->RightExpToken && token->ArgumentExpTokens.empty()) return;
  out += "(";
  bool first = true;
  auto child = [&](const TExpToken* c) {
    if (!first) out += ", ";
    first = false;
    DumpNext(c, with_types, out);
  };
  if (token->LeftExpToken) child(token->LeftExpToken);
  if (token->RightExpToken) child(token->RightExpToken);
  for (const TExpToken* argument : token->ArgumentExpTokens) child(argument);
  out += ")";
}

// Indexed directly by operator value, so the order must follow TExpOperator.
constexpr const char* kOperatorNames[] = {
    "NOTDEFINED", "ISBLANK", "NOTBLANK", "EQ", "NE", "GT", "LT", "GE", "LE", "NOT",
    "AND", "OR", "TUPLE", "FIELD", "CONST", "MINUS", "PLUS", "ADD", "SUB", "MUL",
    "DIV", "SUM", "RUNSUM", "COUNT", "MIN", "MAX", "AVG", "STDDEV", "LIKE", "IN",
    "SUBIN", "UPPER", "LOWER", "BETWEEN", "NOTBETWEEN", "NOTLIKE", "NOTIN", "NOTSUBIN", "SUBSTRING", "REPLACE",
    "POS", "OCCURS", "TRIMLEADING", "TRIMTRAILING", "TRIMBOTH", "LENGTH", "LEFT", "RIGHT", "REPEAT", "CONCAT",
    "CAST", "EXTRACTYEAR", "EXTRACTMONTH", "EXTRACTWEEK", "EXTRACTDAY", "EXTRACTDAYOFWEEK", "EXTRACTDAYOFYEAR",
    "EXTRACTHOUR", "EXTRACTMINUTE", "EXTRACTSECOND",
    "EXTRACTMSECOND", "MSECSYEARS", "MSECSDAYS", "MSECSHOURS", "MSECSMINS", "MSECSSECS", "MSECSMSECS", "IF",
    "COALESCE", "IFNULL",
    "ABS", "ROUND", "MOD", "ACOS", "ASIN", "ATAN", "ATAN2", "CEILING", "COS", "COT",
    "DEGREES", "EXP", "FLOOR", "LOG", "LOG10", "PI", "POWER", "RADIANS", "RAND", "SIGN",
    "SIN", "SQRT", "TAN", "TRUNCATE", "TEXTSEARCH", "TEXTOCCURS", "LASTAUTOINC", "IDENTCURRENT", "CUSTOMFUNC",
    "CURDATE",
    "CURTIME", "CURTIMESTAMP", "CURGUID", "SUBEXISTS", "NOTSUBEXISTS", "NULLIF", "CASE", "CASEOPTION", "CASERESULT",
    "LIST",
};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(sizeof kOperatorNames / sizeof kOperatorNames[0] == eoLIST + 1);

}  // namespace

TExpToken* CopyExpressionTokens(const TExpToken* root) {
  return root ? CopyNextExpressionToken(root) : nullptr;
}

bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b) {
  // True only when both are null, since at least one of them is null here.
  if (!a || !b) return a == b;
  return CompareNextExpressionToken(a, b);
}

void FreeExpressionTokens(TExpToken*& root) {
  // Iterative, so a tree of any depth is freed without deep recursion.
  std::vector<TExpToken*> pending;
  if (root) pending.push_back(root);
  // The caller's reference is cleared before any token is deleted, so it does not point at freed
  // memory.
  root = nullptr;
  while (!pending.empty()) {
    TExpToken* token = pending.back();
    pending.pop_back();
    // The children are collected before their parent is deleted. A token must hang in the tree
    // just once, or it would be deleted twice.
    if (token->LeftExpToken) pending.push_back(token->LeftExpToken);
    if (token->RightExpToken) pending.push_back(token->RightExpToken);
    for (TExpToken*& argument : token->ArgumentExpTokens) {
      if (argument) pending.push_back(argument);
      argument = nullptr;
    }
    delete token;
  }
}

// Follows the links that belong to the token's type: operands for unary, binary and comparison
// tokens, arguments for functions and etEXTBINARY. Other types end the search. The result still
// belongs to the tree.
TExpToken* GetFieldToken(TExpToken* token) {
  if (!token) return nullptr;
  switch (token->TokenType) {
    case etUNARY:
      return GetFieldToken(token->LeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      TExpToken* found = GetFieldToken(token->LeftExpToken);
      return found ? found : GetFieldToken(token->RightExpToken);
    }
    case etEXTBINARY:
    case etFUNC:
      for (TExpToken* argument : token->ArgumentExpTokens)
        if (TExpToken* found = GetFieldToken(argument)) return found;
      return nullptr;
    case etFIELD:
      return token;
    default:
      return nullptr;
  }
}

TExpToken* GetLeftMostToken(TExpToken* token) {
  if (!token) return nullptr;
  switch (token->TokenType) {
    case etUNARY:
      return token->LeftExpToken ? GetLeftMostToken(token->LeftExpToken) : token;
    case etBINARY:
    case etCOMPARE: {
      TExpToken* left = GetLeftMostToken(token->LeftExpToken);
      TExpToken* right = GetLeftMostToken(token->RightExpToken);
      // With one side missing the other one is used; with both missing the token stands for
      // itself.
      if (!left || !right) return left ? left : (right ? right : token);
      const bool right_before =
          right->Line < left->Line || (right->Line == left->Line && right->Column < left->Column);
      return right_before ? left : right;
    }
    default:
      return token;
  }
}

// Matches the whole name, so "sum" gives eoSUM while "sums" gives eoNOTDEFINED. The table holds
// the same operators that IsAggregateOperator accepts.
TExpOperator GetOperatorForAggregate(const std::string& name) {
  static const std::pair<const char*, TExpOperator> kAggregates[] = {
      {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG}, {"STDDEV", eoSTDDEV},
      {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
  };
  for (const auto& [word, op] : kAggregates)
    if (strcasecmp(name.c_str(), word) == 0) return op;
  return eoNOTDEFINED;
}

int32_t PackExpressionTokens(const TExpToken* root, std::vector<uint8_t>& buffer) {
  if (!root) return 0;
  // Packed into a fresh block and swapped in at the end, so `buffer` keeps its contents if packing
  // fails.
  std::vector<uint8_t> block;
  PackWriter writer(block);
  const size_t end = PackNextExpressionToken(writer, *root, 0);
  block.resize(end);
  buffer.swap(block);
  return static_cast<int32_t>(end);
}

int32_t UnpackExpressionTokens(const uint8_t* buffer, size_t size, TExpToken*& root) {
  if (!buffer || size == 0) return 0;
  UnpackReader reader(buffer, size);
  // `root` is assigned after the whole tree has been read. A tree it already held is overwritten,
  // not freed. Bytes behind the tree are accepted, and the returned position tells the caller
  // where they start.
  TExpTokenTree tree = UnpackNextExpressionToken(reader, 1);
  root = tree.release();
  return static_cast<int32_t>(reader.position());
}

// The renumbering leaves no mark on the tokens, so the caller has to know which numbering a tree
// is in.
void TranslateExpressionTokens(TExpToken* root) {
  if (root) TranslateNext(root, true);
}

void UntranslateExpressionTokens(TExpToken* root) {
  if (root) TranslateNext(root, false);
}

int32_t PackExpressionTokensForPeer(const TExpToken* root, int64_t peer_version, std::vector<uint8_t>& buffer) {
  // The limit is inclusive: 40500 still gets the old numbers, 40501 the new ones. An empty tree
  // also goes this way and returns 0.
  if (!root || peer_version > kLastOldTokenNumberingVersion) return PackExpressionTokens(root, buffer);
  TExpTokenTree copy(CopyExpressionTokens(root));
  TranslateExpressionTokens(copy.get());
  return PackExpressionTokens(copy.get(), buffer);
}

int32_t UnpackExpressionTokensFromPeer(const uint8_t* buffer, size_t size, int64_t peer_version,
                                       TExpToken*& root) {
  TExpToken* tree = nullptr;
  const int32_t end = UnpackExpressionTokens(buffer, size, tree);
  if (!tree) return end;
  // From here on the tree has an owner, so raising an error below frees it.
  TExpTokenTree owner(tree);
  // Must come before the check below, which compares against this engine's own numbers.
  if (peer_version <= kLastOldTokenNumberingVersion) UntranslateExpressionTokens(tree);
  // Once in this engine's numbering every type must be one it knows.
  std::vector<const TExpToken*> pending{tree};
  while (!pending.empty()) {
    const TExpToken* token = pending.back();
    pending.pop_back();
    if (token->TokenType > etFUNC)
      DataEngine()->RaiseError(kUncompressError, "", "", "", "", "", "", "", "", "", 0, 0);
    if (token->LeftExpToken) pending.push_back(token->LeftExpToken);
    if (token->RightExpToken) pending.push_back(token->RightExpToken);
    for (const TExpToken* argument : token->ArgumentExpTokens)
      if (argument) pending.push_back(argument);
  }
  // Handed over only after every token has passed, so the caller does not see a half-checked tree.
  root = owner.release();
  return end;
}

const char* ExpOperatorName(TExpOperator op) {
  // Values beyond the last name give "?" instead of reading past the table.
  return op <= eoLIST ? kOperatorNames[op] : "?";
}

// A subtype changes the name only for string, blob, integer and float; one not listed there falls
// back to the plain name of the type.
const char* DataTypeName(uint8_t data_type, uint8_t sub_type) {
  switch (data_type) {
    case dtUnknown: return "Unknown";
    case dtString:
      return sub_type == stFixedChar ? "FixedChar" : sub_type == stGUID ? "GUID" : sub_type == stWideChar ? "WideChar" : "String";
    case dtDate: return "Date";
    case dtBlob: return sub_type == stMemo ? "Memo" : sub_type == stGraphic ? "Graphic" : "BLOB";
    case dtBoolean: return "Boolean";
    case dtSmallInt: return "SmallInt";
    case dtInteger: return sub_type == stAutoInc ? "AutoInc" : "Integer";
    case dtFloat: return sub_type == stCurrency ? "Currency" : "Float";
    case dtBCD: return "BCD";
    case dtBytes: return "Bytes";
    case dtTime: return "Time";
    case dtTimestamp: return "Timestamp";
    case dtWord: return "Word";
    case dtVarBytes: return "VarBytes";
    case dtLargeInt: return "LargeInt";
    default: return "Type?";
  }
}

std::string DumpExpressionTokens(const TExpToken* root, bool with_types) {
  std::string out;
  // An empty tree gives an empty string, whereas a missing argument inside a tree gives a dash.
  if (root) DumpNext(root, with_types, out);
  return out;
}

}  // namespace nuxtor
