// The printing facade: its text helpers, the document number in the foot,
// and whole receipts and Z closes driven through it against the simulated
// printers, with the station file's counters read back from disk.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fiscal/qz_printer_fiscal.h"
#include "tests/fiscal/facade_line.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"
#include "tests/support/temp_dir.h"

namespace fiscal_test {
namespace {

// A stand-in for the classic formatter: open, one item per line, the
// payment, and the close with the payment lines and the foot.
void HarnessClassicFormatter(TqzPrinterFiscal& facade, TProgresoFiscal* barra, bool) {
  // The driver pointer is dereferenced at once, so this formatter needs a station with a printer.
  // The calls to `front()` and `back()` below also need a document that is not empty.
  TPrinter_Fiscal& driver = *facade.LocalPrinter_Fiscal;
  auto& data = facade.DataFiscal;
  // Moves the bar, if there is one, and hands back the driver's flag, so one call after each
  // command both reports progress and decides whether to go on.
  auto Step = [&] {
    if (barra) barra->StepIt();
    return driver.OkConnected;
  };
  const RegUnicoFiscal& header = data.front().Objeto->RegistroFiscal;
  // The customer's RIF goes through CheckFormatoRIF first, which gives "00000000" for an empty one
  // and cuts a long one to 12 characters.
  driver.AbrirComprobanteFiscal(header.CharOperacion, header.PersonaContacto,
                                TqzPrinterFiscal::CheckFormatoRIF(header.RifCliente), "", "", 0, 0);
  if (!Step()) return;
  // The first entry is the header and the last the totals, so both ends are skipped: with four
  // entries the loop visits 1 and 2. Writing `i + 1 < size` keeps the unsigned arithmetic from
  // wrapping below zero.
  for (std::size_t i = 1; i + 1 < data.size(); ++i) {
    const RegUnicoFiscal& item = data[i].Objeto->RegistroFiscal;
    driver.ItemFiscal('A', item.CodeProducto, item.DetalleProducto, item.Cantidad, item.PrecioConDcto,
                      item.Iva1Producto, 0);
    if (!Step()) return;
  }
  // A plain pointer into the entry the document owns. It must not be used once the document has
  // been emptied.
  facade.NodoFiscal = data.back().Objeto.get();
  const RegUnicoFiscal& totals = facade.NodoFiscal->RegistroFiscal;
  driver.PagCanDesFiscal(PagosIF::T, totals.MontoCancelado);
  if (!Step()) return;
  // The foot is not an argument of the close; it travels in the driver's own array, so it has to
  // be copied before the next call.
  for (std::size_t i = 0; i < totals.PiePagina.size(); ++i) driver.DetallePieFiscal[i] = totals.PiePagina[i].str();
  // The second argument is what remains to be paid: 30 - 30 = 0 for the sale FillSale builds.
  driver.CerrarComprobanteFiscal(totals.DetalleDePago, totals.TotalOperacion - totals.MontoCancelado);
  // The result is not used, because nothing follows the close. The call still moves the bar, and
  // the outcome stays in the driver's OkConnected.
  Step();
}

// What the sales window's close entry does: the close, then the counter.
bool CorteZ(TqzPrinterFiscal& facade) {
  // The close comes first and the counter moves only if the driver is still connected afterwards.
  // The other order would use up a Z number for a close the printer refused.
  facade.LocalPrinter_Fiscal->Cierres('Z', true, false);
  if (!facade.LocalPrinter_Fiscal->OkConnected) return false;
  facade.IncrementaCorrelativoZ();
  return true;
}

// Counts the calls, so that a test can compare them with the commands the formatter gave.
class Progress : public TProgresoFiscal {
 public:
  void StepIt() override { ++steps; }
  int steps = 0;
};

// Gives each test its own temporary company folder, so a counter stored by one test does not reach
// the next. Station has to run before a facade is built, because the facade takes its printer
// model from the station file.
class FacadeTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    PathMapper().SetBaseDirectory(dir.path());
    // Parents come before children because mkdir creates one level at a time.
    for (const char* folder : {"Empre001", "Empre001/Data", "Empre001/Data/FISCAL"})
      ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0755), 0);
    // The station name becomes part of the file name, CFGFISCALCAJA1.CFG, which Stored opens by
    // its full path. Changing it here means changing it there.
    SetNombreEstacion("CAJA1");
  }

  // Writes the station file with `model` and the given counters.
  void Station(int model, int next_receipt = 100, int next_z = 7) {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    r.ProximoNumeroFiscal = next_receipt;
    r.ProximoReporteZ = next_z;
    r.AnchoPrinter = 40;
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    // Clears the global record after the file is written, so that the values a test later finds in
    // it were loaded from disk and not left over from here.
    RegEstacion = RegNodoEstacion();
  }

  // Decodes the bytes on disk and does not look at RegEstacion, so a counter raised in memory but
  // not saved makes the test fail.
  RegNodoEstacion Stored() {
    std::ifstream in(dir.File("Empre001/Data/FISCAL/CFGFISCALCAJA1.CFG"), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return DecodificarRegistroEstacion(bytes);
  }

  // A sale of two lines paid with 30 in cash.
  static void FillSale(TqzPrinterFiscal& facade) {
    // The order of the entries matters: header, items, totals. The formatter above tells them
    // apart by position alone.
    auto header = std::make_unique<TqzObjectFiscal>();
    header->RegistroFiscal.CharOperacion = 'F';
    header->RegistroFiscal.PersonaContacto = "José Pérez";
    header->RegistroFiscal.RifCliente = "V-12345678";
    facade.AgregarObjetoFiscal(std::move(header));
    for (const char* name : {"Arroz", "Harina"}) {
      auto item = std::make_unique<TqzObjectFiscal>();
      item->RegistroFiscal.TipoRecord = 1;
      item->RegistroFiscal.DetalleProducto = name;
      item->RegistroFiscal.Cantidad = Amount("1");
      item->RegistroFiscal.PrecioConDcto = Amount("15");
      item->RegistroFiscal.Iva1Producto = Amount("16");
      facade.AgregarObjetoFiscal(std::move(item));
    }
    auto totals = std::make_unique<TqzObjectFiscal>();
    totals->RegistroFiscal.CharOperacion = 'F';
    totals->RegistroFiscal.TotalOperacion = Amount("30");
    // Equal to the total, so the difference handed to the close is 0 and the receipt is paid
    // exactly.
    totals->RegistroFiscal.MontoCancelado = Amount("30");
    // Payment type 0 is the one the classic receipt test expects to see printed as "Efectivo".
    totals->RegistroFiscal.DetalleDePago[0].TipoPago = 0;
    totals->RegistroFiscal.DetalleDePago[0].MontoPago = Amount("30");
    facade.AgregarObjetoFiscal(std::move(totals));
  }

  kelvo_test::TempDir dir;
};

