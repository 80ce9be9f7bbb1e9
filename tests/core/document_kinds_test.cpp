/*
 * Checks the sets of document kinds by asking each for every number around its range, then checks
 * the five-byte form they are stored in, and last a few kind numbers and names. The numbers and
 * the bit order are a storage format: changing either would give data already written another
 * meaning.
 */
#include "core/document_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(DocumentKinds, MembershipOfTheKindSets) {
  struct Case {
    const char* set_name;
    const TSetOpInventario& set;
    std::vector<int> members;
  };
  const Case cases[] = {
      {"UpdateInvOp", UpdateInvOp, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"UpdateInvDepos", UpdateInvDepos, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
      {"UpdateCtasPagar", UpdateCtasPagar, {6, 7}},
      {"UpdateCtasCobrar", UpdateCtasCobrar, {11, 12, 14, 15}},
      {"TransaccionesDeInvent", TransaccionesDeInvent, {1, 2, 3, 4, 30, 31, 32}},
      {"TransaccionesDeVentas", TransaccionesDeVentas, {9, 10, 11, 12, 13, 14, 15}},
      {"TransaccionesdeCompras", TransaccionesdeCompras, {5, 6, 7, 8, 23}},
      {"ManageMonedasInPrint", ManageMonedasInPrint, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 23}},
  };
  for (const Case& c : cases) {
    // Runs one past each end of the storable range 0 to 39, so -1 and 40 must be answered with
    // false and not wrap round to another bit.
    for (int kind = -1; kind <= 40; ++kind) {
      const bool expected = std::find(c.members.begin(), c.members.end(), kind) != c.members.end();
      EXPECT_EQ(c.set.Contains(kind), expected) << c.set_name << " kind " << kind;
    }
  }
}

TEST(DocumentKinds, SetsAreStoredInFiveBytesOneBitPerKind) {
  // Kind k is bit k % 8 of byte k / 8. Kinds 5, 6 and 7 make 0xE0 in byte 0, kind 8 makes 0x01 in
  // byte 1, and 23 makes 0x80 in byte 2.
  const auto bytes = TransaccionesdeCompras.ToBytes();  // 5..8 and 23
  EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0xE0, 0x01, 0x80, 0x00, 0x00}));
  EXPECT_EQ(TSetOpInventario::FromBytes(bytes), TransaccionesdeCompras);
  TSetOpInventario set{39, 0};
  set.Include(40);  // outside the stored range: ignored
  EXPECT_EQ(set.ToBytes(), (std::array<uint8_t, 5>{0x01, 0, 0, 0, 0x80}));
}

TEST(DocumentKinds, StoredNumbersAndNames) {
  EXPECT_EQ(_Ventas, 11);
  EXPECT_EQ(_OrdenServicio, 23);
  EXPECT_EQ(_RetencionIVA, 35);
  EXPECT_EQ(ArrayTransaccion[4], "Tránsito.");
  EXPECT_EQ(C_TipoPago[5], "Retención");
}
