/*
 * Prints small layouts built in memory and reads the texts on the resulting pages, to check how
 * detail bands repeat, merge, split and total. Print saves a layout to the report folder, runs a
 * job over the fixture's lines, serials, parts, accounts or vouchers, and returns the pages handed
 * to the job's sink. Captions come from handlers registered by print kind in a shared registry.
 * Settings, paths, layout cache and registry outlive a test, so the fixture resets them, and a
 * test that registers another kind must remove it itself. The amounts tests query a job that is
 * never run.
 */
#include "printing/band_events.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/document_amounts.h"
#include "printing/report/layout_cache.h"
#include "printing/variable_registry.h"
#include "tests/support/temp_dir.h"

namespace {

std::shared_ptr<RegItemsProducto> Line(const std::string& code, const char* quantity, const std::string& size = {}) {
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = code;
  line->RealCode = code;
  line->Cantidad = Curr(quantity);
  line->NloteMatriz = size;
  // Every line gets the same price, which lets two sizes of one product merge; a test changes it
  // to keep them apart.
  line->PrecioDeVenta = Curr("10");
  return line;
}

// The name steers the caption: in Label_1_2_7 the 2 selects the line handler and the 7 is its
// variable, while 1 in the middle selects the header handler and 10 the formula list. "diseño" in
// a printed text would mean that no handler replaced it.
LayoutComponent Label(const QString& name, double width = 200, const QString& hint = {}) {
  LayoutComponent label;
  label.Name = name;
  label.Hint = hint;
  label.Caption = "diseño";
  label.Width = width;
  label.Height = 14;
  label.Font.Size = 8;
  return label;
}

// Sub-detail bands: "Lineas" (Tag 4) with the code and quantity, then the
// sub-details of each line named in `children` ("Tallas" Tag 10, "Seriales"
// Tag 5, "Partes" Tag 6).
LayoutDocument Layout(const QStringList& children, double serial_width = 150) {
  LayoutDocument doc;
  const int title = doc.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 20, false, {}, {}});
  doc.AddComponent(title, Label("Label_1_1_0"));
  const int lines = doc.AddBand(LayoutBand{"Lineas", BandType::SubDetail, 4, 16, false, {}, {}});
  doc.AddComponent(lines, Label("Label_1_2_0", 100)).Left = 0;
  doc.AddComponent(lines, Label("Label_1_2_1", 100)).Left = 100;
  doc.AddComponent(lines, Label("Label_1_10_0", 100)).Left = 200;
  for (const QString& child : children) {
    // A name other than "Tallas" or "Seriales" falls through to Tag 6 and variable 40, the values
    // for parts.
    const int tag = child == "Tallas" ? 10 : child == "Seriales" ? 5 : 6;
    const int variable = child == "Tallas" ? 30 : child == "Seriales" ? 29 : 40;
    // Each child band names "Lineas" as its master, so it prints below the line it belongs to.
    const int band = doc.AddBand(LayoutBand{child, BandType::SubDetail, tag, 16, false, "Lineas", {}});
    doc.AddComponent(band, Label(QStringLiteral("Label_1_2_%1").arg(variable), child == "Seriales" ? serial_width : 300));
  }
  const int summary = doc.AddBand(LayoutBand{"Resumen", BandType::Summary, 0, 20, false, {}, {}});
  // This label has no name of its own; its hint points to the formula whose total it shows. The
  // leading blank and the small letters must not keep it from matching Label_1_10_0.
  doc.AddComponent(summary, Label("", 200, " label_1_10_0"));
  return doc;
}

