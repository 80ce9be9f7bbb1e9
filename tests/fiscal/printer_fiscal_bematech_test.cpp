// The Bematech protocol end to end against a simulated printer, and the
// reading of its replies.
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_bematech.h"

namespace fiscal_test {
namespace {

// Sends Bematech commands through the driver to a simulated printer and compares the frames, the
// connection flag and the messages left behind. A reply travels through the driver as text with
// three decimal digits per byte, so ACK and two zero status bytes read "006000000"; the later
// tests feed such text straight to the analysis and helper methods, with no port at all. Scripted
// replies are used up one per command, after which the printer answers normally. The format
// settings are shared globals, so a test that changes them outside the fixture has to restore
// them.
const char* const kNoEjecutado = "Comando no ejecutado";

class BematechProtocolTest : public FiscalTest {
 protected:
  // The order matters: the base set-up clears the station record, and the line reads the model
  // while it is being built, so the model is set between the two.
  void SetUp() override {
    FiscalTest::SetUp();
    RegEstacion.ModeloImpresoraFiscal = 3;
    line = std::make_unique<TPrinterLine<TBematechPrinterSimulator>>();
  }
  // Verifies the checksum of every frame received during the test, which has to happen before the
  // line and its recorded frames are destroyed. The globals are reset last, once no driver is left
  // to use them.
  void TearDown() override {
    for (const TBematechFrame& frame : line->printer.Frames) EXPECT_TRUE(frame.ChecksumOk);
    line.reset();
    FiscalTest::TearDown();
  }
  TPrinter_Fiscal& driver() { return *line->driver; }
  TBematechPrinterSimulator& printer() { return line->printer; }
  std::int64_t Ticks() { return line->clock.Ticks(); }

  std::unique_ptr<TPrinterLine<TBematechPrinterSimulator>> line;
};

TEST_F(BematechProtocolTest, TheDrawerCommandIsFramedWithALengthAndAByteSum) {
  std::string reply = driver().Bematech_Enviar(22, 0, "15", 3);

  ASSERT_EQ(printer().RawFrames.size(), 1u);
  // STX is followed by the length, low byte first: 5 covers 0x1B, the command 0x16, the parameter
  // and the two sum bytes. The parameter "15" travels as the single byte 0x0F. The sum is 0x1B +
  // 0x16 + 0x0F = 0x40. The explicit size keeps the zero bytes inside the string.
  EXPECT_EQ(printer().RawFrames[0], std::string("\x02\x05\x00\x1B\x16\x0F\x40\x00", 8));
  EXPECT_EQ(printer().LastDrawerPulse, 15);
  EXPECT_EQ(reply, "006000000");
  EXPECT_EQ(driver().RespuestaBMC, std::string("\x06\x00\x00", 3));
  EXPECT_TRUE(driver().OkConnected);

  driver().Bematech_EjecutarComando(22, 0, "15", 3);
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "");
  // One opening came from Bematech_Enviar and one from Bematech_EjecutarComando.
  EXPECT_EQ(printer().DrawerOpenings, 2);

  // A drawer that never answered did not open.
  TBematechScript silent;
  silent.Silent = true;
  printer().Script = {silent};
  EXPECT_EQ(driver().Bematech_Enviar(22, 0, "15", 3), "");
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, kNoEjecutado);
}

// The sum is 27 + 99 + 5 + 300 * 255 = 76631, which leaves 11095 after wrapping, sent as 0x57
// 0x2B. The length counts the escape byte, the command and the two sum bytes, plus the second
// command byte and the 300 parameters: 305.
TEST_F(BematechProtocolTest, ASecondCommandByteAndALongSumWrapAt65536) {
  // 300 bytes of 0xFF sum to more than 65,535; the printer checks the sum
  // with its own arithmetic (see TearDown) and knows no command 99.
  driver().Bematech_EjecutarComando(99, 5, std::string(300, '\xFF'), 3);

  ASSERT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(printer().Frames[0].Length, 4 + 1 + 300);
  EXPECT_EQ(printer().Frames[0].Command, 99);
  EXPECT_EQ(printer().Frames[0].Parameters, "\x05" + std::string(300, '\xFF'));
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "Comando no existe\r");
}

