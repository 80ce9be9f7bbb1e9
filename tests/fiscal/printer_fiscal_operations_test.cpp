// The receipt, report and device operations of the driver, end to end on
// each family's simulated printer: the commands and fields that reach the
// printer, and the outcome the caller reads.
#include <memory>

#include "core/date_time.h"
#include "tests/fiscal/facade_line.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"

namespace fiscal_test {
namespace {

// The model goes into the shared station settings before the line is built, so whatever reads it
// during construction finds the new one. A later call changes the model for earlier lines too, so
// finish with one line before asking for the next.
template <class Simulator>
std::unique_ptr<TPrinterLine<Simulator>> Line(int model) {
  RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
  return std::make_unique<TPrinterLine<Simulator>>();
}

// Commands of the classic frames received, one byte each.
std::string Commands(const std::vector<TFrame>& frames) {
  std::string commands;
  for (const TFrame& f : frames) commands += f.Command;
  return commands;
}

// Fills the first slot and leaves the others value-initialised. In these tests kind 2 prints as
// "T.Debito" and kind 0 as "Efectivo".
AFormadePago OnePayment(int kind, const char* amount, const char* detail = "") {
  AFormadePago payments{};
  payments[0].TipoPago = kind;
  payments[0].MontoPago = Amount(amount);
  payments[0].Detalle = detail;
  return payments;
}

class OperationsTest : public FiscalTest {};

// ---- Classic receipt ----------------------------------------------------------

TEST_F(OperationsTest, ClassicOpenCutsTheCustomerNamePerModel) {
  const std::string name = "DISTRIBUIDORA LOS ANDES DEL SUR ORIENTAL, C.A.";  // 46 characters
  struct Case {
    int model;
    std::size_t width;
  } cases[] = {{7, 38}, {8, 38}, {2, 20}, {10, 46}};
  // The name is longer than the widths 38 and 20, so those rows show a cut: 20 leaves
  // "DISTRIBUIDORA LOS AN". For model 10 the whole name arrives, which proves room for 46
  // characters and not the exact limit.
  for (const Case& c : cases) {
    auto line = Line<TClassicPrinterSimulator>(c.model);
    line->driver->AbrirComprobanteFiscal('D', name, "J-12345678-9012345678901", "00000120", "ZPA1234567",
                                         EncodeDate(2025, 3, 4), EncodeTime(9, 5, 7, 0));
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(line->driver->OkConnected) << line->driver->MensajeError;
    ASSERT_EQ(line->printer.Frames.size(), 1u);
    const TFrame& f = line->printer.Frames[0];
    EXPECT_TRUE(f.ChecksumOk);
    EXPECT_EQ(f.Command, "\x40");
    // The second field is cut too: of the 24 characters passed in, the first 20 arrive. Date and
    // time parts are padded to two digits, and the document letter follows them, before two empty
    // fields.
    EXPECT_EQ(f.Fields, (Fields{name.substr(0, c.width), "J-12345678-901234567", "00000120", "ZPA1234567",
                                "04/03/25", "09:05:07", "D", "", ""}));
  }
}

// 'A' sells with the mark "M", 'Q' sends the same command with "m", and 'B' sends no frame, so
// five calls after the opening's setup must not be matched to frames one to one.
TEST_F(OperationsTest, ClassicItemsSellVoidOrSendNothing) {
  auto line = Line<TClassicPrinterSimulator>(7);
  RegEstacion.IncludeCode = true;
  TPrinter_Fiscal& driver = *line->driver;
  driver.AbrirComprobanteFiscal('F', "CLIENTE", "V-1", "", "", 0, 0);
  driver.ItemFiscal('A', "P-01", "Café molido de altura premium", Amount("2"), Amount("12.5"), Amount("16"), 0);
  driver.ItemFiscal('Q', "P-01", "Café molido de altura premium", Amount("2"), Amount("12.5"), Amount("16"), 1);
  driver.ItemFiscal('B', "P-01", "Nada", Amount("1"), Amount("1"), Amount("0"), 0);
  // A price the field cannot hold fails before anything is sent.
  driver.ItemFiscal('A', "", "Caro", Amount("1"), Amount("12345678901"), Amount("0"), 0);
  // Both checks read the outcome of the last call: with two decimals the price becomes
  // 1234567890100, thirteen digits for a field of twelve.
  EXPECT_FALSE(driver.OkConnected);
  EXPECT_FALSE(driver.MensajeError.empty());

  const auto& frames = line->printer.Frames;
  ASSERT_EQ(Commands(frames), "\x40\x42\x42");
  // Quantity has three implied decimals in eight digits (2 gives 00002000), price two in twelve
  // (12.5 gives 000000001250) and rate two in four. Code, hyphen and description share one text,
  // cut here after 20 characters, while the next frame carries all 34.
  EXPECT_EQ(frames[1].Fields, (Fields{"P-01-Cafe molido de ", "00002000", "000000001250", "1600", "M", "", "", ""}));
  EXPECT_EQ(frames[2].Fields,
            (Fields{"P-01-Cafe molido de altura premium", "00002000", "000000001250", "1600", "m", "", "", ""}));
}

// Model 1 sends neither the foot line, the payment nor the amount of 5, just one 0x45 with an
// empty field. The simulator ends the receipt on that field, whereas "A" would leave it open.
TEST_F(OperationsTest, ClassicCloseOnModelOneSendsOnlyTheClose) {
  auto line = Line<TClassicPrinterSimulator>(1);
  TPrinter_Fiscal& driver = *line->driver;
  driver.AbrirComprobanteFiscal('F', "CLIENTE", "V-1", "", "", 0, 0);
  driver.DetallePieFiscal[0] = "Gracias por su compra";
  driver.CerrarComprobanteFiscal(OnePayment(0, "10"), Amount("5"));

  EXPECT_TRUE(driver.OkConnected) << driver.MensajeError;
  ASSERT_EQ(Commands(line->printer.Frames), "\x40\x45");
  EXPECT_EQ(line->printer.Frames[1].Fields, Fields{""});
  EXPECT_FALSE(line->printer.ReceiptOpen);
}

TEST_F(OperationsTest, ClassicCloseStopsAtTheFirstRefusedLine) {
  auto line = Line<TClassicPrinterSimulator>(7);
  TPrinter_Fiscal& driver = *line->driver;
  driver.AbrirComprobanteFiscal('F', "CLIENTE", "V-1", "", "", 0, 0);
  TScript ok, refused;
  refused.ErrorField = true;
  refused.FiscalStatus = "0610";  // invalid data field
  // Installed after the opening, so the 0x40 frame uses up no entry. The first entry answers the
  // 0x45 that starts the closing, and the second refuses the 0x41 line after it.
  line->printer.Script = {ok, refused};
  driver.CerrarComprobanteFiscal(OnePayment(0, "10"), Currency());

  EXPECT_FALSE(driver.OkConnected);
  EXPECT_EQ(driver.NoError, 4);
  EXPECT_EQ(Commands(line->printer.Frames), "\x40\x45\x41");  // no payment line, no final close
}

// The eight characters are counted through the field separator: ERROR takes five, the separator
// one and 12 the last two, so the 3 is dropped.
TEST_F(OperationsTest, TheErrorTextKeepsItsEightCharactersUpToTheFrameEnd) {
  auto line = Line<TClassicPrinterSimulator>(7);
  TScript coded;
  coded.FiscalStatus = "0610";
  coded.ExtraFields = {"ERROR", "123"};  // a code after the error text
  line->printer.Script = {coded};
  line->driver->TextoFiscal("x", 0);
  EXPECT_FALSE(line->driver->OkConnected);
  EXPECT_EQ(line->driver->MensajeError, "Error #MIF004: Campos de datos invalidos ERROR 12");
}

TEST_F(OperationsTest, LaserTrailerCarriesPaymentsAndFootAndIsErasedAfterTheClose) {
  RegEstacion.HasarLaser = true;
  auto line = Line<TClassicPrinterSimulator>(10);
  TPrinter_Fiscal& driver = *line->driver;
  driver.AbrirComprobanteFiscal('F', "CLIENTE", "V-1", "", "", 0, 0);
  AFormadePago payments = OnePayment(2, "10", "BANCO");
  payments[1].TipoPago = 0;
  payments[1].MontoPago = Amount("5");
  driver.DetallePieFiscal[0] = std::string(100, 'x');
  driver.DetallePieFiscal[2] = "Vuelva pronto";
  driver.CerrarComprobanteFiscal(payments, Currency());

  EXPECT_TRUE(driver.OkConnected) << driver.MensajeError;
  const auto& frames = line->printer.Frames;
  ASSERT_EQ(Commands(frames), "\x40\x5E\x5E\x45\x5E\x5E\x5E\x5E");
  // Payments run together in slot order with two decimals, and the detail "BANCO" is left out.
  EXPECT_EQ(frames[1].Fields, (Fields{"1", "Formas de Pago : 10.00 T.Debito 5.00 Efectivo"}));
  // Foot slots 0 and 2 are joined by a single space, since the empty slot 1 between them adds
  // nothing.
  EXPECT_EQ(frames[2].Fields, (Fields{"2", std::string(100, 'x') + " Vuelva pronto"}));
  EXPECT_EQ(frames[3].Fields, Fields{""});
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(frames[static_cast<std::size_t>(3 + n)].Fields, (Fields{std::to_string(n), "\x7F"}));
}

// An accented letter is replaced, as é by e in the item test, but Ω has no substitute and the call
// fails. Counting bytes instead of frames also catches a partial write, which would not form a
// frame.
TEST_F(OperationsTest, AnUnprintableCustomerNameIsRefusedBeforeTheReceiptOpens) {
  auto line = Line<TClassicPrinterSimulator>(7);
  line->driver->AbrirComprobanteFiscal('F', "Cliente Ω", "V-1", "", "", 0, 0);
  EXPECT_FALSE(line->driver->OkConnected);
  EXPECT_NE(line->driver->MensajeError.find("no puede imprimir"), std::string::npos);
  EXPECT_EQ(line->port.BytesWritten(), 0u);
}

// ---- Receipt number -----------------------------------------------------------

TEST_F(OperationsTest, ReceiptNumberOfEveryFamilyWithItsIncrement) {
  {
    auto line = Line<TClassicPrinterSimulator>(7);
    line->printer.ReceiptNumber = 1234;
    // The argument is added to the number read: 1234 plus 1 gives 00001235, and 0 gives the last
    // receipt itself.
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(1), "00001235");
    EXPECT_EQ(line->printer.Frames[0].Fields, Fields{"N"});
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(0), "00001234");
  }
  {
    auto line = Line<TBematechPrinterSimulator>(3);
    line->printer.ReceiptNumber = 77;
    // The width of the result follows this setting: six digits turn 78 into 000078. It is put back
    // to 8 below because the later blocks expect eight digits.
    Settings().LenDocument = 6;
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(1), "000078");
    EXPECT_EQ(line->printer.Frames[0].Command, 35);
    EXPECT_EQ(line->printer.Frames[0].Parameters, "\x37");  // variable 55
    Settings().LenDocument = 8;
  }
  {
    auto line = Line<TBMCPrinterSimulator>(4);
    // The number sits behind 23 characters and takes eight; the "99" after it would spoil the
    // result if the driver read too far. 456 plus 2 gives 00000458.
    line->printer.S1Text = std::string(23, '0') + "00000456" + "99";
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(2), "00000458");
    EXPECT_TRUE(line->driver->OkConnected);
    line->clock.Pause();  // lets the printer read the driver's last byte
    EXPECT_EQ(line->printer.LooseBytes(), "\x06");  // model 4 acknowledges the data
  }
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(1), "00000124");
  }
  // For these two models the driver returns an empty text and leaves the port alone.
  for (int model : {1, 13}) {
    auto line = Line<TClassicPrinterSimulator>(model);
    EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(1), "");
    EXPECT_EQ(line->port.BytesWritten(), 0u);
  }
}

