// The model of the requisition processing window on a copied demo company
// with its supplier links: which pending documents each mode lists, the
// suppliers of a requisition, the lines a supplier sees ("»" sees all),
// edited lines kept across reloads and changes of supplier, free-text
// descriptions, the stock available and the pending lines of a dispatch.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/purchases/requisition_lists.h"
#include "tests/documents_purchases/requisition_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

TEST_F(RequisitionProcessingTest, EachModeListsItsPendingDocuments) {
  AddPending(30, "R-2", {{"P0001", 5, 5}});
  AddPending(30, "R-1", {{"P0001", 5, 5}}, 1);  // already turned into orders
  AddPending(31, "S-1", {{"P0001", 5, 5}});
  auto numbers = [this](int mode) {
    RequisitionProcessing p(*modules, mode);
    std::vector<std::string> out;
    for (const TDocumentoPendiente& d : p.LoadOperacionesTransito()) out.push_back(d.Numero);
    return out;
  };
  EXPECT_EQ(numbers(30), (std::vector<std::string>{"R-2"}));
  EXPECT_EQ(numbers(32), (std::vector<std::string>{"R-1", "R-2"}));
  EXPECT_EQ(numbers(31), (std::vector<std::string>{"S-1"}));
}

TEST_F(RequisitionProcessingTest, SuppliersAndTheirLines) {
  const int32_t key = AddPending(30, "R-1", {{"P0001", 10, 10}, {"P0004", 2, 2}, {"P0005", 1, 1}});
  RequisitionProcessing p(*modules, 30);
  const auto documents = p.LoadOperacionesTransito();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].StringProveedores, "PR001\tPR002\t@");
  const auto suppliers = p.LoadProveedores(documents[0].StringProveedores + "PR009");
  ASSERT_EQ(suppliers.size(), 2u);
  EXPECT_EQ(suppliers[0].Responsable, "PR001-Alimentos del Centro, C.A.");
  EXPECT_EQ(suppliers[1].Responsable, "PR002-Molinos Nacionales, S.A.");
  EXPECT_EQ(Codes(p.LoadItems(key, "R-1", "PR001", false)), (std::vector<std::string>{"P0001"}));
  EXPECT_EQ(Codes(p.LoadItems(key, "R-1", "PR002", false)), (std::vector<std::string>{"P0004", "P0005"}));
  // A supplier added by hand is asked for every line.
  EXPECT_EQ(p.LoadItems(key, "R-1", "PR003\xC2\xBB", false).size(), 3u);

  // The same item row edited for two suppliers: two edited lines, each
  // kept across reloads and a change of supplier and back.
  auto line = p.LoadItems(key, "R-1", "PR001", false)[0];
  line.Cantidad = Curr("4"), line.Costo = Curr("1.10"), line.NDiasEntrega = 3;
  p.InsertNodoOperaciones(line);
  auto other = p.LoadItems(key, "R-1", "PR003\xC2\xBB", false)[0];
  other.Cantidad = Curr("6");
  p.InsertNodoOperaciones(other);
  EXPECT_EQ(p.ListaNodos().size(), 2u);
  line.Cantidad = Curr("5");
  p.InsertNodoOperaciones(line);
  EXPECT_EQ(p.ListaNodos().size(), 2u);
  p.LoadItems(key, "R-1", "PR002", false);
  const auto again = p.LoadItems(key, "R-1", "PR001", false)[0];
  EXPECT_EQ(again.Cantidad, Curr("5"));
  EXPECT_EQ(again.Costo, Curr("1.10"));
  EXPECT_EQ(again.NDiasEntrega, 3);
  EXPECT_EQ(again.CantidadOrg, Curr("10"));
  p.DeleteNodoOperaciones("R-1");
  EXPECT_TRUE(p.ListaNodos().empty());
}