TEST_F(BematechProtocolTest, OutcomesOfACommand) {
  struct Case {
    const char* name;
    TBematechScript script;
    bool ok;
    std::string message;
  };
  // Builds a script from a function that sets just the fields that differ from a normal reply, so
  // each row shows only its own deviation.
  auto Script = [](auto set) {
    TBematechScript s;
    set(s);
    return s;
  };
  // The reply limit is 180 ticks, so a delay of 150 is accepted and 200 is not. Messages follow
  // the bits from low to high, ST1 before ST2: 0x81 in both gives bit 0 and bit 7 of ST1, then bit
  // 0 and bit 7 of ST2. Little paper, bit 6 of ST1, produces neither a failure nor a message.
  const Case cases[] = {
      {"accepted late", Script([](TBematechScript& s) { s.DelayTicks = 150; }), true, ""},
      {"little paper is a warning", Script([](TBematechScript& s) { s.St1 = 0x40; }), true, ""},
      {"ticket open", Script([](TBematechScript& s) { s.St1 = 0x02; }), false, "Ticket fiscal abierto\r"},
      {"status bits in order", Script([](TBematechScript& s) { s.St1 = 0x81; s.St2 = 0x81; }), false,
       "Comando no ejecutado\rParámetros inválidos\rParámetros inválidos\rFin de papel\r"},
      {"no ACK", Script([](TBematechScript& s) { s.FirstByte = 0x15; }), false, kNoEjecutado},
      {"silent", Script([](TBematechScript& s) { s.Silent = true; }), false, kNoEjecutado},
      {"too long", Script([](TBematechScript& s) { s.ExtraBytes = 2; }), false,
       "Respuesta de la impresora fiscal más larga de lo esperado (3 bytes)."},
      {"too late", Script([](TBematechScript& s) { s.DelayTicks = 200; }), false, kNoEjecutado},  // last: its reply comes after the test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer().Script = {c.script};
    std::int64_t start = Ticks();

    driver().Bematech_EjecutarComando(22, 0, "15", 3);

    EXPECT_EQ(driver().OkConnected, c.ok);
    EXPECT_EQ(driver().MensajeError, c.message);
    EXPECT_LE(Ticks() - start, 180 + 2);  // nobody waits past the reply time
  }
}

// With two of three bytes received the driver cannot know that the rest is missing, so it waits
// out the full 180 ticks. It then still uses the status byte it has: 0x02 is bit 1 of ST1, an open
// receipt.
TEST_F(BematechProtocolTest, AShortReplyIsWaitedForAndItsStatusRead) {
  TBematechScript short_reply;
  short_reply.Truncate = 2;  // ACK and one status byte
  short_reply.St1 = 0x02;
  printer().Script = {short_reply};
  std::int64_t start = Ticks();

  driver().Bematech_EjecutarComando(22, 0, "15", 3);

  EXPECT_GE(Ticks() - start, 180);
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "Ticket fiscal abierto\r");
}

// The parameter of this command must fit one byte, so a number above 255, a non-number and an
// empty text are each refused before anything is written to the port.
TEST_F(BematechProtocolTest, ABadOneByteParameterIsNotSent) {
  for (const char* parametro : {"300", "x", ""}) {
    SCOPED_TRACE(parametro);
    driver().Bematech_EjecutarComando(22, 0, parametro, 3);
    EXPECT_FALSE(driver().OkConnected);
    EXPECT_EQ(driver().MensajeError, "Parámetro inválido para el comando 22 de la impresora fiscal.");
  }
  line->clock.Pause();
  EXPECT_TRUE(printer().Frames.empty());
}

TEST_F(BematechProtocolTest, StatusQueries) {
  // The old text must be replaced even when there is nothing to report, because callers pass the
  // same string again and again.
  std::string mensaje = "old";
  EXPECT_TRUE(driver().Bematech_Conectada(mensaje));
  EXPECT_EQ(mensaje, "");
  EXPECT_FALSE(driver().ComprobateFiscalAbierto());

  printer().ReceiptOpen = true;
  EXPECT_TRUE(driver().Bematech_Conectada(mensaje));
  EXPECT_EQ(mensaje, "Ticket fiscal abierto\r");
  EXPECT_TRUE(driver().ComprobateFiscalAbierto());
  EXPECT_TRUE(driver().Bematech_BitsST1[1]);

  TBematechScript silent;
  silent.Silent = true;
  TBematechScript nak;
  nak.FirstByte = 0x15;
  // The three replies serve the next three calls in turn. Silence makes the connection check fail,
  // and makes the open-receipt check answer false, which therefore does not prove that no receipt
  // is open.
  printer().Script = {silent, silent, nak};
  EXPECT_FALSE(driver().Bematech_Conectada(mensaje));
  EXPECT_EQ(mensaje, "Dispositivo fiscal fuera de linea.");
  EXPECT_FALSE(driver().ComprobateFiscalAbierto());
  EXPECT_TRUE(driver().Bematech_Conectada(mensaje));  // it answered, though not with ACK
  EXPECT_EQ(mensaje, kNoEjecutado);
}