// ---- Text helpers ----------------------------------------------------------------

TEST_F(FacadeTest, TextHelpers) {
  // Long values are cut to the first 12 characters, whatever they hold: "J-12345678-90123" ends
  // after the 9, and "12345678901.00" keeps its point as the twelfth character. An empty value
  // becomes eight zeros.
  struct Rif {
    const char* in;
    const char* out;
  } rifs[] = {{"12345678", "12345678"},
              {"J-12345678-90123", "J-12345678-9"},
              {"123456789012345", "123456789012"},
              {"9999999999", "9999999999"},
              {"12.5", "12.5"},  // a fraction is cut to 12 characters, and this one is shorter
              {"12345678901.00", "12345678901."},
              {"", "00000000"}};
  for (const Rif& r : rifs) EXPECT_EQ(TqzPrinterFiscal::CheckFormatoRIF(r.in), r.out) << r.in;

  // With true the result holds digits only, padded with zeros to at least six: "A-12" gives
  // "000012", while seven digits pass unchanged. With false a text is kept as it is, but an empty
  // one still becomes six zeros.
  EXPECT_EQ(TqzPrinterFiscal::NoVacio(true, "A-12"), "000012");
  EXPECT_EQ(TqzPrinterFiscal::NoVacio(true, "1234567"), "1234567");
  EXPECT_EQ(TqzPrinterFiscal::NoVacio(false, "A-12"), "A-12");
  EXPECT_EQ(TqzPrinterFiscal::NoVacio(true, "   "), "000000");
  EXPECT_EQ(TqzPrinterFiscal::NoVacio(false, ""), "000000");

  // Letters, digits, the hyphen and the comma stay; the space, the slash, the point and the
  // accented letters go.
  EXPECT_EQ(TqzPrinterFiscal::FiltrarDocumento("J-1234 5678,9/ñá.b"), "J-12345678,9b");
  // A leading "?" marks a text that the flag can suppress. With false just the mark is removed,
  // with true the whole text is, and a text without the mark passes either way.
  EXPECT_EQ(TqzPrinterFiscal::FiltrarDescripcion(false, "?Texto libre"), "Texto libre");
  EXPECT_EQ(TqzPrinterFiscal::FiltrarDescripcion(true, "?Texto libre"), "");
  EXPECT_EQ(TqzPrinterFiscal::FiltrarDescripcion(true, "Arroz"), "Arroz");

  // The answer is false when the first argument is 1, the first text carries the "?" mark and the
  // rest of it equals the second text. The three checks below change one of these conditions at a
  // time, and each then gives true.
  EXPECT_FALSE(TqzPrinterFiscal::OkLineasDiferentes(1, "?Mesa", "Mesa"));
  EXPECT_TRUE(TqzPrinterFiscal::OkLineasDiferentes(2, "?Mesa", "Mesa"));
  EXPECT_TRUE(TqzPrinterFiscal::OkLineasDiferentes(1, "Mesa", "Mesa"));
  EXPECT_TRUE(TqzPrinterFiscal::OkLineasDiferentes(1, "?Mesa", "Mesa grande"));

  // The "1x" prefix needs a quantity of exactly 1; the row with 1.0001 shows that nothing is
  // rounded first. Model 8 never gets it in these rows, and model 5 loses it when the printer has
  // 80 columns.
  struct Quantity {
    int model;
    bool col80;
    const char* quantity;
    const char* out;
  } quantities[] = {{1, false, "1", "1x"}, {8, false, "1", ""}, {1, false, "2", ""}, {1, false, "1.0001", ""},
                    {5, true, "1", ""},    {5, false, "1", "1x"}};
  for (const Quantity& q : quantities) {
    // The helpers are static and take their settings from the global record, so the test changes
    // that record directly and needs no facade.
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(q.model);
    RegEstacion.EsPrinter80Col = q.col80;
    EXPECT_EQ(TqzPrinterFiscal::IncludeCantidad(Amount(q.quantity)), q.out) << q.model << " " << q.quantity;
  }

  // A width of 0 means not set, and the caller's default of 48 is used. Any width set, 32 here,
  // replaces the default.
  RegEstacion.AnchoPrinter = 0;
  EXPECT_EQ(TqzPrinterFiscal::GetWidthImpresora(48), 48);
  RegEstacion.AnchoPrinter = 32;
  EXPECT_EQ(TqzPrinterFiscal::GetWidthImpresora(48), 32);
}