TEST_F(OperationsTest, AReceiptNumberNotReadInThreeTriesFailsTheStep) {
  auto line = Line<TVMaxPrinterSimulator>(9);
  TVMaxScript garbled;
  garbled.OwnText = true;
  garbled.Text = "12A4*";
  // The letter among the digits makes the answer unusable, so the driver asks again; one entry per
  // try keeps all three answers bad.
  line->printer.Script = {garbled, garbled, garbled};
  std::int64_t start = line->clock.Ticks();

  EXPECT_EQ(line->driver->GetNumeroComprobanteFiscal(1), "");

  EXPECT_FALSE(line->driver->OkConnected);
  EXPECT_EQ(line->driver->MensajeError, "La impresora fiscal no devolvió el número del último comprobante.");
  EXPECT_EQ(line->printer.Frames, (std::vector<std::string>{"Y3", "Y3", "Y3"}));
  // Three tries have two gaps of at least 50 ticks, so 100 ticks or more must pass.
  EXPECT_GE(line->clock.Ticks() - start, 2 * 50);  // a pause between tries
}

// ---- Non-fiscal documents ----------------------------------------------------------

TEST_F(OperationsTest, NonFiscalLinesTakeThePrinterWidthUpToForty) {
  struct Case {
    int width;
    std::size_t sent;
  } cases[] = {{32, 32}, {48, 40}, {0, 40}};
  // The sent length is the smaller of the configured width and 40, and a width of 0 counts as 40:
  // the 60 letters shrink to 32, 40 and 40.
  for (const Case& c : cases) {
    RegEstacion.AnchoPrinter = c.width;
    auto line = Line<TClassicPrinterSimulator>(7);
    TPrinter_Fiscal& driver = *line->driver;
    driver.AbrirDocNoFiscal();
    driver.TextoNoFiscal(TPrinter_Fiscal::GetComandoDocumentoNoFiscal(0), std::string(60, 'a'), 240);
    driver.CerrarDocNoFiscal();
    SCOPED_TRACE(c.width);
    EXPECT_TRUE(driver.OkConnected);
    ASSERT_EQ(Commands(line->printer.Frames), "\x48\x49\x4A");
    EXPECT_EQ(line->printer.Frames[1].Fields, Fields{std::string(c.sent, 'a')});
  }
  EXPECT_EQ(TPrinter_Fiscal::GetComandoDocumentoNoFiscal(1), 0x41);
  EXPECT_EQ(TPrinter_Fiscal::GetComandoDocumentoNoFiscal(2), 0);
}

