// TExpToken: one node of an expression tree (filters, calculated columns,
// every expression of an SQL statement), with the codes that every expression
// unit shares.
//
// Invariants:
//   1. The value buffer is either empty (size 0) or at least 1,024 bytes, and
//      bytes it gains are zero.
//   2. A token owns its value buffer and its argument list, never the tokens
//      the list or the operand links name; whole trees are freed only by
//      FreeExpressionTokens (expression_tokens.h).
//   3. A token is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/expression_services.h"
#include "engine/storage/field_definition.h"

namespace nuxtor {

enum TExpTokenType : uint8_t {
  etNULL = 0,
  etUNARY = 1,
  etBINARY = 2,
  etCOMPARE = 3,
  etEXTBINARY = 4,
  etFIELD = 5,
  etCONST = 6,
  etTUPLE = 7,
  etFUNC = 8,
};

enum TExpOperator : uint8_t {
  eoNOTDEFINED, eoISBLANK, eoNOTBLANK, eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE, eoNOT,
  eoAND, eoOR, eoTUPLE, eoFIELD, eoCONST, eoMINUS, eoPLUS, eoADD, eoSUB, eoMUL,
  eoDIV, eoSUM, eoRUNSUM, eoCOUNT, eoMIN, eoMAX, eoAVG, eoSTDDEV, eoLIKE, eoIN,
  eoSUBIN, eoUPPER, eoLOWER, eoBETWEEN, eoNOTBETWEEN, eoNOTLIKE, eoNOTIN, eoNOTSUBIN, eoSUBSTRING, eoREPLACE,
  eoPOS, eoOCCURS, eoTRIMLEADING, eoTRIMTRAILING, eoTRIMBOTH, eoLENGTH, eoLEFT, eoRIGHT, eoREPEAT, eoCONCAT,
  eoCAST, eoEXTRACTYEAR, eoEXTRACTMONTH, eoEXTRACTWEEK, eoEXTRACTDAY, eoEXTRACTDAYOFWEEK, eoEXTRACTDAYOFYEAR,
  eoEXTRACTHOUR, eoEXTRACTMINUTE, eoEXTRACTSECOND,
  eoEXTRACTMSECOND, eoMSECSYEARS, eoMSECSDAYS, eoMSECSHOURS, eoMSECSMINS, eoMSECSSECS, eoMSECSMSECS, eoIF,
  eoCOALESCE, eoIFNULL,
  eoABS, eoROUND, eoMOD, eoACOS, eoASIN, eoATAN, eoATAN2, eoCEILING, eoCOS, eoCOT,
  eoDEGREES, eoEXP, eoFLOOR, eoLOG, eoLOG10, eoPI, eoPOWER, eoRADIANS, eoRAND, eoSIGN,
  eoSIN, eoSQRT, eoTAN, eoTRUNCATE, eoTEXTSEARCH, eoTEXTOCCURS, eoLASTAUTOINC, eoIDENTCURRENT, eoCUSTOMFUNC,
  eoCURDATE,
  eoCURTIME, eoCURTIMESTAMP, eoCURGUID, eoSUBEXISTS, eoNOTSUBEXISTS, eoNULLIF, eoCASE, eoCASEOPTION, eoCASERESULT,
  eoLIST,
};
static_assert(eoLIST == 109, "operator codes travel on the wire");

// TOptimizeLevel (olNone, olPartial, olFull) is shared with the cursor's
// filters: engine/storage/expression_services.h.

// Parse options: a set of the bits below.
using TParseModifiers = uint8_t;
inline constexpr TParseModifiers pmAllowAggregates = 1;
inline constexpr TParseModifiers pmAllowAllFields = 2;
inline constexpr TParseModifiers pmAllowExtPredicates = 4;
inline constexpr TParseModifiers pmAllowParameters = 8;
inline constexpr TParseModifiers pmAllowSubSelects = 16;
inline constexpr TParseModifiers pmAllowTableQualifier = 32;

// Engine data type codes carried by tokens: the field type codes, and 0
// for a type not yet known (the NULL literal before type checking).
inline constexpr uint8_t dtUnknown = 0;
inline constexpr uint8_t dtString = kFieldTypeString;
inline constexpr uint8_t dtDate = kFieldTypeDate;
inline constexpr uint8_t dtBlob = kFieldTypeBlob;
inline constexpr uint8_t dtBoolean = kFieldTypeBoolean;
inline constexpr uint8_t dtSmallInt = kFieldTypeSmallInt;
inline constexpr uint8_t dtInteger = kFieldTypeInteger;
inline constexpr uint8_t dtFloat = kFieldTypeFloat;
inline constexpr uint8_t dtBCD = kFieldTypeBCD;
inline constexpr uint8_t dtBytes = kFieldTypeBytes;
inline constexpr uint8_t dtTime = kFieldTypeTime;
inline constexpr uint8_t dtTimestamp = kFieldTypeTimeStamp;
inline constexpr uint8_t dtWord = kFieldTypeWord;
inline constexpr uint8_t dtVarBytes = kFieldTypeVarBytes;
inline constexpr uint8_t dtLargeInt = kFieldTypeLargeInt;

// Subtype codes.
inline constexpr uint8_t stCurrency = 21;
inline constexpr uint8_t stMemo = 22;
inline constexpr uint8_t stGraphic = 26;
inline constexpr uint8_t stAutoInc = 29;
inline constexpr uint8_t stFixedChar = 31;
inline constexpr uint8_t stWideChar = 32;
inline constexpr uint8_t stGUID = 50;

// The smallest value buffer a token keeps.
inline constexpr int32_t kMinValueBufferSize = 1024;
// A new token's buffer holds a 512-character string and its terminating zero.
inline constexpr int32_t kDefaultStringSize = 513;

struct TFunctionDefinition;

struct TExpToken {
 public:
  TExpToken();
  ~TExpToken() = default;
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // n = 0 frees the buffer; 1..1,024 makes it exactly 1,024 bytes; above
  // that it grows to n and never shrinks. New bytes are zero.
  void ResizeValueBuffer(int32_t new_size);
  // Resizes the buffer for `value` when it differs from DataSize, then sets it.
  void SetDataSize(int32_t value);
  int32_t ValueBufferSize() const { return static_cast<int32_t>(FValue.size()); }
  uint8_t* Value() { return FValue.data(); }
  const uint8_t* Value() const { return FValue.data(); }