TEST_F(FacadeTest, TheDocumentNumberGoesIntoTheFirstFreeFootLine) {
  TqzPrinterFiscal facade;  // no station file: no printer
  EXPECT_FALSE(facade.OkDataFiscal());
  // Builds a header and a totals entry with the first `used_lines` foot lines taken. The pointer
  // it returns is good until the next call, which disposes of the nodes.
  auto Document = [&](int used_lines) {
    facade.DisposeNodosFiscales();
    facade.AgregarObjetoFiscal(std::make_unique<TqzObjectFiscal>());
    auto& totals = facade.AgregarObjetoFiscal(std::make_unique<TqzObjectFiscal>()).RegistroFiscal;
    for (int i = 0; i < used_lines; ++i) totals.PiePagina[static_cast<std::size_t>(i)] = "linea";
    return &totals;
  };

  RegUnicoFiscal* totals = Document(2);
  facade.GrabarNumeroFacturaQZ("00000042");
  EXPECT_EQ(totals->PiePagina[2], "qzDOC#00000042");
  // The call also leaves NodoFiscal on the totals entry.
  EXPECT_EQ(&facade.NodoFiscal->RegistroFiscal, totals);

  // Twenty-one lines fill the foot. The loop looks at the whole array, so a number without a free
  // line must be dropped and not written over a text.
  totals = Document(21);
  facade.GrabarNumeroFacturaQZ("00000042");
  for (const auto& line : totals->PiePagina) EXPECT_EQ(line, "linea");

  // Two ways to write nothing: an empty number, and the station's ActivarNoDctoFiscal flag. The
  // foot is still empty at the second call, so only the flag can explain that result.
  totals = Document(0);
  facade.GrabarNumeroFacturaQZ("");
  EXPECT_TRUE(totals->PiePagina[0].empty());
  RegEstacion.ActivarNoDctoFiscal = true;
  facade.GrabarNumeroFacturaQZ("00000042");
  EXPECT_TRUE(totals->PiePagina[0].empty());
}