TEST_F(OperationsTest, NonFiscalTextOnTheOtherFamilies) {
  {
    auto line = Line<TBematechPrinterSimulator>(6);
    line->driver->AbrirDocNoFiscal();
    line->driver->TextoNoFiscal(0x49, "Año", 0);
    line->driver->CerrarDocNoFiscal();
    EXPECT_TRUE(line->driver->OkConnected);
    // The tilde is dropped and the line padded to 40 columns, three letters plus 37 spaces, before
    // the line end.
    EXPECT_EQ(line->printer.NonFiscalLines, Fields{"Ano" + std::string(37, ' ') + "\r\n"});
    EXPECT_EQ(line->printer.Frames.back().Command, 21);
  }
  {
    auto line = Line<TBMCPrinterSimulator>(5);
    line->driver->TextoNoFiscal(0x49, "Año", 0);  // the text as it is, in the printer's code page
    line->driver->CerrarDocNoFiscal();
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 2u);
    // 0xF1 is ñ in Windows-1252, so this model keeps the letter that the block above turns into n,
    // and adds no padding.
    EXPECT_EQ(line->printer.Frames[0].Text, "80AA\xF1o");
    EXPECT_EQ(line->printer.Frames[1].Text, "81A ");
  }
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    line->driver->AbrirDocNoFiscal();
    line->driver->TextoNoFiscal(0x49, "Hola", 0);
    line->driver->CerrarDocNoFiscal();
    EXPECT_TRUE(line->driver->OkConnected);
    EXPECT_EQ(line->printer.Frames, (std::vector<std::string>{"S", "VHola", "T"}));
  }
}