// Sets up the shared printing state for one test and clears it again afterwards. Tests fill the
// vectors below before calling Print, which hands the job pointers to them.
class BandEventsTest : public ::testing::Test {
 protected:
  BandEventsTest() {
    ResetSettings();
    ResetPathMapper();
    // Done before the formula file is written, so that report paths resolve inside the temporary
    // folder.
    PathMapper().SetBaseDirectory(dir_.path());
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    const auto line_values = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& c) {
      // PosItem counts from 1 for sales lines, so the first line is entry 0.
      const RegItemsProducto& line = *(*job.ArrayItems)[static_cast<std::size_t>(job.PosItem - 1)].Item;
      switch (call.Index) {
        case 0: c.Caption = QString::fromStdString(line.RealCode.str()); break;
        case 1:
        // The quantity answers to two numbers: labels use variable 1 and the formula reads 7. The
        // format pads to 16 places, hence the trim.
        case 7: c.Caption = QString::fromStdString(Format("%16.0N", {line.Cantidad})).trimmed(); break;
        case 29: c.Caption = job.StringSeriales; break;
        case 30: c.Caption = job.ListaDeTallas; break;
        // A dash shows that a part label was filled while no part was current.
        case 40: c.Caption = job.NodoCompuesto ? QString::fromStdString(job.NodoCompuesto->SubProducto) : "-"; break;
        default: break;
      }
    };
    const auto header_values = [](TPrintJob& job, const TVariableCall&, LayoutComponent& c) {
      c.Caption = QString::fromStdString(job.FormatEnc.NumeroDocumento.str());
    };
    // Kind 31 shares these handlers with kind 11, so a difference in what they print comes from
    // the choice of lines and the formula list.
    for (const int kind : {11, 31}) TVariableRegistry::Shared().Register(kind, {header_values, line_values, {}});
    // Formula 0 of the sales list: line variable 7 (the quantity here) times 2.
    const std::string root = Settings().REPORTCONFIGPATH;
    QDir().mkpath(QString::fromStdString(ResolvePath(root + "FACTURAS\\")));
    QFile formulas(QString::fromStdString(ResolvePath(root + "VIMP_VENTASF.PFG")));
    if (formulas.open(QIODevice::WriteOnly)) formulas.write("Doble,N,F2_07_ * 2\r\n");
  }
  // Undoes the binder and the two registered kinds before paths and settings are reset, so nothing
  // from this test reaches the next one.
  ~BandEventsTest() override {
    SetBandBinder(nullptr);
    for (const int kind : {11, 31}) TVariableRegistry::Shared().Unregister(kind);
    LayoutCache::Shared().Clear();
    ResetPathMapper();
    ResetSettings();
  }

  // Each call saves its layout under a new name, Doc1, Doc2 and so on, so a layout cached from an
  // earlier call cannot be printed instead. A per_page of 0 sets no number of lines.
  PreparedPages Print(const LayoutDocument& layout, TDocumentEntries& items, int kind = 11, int per_page = 0) {
    const std::string file = "FACTURAS\\Doc" + std::to_string(++printed_) + ".SPR";
    layout.SaveToFile(QString::fromStdString(ResolvePath(Settings().REPORTCONFIGPATH + file)));
    RegLoadFormatos entry;
    entry.FileName = file;
    entry.DataFile.NCopias = 1;
    entry.DataFile.NEtiquetasLinea = per_page;
    // The job keeps the address of entry, which is why entry is declared first and outlives it.
    TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
    job.SourceOpePrint = kind;
    job.FormatEnc.NumeroDocumento = "00000041";
    job.ArrayItems = &items;
    job.ArraySeriales = &serials_;
    job.ArrayCompuesto = &parts_;
    job.ArrayCuentas = &cuentas_;
    job.ListaRetencionesIVA = vouchers_;
    PreparedPages result;
    // The pages are copied out of the sink instead of going to a printer. If the job calls no
    // sink, the result stays without pages.
    job.PrintSink = [&result](const PreparedPages& pages, const QString&, const QString&, int) { result = pages; };
    job.Run();
    EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
    // Both counts are copied because the job ends with this function.
    total_items_ = job.FormatEnc.TotalItems;
    real_total_items_ = job.RealTotalItems;
    return result;
  }

  // Closes the list with an entry that holds no line. Three lines make four entries, and the tests
  // expect a count of 3, so code that walks the list has to leave the last one out.
  static TDocumentEntries Entries(std::vector<std::shared_ptr<RegItemsProducto>> lines) {
    TDocumentEntries entries;
    for (auto& line : lines) entries.push_back({line->Descripcion.str(), line});
    entries.push_back({"A", nullptr});
    return entries;
  }

  kelvo_test::TempDir dir_;
  std::vector<TNodosSeriales> serials_;
  std::vector<TNodosCompuestos> parts_;
  std::vector<TKelvoRegCuentas> cuentas_;
  std::vector<TNodoRetencion>* vouchers_ = nullptr;
  int printed_ = 0;
  int total_items_ = 0;
  int real_total_items_ = 0;
};