TEST_F(FacadeTest, WithoutAPrinterAReceiptIsRefusedAndTheDocumentEmptied) {
  Station(0);
  TqzPrinterFiscal facade;
  EXPECT_FALSE(facade.OkDataFiscal());
  EXPECT_EQ(facade.LocalPrinter_Fiscal, nullptr);
  FillSale(facade);
  // A refusal empties the document just as a printed receipt does, so a caller who tries again has
  // to fill it again.
  EXPECT_FALSE(facade.ElaborarComprobanteFiscal(nullptr, true, "1", true));
  EXPECT_TRUE(facade.DataFiscal.empty());
  EXPECT_EQ(facade.DisplayMsgError(), "La estación no tiene impresora fiscal configurada.");
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

// ---- Receipts through the facade ------------------------------------------------------

TEST_F(FacadeTest, AClassicReceiptReachesThePrinterWholeAndAdvancesTheCounter) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  ASSERT_TRUE(line.facade->OkDataFiscal());
  // Replaces the family's registered formatter, so the test covers the facade and the driver
  // without depending on the real formatter's output.
  line.facade->Formateadores[TFamiliaFiscal::Clasica] = HarnessClassicFormatter;
  FillSale(*line.facade);
  Progress progress;

  ASSERT_TRUE(line.facade->ElaborarComprobanteFiscal(&progress, true, "", true)) << line.facade->DisplayMsgError();

  const auto& frames = line.printer.Frames;
  std::string commands;
  for (const TFrame& f : frames) {
    EXPECT_TRUE(f.ChecksumOk);
    commands += f.Command;
  }
  EXPECT_EQ(commands, "\x40\x42\x42\x44\x45\x41\x41\x45");
  EXPECT_EQ(frames[0].Fields[0], "Jos\xE9 P\xE9rez");  // UTF-8 in the document, Windows-1252 on the line
  // The amount is twelve digits with two implied decimals; the literal is split where the point
  // would stand, so 30.00 reads "0000000030" "00".
  EXPECT_EQ(frames[3].Fields, (Fields{"", "0000000030" "00", "T"}));
  EXPECT_EQ(frames[4].Fields, Fields{"A"});
  // Text lines are filled with spaces to the station's width of 40: 14 characters and 26 spaces,
  // here and in the next line.
  EXPECT_EQ(frames[5].Fields, Fields{"Formas de Pago" + std::string(26, ' ')});
  EXPECT_EQ(frames[6].Fields, Fields{"30.00 Efectivo" + std::string(26, ' ')});
  EXPECT_EQ(frames[7].Fields, Fields{""});
  EXPECT_EQ(line.printer.Items, (Fields{"Arroz", "Harina"}));
  EXPECT_FALSE(line.printer.ReceiptOpen);
  // The opening, two items, the payment and the close.
  EXPECT_EQ(progress.steps, 5);
  EXPECT_TRUE(line.facade->DataFiscal.empty());
  // The file and the global record must both move from 100 to 101; a change in just one of them
  // would let them drift apart.
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
  EXPECT_EQ(RegEstacion.ProximoNumeroFiscal, 101);
}