TEST_F(RequisitionProcessingTest, DescriptionsStockAndPendingLines) {
  {
    TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({Variant("P0003")}));
    products.Edit();
    products.FieldByName("FI_DESCRIPCION")->SetAsString("?Varios");
    products.Post();
  }
  const int32_t key = AddPending(30, "R-1", {{"P0001", 10, 0}, {"P0003", 1, 1, "Cajas de cartón"}, {"P0003", 1, 1}});
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 1;
  const auto lines = p.LoadItems(key, "R-1", "", true);
  ASSERT_EQ(lines.size(), 2u);  // P0001 has nothing pending
  EXPECT_EQ(lines[0].Responsable, "Cajas de cartón");
  EXPECT_EQ(lines[1].Responsable, "?Varios");  // an empty memo: the product's description
  EXPECT_EQ(lines[0].CantidadOrg, Curr("1"));
  EXPECT_EQ(p.GetDisponible("P0001", ""), Curr("120"));
  // An invisible row does not count.
  TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  stock.Append();
  posting::TRowWriter w{stock};
  w.I("FT_TIPO", 4);
  w.S("FT_CODIGOPRODUCTO", "P0001");
  w.I("FT_CODIGODEPOSITO", 1);
  w.S("FT_LOTE", "X");
  w.I("FT_LOTEAUTOINCREMENT", 9);
  w.B("FT_VISIBLE", false);
  w.C("FT_EXISTENCIA", Curr("50"));
  stock.Post();
  EXPECT_EQ(p.GetDisponible("P0001", ""), Curr("120"));
  EXPECT_EQ(FormatearString("PR001", "Alimentos"), "PR001-Alimentos");
  EXPECT_EQ(FormatearString("PR001", ""), "PR001");
}

TEST_F(RequisitionProcessingTest, ResumingDropsTheLinesOfProcessedRequests) {
  AddPending(31, "S-1", {{"P0001", 5, 5}});
  AddPending(31, "S-3", {{"P0004", 2, 2}});
  RequisitionProcessing p(*modules, 31);
  std::vector<TDocumentoPendiente> documents = p.LoadOperacionesTransito();
  std::vector<RRNodoSolicitudes> saved(3);
  saved[0].Documento = saved[0].NDocumentoOrigen = "S-1";
  saved[1].Documento = saved[1].NDocumentoOrigen = "S-2";  // processed meanwhile
  saved[2].Documento = saved[2].NDocumentoOrigen = "S-1";
  saved[2].NumeroProveedor = "PR002";
  p.LoadFileTemporal(saved, documents);
  ASSERT_EQ(p.ListaNodos().size(), 2u);
  EXPECT_TRUE(documents[0].Marcado);
  EXPECT_FALSE(documents[1].Marcado);
}

TEST(RequisitionListsTest, ColumnsAndTheRedOfTheDispatchSummary) {
  Settings().DecimalAllowCtd = 2;
  Settings().DecimalAllowMto = 2;
  RRNodoSolicitudes n;
  n.Numero = "P0006";
  n.Responsable = "Jarabe";
  n.NTallaProducto = "L-01";
  n.NumeroProveedor = "PR003\xC2\xBB";
  n.StringProveedores = "Importadora Caribe, C.A.";
  n.Cantidad = Curr("12");
  n.Disponible = Curr("12");
  n.CantidadOrg = Curr("1234.5");
  n.Costo = Curr("1234.5");
  n.NDiasEntrega = 3;
  EXPECT_EQ(TextosDeEntrada(1, n), (std::vector<std::string>{"P0006", "Jarabe-L-01", "12", "3", "1,234.50"}));
  EXPECT_EQ(TextosDeEntrada(2, n)[2], "PR003\xC2\xBB-Importadora Caribe, C.A.");
  n.ManejaDecimales = true;
  EXPECT_EQ(TextosDeEntrada(4, n), (std::vector<std::string>{"P0006", "Jarabe-L-01", "1,234.50", "12.00", "12.00"}));
  for (int tag = 0; tag < 6; ++tag)
    EXPECT_EQ(SeccionesDeLista(tag).size(), tag == 0 ? 3u : TextosDeEntrada(tag, n).size()) << tag;
  // Tag 5: as much as is available is black; one more is red, while enabled.
  EXPECT_FALSE(EntradaEnRojo(5, n, true));
  n.Cantidad = Curr("13");
  EXPECT_TRUE(EntradaEnRojo(5, n, true));
  EXPECT_FALSE(EntradaEnRojo(5, n, false));
  EXPECT_FALSE(EntradaEnRojo(4, n, true));
}

}  // namespace
