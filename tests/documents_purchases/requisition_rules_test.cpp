// The display-free rules of requisitions and quotation requests: detailed
// units, the supplier list kept in a request's header, and the check that
// every product has a ticked supplier.
#include <gtest/gtest.h>

#include "core/text_codec.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/totales_rules.h"
#include "documents/purchases/kelvo_requisicion_form.h"
#include "documents/purchases/supplier_list_text.h"

namespace {

// Builds document lines in memory and checks the rules on them without a window or tables. This
// helper makes a line with the fields the rules look at: product, quantity, whole or detailed
// sale, warehouse and lot. The unit cost, supplier list, missing supplier and product filter rules
// are then called directly, with a lambda in place of the lookup of which supplier carries a
// product.
std::shared_ptr<RegItemsProducto> Linea(const char* code, const char* quantity, bool detailed, int32_t warehouse = 1,
                                        int32_t detail = 0) {
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = line->RealCode = code;
  line->Descripcion = std::string("Producto ") + code;
  line->Cantidad = Curr(quantity);
  line->CantDescarga = Curr("1");
  line->VentaDetallada = detailed;
  line->DepositoUpdateS = warehouse;
  line->DetalleItem = detail;
  return line;
}

TEST(DetailedUnitsTest, ADetailedLineCostsOneDetailedUnit) {
  struct Case {
    const char* cost;
    const char* capacity;
    const char* expected;
  };
  // The quotient is kept to four decimals: 10 / 3 gives 3.3333. Halves go to the even digit, so
  // 0.00005 becomes 0 and 0.00015 becomes 0.0002. A capacity of zero gives a cost of zero instead
  // of a division.
  for (const Case& c : {Case{"60", "12", "5"}, Case{"60", "0", "0"}, Case{"10", "3", "3.3333"},
                        Case{"0.0001", "2", "0"}, Case{"0.0003", "2", "0.0002"}}) {
    SCOPED_TRACE(std::string(c.cost) + " / " + c.capacity);
    EXPECT_EQ(CostoDetallado(Curr(c.cost), Curr(c.capacity)), Curr(c.expected)) << "ties to even";
  }
  RegItemsProducto line;
  line.CostoPrecio = line.CostoReal = Curr("60");
  Currency cost = Curr("60");
  // The cost is passed in and changed in place: 60 for a unit of 12 becomes 5, in the variable and
  // in both cost fields of the line.
  CompletarLineaDetallada(line, true, Curr("12"), cost);
  EXPECT_EQ(cost, Curr("5"));
  EXPECT_EQ(line.CostoPrecio, Curr("5"));
  EXPECT_EQ(line.CostoReal, Curr("5"));
  EXPECT_TRUE(line.VentaDetallada);
  EXPECT_EQ(line.CantDescarga, Curr("1"));
  EXPECT_EQ(line.Capacity, Curr("12"));
  RegItemsProducto whole;
  whole.CostoReal = Curr("60");
  cost = Curr("60");
  // With the flag off, the same capacity is ignored and the cost stays at 60.
  CompletarLineaDetallada(whole, false, Curr("12"), cost);
  EXPECT_EQ(cost, Curr("60"));
  EXPECT_EQ(whole.CostoReal, Curr("60"));
  EXPECT_FALSE(whole.VentaDetallada);
}

TEST(DetailedUnitsTest, WholeAndDetailedLinesAreCountedApart) {
  TDocumentLines lines;
  lines.AddLine("a", Linea("P0001", "3", false));
  lines.AddLine("b", Linea("P0001", "7", true));
  lines.AddLine("c", Linea("P0001", "100", false, 2));     // another warehouse
  lines.AddLine("d", Linea("P0001", "50", false, 1, 4));   // another lot
  auto edited = Linea("P0001", "20", false);
  // Left out of the count, since its quantity is about to be replaced by the one in the entry row.
  edited->SameNodo = true;  // the line the entry row modifies
  lines.AddLine("e", edited);
  lines.AddLine("f", Linea("P0002", "9", false));
  // Only line a remains: b is detailed, c and d differ in warehouse and lot, e is being edited and
  // f is another product.
  EXPECT_EQ(InsideTheListDetallado(lines, "P0001", 0, 1, false), Curr("3"));
  EXPECT_EQ(InsideTheListDetallado(lines, "P0001", 0, 1, true), Curr("7"));
  // A detail key of -1 takes in every lot: 3 from a plus 50 from d. The warehouse still has to
  // match.
  EXPECT_EQ(InsideTheListDetallado(lines, "P0001", -1, 1, false), Curr("53")) << "every lot without a detail key";
  EXPECT_EQ(InsideTheListDetallado(lines, "P0001", 0, 3, false), Curr("0"));
  // A detailed line contributes nothing when whole units are asked for.
  EXPECT_EQ(ConvertCantidad(*Linea("P0001", "1", true), false), Curr("0"));
}

TEST(SupplierListTextTest, CodesThenRequisitionNumbers) {
  const auto lines = EscribirListaProveedores({"PR001", "PR002", std::string("PR003") + kMarcaManual},
                                              {"00000012", "00000015"});
  ASSERT_TRUE(lines);
  // Each code and each number is followed by a tab, and the at sign alone parts the two lists. The
  // manual mark is one character but two bytes in UTF-8.
  EXPECT_EQ((*lines)[0].str(), "PR001\tPR002\tPR003\xC2\xBB\t@00000012\t00000015\t");
  EXPECT_TRUE((*lines)[1].empty());
  const std::string text = UnirLineas(*lines);
  EXPECT_EQ(ContarProveedores(text), 3);
  // Entries are counted from 1. The manual mark stays on the code until Sin187 takes it off.
  EXPECT_EQ(EntradaProveedor(text, 1), "PR001");
  EXPECT_EQ(EntradaProveedor(text, 3), "PR003\xC2\xBB");
  EXPECT_TRUE(EsProveedorManual(EntradaProveedor(text, 3)));
  EXPECT_EQ(Sin187(EntradaProveedor(text, 3)), "PR003");
  EXPECT_EQ(Sin187("PR001"), "PR001");
  EXPECT_EQ(NumerosRequisicion(text), (std::vector<std::string>{"00000012", "00000015"}));
  EXPECT_EQ(ContarProveedores(""), 0);
  EXPECT_EQ(ContarProveedores("PR001\tPR002\t"), 2) << "no at sign: to the end";
}

TEST(SupplierListTextTest, LinesBreakAtPiecesAndAnOverflowIsRefused) {
  std::vector<std::string> twelve;
  // The padding keeps all the codes at nine characters; with its tab each takes ten, so ten of
  // them fill a line of 100 exactly.
  for (int i = 1; i <= 12; ++i) twelve.push_back("PROV000" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  ASSERT_EQ(twelve[0].size(), 9u);
  const auto lines = EscribirListaProveedores(twelve, {"00000012"});
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0].str().size(), 100u) << "ten entries fill the first line";
  EXPECT_TRUE((*lines)[0].str().starts_with("PROV00001\t"));
  // An entry is not split between lines: the eleventh starts the second line, and the at sign
  // stays with the first number.
  EXPECT_EQ((*lines)[1].str(), "PROV00011\tPROV00012\t@00000012\t");
  EXPECT_EQ(ContarProveedores(UnirLineas(*lines)), 12);
  EXPECT_EQ(EntradaProveedor(UnirLineas(*lines), 11), "PROV00011");
  // A hand-added code counts "»" as one character of its line: nine
  // entries of 11 characters fit.
  const std::vector<std::string> manual(10, std::string("PROV00001") + kMarcaManual);
  const auto with_marks = EscribirListaProveedores(manual, {});
  ASSERT_TRUE(with_marks);
  // Nine entries are 99 characters but 108 bytes, so a limit counted in bytes would have broken
  // the line earlier. The tenth entry moves to the next line.
  EXPECT_EQ(Utf8Length((*with_marks)[0].str()), 99u);
  EXPECT_EQ((*with_marks)[1].str(), manual[0] + "\t@");
  // 209 entries of ten characters take 20 full lines and 90 characters of the 21st, where the at
  // sign still fits. One more entry fills that line to 100, and the result is empty instead of cut
  // short.
  std::vector<std::string> codes(209, "PROV00001");
  EXPECT_TRUE(EscribirListaProveedores(codes, {})) << "209 entries and the at sign fill 21 lines";
  codes.push_back("PROV00002");
  EXPECT_FALSE(EscribirListaProveedores(codes, {})) << "the at sign would need a 22nd line";
}

