// The return window's display-free rules: the source markers of its lines
// and when a loaded source has its prices recomputed.
#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "documents/sales/devolucion_rules.h"
#include "tests/core/core_fixture.h"

namespace {

class DevolucionRulesTest : public CoreTest {};

std::shared_ptr<RegItemsProducto> From(int32_t kind, const char* document, int32_t status = 1) {
  auto line = std::make_shared<RegItemsProducto>();
  line->OrigenTrans = kind;
  line->OrigenStatus = status;
  line->DocumentoOrigen = document;
  line->Cantidad = Curr("1");
  return line;
}

TEST_F(DevolucionRulesTest, EverySourceAddsItsMarkerOnce) {
  TDocumentEntries entries;
  // Two lines of one posted invoice, a quote, a delivery note, an order, a
  // layaway, a line of no source, another kind, and the entry row.
  entries.push_back({"", From(11, "00000125")});
  entries.push_back({"", From(11, "00000125")});
  entries.push_back({"", From(9, "00000010", 4)});
  entries.push_back({"", From(13, "00000004")});
  entries.push_back({"", From(10, "00000003", 4)});
  entries.push_back({"", From(14, "00000002", 4)});
  entries.push_back({"", From(11, "")});
  entries.push_back({"", From(12, "00000001")});
  entries.push_back({"", nullptr});
  EXPECT_EQ(CadenaOrigenDevolucion(entries),
            "FAC:00000125/PRE:00000010/N/E:00000004/PED:00000003/APA:00000002/00000001/");
}

TEST_F(DevolucionRulesTest, PricesOfALoadedSource) {
  TDateTime today = 0;
  ASSERT_TRUE(TryStrToDate("15/06/2026", today));
  struct Case {
    int32_t status, kind;
    TDateTime due;
    bool recalcular, vencido;
  } cases[] = {
      {1, 11, 0, false, false},           // a processed invoice keeps its prices
      {1, 13, 0, true, false},            // a processed delivery note is recomputed
      {1, 10, today - 30, true, false},   // status 1: the due date does not count
      {4, 9, today - 1, true, true},      // an open quote past its date
      {4, 9, today, false, false},        // due today: still in time
      {4, 9, today + 5, false, false},
      {4, 9, 0, false, false},            // no due date
      {2, 11, today - 9, false, false},   // a stored document
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.kind));
    const TRecalculoDevolucion r = RecalculoDevolucion(c.status, c.kind, c.due, today);
    EXPECT_EQ(r.Recalcular, c.recalcular);
    EXPECT_EQ(r.Vencido, c.vencido);
  }
}

TEST_F(DevolucionRulesTest, PendingLinesComeFromInvoiceLinesLastFirst) {
  TDocumentEntries entries;
  auto a = From(11, "00000125");
  a->ActivePosVenta = 7;
  a->RealCode = "P0001";
  a->Cantidad = Curr("3");
  auto b = From(11, "00000126");
  b->ActivePosVenta = 9;
  b->RealCode = "P0003";
  b->OrigenPathHistoria = "/data/Historia/PERIODO_1/";
  auto no_key = From(11, "00000125");
  auto note = From(13, "00000004");
  note->ActivePosVenta = 4;
  entries = {{"", a}, {"", no_key}, {"", note}, {"", b}, {"", nullptr}};
  const auto pending = PendientesDevueltos(entries);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].LineaOrigen, 9);
  EXPECT_EQ(pending[0].Historia, "/data/Historia/PERIODO_1/");
  EXPECT_EQ(pending[1].LineaOrigen, 7);
  EXPECT_EQ(pending[1].Codigo, "P0001");
  EXPECT_EQ(pending[1].Cantidad, Curr("3"));
  EXPECT_EQ(pending[1].Documento, "00000125");
  EXPECT_EQ(SoloNumeros("FAC:00000125/"), "00000125");
}

}  // namespace