// ---- Closes --------------------------------------------------------------------------

TEST_F(OperationsTest, ClosesSendEachFamilysCommands) {
  {
    auto line = Line<TClassicPrinterSimulator>(7);
    line->driver->Cierres('X', true, false);
    line->driver->Cierres('X', false, false);
    line->driver->Cierres('Z', true, false);
    EXPECT_TRUE(line->driver->OkConnected);
    const auto& frames = line->printer.Frames;
    ASSERT_EQ(Commands(frames), "\x39\x39\x39");
    // The second argument matters for X, where true puts "P" in the second field; for Z the field
    // stays empty even when it is true.
    EXPECT_EQ(frames[0].Fields, (Fields{"X", "P"}));
    EXPECT_EQ(frames[1].Fields, (Fields{"X", ""}));
    EXPECT_EQ(frames[2].Fields, (Fields{"Z", ""}));
  }
  {
    auto line = Line<TBematechPrinterSimulator>(3);
    line->driver->Cierres('Z', true, false);
    line->driver->Cierres('X', true, false);
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 3u);
    EXPECT_EQ(line->printer.Frames[0].Command, 5);
    EXPECT_EQ(line->printer.Frames[1].Command, 39);
    EXPECT_EQ(line->printer.Frames[1].Parameters, "\x01");
    EXPECT_EQ(line->printer.Frames[2].Command, 6);
  }
  {
    auto line = Line<TBMCPrinterSimulator>(4);
    line->driver->Cierres('X', true, false);
    line->driver->Cierres('Z', true, false);
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 3u);
    // X is a single frame, while Z needs "X1Z" first and "I0Z" after it.
    EXPECT_EQ(line->printer.Frames[0].Text, "I1X");
    EXPECT_EQ(line->printer.Frames[1].Text, "X1Z");
    EXPECT_EQ(line->printer.Frames[2].Text, "I0Z");
  }
  {
    auto line = Line<TBMCPrinterSimulator>(12);
    TBMCScript refused;
    refused.Refuse = true;
    line->printer.Script = {refused};  // the first "I1X" is refused, its retry accepted
    std::int64_t start = line->clock.Ticks();
    line->driver->Cierres('X', true, false);
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 3u);
    EXPECT_EQ(line->printer.Frames[1].Text, "I1X");
    EXPECT_EQ(line->printer.Frames[2].Text, "X1X");
    // Simulated time moves as the driver waits, so this sum, 450 ticks, is the least it must have
    // paused over the refusal, the retry and the next command.
    EXPECT_GE(line->clock.Ticks() - start, 150 + 50 + 150 + 50 + 50);
  }
  {
    auto line = Line<TEpsonPrinterSimulator>(13);
    line->driver->Cierres('X', true, false);
    line->driver->Cierres('Z', true, false);
    ASSERT_EQ(line->printer.Frames.size(), 2u);
    EXPECT_EQ(line->printer.Frames[0].Command, "\x08\x02");
    EXPECT_EQ(line->printer.Frames[1].Command, "\x08\x01");
    EXPECT_EQ(line->printer.Frames[1].Extension, std::string(2, '\0'));
  }
}

