// The purchase return's rules on a copied company: a document already
// returned to the same supplier (by its text, else its digits), the counter,
// the origin text of the lines and the margin on the price.
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/purchase_line_costs.h"
#include "documents/purchases/purchase_return_rules.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

class PurchaseReturnRulesTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // A final return of "00123" by PR001 on 02/03/2026, a parked one of
    // "00456" and a final purchase of "00789".
    Header(7, 1, "00123", "PR001", EncodeDate(2026, 3, 2));
    Header(7, 2, "00456", "PR001", EncodeDate(2026, 3, 3));
    Header(6, 1, "00789", "PR001", EncodeDate(2026, 3, 4));
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
  }
  void TearDown() override {
    headers.Close();
    PaymentTest::TearDown();
  }
  void Header(int32_t kind, int32_t status, const char* origin, const char* supplier, TDateTime date) {
    WriteRow("SOperacionInv", [&](nuxtor::TNUXTORTable& t) {
      posting::TRowWriter w{t};
      w.I("FTI_TIPO", kind);
      w.I("FTI_STATUS", status);
      w.S("FTI_DOCUMENTOORIGEN", origin);
      w.S("FTI_DOCUMENTO", std::string("D-") + origin);
      w.S("FTI_RESPONSABLE", supplier);
      w.D("FTI_FECHAEMISION", date);
    });
  }
  nuxtor::TNUXTORTable headers;
};

TEST_F(PurchaseReturnRulesTest, AnOriginReturnedToTheSameSupplierAsksTheSupervisor) {
  const std::string asked = "El documento ya ha sido devuelto en Fecha : 02/03/2026, clave requerida.";
  struct TCase {
    const char *origin, *supplier, *caption;
  } cases[] = {
      {"00123", "PR001", asked.c_str()},
      {"FAC-00123", "PR001", asked.c_str()},  // by its digits
      {"  00123  ", "PR001", asked.c_str()},
      {"00123", "PR002", ""},                 // another supplier's
      {"00456", "PR001", ""},                 // a parked return
      {"00789", "PR001", ""},                 // a purchase, no return
      {"   ", "PR001", ""},                   // no origin
  };
  headers.SetIndexName("FTI_KEYDOCUMENTO");
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.origin);
    EXPECT_EQ(DevolucionYaHechaCaption(headers, k.origin, k.supplier), k.caption);
    EXPECT_EQ(headers.IndexName(), "FTI_KEYDOCUMENTO") << "the index is put back";
  }
}

TEST(PurchaseReturnRules, CounterOriginTextAndMargin) {
  EXPECT_EQ(ContadorDevolucionCompra(true), "NO_NOTASDEBITOPROV");
  EXPECT_EQ(ContadorDevolucionCompra(false), "NO_DEVOLUCIONCOMPRA");
  TDocumentEntries lines;
  for (const char* origin : {"00000007", "", "00000007", "00000009"}) {
    auto line = std::make_shared<RegItemsProducto>();
    line->DocumentoOrigen = origin;
    lines.push_back({"P0003", line});
  }
  lines.push_back({"", nullptr});
  EXPECT_EQ(OrigenesDevolucion(lines), "00000007/00000007/00000009");
  EXPECT_EQ(MargenSobrePrecio(Curr("1.2"), Curr("1.5")), Curr("20"));
  EXPECT_EQ(MargenSobrePrecio(Curr("1.2"), Currency()), Currency());
}

// A margin recomputed by the return is on the price, whatever the scheme:
// cost 1.20 at price 1.50 gives 20.00.
TEST(PurchaseReturnRules, TheReturnsMarginIsOnThePrice) {
  for (bool percent : {true, false}) {
    SCOPED_TRACE(percent);
    RegCostos record{};
    record.Precios[0].SinImpuesto = Curr("1.5");
    record.Precios[0].PorcUtil = percent;
    TPurchaseLineCosts::MargenesDesdeCosto(record, Curr("1.2"), true);
    EXPECT_EQ(record.Precios[0].Utilidad, Curr("20"));
  }
}

}  // namespace