// Prints the same three lines with one formula list, then with a changed one, then as kind 31, and
// checks lines, summary total and both counts each time.
TEST_F(BandEventsTest, LinesPrintOncePerLineWithTheirFormulaTotals) {
  TDocumentEntries items = Entries({Line("P1", "2"), Line("P2", "3"), Line("P3", "1")});
  const PreparedPages pages = Print(Layout({}), items);
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(pages.TextsOf(0, "Titulo"), QStringList{"00000041"});
  // Formula labels keep a blank after the number, as in "4.00 "; the summary total below comes
  // without it.
  EXPECT_EQ(pages.TextsOf(0, "Lineas"), (QStringList{"P1", "2", "4.00 ", "P2", "3", "6.00 ", "P3", "1", "2.00 "}));
  // The summary shows the pass total of the formula label: (2 + 3 + 1) × 2.
  EXPECT_EQ(pages.TextsOf(0, "Resumen"), QStringList{"12.00"});
  EXPECT_EQ(total_items_, 3);
  EXPECT_EQ(real_total_items_, 3);

  // The next job reads the formula list again once it has changed.
  {
    QFile formulas(QString::fromStdString(ResolvePath(Settings().REPORTCONFIGPATH + "VIMP_VENTASF.PFG")));
    ASSERT_TRUE(formulas.open(QIODevice::WriteOnly | QIODevice::Truncate));
    formulas.write("Diez,N,F2_07_ * 10\r\n");
  }
  // The quantities add up to 6, so the new factor gives 60.00; 12.00 would mean that the old list
  // was still in use.
  EXPECT_EQ(Print(Layout({}), items).TextsOf(0, "Resumen"), QStringList{"60.00"});

  // Kind 31 prints only the instalment lines (its formula list, of the
  // inventory family, is not there: formulas print 0).
  items[1].Item->EsCuota = true;
  const PreparedPages cuotas = Print(Layout({}), items, 31);
  EXPECT_EQ(cuotas.TextsOf(0, "Lineas"), (QStringList{"P2", "3", "0.00 "}));
  EXPECT_EQ(total_items_, 1);
  EXPECT_EQ(real_total_items_, 3);
}

// Lines merge when the layout has a size band and they agree in code and price: 2 of S and 3 of M
// print as one line of 5. PAN comes in a single size and gets no size band.
TEST_F(BandEventsTest, SizesOfOneProductMergeIntoOneLineWithASizeBand) {
  auto s = Line("CAM", "2", "S");
  auto m = Line("CAM", "3", "M");
  TDocumentEntries items = Entries({s, m, Line("PAN", "1", "32")});
  PreparedPages pages = Print(Layout({"Tallas"}), items);
  EXPECT_EQ(pages.TextsOf(0, "Lineas"), (QStringList{"CAM", "5", "10.00 ", "PAN", "1", "2.00 "}));
  EXPECT_EQ(pages.TextsOf(0, "Tallas"), QStringList{"S:2-M:3"});
  EXPECT_EQ(s->Cantidad, Curr("2"));  // the caller's quantities come back

  // Without a size band there is nowhere to show the sizes, so all three lines stay separate.
  pages = Print(Layout({}), items);
  EXPECT_EQ(pages.CountOf(0, "Lineas"), 3);

  // Equal sizes are added up within the band: 2 and 3 of S give "S:5", not two entries.
  m->NloteMatriz = "S";
  pages = Print(Layout({"Tallas"}), items);
  EXPECT_EQ(pages.TextsOf(0, "Tallas"), QStringList{"S:5"});

  // Different prices do not merge.
  m->PrecioDeVenta = Curr("11");
  pages = Print(Layout({"Tallas"}), items);
  EXPECT_EQ(pages.CountOf(0, "Lineas"), 3);
  EXPECT_TRUE(pages.TextsOf(0, "Tallas").isEmpty());
}