TEST_F(BematechProtocolTest, ProgrammedRatesAreCheckedAgainstTheActiveTaxes) {
  TKelvoSettings& s = Settings();
  s.Impuesto1 = true;
  s.MtoIva1 = Curr("16");
  s.Impuesto2 = true;
  s.MtoIva2 = Curr("8");
  // Each rate is a whole part and hundredths. The comparison is exact: 12.5 matches {12, 50},
  // while 12.51 matches nothing.
  printer().Rates = {{12, 50}, {8, 0}, {16, 0}};
  const std::string si = "Alicuotas de impuesto configuradas.", no = "Alicuotas de impuesto NO configuradas.";
  std::string mensaje;

  driver().Bematech_OkAlicuotas(mensaje);
  EXPECT_EQ(mensaje, si);
  ASSERT_EQ(printer().Frames.back().Command, 26);

  s.MtoIva2 = Curr("12.5");
  driver().Bematech_OkAlicuotas(mensaje);
  EXPECT_EQ(mensaje, si);

  s.MtoIva2 = Curr("12.51");
  driver().Bematech_OkAlicuotas(mensaje);
  EXPECT_EQ(mensaje, no);

  s.Impuesto2 = false;  // an inactive tax needs no rate
  driver().Bematech_OkAlicuotas(mensaje);
  EXPECT_EQ(mensaje, si);

  TBematechScript silent;
  silent.Silent = true;
  // Tax 1 is still active and programmed at 16, but without a reply no rate can be confirmed, so
  // the answer is the negative one.
  printer().Script = {silent};
  driver().Bematech_OkAlicuotas(mensaje);
  EXPECT_EQ(mensaje, no);
}

// The printer counts in hundredths: 1050 becomes 10.5. An error status or a reply cut short gives
// zero instead of an amount read from partial digits, so zero alone does not tell an empty receipt
// from a failed query.
TEST_F(BematechProtocolTest, SubtotalOfTheOpenReceipt) {
  printer().SubtotalCents = 98765432101234;  // all fourteen digits
  EXPECT_EQ(driver().Bematech_GetSubtotal(), Curr("987654321012.34"));
  EXPECT_EQ(printer().Frames.back().Command, 29);

  printer().SubtotalCents = 1050;
  EXPECT_EQ(driver().Bematech_GetSubtotal(), Curr("10.5"));

  TBematechScript error, cut;
  error.St2 = 0x01;
  cut.Truncate = 6;
  printer().Script = {error, cut};
  EXPECT_EQ(driver().Bematech_GetSubtotal(), Currency());
  EXPECT_EQ(driver().Bematech_GetSubtotal(), Currency());
}

// The name is sent without accents and padded with blanks to 16 characters, so the key in the
// simulated table must be padded as well. "01" is the answer both when the printer refuses the
// name and when it stays silent, so callers get a usable code either way.
TEST_F(BematechProtocolTest, PaymentFormCodesByName) {
  printer().PaymentForms["Debito          "] = "07";
  EXPECT_EQ(driver().Bematech_GetFormaPago("Tarjeta"), "04");
  EXPECT_EQ(printer().Frames.back().Parameters, "Tarjeta         ");
  EXPECT_EQ(driver().Bematech_GetFormaPago("Débito"), "07");  // without accents
  EXPECT_EQ(driver().Bematech_GetFormaPago("Cheque"), "01");  // refused by the printer
  TBematechScript silent;
  silent.Silent = true;
  printer().Script = {silent};
  EXPECT_EQ(driver().Bematech_GetFormaPago("Tarjeta"), "01");
}

