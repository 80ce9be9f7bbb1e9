// The dataset layer's field types and the option sets of field and index
// definitions. TFieldType keeps its numbering (0-37): stored parameter forms
// and the range rules between types ("ftADT to ftIDispatch") depend on it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

enum TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
  ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
  ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};
inline constexpr int kFieldTypeCount = ftFMTBcd + 1;

enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
enum TIndexOption : uint8_t {
  ixPrimary = 0, ixUnique = 1, ixDescending = 2, ixCaseInsensitive = 3, ixExpression = 4, ixNonMaintained = 5
};
// The engine's leaf key compression: icNone, icDuplicateByte,
// icTrailingByte, icFull.
using TIndexCompression = TIndexCompressionType;

// A set of the members of a small enumeration, as the option sets of field
// and index definitions are.
template <typename Enum>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<Enum> members) {
    for (Enum member : members) Include(member);
  }
  constexpr bool Contains(Enum member) const { return (FBits >> member & 1u) != 0; }
  constexpr void Include(Enum member) { FBits |= uint32_t{1} << member; }
  constexpr void Exclude(Enum member) { FBits &= ~(uint32_t{1} << member); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TEnumSet&) const = default;

 private:
  uint32_t FBits = 0;
};

using TFieldAttributes = TEnumSet<TFieldAttribute>;
using TIndexOptions = TEnumSet<TIndexOption>;

// Default size of a definition by type: ftString, ftFixedChar, ftWideString
// 20, ftBCD 4, ftBytes and ftVarBytes 16, ftArray 10, ftGuid 38, else 0.
extern const uint16_t TypeSizes[kFieldTypeCount];

}  // namespace nuxtor