// Spreads 40 serials over as many bands as the label's width needs and checks that they come out
// complete and in order.
TEST_F(BandEventsTest, SerialsFillTheirLabelAndNoneIsLostOrRepeated) {
  auto line = Line("TV", "40");
  line->UsaSeriales = true;
  // The number ties serials to their line: 77 belongs to TV, and 78 below to RADIO.
  line->RandomPosTran = 77;
  auto other = Line("RADIO", "1");
  other->UsaSeriales = true;
  other->RandomPosTran = 78;
  QStringList expected;
  for (int n = 1; n <= 40; ++n) {
    const QString code = QStringLiteral("SN%1").arg(n, 4, 10, QChar(u'0'));
    expected << code;
    serials_.push_back({"TV", {}, 0, 77, false, false, {0, code.toStdString(), false, 0, false}});
    // Placed in the middle of the TV serials, so the walk has to pass over a serial of another
    // line and carry on behind it.
    if (n == 20) serials_.push_back({"RADIO", {}, 0, 78, false, false, {0, "OTRO", false, 0, false}});
  }
  TDocumentEntries items = Entries({line, other});
  PreparedPages pages = Print(Layout({"Seriales"}), items);
  const QStringList bands = pages.TextsOf(0, "Seriales");
  EXPECT_GT(bands.size(), 4);
  // The last band belongs to RADIO. Joining the others and splitting them at the dashes gives the
  // expected list only if no serial is missing, repeated or out of order.
  EXPECT_EQ(bands.mid(0, bands.size() - 1).join(u'-').split(u'-'), expected);
  EXPECT_EQ(bands.last(), "OTRO");
  const FontTextMeasurer measurer;
  LayoutFont font;
  font.Size = 8;
  // Each text must leave at least 5 of the label's 150 free, measured with the size 8 font the
  // label uses.
  for (const QString& text : bands) EXPECT_LT(measurer.TextWidth(font, text) + 5, 150) << text.toStdString();

  // A serial wider than its label prints alone, and the walk goes on.
  serials_.clear();
  // Forty W are too wide for the label, so no break can make them fit. The serial must still
  // print, by itself, and SN2 and SN3 share the next band.
  const std::string wide(40, 'W');
  for (const std::string& code : {wide, std::string("SN2"), std::string("SN3")})
    serials_.push_back({"TV", {}, 0, 77, false, false, {0, code, false, 0, false}});
  items = Entries({line});
  pages = Print(Layout({"Seriales"}), items);
  EXPECT_EQ(pages.TextsOf(0, "Seriales"), (QStringList{QString::fromStdString(wide), "SN2-SN3"}));
}