TEST_F(FacadeTest, AReprintPrintsTheDocumentNumberAndNeverAdvancesTheCounter) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  line.facade->Formateadores[TFamiliaFiscal::Clasica] = HarnessClassicFormatter;
  FillSale(*line.facade);

  ASSERT_TRUE(line.facade->ElaborarComprobanteFiscal(nullptr, false, "00000042", true));

  // The last frame is the close, so the one before it holds the foot line: 14 characters of number
  // and prefix, filled to 40.
  const TFrame& foot = line.printer.Frames[line.printer.Frames.size() - 2];
  EXPECT_EQ(foot.Fields, Fields{"qzDOC#00000042" + std::string(26, ' ')});
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FacadeTest, ARefusedItemFailsTheReceiptAndKeepsTheCounter) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  line.facade->Formateadores[TFamiliaFiscal::Clasica] = HarnessClassicFormatter;
  FillSale(*line.facade);
  TScript ok, refused;
  refused.ErrorField = true;
  refused.FiscalStatus = "0610";
  // The simulator uses one entry per frame: the opening and the first item are accepted, and the
  // third frame, the second item, is refused.
  line.printer.Script = {ok, ok, refused};

  EXPECT_FALSE(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true));

  EXPECT_EQ(line.printer.Frames.size(), 3u);  // open, item, refused item; nothing after
  EXPECT_EQ(line.facade->DisplayMsgError(), "Error #MIF004: Campos de datos invalidos ERROR");
  EXPECT_TRUE(line.facade->DataFiscal.empty());
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FacadeTest, AFormatterExceptionPassesWithTheDocumentEmptiedAndNoCounter) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  // Here the formatter as a whole throws, and the exception must reach the caller. An error inside
  // a step of a family's own formatter ends as a message instead, which the formatter tests check.
  line.facade->Formateadores[TFamiliaFiscal::Clasica] = [](TqzPrinterFiscal&, TProgresoFiscal*, bool) {
    throw std::runtime_error("falla");
  };
  FillSale(*line.facade);
  EXPECT_THROW(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true), std::runtime_error);
  EXPECT_TRUE(line.facade->DataFiscal.empty());
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FacadeTest, ReceiptsRefusedBeforeTheyOpen) {
  // A family whose formatter is not built yet.
  {
    Station(9);
    TFacadeLine<TVMaxPrinterSimulator> line;
    // The facade starts with a formatter for this family, so it has to be removed to reach the
    // refusal. The inner block ends this facade before the station file is written again for model
    // 7.
    line.facade->Formateadores.erase(TFamiliaFiscal::VMax);
    FillSale(*line.facade);
    EXPECT_FALSE(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true));
    EXPECT_EQ(line.facade->DisplayMsgError(),
              "No hay formato de comprobante fiscal para las impresoras de la familia VMax (modelo 9).");
    EXPECT_TRUE(line.printer.Frames.empty());
  }
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  line.facade->Formateadores[TFamiliaFiscal::Clasica] = HarnessClassicFormatter;
  // A text the printer's code page lacks.
  FillSale(*line.facade);
  // Entry 1 is the first item. The "é" exists in Windows-1252 but "≈" does not, and the text is
  // found before the opening is sent: the check for no frames below covers this case too.
  line.facade->DataFiscal[1].Objeto->RegistroFiscal.DetalleProducto = "Té ≈ verde";
  EXPECT_FALSE(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true));
  EXPECT_EQ(line.facade->DisplayMsgError(),
            "El texto \"Té ≈ verde\" tiene caracteres que la impresora fiscal no puede imprimir.");
  // A document without its totals entry.
  line.facade->AgregarObjetoFiscal(std::make_unique<TqzObjectFiscal>());
  // The previous refusal emptied the document, so the entry just added is its only one, while a
  // document needs at least a header and a totals entry.
  EXPECT_FALSE(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true));
  EXPECT_EQ(line.facade->DisplayMsgError(), "El documento fiscal debe tener un encabezado y un registro de totales.");

  EXPECT_TRUE(line.printer.Frames.empty());
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FacadeTest, AFactoryPrinterThatDoesNotAnswerItsStatusPrintsNothing) {
  Station(12);
  TFacadeLine<TBMCPrinterSimulator> line;
  bool formatted = false;
  // Sets a flag and prints nothing, which proves that the facade gives up on the status query
  // before it calls the formatter.
  line.facade->Formateadores[TFamiliaFiscal::Factory] = [&](TqzPrinterFiscal&, TProgresoFiscal*, bool) {
    formatted = true;
  };
  TBMCScript silent;
  silent.Silent = true;
  // One entry is used per frame, so twelve of them keep the printer silent through repeated
  // queries and not just the first.
  line.printer.Script.assign(12, silent);
  FillSale(*line.facade);
  EXPECT_FALSE(line.facade->ElaborarComprobanteFiscal(nullptr, true, "1", true));
  EXPECT_FALSE(formatted);
  EXPECT_FALSE(line.facade->DisplayMsgError().empty());
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FacadeTest, ABematechReceiptLeftOpenIsVoidedAndCounted) {
  Station(3);
  TFacadeLine<TBematechPrinterSimulator> line;
  line.printer.ReceiptOpen = true;
  line.facade->VerificarComprobanteAbierto();
  // The first frame is the status query; finding a receipt open leads to commands 9 and 14. The
  // counter goes from 100 to 101 because the voided receipt is counted too.
  ASSERT_EQ(line.printer.Frames.size(), 3u);
  EXPECT_EQ(line.printer.Frames[1].Command, 9);
  EXPECT_EQ(line.printer.Frames[2].Command, 14);
  EXPECT_FALSE(line.printer.ReceiptOpen);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);

  line.facade->VerificarComprobanteAbierto();  // nothing open: only the status query
  // Three frames from before and one new query.
  EXPECT_EQ(line.printer.Frames.size(), 4u);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
}