TEST_F(OperationsTest, FactoryCloseWithPauseSendsNothingAfterAFailedCommand) {
  auto line = Line<TBMCPrinterSimulator>(5);
  line->driver->OkConnected = false;  // the caller's previous command failed
  // With the third argument true, the failure the caller left in OkConnected stops the close
  // before its first frame.
  line->driver->Cierres('Z', true, true);
  EXPECT_FALSE(line->driver->OkConnected);
  EXPECT_TRUE(line->printer.Frames.empty());
}

TEST_F(OperationsTest, VMaxClosesTellWhyTheyFailed) {
  std::vector<std::string> shown;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    shown.push_back(text);
    return mrOk;
  });
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    TVMaxScript ok, nak;
    nak.Nak = true;
    // The printer accepts the status query "_" and refuses the "Z" itself, which gives the message
    // that the close could not be carried out.
    line->printer.Script = {ok, nak};
    line->driver->Cierres('Z', true, false);
    EXPECT_FALSE(line->driver->OkConnected);
    EXPECT_EQ(line->printer.Frames, (std::vector<std::string>{"_", "Z"}));
  }
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    TVMaxScript silent;
    silent.Silent = true;
    // Silence on the status query ends the attempt there: no "X" follows, and the dialog repeats
    // the text left in MensajeError.
    line->printer.Script = {silent};
    line->driver->Cierres('X', true, false);
    EXPECT_FALSE(line->driver->OkConnected);
    EXPECT_EQ(line->printer.Frames, std::vector<std::string>{"_"});
    EXPECT_EQ(line->driver->MensajeError, "Impresora fuera de linea.");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"El Corte Z no pudo ser ejecutado.", "Impresora fuera de linea."}));
}