TEST_F(BandEventsTest, LinesPerPageAndPartsOfCompositeLines) {
  std::vector<std::shared_ptr<RegItemsProducto>> lines;
  for (int n = 1; n <= 25; ++n) lines.push_back(Line("P" + std::to_string(n), "1"));
  TDocumentEntries items = Entries(lines);
  // Ten lines to a page split 25 into 10, 10 and 5.
  const PreparedPages pages = Print(Layout({}), items, 11, 10);
  ASSERT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(pages.CountOf(0, "Lineas"), 10);
  EXPECT_EQ(pages.CountOf(1, "Lineas"), 10);
  EXPECT_EQ(pages.CountOf(2, "Lineas"), 5);
  EXPECT_EQ(pages.TextsOf(1, "Lineas").first(), "P11");

  auto combo = Line("COMBO", "1");
  // Type 2 makes this a composite line, and 5 is the number its parts carry too.
  combo->TipoProducto = 2;
  combo->RandomPosTran = 5;
  const auto part = [](const char* composite, const char* sub) {
    TNodosCompuestos node;
    node.ProductoOrigen = composite;
    node.SubProducto = sub;
    node.RandomTrans = 5;
    return node;
  };
  parts_.push_back(part("COMBO", "PAN"));
  // Has the same number 5 but another origin product, so matching by number alone would print X
  // under COMBO.
  parts_.push_back(part("OTRO", "X"));
  parts_.push_back(part("COMBO", "REFRESCO"));
  TDocumentEntries with_parts = Entries({combo, Line("P1", "1")});
  const PreparedPages composite = Print(Layout({"Partes"}), with_parts);
  EXPECT_EQ(composite.TextsOf(0, "Partes"), (QStringList{"PAN", "REFRESCO"}));
}

// Account lines come from their own list, not from the document's items, which are empty here. A
// layout may also hold expense and payment bands, and these must stay silent.
TEST_F(BandEventsTest, AccountLinesPrintOncePerLineAndExpensesAndPaymentsPrintNothing) {
  // Kind 19 is not among those the fixture removes, so the test unregisters it at the end.
  // "ninguna" would show up if a band printed without a current account line.
  TVariableRegistry::Shared().Register(19, {nullptr, [](TPrintJob& job, const TVariableCall&, LayoutComponent& c) {
                                              c.Caption = job.NodoCuentas ? QString::fromStdString(job.NodoCuentas->Code)
                                                                          : QStringLiteral("ninguna");
                                            }, {}});
  LayoutDocument layout;
  // All three bands have Tag 4 and the same label, so only the name decides whether account lines
  // print in them.
  for (const char* name : {"Cuentas", "Detalle de Pagos", "GastosVarios"}) {
    const int band = layout.AddBand(LayoutBand{name, BandType::SubDetail, 4, 16, false, {}, {}});
    layout.AddComponent(band, Label("Label_1_2_0"));
  }
  for (const char* code : {"1101", "2102", "5103"}) {
    TKelvoRegCuentas line;
    line.Code = code;
    cuentas_.push_back(line);
  }
  TDocumentEntries items = Entries({});
  PreparedPages pages = Print(layout, items, 19);
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(pages.TextsOf(0, "Cuentas"), (QStringList{"1101", "2102", "5103"}));
  EXPECT_EQ(pages.CountOf(0, "Detalle de Pagos"), 0);
  EXPECT_EQ(pages.CountOf(0, "GastosVarios"), 0);
  // Entries({}) holds just the closing entry, so this 3 can come only from the account lines.
  EXPECT_EQ(total_items_, 3);

  // A document without account lines prints no account band.
  cuentas_.clear();
  pages = Print(layout, items, 19);
  // Both no page at all and a page without the band count as printing no account line.
  EXPECT_TRUE(pages.PageCount() == 0 || pages.CountOf(0, "Cuentas") == 0);
  TVariableRegistry::Shared().Unregister(19);
}