TEST_F(FacadeTest, TheCompanysPaymentFormsReachThePaymentLines) {
  class Forms : public TDatosFiscalesEmpresa {
   public:
    bool LeerFormaPago(int codigo, std::string& descripcion) override {
      // Counted before the code is looked at, so a lookup that finds nothing would show in the
      // total as well.
      ++reads;
      if (codigo != 5) return false;
      descripcion = "Pago móvil";
      return true;
    }
    int reads = 0;
  } forms;
  Station(13);
  TFacadeLine<TEpsonPrinterSimulator> line;
  // The facade is given a pointer to a local object. `forms` is declared before `line`, so it is
  // destroyed after it and the pointer stays good.
  line.facade->SetDatosEmpresa(&forms);
  AFormadePago payments{};
  payments[0].OrigenPago = 1;
  payments[0].TipoPago = 5;
  payments[0].MontoPago = Amount("10");
  // The same form twice: the second line must take its name from the cache, or the count of reads
  // would be 2.
  payments[1] = payments[0];

  EXPECT_TRUE(line.driver().ImprimirDetalleFinal("", payments, Currency()));

  const Fields& sent = line.printer.Frames[0].Fields;
  // This printer gets "movil" without its accent, unlike the classic one, which gets accented
  // letters in Windows-1252.
  EXPECT_EQ(sent[1], "10.00  Pago movil ");
  EXPECT_EQ(sent[2], "10.00  Pago movil ");
  EXPECT_EQ(forms.reads, 1);  // the name is cached
}

TEST_F(FacadeTest, DelayImpresionWaitsItsTicksAndLetsTheWindowWork) {
  Station(9);
  TFacadeLine<TVMaxPrinterSimulator> line;
  int calls = 0;
  line.facade->ProcesarMensajes = [&] { ++calls; };
  std::int64_t start = line.clock->Ticks();
  line.facade->DelayImpresion(0.1);
  // With about 91 ticks in 5 seconds, 0.1 seconds is about 1.8 ticks, and the wait takes 2. The
  // callback runs once for each tick waited.
  EXPECT_EQ(line.clock->Ticks() - start, 2);
  EXPECT_EQ(calls, 2);
}

// ---- Z closes through the facade ------------------------------------------------------------