  // The argument at `index`, or nullptr past the end of the list.
  TExpToken* GetArgumentExpToken(int32_t index) const;
  // Lengthens the list with empty entries when needed, then sets the entry.
  void SetArgumentExpToken(int32_t index, TExpToken* token);
  int32_t ArgumentCount() const { return static_cast<int32_t>(ArgumentExpTokens.size()); }

  // Shallow copy of every field but the position, ParamExpToken, the pack
  // bookkeeping and FunctionDefinition; operands and argument entries are
  // the source's own objects.
  void Copy(const TExpToken& source);
  // Value buffer, null and invalid flags, type, subtype, size and decimals.
  void CopyValue(const TExpToken& source);
  // Node equality (no recursion): see expression_tokens.h for whole trees.
  bool Compare(const TExpToken& other) const;

  // How the token is handed to a custom function: long strings and BLOBs
  // travel as an 8-byte TBlobParam record.
  uint8_t GetParamDataType() const;
  uint8_t GetParamSubType() const;
  int32_t GetParamDataSize() const;
  // Writes GetParamDataSize() bytes to `destination`.
  void GetParamData(uint8_t* destination) const;

  // Bytes of this token's packed record: 111 + literal + field name + value.
  int32_t GetTotalPackSize() const;

  std::string TokenLiteral;
  TExpTokenType TokenType = etNULL;
  TExpOperator TokenOperator = eoNOTDEFINED;
  TOptimizeLevel OptimizeLevel = olNone;
  int32_t OptimizeCount = 0;
  int64_t OptimizeCost = 0;
  int32_t Level = 0;
  std::string FieldName;
  uint16_t FieldNumber = 0;
  std::string SourceAlias;
  void* DataSource = nullptr;    // table or source a column belongs to (SQL)
  void* SourceObject = nullptr;  // owner that parsed it; a sub-select's query
  bool IsNull = false;
  bool InvalidValue = false;  // constant clamped to its target's range
  int32_t PartialLength = 0;
  bool CaseInsensitive = false;
  bool Descending = false;
  uint8_t DataType = dtUnknown;
  uint8_t SubType = 0;
  int32_t DataSize = 0;
  uint8_t DataDecimals = 0;
  int32_t Line = 0;
  int32_t Column = 0;
  TExpToken* UpperExpToken = nullptr;
  TExpToken* LeftExpToken = nullptr;
  TExpToken* RightExpToken = nullptr;
  TExpToken* ParamExpToken = nullptr;
  std::vector<TExpToken*> ArgumentExpTokens;  // entries may be empty
  int32_t LeftPackOffset = 0;
  int32_t RightPackOffset = 0;
  int32_t ArgumentsPackOffset = 0;
  const TFunctionDefinition* FunctionDefinition = nullptr;

 private:
  std::vector<uint8_t> FValue;
};

}  // namespace nuxtor
