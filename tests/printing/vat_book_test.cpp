// The VAT books: rate totals and columns over a printed period, one row per
// tax, voucher matching and voucher rows, the purchase book's differences.
// Expected amounts are worked out by hand in each test.
#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "printing/vat_book.h"
#include "tests/printing/vat_book_fixture.h"

namespace {

using namespace vat_book_test;

class VatBookTest : public ::testing::Test {
 protected:
  BookCompany company_;
  FakeBookSource source_;
};

// The totals fixture of the sales book ("MODO_IVA" "0"):
//   A invoice 1,000.00 + 160.00 (16 %), withheld 75 % by a period voucher: 120.00
//   B invoice 500.00 + 40.00 (8 %), net 640.00: 100.00 exempt
//   C return 200.00 + 32.00 (16 %)
//   D export invoice, net 300.00
// Class 1 (exempt) 100.00; class 2 (export) 300.00; class 3 base
// 1,000 + 500 − 200 = 1,300.00, tax 160 + 40 − 32 = 168.00, withheld 120.00.
// At 16 %: base 800.00, tax 128.00, withheld 120.00; 8 % is its own node.
TEST_F(VatBookTest, SalesTotalsByClassAndRateSameInPreviewAndPrint) {
  source_.masters["C1"] = {{"FC_CLASIFICACION", "0"}, {"FC_RIF", "J-1"}};
  source_.masters["C4"] = {{"FC_CLASIFICACION", "2"}, {"FC_RIF", "E-4"}};
  TVatBook book(26, Modo("0"), &source_);
  book.ListaLibros = {
      AddDocument(source_, {1, "C1", "00000001", Day(2), 11, "1160", "1000", "160", "16"}),
      AddDocument(source_, {2, "C1", "00000002", Day(3), 11, "640", "500", "40", "8"}),
      AddDocument(source_, {3, "C1", "00000003", Day(4), 12, "232", "200", "32", "16"}),
      AddDocument(source_, {4, "C4", "00000004", Day(5), 11, "300"}),
  };
  book.ListaOutRetenciones = {Voucher("C1", "00000001", "1", Day(6), "2021080001", "160", "75")};
  book.GetRealValorRetencion();
  book.InsertRetencionAsItem();
  ASSERT_EQ(book.ListaLibros.size(), 4u);  // the voucher matched A
  EXPECT_EQ(book.ListaLibros[0].MontoRetencion15, Curr("120"));

  const LayoutDocument layout = BookLayout(
      {BookLabel("base", 14, "1"), BookLabel("iva", 16, "1"), BookLabel("ret", 17, "1"), BookLabel("exe", 13)}, {},
      {BookLabel("c1", 20, "0"), BookLabel("c2", 21, "0"), BookLabel("c3", 22, "0"), BookLabel("c3iva", 22, "1"),
       BookLabel("c3ret", 22, "2"), BookLabel("b16", 22, "0-16"), BookLabel("i16", 22, "1-16"),
       BookLabel("r16", 22, "2-16"), BookLabel("b12", 22, "0-12"), BookLabel("tb", 24), BookLabel("ti", 25),
       BookLabel("tr", 26), BookLabel("tp", 27), BookLabel("sbase", 14, "1"), BookLabel("siva", 16, "1")});
  RegLoadFormatos entry = company_.Format(26, layout);
  company_.print_from_preview = true;
  company_.Run(book, entry, true);
  ASSERT_EQ(company_.previews.size(), 1u);
  ASSERT_EQ(company_.printed.size(), 1u);

  for (const PreparedPages* pages : {&company_.previews[0], &company_.printed[0]}) {
    EXPECT_EQ(Column(*pages, "Label_base_1_14"), QStringList({"1,000.00", "500.00", "-200.00", "300.00"}));
    EXPECT_EQ(Column(*pages, "Label_iva_1_16"), QStringList({"160.00", "40.00", "-32.00", "0.00"}));
    EXPECT_EQ(Column(*pages, "Label_exe_1_13"), QStringList({"0.00", "100.00", "0.00", "0.00"}));
    const auto total = [pages](const char* name) { return Column(*pages, name).value(0); };
    EXPECT_EQ(total("Label_c1_1_20"), "100.00");
    EXPECT_EQ(total("Label_c2_1_21"), "300.00");
    EXPECT_EQ(total("Label_c3_1_22"), "1,300.00");
    EXPECT_EQ(total("Label_c3iva_1_22"), "168.00");
    EXPECT_EQ(total("Label_c3ret_1_22"), "120.00");
    EXPECT_EQ(total("Label_b16_1_22"), "800.00");
    EXPECT_EQ(total("Label_i16_1_22"), "128.00");
    EXPECT_EQ(total("Label_r16_1_22"), "120.00");
    EXPECT_EQ(total("Label_b12_1_22"), "0.00");
    EXPECT_EQ(total("Label_tb_1_24"), "1,700.00");
    EXPECT_EQ(total("Label_ti_1_25"), "168.00");
    EXPECT_EQ(total("Label_tr_1_26"), "120.00");
    EXPECT_EQ(total("Label_tp_1_27"), "48.00");
    // Book totals: the sums of the row labels of the same variable and hint.
    EXPECT_EQ(total("Label_sbase_1_14"), "1,600.00");
    EXPECT_EQ(total("Label_siva_1_16"), "168.00");
  }
  EXPECT_EQ(book.TotIVAVentas, Curr("48"));
  ASSERT_EQ(book.ListaIVABase10_12.size(), 2u);
  EXPECT_EQ(book.ListaIVABase10_12[1].NodoData.MtoAlicuota, Curr("8"));
  EXPECT_EQ(book.ListaIVABase10_12[1].NodoData.MtoBase, Curr("500"));
}

// Bases 100 + 100, taxes 16 % and 8 %: the base column (hint 0) is both
// bases with "MODO_IVA" "1", the tax-1 base with "2"; the tax-2 column
// shows only when the second tax is printed.
TEST_F(VatBookTest, ModoIvaDecidesTheTaxedBase) {
  source_.masters["C1"] = {{"FC_CLASIFICACION", "0"}};
  const TNodoLibro row =
      AddDocument(source_, {1, "C1", "00000001", Day(2), 11, "224", "100", "16", "16", "100", "8", "8"});
  struct Case {
    std::string modo;
    QString hint;
    int column;
    Currency expected;
  } cases[] = {
      {"1", "0", 14, Curr("200")}, {"2", "0", 14, Curr("100")}, {"0", "0", 14, Curr("100")},
      {"1", "2", 14, Curr("100")}, {"0", "2", 14, Curr("0")},   {"1", "0", 16, Curr("24")},
      {"0", "0", 16, Curr("16")},  {"1", "12", 16, Curr("8")},  {"1", "22", 16, Curr("0")},
  };
  for (const Case& c : cases) {
    TVatBook book(26, Modo(c.modo), &source_);
    book.ListaLibros = {row};
    book.InitNodosIVA();
    book.SelectRow(0);
    LayoutComponent component = BookLabel("x", c.column, c.hint);
    Currency amount;
    const bool belongs = book.ColumnaCorresponde('C', c.column, amount, component);
    EXPECT_EQ(belongs, c.hint != "22") << c.modo << " " << c.hint.toStdString();
    EXPECT_EQ(amount, c.expected) << c.modo << " " << c.hint.toStdString() << " " << c.column;
  }
  // A hint that is no column code clears the component and answers false.
  TVatBook book(26, Modo("1"), &source_);
  book.ListaLibros = {row};
  book.SelectRow(0);
  LayoutComponent component = BookLabel("x", 14, "base");
  component.Caption = "diseño";
  Currency amount = Curr("5");
  EXPECT_FALSE(book.ColumnaCorresponde('C', 14, amount, component));
  EXPECT_EQ(amount, Currency());
  EXPECT_TRUE(component.Caption.isEmpty());
  // The rate column: both rates.
  LayoutComponent rate = BookLabel("p", 15, "0");
  EXPECT_TRUE(book.ColumnaCorresponde('C', 15, amount, rate));
  EXPECT_EQ(rate.Caption, "16-8%");
}

// One row per tax ("MODO_IVA" "1", the layout's option on): a document with
// both taxes prints twice, tax 1 then tax 2; its exempt amount 50.00
// (274 − 200 − 24) and its total count once; its withholding band prints
// under each showing and adds nothing: withheld 12.00 + 6.00 (75 % of 16
// and of 8) once.
TEST_F(VatBookTest, OneRowPerTaxCountsTheDocumentOnce) {
  source_.masters["C1"] = {{"FC_CLASIFICACION", "0"}};
  TVatBook book(26, Modo("1", true), &source_);
  book.ListaLibros = {
      AddDocument(source_, {1, "C1", "00000001", Day(2), 11, "274", "100", "16", "16", "100", "8", "8"})};
  TNodoRetencionIVA voucher = Voucher("C1", "00000001", "1", Day(3), "R1", "16", "75");
  voucher.MtoImpuesto02 = Curr("8");
  book.ListaOutRetenciones = {voucher};
  book.GetRealValorRetencion();
  book.ListaLibros[0].NRetencionIVA = "R1";  // the launcher's own look-up
  const LayoutDocument layout = BookLayout(
      {BookLabel("base", 14, "0"), BookLabel("pct", 15, "0"), BookLabel("ret", 17, "0"), BookLabel("tot", 12),
       BookLabel("exe", 13)},
      {BookLabel("wret", 17, "0"), BookLabel("wdoc", 7)},
      {BookLabel("c1", 20, "0"), BookLabel("c3", 22, "0"), BookLabel("c4", 23, "0"), BookLabel("tr", 26),
       BookLabel("stot", 12), BookLabel("sexe", 13)});
  RegLoadFormatos entry = company_.Format(26, layout, true);
  company_.Run(book, entry);
  ASSERT_EQ(company_.printed.size(), 1u);
  const PreparedPages& pages = company_.printed[0];
  EXPECT_EQ(Column(pages, "Label_base_1_14"), QStringList({"100.00", "100.00"}));
  EXPECT_EQ(Column(pages, "Label_pct_1_15"), QStringList({"16%", "8%"}));
  EXPECT_EQ(Column(pages, "Label_wret_1_17"), QStringList({"12.00", "6.00"}));
  EXPECT_EQ(Column(pages, "Label_wdoc_1_7"), QStringList({"R1", "R1"}));
  // With a withholding band, the row band's withheld amount prints white.
  for (const PageItem& item : pages.Pages[0].Items) {
    if (item.Component == "Label_ret_1_17") {
      EXPECT_EQ(item.Font.Color, "#FFFFFF");
    } else if (item.Component == "Label_wret_1_17") {
      EXPECT_EQ(item.Font.Color, "#000000");
    }
  }
  const auto total = [&pages](const char* name) { return Column(pages, name).value(0); };
  EXPECT_EQ(total("Label_c1_1_20"), "50.00");
  EXPECT_EQ(total("Label_c3_1_22"), "100.00");
  EXPECT_EQ(total("Label_c4_1_23"), "100.00");
  EXPECT_EQ(total("Label_tr_1_26"), "18.00");
  EXPECT_EQ(total("Label_stot_1_12"), "274.00");
  EXPECT_EQ(total("Label_sexe_1_13"), "50.00");
}

// NEtiquetasLinea 2: five rows on three pages; the row numbers go on.
TEST_F(VatBookTest, RowsPerPage) {
  source_.masters["C1"] = {{"FC_CLASIFICACION", "0"}};
  TVatBook book(26, Modo("0"), &source_);
  for (int i = 1; i <= 5; ++i)
    book.ListaLibros.push_back(
        AddDocument(source_, {i, "C1", QString::number(i), Day(i), 11, "116", "100", "16", "16"}));
  RegLoadFormatos entry = company_.Format(26, BookLayout({BookLabel("num", 0)}, {}, {BookLabel("last", 28)}));
  entry.DataFile.NEtiquetasLinea = 2;
  company_.Run(book, entry);
  ASSERT_EQ(company_.printed.size(), 1u);
  const PreparedPages& pages = company_.printed[0];
  ASSERT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(pages.CountOf(0, "DetalledeOperaciones_4"), 2);
  EXPECT_EQ(pages.CountOf(2, "DetalledeOperaciones_4"), 1);
  EXPECT_EQ(Column(pages, "Label_num_1_0"), QStringList({"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(pages, "Label_last_1_28"), QStringList({"5"}));
}

TEST_F(VatBookTest, WithheldAmountsRoundTiesToEvenThenToTheAmountDecimals) {
  EXPECT_EQ(TVatBook::RetencionRedondeada(Curr("161.13"), Curr("75")), Curr("120.85"));  // 120.8475
  EXPECT_EQ(TVatBook::RetencionRedondeada(Curr("160"), Curr("75")), Curr("120"));
  EXPECT_EQ(TVatBook::RetencionRedondeada(Curr("0.0001"), Curr("50")), Curr("0"));  // 0.00005 → 0.0000
}

// Matching: the first voucher of the row's customer with the same origin;
// vouchers that match nothing become rows after the rows of their date.
TEST_F(VatBookTest, VouchersMatchTheirRowsAndTheOthersBecomeRows) {
  TVatBook book(26, Modo("0"), &source_);
  TNodoLibro a = AddDocument(source_, {1, "C1", "00000010", Day(2), 11, "116", "100", "16", "16", "0", "0", "0", "A"});
  TNodoLibro b = AddDocument(source_, {2, "C2", "00000011", Day(5), 11, "116", "100", "16", "16", "0", "0", "0", "A"});
  TNodoLibro c = AddEntry(source_, "FCC_", {3, "C3", "ND-1", Day(5), 8, "116", "100", "16", "16", "AUX-9"});
  TNodoLibro d = AddDocument(source_, {4, "C1", "00000012", Day(9), 11, "116", "100", "16", "16", "0", "0", "0", "A"});
  book.ListaLibros = {a, b, c, d};
  book.ListaOutRetenciones = {
      Voucher("C1", "00000010", "1", Day(3), "V1", "16", "75", "A"),  // matches a
      Voucher("C1", "00000010", "1", Day(3), "V2", "16", "100", "A"),  // second for a: a row
      Voucher("C2", "00000011", "1", Day(6), "V3", "16", "75", "B"),  // series B: a row
      Voucher("C3", "AUX-9", "8", Day(6), "V4", "16", "75"),  // entry type 8 by its second number
      Voucher("C9", "00000001", "1", Day(5), "V5", "161.13", "75"),  // a July invoice: a row
  };
  book.GetRealValorRetencion();
  EXPECT_EQ(book.ListaLibros[0].MontoRetencion15, Curr("12"));
  EXPECT_EQ(book.ListaLibros[1].MontoRetencion15, Currency());
  EXPECT_EQ(book.ListaLibros[2].MontoRetencion15, Curr("12"));
  EXPECT_EQ(book.ListaLibros[3].MontoRetencion15, Currency());
  book.InsertRetencionAsItem();
  QStringList order;
  for (const TNodoLibro& row : book.ListaLibros)
    order << (row.OrigenFile == 3 ? "RET " + row.NRetencionIVA : row.DocumentoOrigen);
  EXPECT_EQ(order, QStringList({"00000010", "RET V2", "00000011", "ND-1", "RET V5", "RET V3", "00000012"}));
  const TNodoLibro& july = book.ListaLibros[4];
  EXPECT_EQ(july.TipoNodo, 0);
  EXPECT_EQ(july.MontoRetencion15, Curr("120.85"));
  EXPECT_EQ(july.FechaOperacion, Day(5));

  // The voucher row's texts.
  source_.masters["C9"] = {{"FC_CLASIFICACION", "0"}, {"FC_RIF", "J-9"}, {"FC_DESCRIPCION", "NUEVE"}};
  book.SelectRow(4);
  EXPECT_EQ(book.GetVariableIvaVentas(4), "RET");
  EXPECT_EQ(book.GetVariableIvaVentas(5), "V5");
  EXPECT_EQ(book.GetVariableIvaVentas(9), "00000001");
  EXPECT_EQ(book.GetVariableIvaVentas(0), "J-9");
  EXPECT_EQ(book.GetVariableIvaVentas(12), "75");
}

// With the load flag off nothing is loaded (the table is not touched) and
// the rows keep the withheld amounts the launcher computed.
TEST_F(VatBookTest, LoadFlagOffLoadsNothing) {
  TVatBook book(26, Modo("0"), &source_);
  TNodoLibro row = AddDocument(source_, {1, "C1", "00000001", Day(2), 11, "116", "100", "16", "16"});
  row.MontoRetencion15 = Curr("12");
  book.ListaLibros = {row};
  nuxtor::TNUXTORTable closed;
  EXPECT_FALSE(book.LoadRetencionesOtroPeriodo(closed, 'C', "@", false, Day(1), Day(31)));
  EXPECT_TRUE(book.ListaOutRetenciones.empty());
  EXPECT_EQ(book.ListaLibros[0].MontoRetencion15, Curr("12"));
}

TEST_F(VatBookTest, TextHelpers) {
  EXPECT_EQ(FiltrarCaracteres("OC-12/34/"), "12/34");
  EXPECT_EQ(FiltrarCaracteres("//"), "/");
  EXPECT_EQ(ProcesarSerialFiscal("Z1A123\tEPSON"), "Z1A123");
  EXPECT_EQ(ProcesarSerialFiscal("Z1A123"), "Z1A123");
  EXPECT_EQ(TVatBook::GetMontoStatus(" 2 "), 2);
  EXPECT_EQ(TVatBook::GetMontoStatus("X"), 0);
  // Numbers as text: shortest form, read back exactly.
  for (const char* text : {"0", "100", "0.05", "-1234.5678"})
    EXPECT_EQ(TVatBook::TextNumber(TVatBook::NumberText(Curr(text))), Curr(text)) << text;
  EXPECT_EQ(TVatBook::NumberText(Curr("16")), "16");
}

// The purchase book: a foreign supplier's purchase adds to classes 2 and 3
// and shows in columns 20–22, a national one in 10–12 and classes 4 and 5;
// a payable entry without fiscal credit shows no base and no tax and its
// whole amount as exempt; a voucher row's number carries the period prefix.
TEST_F(VatBookTest, PurchaseBookClassesAndDifferences) {
  source_.masters["P1"] = {{"FP_CLASIFICACION", "1"}, {"FP_RIF", "EXT-1"}};
  source_.masters["P2"] = {{"FP_CLASIFICACION", "0"}, {"FP_RIF", "J-2"}};
  source_.masters["P3"] = {{"FP_CLASIFICACION", "2"}, {"FP_RIF", "J-3"}};
  TVatBook book(25, Modo("1", false, "202108"), &source_);
  book.ListaLibros = {
      AddDocument(source_, {1, "P1", "F-1", Day(2), 6, "224", "100", "16", "16", "100", "8", "8"}),
      AddDocument(source_, {2, "P2", "F-2", Day(3), 6, "116", "100", "16", "16"}),
      AddDocument(source_, {3, "P3", "F-3", Day(3), 6, "58", "50", "8", "16"}),
      AddEntry(source_, "FCP_", {4, "P2", "NC-7", Day(4), 1, "300", "200", "32", "16", {}, true}),
  };
  book.ListaOutRetenciones = {Voucher("P2", "F-0", "1", Day(6), "00000041", "10", "75")};
  book.InsertRetencionAsItem();
  const LayoutDocument layout = BookLayout(
      {BookLabel("b20", 14, "20"), BookLabel("b10", 14, "10"), BookLabel("t21", 16, "21"), BookLabel("t22", 16, "22"),
       BookLabel("t11", 16, "11"), BookLabel("exe", 13), BookLabel("doc", 7), BookLabel("kind", 5)},
      {}, {BookLabel("c1", 19, "0"), BookLabel("c2", 20, "0"), BookLabel("c3", 21, "0"), BookLabel("c4", 22, "0"),
           BookLabel("c4iva", 22, "1"), BookLabel("c5", 23, "0")});
  RegLoadFormatos entry = company_.Format(25, layout);
  company_.Run(book, entry);
  ASSERT_EQ(company_.printed.size(), 1u);
  const PreparedPages& pages = company_.printed[0];
  // Rows: P1 (foreign), P2, P3 (classification 2 is national), the entry
  // (no base, no tax), the voucher.
  EXPECT_EQ(Column(pages, "Label_b20_1_14"), QStringList({"200.00", "", "", "", ""}));
  EXPECT_EQ(Column(pages, "Label_b10_1_14"), QStringList({"", "100.00", "50.00", "", "0.00"}));
  EXPECT_EQ(Column(pages, "Label_t21_1_16"), QStringList({"16.00", "", "", "", ""}));
  EXPECT_EQ(Column(pages, "Label_t22_1_16"), QStringList({"8.00", "", "", "", ""}));
  // The voucher row shows the voucher's tax.
  EXPECT_EQ(Column(pages, "Label_t11_1_16"), QStringList({"", "16.00", "8.00", "", "10.00"}));
  EXPECT_EQ(Column(pages, "Label_exe_1_13"), QStringList({"0.00", "0.00", "0.00", "300.00", "0.00"}));
  EXPECT_EQ(Column(pages, "Label_doc_1_7"), QStringList({"F-1", "F-2", "F-3", "NC-7", "20210800000041"}));
  EXPECT_EQ(Column(pages, "Label_kind_1_5"),
            QStringList({"EXTRANJERO", "NACIONAL", "NACIONAL", "NACIONAL", "NACIONAL"}));
  const auto total = [&pages](const char* name) { return Column(pages, name).value(0); };
  EXPECT_EQ(total("Label_c1_1_19"), "300.00");
  EXPECT_EQ(total("Label_c2_1_20"), "100.00");
  EXPECT_EQ(total("Label_c3_1_21"), "100.00");
  EXPECT_EQ(total("Label_c4_1_22"), "150.00");
  EXPECT_EQ(total("Label_c4iva_1_22"), "24.00");
  EXPECT_EQ(total("Label_c5_1_23"), "0.00");
}

}  // namespace