template <class Simulator>
void CheckZClose(int model, std::function<void(Simulator&)> refuse, const std::string& message,
                 std::function<RegNodoEstacion()> stored) {
  SCOPED_TRACE(model);
  TFacadeLine<Simulator> line;
  ASSERT_TRUE(line.facade->OkDataFiscal());
  // No refusal is scripted yet, so this close succeeds and takes the counter from 7 to 8. The
  // script is set afterwards, or this close would use up its entries.
  EXPECT_TRUE(CorteZ(*line.facade)) << line.facade->DisplayMsgError();
  EXPECT_EQ(stored().ProximoReporteZ, 8);
  EXPECT_EQ(RegEstacion.ProximoReporteZ, 8);

  refuse(line.printer);
  EXPECT_FALSE(CorteZ(*line.facade));
  // Still 8: the refused close must not reach the file.
  EXPECT_EQ(stored().ProximoReporteZ, 8);
  // An empty `message` means that the exact text is not pinned for that printer, though some text
  // must still be there.
  if (!message.empty()) {
    EXPECT_EQ(line.facade->DisplayMsgError(), message);
  } else {
    EXPECT_FALSE(line.facade->DisplayMsgError().empty());
  }
}

TEST_F(FacadeTest, AZCloseOnEveryFamilyAdvancesTheStoredZCounterOnlyWhenItSucceeds) {
  std::vector<std::string> shown;
  // Stands in for the dialog: it notes the text and answers OK, so the last check can tell which
  // closes opened a dialog.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    shown.push_back(text);
    return mrOk;
  });
  // CheckZClose is a free function and cannot call the fixture's protected Stored, so it is passed
  // as a callable.
  auto stored = [this] { return Stored(); };

  // Writing the station again before each check puts the Z counter back to 7, which CheckZClose
  // counts on when it expects 8. The number passed to the template is used just for the failure
  // trace.
  Station(7);
  CheckZClose<TClassicPrinterSimulator>(
      7,
      [](TClassicPrinterSimulator& p) {
        TScript refused;
        refused.ErrorField = true;
        refused.FiscalStatus = "0620";
        p.Script = {refused};
      },
      "Error #MIF005: Comando no valido para estado Fiscal ERROR", stored);
  Station(3);
  CheckZClose<TBematechPrinterSimulator>(
      3,
      [](TBematechPrinterSimulator& p) {
        TBematechScript refused;
        refused.St2 = 0x01;
        p.Script = {refused};
      },
      "Comando no ejecutado\r", stored);
  Station(4);
  CheckZClose<TBMCPrinterSimulator>(
      4,
      [](TBMCPrinterSimulator& p) {
        TBMCScript refused;
        refused.Refuse = true;
        refused.ErrorByte = 0x5C;
        p.Script = {refused};
      },
      "", stored);
  Station(11);
  CheckZClose<TBMCPrinterSimulator>(
      11,
      [](TBMCPrinterSimulator& p) {
        TBMCScript refused;
        refused.Refuse = true;
        refused.ErrorByte = 0x5C;
        p.Script = {refused};
      },
      "", stored);
  Station(9);
  CheckZClose<TVMaxPrinterSimulator>(
      9,
      [](TVMaxPrinterSimulator& p) {
        TVMaxScript ok, nak;
        nak.Nak = true;
        // The first frame of the close is accepted and the second refused, which gives the message
        // of a failed close. Silence from the first frame on, in the next case, gives the offline
        // message instead.
        p.Script = {ok, nak};
      },
      "El Corte Z no pudo ser ejecutado.", stored);
  Station(9);
  CheckZClose<TVMaxPrinterSimulator>(
      9,
      [](TVMaxPrinterSimulator& p) {
        TVMaxScript silent;
        silent.Silent = true;
        p.Script = {silent};
      },
      "Impresora fuera de linea.", stored);
  Station(13);
  CheckZClose<TEpsonPrinterSimulator>(
      13,
      [](TEpsonPrinterSimulator& p) {
        TScript nak;
        nak.Nak = true;
        // Three NAKs, because a single one would be overcome by sending the frame again.
        p.Script = {nak, nak, nak};
      },
      "Comando no Procesado.", stored);

  // Just the two VMax failures open a dialog, in this order. The other families leave their text
  // in DisplayMsgError.
  EXPECT_EQ(shown, (std::vector<std::string>{"El Corte Z no pudo ser ejecutado.", "Impresora fuera de linea."}));
}

}  // namespace
}  // namespace fiscal_test