TEST(QuoteSuppliersTest, EveryProductNeedsATickedSupplier) {
  TDocumentEntries lines;
  for (const char* code : {"P0001", "P0002", "P0001"}) lines.push_back({code, Linea(code, "1", false)});
  // An entry without an item must be passed over, not read.
  lines.push_back({"A", nullptr});
  auto carries = [](const std::string& product, const std::string& supplier) {
    return product == "P0001" && supplier == "PR001";
  };
  // P0002 is reported as code and description. The untested supplier PR002 changes nothing, as it
  // carries neither product.
  EXPECT_EQ(ProductosSinProveedor(lines, {"PR001", "PR002"}, carries),
            std::vector<std::string>{"P0002-Producto P0002"});
  // The check also writes to the lines: EsCuota is set on those whose product has a supplier and
  // stays off on the others.
  EXPECT_TRUE(lines[0].Item->EsCuota);
  EXPECT_FALSE(lines[1].Item->EsCuota);
  EXPECT_TRUE(ProductosSinProveedor(lines, {"PR002", std::string("PR003") + kMarcaManual}, carries).empty())
      << "a supplier added by hand covers every product";
  TDocumentEntries many;
  // Twenty different products without a supplier; the list returned stops at 15.
  for (int i = 0; i < 20; ++i) {
    const std::string code = "X" + std::to_string(100 + i);
    many.push_back({code, Linea(code.c_str(), "1", false)});
  }
  const std::vector<std::string> missing = ProductosSinProveedor(many, {"PR001"}, carries);
  EXPECT_EQ(missing.size(), 15u);
  // The label brings its own trailing space, hence the two spaces in the text. Products are
  // separated by a carriage return, with none after the last.
  EXPECT_EQ(SinProveedoresText("Proveedores ", {"P0002-Arroz", "P0003-Aceite"}),
            "Los siguientes productos no tienen Proveedores  asignados.\rP0002-Arroz\rP0003-Aceite");
  EXPECT_EQ(IndicarProveedoresText("Proveedores "), "Debe indicar Proveedores  para realizar la transacción.");
}

TEST(RequisitionFilterTest, ProductsAndAssembliesOnly) {
  // The extra condition is appended as given and brings its own AND. The parentheses around each
  // OR keep that AND from binding to the last alternative only.
  EXPECT_EQ(FiltroProductosRequisicion(false, " AND FI_DEPOSITOS = False"),
            "((FI_STATUS = False) OR (FI_STATUS = True)) AND ((FI_CLASIFICACION = 0) OR  (FI_CLASIFICACION = 3))  "
            "AND FI_DEPOSITOS = False");
}

}  // namespace