TEST_F(BandEventsTest, AVoucherPrintsOneLinePerWithheldDocumentAndNoneWithout) {
  // PosItem is used as it is, so voucher lines count from 0, where the sales handler subtracts 1.
  // The handler reads the list without checking it, so it relies on not being called when there is
  // none.
  TVariableRegistry::Shared().Register(35, {nullptr, [](TPrintJob& job, const TVariableCall&, LayoutComponent& c) {
                                              c.Caption = QString::fromStdString(
                                                  (*job.ListaRetencionesIVA)[static_cast<std::size_t>(job.PosItem)]
                                                      .DataFile.DocOrigen);
                                            }, {}});
  LayoutDocument layout;
  const int band = layout.AddBand(LayoutBand{"Retenciones", BandType::SubDetail, 4, 16, false, {}, {}});
  layout.AddComponent(band, Label("Label_1_2_2"));
  TDocumentEntries items = Entries({});
  // No list, or an empty one: no voucher line.
  PreparedPages pages = Print(layout, items, 35);
  EXPECT_TRUE(pages.PageCount() == 0 || pages.CountOf(0, "Retenciones") == 0);
  std::vector<TNodoRetencion> vouchers;
  vouchers_ = &vouchers;
  pages = Print(layout, items, 35);
  EXPECT_TRUE(pages.PageCount() == 0 || pages.CountOf(0, "Retenciones") == 0);
  // The handler reads only DocOrigen, so the other fields keep their defaults.
  for (const char* document : {"F-1", "F-2", "NC-3"}) vouchers.emplace_back().DataFile.DocOrigen = document;
  pages = Print(layout, items, 35);
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(pages.TextsOf(0, "Retenciones"), (QStringList{"F-1", "F-2", "NC-3"}));
  // The list is a local of this test, so the fixture must not keep pointing to it.
  vouchers_ = nullptr;
  TVariableRegistry::Shared().Unregister(35);
}

// Holds one job with three priced lines and a document with a footer and a summary band, since the
// same variable gives different amounts depending on the band its label stands in.
class DocumentAmountsTest : public BandEventsTest {
 protected:
  DocumentAmountsTest() : job_(PrintJobOptions{&entry_, true, 0}, nullptr) {
    // Quantity times price gives 200, 150 and 30, in all 380. The first line carries tax 1, the
    // second no tax and the third only tax 2.
    items_ = Entries({Priced("2", "100", "16", "0"), Priced("3", "50", "0", "0"), Priced("1", "30", "0", "1.2")});
    job_.ArrayItems = &items_;
    job_.SourceOpePrint = 11;
    footer_ = document_.AddBand(LayoutBand{"Pie", BandType::PageFooter, 0, 20, false, {}, {}});
    summary_ = document_.AddBand(LayoutBand{"Resumen", BandType::Summary, 0, 20, false, {}, {}});
  }
  // Price and real cost are the same, so the two header totals must come out equal.
  static std::shared_ptr<RegItemsProducto> Priced(const char* quantity, const char* price, const char* tax1,
                                                   const char* tax2) {
    auto line = Line("P", quantity);
    line->CostoPrecio = Curr(price);
    line->CostoReal = Curr(price);
    line->MontoImpuesto1 = Curr(tax1);
    line->MontoImpuesto2 = Curr(tax2);
    return line;
  }
  LayoutComponent& On(int band) { return document_.AddComponent(band, Label("Label_1_2_1")); }

  // Declared before job_, whose constructor takes its address.
  RegLoadFormatos entry_;
  TPrintJob job_;
  TDocumentEntries items_;
  LayoutDocument document_;
  int footer_ = 0, summary_ = 0;
};