// ---- New Epson receipt pieces and reports ------------------------------------------------

TEST_F(OperationsTest, NewEpsonFinalDetailPaymentsAndClose) {
  auto line = Line<TEpsonPrinterSimulator>(13);
  TPrinter_Fiscal& driver = *line->driver;
  driver.DetallePieFiscal[1] = "Pie único";
  EXPECT_TRUE(driver.ImprimirDetalleFinal("María", OnePayment(2, "10", "BANESCO"), Amount("3")));
  ASSERT_EQ(line->printer.Frames.size(), 1u);
  const TFrame& detail = line->printer.Frames[0];
  EXPECT_EQ(detail.Command, "\x0A\x50");
  ASSERT_EQ(detail.Fields.size(), 31u);
  // Title, payment, balance, a ruler, a blank line and the customer come first, then the foot,
  // where the empty slot 0 takes no line. An unused field, such as the eighth, goes out empty.
  EXPECT_EQ(Fields(detail.Fields.begin(), detail.Fields.begin() + 7),
            (Fields{"Formas de Pago", "10.00 T.Debito BANESCO", "3.00 Saldo Documento ", std::string(55, '-'), " ",
                    "Maria", "Pie unico"}));
  EXPECT_EQ(detail.Fields[7], "");

  EXPECT_TRUE(driver.DescuentosFleteEpsonNew("Flete", '1', "1600", Amount("0"), "nada"));
  EXPECT_EQ(line->printer.Frames.size(), 1u);  // nothing above zero, nothing sent
  EXPECT_TRUE(driver.DescuentosFleteEpsonNew("Dcto", '1', "1600", Amount("12.5"), "Descuento global"));
  // Use this reference before the next command, because recording another frame can move the
  // stored ones.
  const TFrame& discount = line->printer.Frames.back();
  EXPECT_EQ(discount.Command, "\x0A\x04");
  // The length is given because the text starts with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(discount.Extension, std::string("\x00\x09", 2));
  EXPECT_EQ(discount.Fields, (Fields{"Descuento global", "", "", "Dcto", "1250", "1600"}));

  EXPECT_TRUE(driver.EnviarPago(0, Amount("10"), "Efectivo"));
  EXPECT_EQ(line->printer.Frames.back().Fields, (Fields{"Efectivo", "", "", "Monto:", "1000"}));

  // The simulator answers 0x0A 0x06 with a fixed 00000124 as its first field, and that field
  // becomes the result.
  EXPECT_EQ(driver.CerrarComprobanteFiscalEpsonNew(), "00000124");
  EXPECT_EQ(line->printer.Frames.back().Fields, (Fields{"1", " ", "2", " ", "3", " "}));
  EXPECT_TRUE(driver.CancelarTicketFiscalEpson());
  EXPECT_EQ(line->printer.Frames.back().Command, "\x0A\x07");
}

