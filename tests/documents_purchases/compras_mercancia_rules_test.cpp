// The purchase of merchandise's rules without its window: the option table,
// storing for later, serials, the local amounts of an imported purchase and
// the heading.
#include <gtest/gtest.h>

#include "core/import_sheet_record.h"
#include "core/settings.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/purchases/compras_mercancia_rules.h"
#include "documents/purchases/purchase_options.h"
#include "tests/core/core_fixture.h"

namespace {

// Feeds hand-built flags, lines and amounts to the purchase rules and compares what comes back,
// keeping no state from one test to the next. A document is a list of shared line records whose
// last entry is the blank line being typed, so the order in which the tests build a list matters.
// Currency results are checked to four decimals, and messages in full, as the user reads them.
class ComprasMercanciaRulesTest : public CoreTest {};

TEST_F(ComprasMercanciaRulesTest, TheOptionTable) {
  TOptionFlags general{};
  general[0] = true;  // stored inverted
  TTransaccionData data;
  // Bit 0 is set and turns StatusD off, while the bit behind StatusP is left clear and so reads as
  // on.
  ApplyEntryFlags(general, data);
  EXPECT_FALSE(data.StatusD);
  EXPECT_TRUE(data.StatusP);

  TOptionFlags special{};
  // Bit 15 is left out at first, which holds DistribuirFlete at false; adding it below is the only
  // change to the bits and turns it on.
  for (int bit : {1, 7, 8, 16, 20, 30}) special[bit] = true;
  TPurchaseFlags f = ComprasOptions(special, true);
  EXPECT_TRUE(f.ModifyCosto);
  EXPECT_TRUE(f.CalcNewPrecios);
  EXPECT_TRUE(f.EditPrecios);
  EXPECT_TRUE(f.AllowGestionVuelto);
  EXPECT_TRUE(f.AllowCentrosCosto);
  EXPECT_FALSE(f.DistribuirFlete);  // spread only when freight is part of the cost
  EXPECT_FALSE(f.AfectaFleteCosto);
  EXPECT_FALSE(f.ChangeDepositos);
  special[15] = true;
  // The bits for AllowCentrosCosto are the same as before, so the false second argument alone
  // switches it off.
  f = ComprasOptions(special, false);
  EXPECT_TRUE(f.DistribuirFlete);
  EXPECT_FALSE(f.AllowCentrosCosto);  // no accounting data installed
}

// Fills only the three source fields, because the refusal cases differ in nothing else.
std::shared_ptr<RegItemsProducto> Origin(const char* document, int status, int kind) {
  auto line = std::make_shared<RegItemsProducto>();
  line->DocumentoOrigen = document;
  line->OrigenStatus = status;
  line->OrigenTrans = kind;
  return line;
}

TEST_F(ComprasMercanciaRulesTest, StoringIsRefusedWhileAnOpenSourceIsInTheDocument) {
  const std::string orders =
      "La transacción no puede ser guardada ya que contiene una operación de ordenes de compra  pendiente por su "
      "procesamiento.";
  const std::string notes =
      "La transacción no puede ser guardada ya que contiene una operación de notas de entrega proveedores  "
      "pendiente por su procesamiento.";
  // A refusal needs a source number, status 4 and kind 5, 23 or 8 together. Kinds 5 and 23 share
  // the orders text; status 1, an empty number or kind 6 lets the document be stored.
  const struct {
    std::shared_ptr<RegItemsProducto> line;
    std::optional<std::string> refusal;
  } cases[] = {
      {Origin("00000001", 4, 5), orders},      {Origin("00000001", 4, 23), orders},
      {Origin("00000002", 4, 8), notes},       {Origin("00000001", 1, 5), std::nullopt},
      {Origin("", 4, 5), std::nullopt},        {Origin("00000001", 4, 6), std::nullopt},
  };
  for (const auto& c : cases) {
    // The blank record goes last to stand for the entry line, which puts the line under test among
    // those looked at.
    const TDocumentEntries entries{{"", c.line}, {"", std::make_shared<RegItemsProducto>()}};
    EXPECT_EQ(TComprasMercanciaRules::SaveRefusal(entries), c.refusal) << c.line->OrigenTrans;
  }
  // The entry line, and a document of one line, are never looked at.
  EXPECT_EQ(TComprasMercanciaRules::SaveRefusal({{"", std::make_shared<RegItemsProducto>()},
                                                 {"", Origin("00000001", 4, 5)}}),
            std::nullopt);
  EXPECT_EQ(TComprasMercanciaRules::SaveRefusal({{"", Origin("00000001", 4, 5)}}), std::nullopt);
}

TEST_F(ComprasMercanciaRulesTest, SerialsAndEarlierDocuments) {
  EXPECT_TRUE(TComprasMercanciaRules::SerialesValidos(2, 0));
  EXPECT_TRUE(TComprasMercanciaRules::SerialesValidos(4, 5));
  EXPECT_TRUE(TComprasMercanciaRules::SerialesValidos(4, 8));
  EXPECT_FALSE(TComprasMercanciaRules::SerialesValidos(4, 23));
  EXPECT_FALSE(TComprasMercanciaRules::SerialesValidos(1, 6));
  // Both sets start with other values to show that the call replaces the content instead of adding
  // to it.
  CheckedType kinds{1, 2}, statuses{1};
  TComprasMercanciaRules::OperacionesProcesadas(kinds, statuses);
  EXPECT_EQ(kinds, CheckedType{5});
  EXPECT_EQ(statuses, CheckedType{4});
}

TEST_F(ComprasMercanciaRulesTest, LocalAmountsOfAnImportedPurchase) {
  const Currency factor = Curr("36.5");
  auto line = std::make_shared<RegItemsProducto>();
  const Currency ten = Curr("10.00");
  // With the flag false the amount comes back as it is and the factor plays no part.
  EXPECT_EQ(TComprasMercanciaRules::MontoEnMonedaNacional(line.get(), ten, false, factor), ten);
  // Both calls give 10 × 36.5 = 365, together 730; a null line simply uses the factor passed in.
  EXPECT_EQ(TComprasMercanciaRules::MontoEnMonedaNacional(line.get(), ten, true, factor) +
                TComprasMercanciaRules::MontoEnMonedaNacional(nullptr, ten, true, factor),
            Curr("730.0000"));
  // The line's sheet factor counts only with its cost record.
  line->NewPlanill = std::make_shared<RegPlanillaImportacion>();
  line->NewPlanill->_FactorCambio = Curr("40");
  EXPECT_EQ(TComprasMercanciaRules::MontoEnMonedaNacional(line.get(), ten, true, factor), Curr("365"));
  line->NewCostos = std::make_shared<RegCostos>();
  // Once NewCostos exists the sheet's 40 replaces 36.5: 10 × 40 = 400, doubled to 800.
  EXPECT_EQ(TComprasMercanciaRules::MontoEnMonedaNacional(line.get(), ten, true, factor) * 2, Curr("800.0000"));
  // The exact product is 1.11098889, so 1.1110 proves rounding to four decimals; cutting off would
  // give 1.1109.
  EXPECT_EQ(TComprasMercanciaRules::MontoEnMonedaNacional(nullptr, Curr("0.3333"), true, Curr("3.3333")),
            Curr("1.1110"));
}

TEST_F(ComprasMercanciaRulesTest, TheHeading) {
  EXPECT_EQ(TComprasMercanciaRules::Monto(Curr("4.8"), 2), "4.80");
  EXPECT_EQ(TComprasMercanciaRules::Monto(Curr("1234.5"), 2), "1,234.50");
  // The two arguments switch the rows of tax 1 and tax 2. Rows count from 0, a hidden row is -1,
  // and the total follows the last one shown.
  const THeadingRows both(true, true), first(true, false), second(false, true);
  EXPECT_EQ(both.Total, 2);
  EXPECT_EQ(first.Impuesto2, -1);
  EXPECT_EQ(first.Total, 1);
  EXPECT_EQ(second.Impuesto2, 0);  // tax 2 takes tax 1's place
  // A tax row adds its 13 of text and 6 of spacing, 19 in all, so hiding both takes 38 off the
  // height.
  EXPECT_EQ(both.Height(13) - first.Height(13), 13 + 6);
  EXPECT_EQ(THeadingRows(false, false).Height(13), both.Height(13) - 2 * (13 + 6));
}

}  // namespace