TEST_F(DocumentAmountsTest, SubtotalsTotalsAndMarkers) {
  std::string modo = "0";
  // Answers only MODO_IVA. The mode is captured by reference, so changing modo later affects the
  // same object.
  TDocumentAmounts amounts(job_, [&modo](const std::string& field) -> std::optional<std::string> {
    if (field == "MODO_IVA") return modo;
    return std::nullopt;
  });
  const LayoutComponent& footer = On(footer_);
  const LayoutComponent& summary = On(summary_);
  EXPECT_EQ(amounts.GetSubTotal(1, document_, footer, Curr("0")), Curr("380.0"));
  // In the summary band the value passed in comes back as it is; in the footer it is worked out
  // from the lines.
  EXPECT_EQ(amounts.GetSubTotal(1, document_, summary, Curr("12.5")), Curr("12.5"));
  // The tax is held per unit: 2 × 16 on the first line and nothing on the others gives 32.
  EXPECT_EQ(amounts.GetSubTotal(8, document_, footer, Curr("0")), Curr("32.0"));
  // Variable 5: the tax-2-only line is exempt only outside mode "0".
  EXPECT_EQ(amounts.GetSubTotal(5, document_, footer, Curr("0")), Curr("150.0"));
  modo = "1";
  // Outside mode "0" the third line counts as exempt as well: 150 + 30 = 180.
  EXPECT_EQ(amounts.GetSubTotal(5, document_, footer, Curr("0")), Curr("180.0"));
  // A line marked as processed drops out of the footer sum: 380 − 150 = 230.
  items_[1].Item->RecordYaProcesado = true;
  EXPECT_EQ(amounts.GetSubTotal(1, document_, footer, Curr("0")), Curr("230.0"));
  job_.FormatEnc.TotalItems = 7;
  // Variable 0 is the header's item count, not a count of the three lines here.
  EXPECT_EQ(amounts.GetSubTotal(0, document_, footer, Curr("0")), Curr("7.0"));

  // Recomputed, merged lines too, whatever the header held.
  job_.FormatEnc.TotalCosto = Curr("999");
  amounts.MakeEncabezadoTotal();
  // 380 and not 230: unlike the footer sum, the header total includes the line marked as
  // processed. The 999 is overwritten, not added to.
  EXPECT_EQ(job_.FormatEnc.TotalCosto, Curr("380"));
  EXPECT_EQ(job_.FormatEnc.TotalCostoReal, Curr("380"));

  // The marker is "*" when the lookup has no value or there is no lookup; a configured text such
  // as "UND" takes its place. Without a detailed line the marker is empty.
  EXPECT_EQ(amounts.GetNameDetalladas(true), "*");
  EXPECT_EQ(amounts.GetNameDetalladas(false), "");
  EXPECT_EQ(TDocumentAmounts(job_, [](const std::string&) { return std::optional<std::string>("UND"); })
                .GetNameDetalladas(true),
            "UND");
  EXPECT_EQ(TDocumentAmounts(job_).GetNameDetalladas(true), "*");

  job_.NodoCargos[0] = {"FLETE", 12.5};
  job_.NodoCargos[1] = {"SEGURO", 3};
  // The name after "TOTAL" is matched to a charge without regard to case, so "TOTALseguro" finds
  // SEGURO with 3. An unknown name gives 0.
  EXPECT_DOUBLE_EQ(amounts.GetSubTotalAutorizado("TOTALseguro"), 3.0);
  EXPECT_DOUBLE_EQ(amounts.GetSubTotalAutorizado("TOTALOTRO"), 0.0);

  document_.AddComponent(footer_, Label("_QR__1_2_1"));
  int draws = 0;
  // The first draw, 1, gives the name just added, so a second draw is needed and 2 is free.
  EXPECT_EQ(TDocumentAmounts::GetNameLabel("QR", document_, [&draws] { return ++draws; }), "_QR__2_2_1");
}

// Four captions of one label end in one entry under its name. The thousands comma and the trailing
// blank are accepted and "texto" adds nothing: 1234.50 + 0 + 15.50 = 1250.
TEST_F(DocumentAmountsTest, FormulaTotalsAddPrintedNumbers) {
  LayoutComponent label = Label("Label_1_10_3");
  for (const char* caption : {"1,234.50 ", "0.00", "texto", "15.50"}) {
    label.Caption = caption;
    InsertarMontoFormula(job_, label);
  }
  ASSERT_EQ(job_.ListaTotalFormulas.size(), 1u);
  EXPECT_EQ(job_.ListaTotalFormulas[0].Name, "Label_1_10_3");
  EXPECT_EQ(job_.ListaTotalFormulas[0].Value, Curr("1250"));
}

}  // namespace