TEST_F(OperationsTest, FixedLinesAndTheirLimits) {
  {
    auto line = Line<TEpsonPrinterSimulator>(13);
    EXPECT_FALSE(line->driver->EscribirLineaEncabezadoCola(0, 11, "X"));
    EXPECT_FALSE(line->driver->EscribirLineaEncabezadoCola(0, 0, "X"));
    EXPECT_EQ(line->port.BytesWritten(), 0u);
    line->driver->DatosFijosPie(3, "Gracias");
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 1u);
    EXPECT_EQ(line->printer.Frames[0].Command, "\x05\x0A");
    EXPECT_EQ(line->printer.Frames[0].Fields, (Fields{"  3", "Gracias"}));
  }
  {
    auto line = Line<TBMCPrinterSimulator>(11);
    line->driver->DatosFijosEncabezado(2, "TIENDA");
    line->driver->DatosFijosPie(2, std::string(45, 'p'));
    EXPECT_EQ(line->printer.Frames[0].Text, "PH02TIENDA" + std::string(34, ' '));
    EXPECT_EQ(line->printer.Frames[1].Text, "PH92" + std::string(45, 'p'));  // padded, never cut
  }
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    line->driver->DatosFijosEncabezado(1, std::string(45, 'h'));
    EXPECT_EQ(line->printer.Frames, std::vector<std::string>{"'1" + std::string(40, 'h')});
  }
}

TEST_F(OperationsTest, FiscalMemoryReports) {
  {
    auto line = Line<TClassicPrinterSimulator>(8);
    line->driver->ConsultaPorFecha('T', EncodeDate(2025, 1, 2), EncodeDate(2025, 3, 31));
    line->driver->ConsultaPorCierre('T', 7, 12);
    ASSERT_EQ(Commands(line->printer.Frames), "\x3A\x3B");
    EXPECT_EQ(line->printer.Frames[0].Fields, (Fields{"250102", "250331", "T"}));
    EXPECT_EQ(line->printer.Frames[1].Fields, (Fields{"0007", "0012", "T"}));
  }
  {
    auto line = Line<TEpsonPrinterSimulator>(13);
    EXPECT_TRUE(line->driver->ResumenxCortesZeta(1, 1, 5));
    EXPECT_TRUE(line->driver->ElaborarReporteTransaccionesDetallado(EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 2),
                                                                    "1010"));
    const auto& frames = line->printer.Frames;
    // Each of the two reports takes three frames, so the second one starts at index 3.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].Command, "\x09\x02");
    EXPECT_EQ(frames[0].Extension, std::string("\x00\x03", 2));
    EXPECT_EQ(frames[0].Fields, (Fields{"0001", "0005"}));
    EXPECT_EQ(frames[3].Command, "\x09\x53");
    // The options "1010" are o1 to o4 from the left, so o1 adds 0x02 and o3 adds 0x10; with the
    // fixed last bit 0x01 that makes 0x13.
    EXPECT_EQ(frames[3].Extension, std::string("\x00\x13", 2));  // 00 o4 o3 0 o2 o1 1 = 0001 0011
    EXPECT_EQ(frames[3].Fields, (Fields{"01032025", "02032025"}));
  }
}

// ---- Clock, drawer and cheques ---------------------------------------------------------------