// Status is taken from the end of the reply: in "006049050002000" the groups 049 and 050 are data,
// and 002 and 000 are ST1 and ST2. Text whose length is no multiple of three, that holds a letter,
// or that has a group above 255 is rejected as a whole, with the message emptied.
TEST(BematechReplies, AnalysisReadsAckAndTheLastTwoStatusBytes) {
  TPrinter_Fiscal driver;
  struct Case {
    std::string reply;
    bool verified;
    std::string message;
  };
  const Case cases[] = {
      {"006064000", true, ""},                         // little paper: a warning only
      {"006002000", false, "Ticket fiscal abierto\r"},
      {"006128128", false, "Parámetros inválidos\rFin de papel\r"},
      {"006049050002000", false, "Ticket fiscal abierto\r"},  // data, then ST1 and ST2
      {"006002", false, "Ticket fiscal abierto\r"},    // only ST1
      {"021000000", false, ""},                        // no ACK
      {"", false, ""},
      {"00600", false, ""},                            // not whole bytes
      {"006x00000", false, ""},
      {"006999000", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::string message = "old";
    EXPECT_EQ(driver.Bematech_AnalizarRespuesta(true, message, 19, c.reply), c.verified);
    EXPECT_EQ(message, c.message);
  }
  std::string message;
  // Array positions are bit numbers from the lowest: 64 sets only position 6, and 129 = 128 + 1
  // sets positions 0 and 7.
  driver.Bematech_AnalizarRespuesta(true, message, 19, "006064129");
  EXPECT_EQ(driver.Bematech_BitsST1, (std::array<bool, 8>{false, false, false, false, false, false, true, false}));
  EXPECT_EQ(driver.Bematech_BitsST2, (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
  // Without verification only an empty reply fails.
  EXPECT_TRUE(driver.Bematech_AnalizarRespuesta(false, message, 19, "021000000"));
  EXPECT_FALSE(driver.Bematech_AnalizarRespuesta(false, message, 19, ""));
}

TEST(BematechReplies, ProcessingHelpers) {
  struct Case {
    bool convert;
    std::string reply;
    int first, count;
    std::string text;
  };
  // The start is a character position counted from 1, so 4 skips the three digits of the ACK, and
  // the count is in bytes. Without conversion 065 and 066 are character codes; with it 018 is 0x12
  // and yields the digits "12". A start of 0 gives an empty text.
  const Case cases[] = {
      {false, "006065066000000", 4, 2, "AB"},
      {true, "006018052000000", 4, 2, "1234"},
      {true, "006018026000000", 4, 2, "12"},  // 0x1A is no BCD byte: the text ends there
      {true, "006018", 4, 3, "12"},           // nothing past the reply
      {false, "006065", 0, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPrinter_Fiscal::Bematech_ProcesaRespuesta(c.convert, c.reply, c.first, c.count), c.text) << c.reply;

  FormatSettings().DecimalSeparator = ',';
  // The decimal separator of the format settings is removed and each blank becomes a zero.
  EXPECT_EQ(TPrinter_Fiscal::Bematech_EliminarPuntos(" 12,50 "), "012500");

  // Twelve digits are read as day, month, year, hour, minute and second, joined with the
  // separators of the format settings. A text of another length comes back unchanged.
  EXPECT_EQ(TPrinter_Fiscal::Bematech_ProcesarFecha("010221153000"), "01/02/21 Hora : 15:30:00");
  FormatSettings().DateSeparator = '-';
  FormatSettings().TimeSeparator = '.';
  EXPECT_EQ(TPrinter_Fiscal::Bematech_ProcesarFecha("010221153000"), "01-02-21 Hora : 15.30.00");
  EXPECT_EQ(TPrinter_Fiscal::Bematech_ProcesarFecha("0102211530"), "0102211530");
  EXPECT_EQ(TPrinter_Fiscal::Bematech_ProcesarFecha(""), "");
  ResetFormatSettings();

  struct Layout {
    const char* variable;
    bool convert;
    int second;
  };
  for (const Layout& l : {Layout{"7", false, 15}, Layout{"8", true, 2}, Layout{"11", true, 2}, Layout{"19", true, 2},
                          Layout{"23", true, 6}, Layout{"26", true, 6}, Layout{"x", false, 15}}) {
    // Starts as the opposite of the expected value, so a call that left the flag alone would be
    // caught.
    bool convert = !l.convert;
    int first = 0, second = 0;
    TPrinter_Fiscal::GetPosiciones(l.variable, convert, first, second);
    EXPECT_EQ(first, 4) << l.variable;
    EXPECT_EQ(convert, l.convert) << l.variable;
    EXPECT_EQ(second, l.second) << l.variable;
  }
}

}  // namespace
}  // namespace fiscal_test
