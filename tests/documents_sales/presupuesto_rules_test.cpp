// Which open quote a new quote replaces.
#include <gtest/gtest.h>

#include "documents/sales/presupuesto_rules.h"
#include "tests/core/core_fixture.h"

namespace {

class PresupuestoRulesTest : public CoreTest {};

// Only the origin fields are set, so each case below turns on kind, status, number and key alone.
std::shared_ptr<RegItemsProducto> From(int32_t kind, int32_t status, const char* document, int32_t key) {
  auto line = std::make_shared<RegItemsProducto>();
  line->OrigenTrans = kind;
  line->OrigenStatus = status;
  line->DocumentoOrigen = document;
  line->AutoIncOrigen = key;
  return line;
}

// A line counts when its kind is 9, its status is 4 and its number is not empty. The refused cases
// break one of these at a time (status 2, kind 10, number "") or hold no line at all.
TEST_F(PresupuestoRulesTest, TheFirstLineFromAnOpenQuoteNamesIt) {
  struct Case {
    const char* name;
    TDocumentEntries entries;
    std::optional<int32_t> key;
  } cases[] = {
      {"two open quotes: the first", {{"", From(9, 4, "00000010", 7)}, {"", From(9, 4, "00000011", 8)}}, 7},
      {"after a typed line", {{"", From(0, 0, "", 0)}, {"", From(9, 4, "00000011", 8)}}, 8},
      {"a stored quote", {{"", From(9, 2, "00000010", 7)}}, std::nullopt},
      {"an order", {{"", From(10, 4, "00000003", 5)}}, std::nullopt},
      {"no number", {{"", From(9, 4, "", 7)}}, std::nullopt},
      {"only the entry row", {{"", nullptr}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = PresupuestoAReemplazar(c.entries);
    // This must stop the test on a mismatch, because *c.key below may only be read when a key is
    // expected.
    ASSERT_EQ(q.has_value(), c.key.has_value());
    if (q) {
      EXPECT_EQ(q->Clave, *c.key);
    }
  }
}

}  // namespace