TEST_F(OperationsTest, PrinterClockPerFamily) {
  // One moment is sent to several families, whose frames differ in order and split: day first for
  // models 5 and 9, year first for model 7.
  TDateTime date = EncodeDate(2025, 3, 14), time = EncodeTime(10, 15, 30, 0);
  {
    auto line = Line<TBMCPrinterSimulator>(5);
    line->driver->EstableceFechaHora(date, time);
    EXPECT_TRUE(line->driver->OkConnected);
    ASSERT_EQ(line->printer.Frames.size(), 2u);
    EXPECT_EQ(line->printer.Frames[0].Text, "PG140325");
    EXPECT_EQ(line->printer.Frames[1].Text, "PF10153030");
  }
  {
    auto line = Line<TVMaxPrinterSimulator>(9);
    line->driver->EstableceFechaHora(date, time);
    EXPECT_EQ(line->printer.Frames, std::vector<std::string>{"C14032025101530"});
  }
  {
    auto line = Line<TClassicPrinterSimulator>(7);
    line->driver->EstableceFechaHora(date, time);
    EXPECT_EQ(line->printer.Frames[0].Fields, (Fields{"250314", "101530"}));
    // A round trip: the simulator hands back the date stored by the command above. The returned
    // text is empty for this family, and the value is found in FechaHora.
    EXPECT_EQ(line->driver->ObtenerFechaHora(false), "");
    EXPECT_EQ(line->driver->FechaHora.Fecha, date);
  }
  {
    auto line = Line<TEpsonPrinterSimulator>(13);
    EXPECT_EQ(line->driver->ObtenerFechaHora(false), "14032025\r101530\r");
  }
}

TEST_F(OperationsTest, ABlockedDrawerSendsNothingOnAnyModel) {
  auto line = Line<TClassicPrinterSimulator>(7);
  // One line serves all the models, since a blocked drawer must not touch the port whichever
  // family the number selects.
  for (int model = 0; model <= 13; ++model) {
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    line->driver->AbrirCajon(1, true);
  }
  EXPECT_EQ(line->port.BytesWritten(), 0u);

  // The model has to match the classic simulator again before a command is really sent.
  RegEstacion.ModeloImpresoraFiscal = 7;
  line->driver->AbrirCajon(2, false);
  EXPECT_EQ(Commands(line->printer.Frames), "\x7C");
  auto bematech = Line<TBematechPrinterSimulator>(6);
  bematech->driver->AbrirCajon(1, false);
  EXPECT_EQ(bematech->printer.DrawerOpenings, 1);
  EXPECT_EQ(bematech->printer.LastDrawerPulse, 15);
}

TEST_F(OperationsTest, ChequesOnClassicAndOnModelEleven) {
  // Company, city and date of the cheque come from these settings, and both printers below get the
  // system date spelled out as "14 de Marzo de 2025".
  Settings().FechaSistema = "14/03/2025";
  Settings().Nombre_Empresa = "Compañía Demo";
  RegEstacion.StringCiudad = "Caracas";
  RegEstacion.StringCheques = "019345";
  {
    auto line = Line<TClassicPrinterSimulator>(8);
    line->driver->InicializarSlip();
    line->driver->ImprimirCheque(Amount("1234.5"));
    line->driver->CancelarSlip();
    ASSERT_EQ(Commands(line->printer.Frames), "\xA0\xAA\xA1");
    // The literal is split after \xED because the following "a" is a hex digit and would otherwise
    // join the escape.
    EXPECT_EQ(line->printer.Frames[1].Fields,
              (Fields{"*1,234.50*", "Compa\xF1\xED" "a Demo", "Caracas 14 de Marzo de 2025", "R", std::string(1, '\0'),
                      "5", "6", "7"}));
  }
  {
    auto line = Line<TBMCPrinterSimulator>(11);
    line->driver->ImprimirCheque(Amount("1234.5"));
    ASSERT_EQ(line->printer.Frames.size(), 1u);
    // Held in the one-byte encoding, because the padding counts bytes: 13 for the company leaves
    // 37 spaces, while UTF-8 would take 15 and leave 35.
    std::string company = "Compa\xF1\xED" "a Demo";
    std::string date = "Caracas 14 de Marzo de 2025";
    // After "<" come the last four digits of "019345", then the amount as ten digits in cents,
    // then company and date in 50 columns each.
    EXPECT_EQ(line->printer.Frames[0].Text, "<9345" + std::string("0000123450") + company +
                                                std::string(50 - company.size(), ' ') + date +
                                                std::string(50 - date.size(), ' '));
  }
}

}  // namespace
}  // namespace fiscal_test
