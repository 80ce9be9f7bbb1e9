// The new Epson protocol end to end against a simulated printer.
#include "tests/fiscal/fiscal_fixture.h"

namespace fiscal_test {
namespace {

// A command is two command bytes, the separator 0x1C and two extension bytes. The length is given
// because the zero bytes would otherwise end the string early.
const std::string kFechaHora = std::string("\x05\x02\x1C\x00\x00", 5);
const std::string kAbrir = std::string("\x0A\x01\x1C\x00\x01", 5);

// Commands go out through EnviarComando, whose flags ask in turn for an acknowledgement of the
// reply, for the status to be displayed, and for the input fields to be cleared after sending.
// Parameters wait in ListaCamposEntrada, and the reply comes back raw in RespuestaBMC and split in
// ListaCamposSalida. The simulated printer records each frame with its escapes removed and keeps
// bytes outside frames apart, which is how the acknowledgement is seen.
class EpsonProtocolTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    RegEstacion.ModeloImpresoraFiscal = 13;
    line = std::make_unique<TPrinterLine<TEpsonPrinterSimulator>>();
  }
  void TearDown() override {
    for (const TFrame& frame : line->printer.Frames) EXPECT_TRUE(frame.ChecksumOk);
    line.reset();
    FiscalTest::TearDown();
  }
  TPrinter_Fiscal& driver() { return *line->driver; }
  TEpsonPrinterSimulator& printer() { return line->printer; }
  std::int64_t Ticks() { return line->clock.Ticks(); }

  std::unique_ptr<TPrinterLine<TEpsonPrinterSimulator>> line;
};

TEST_F(EpsonProtocolTest, AcceptsAReplyAfterTwoIntermediateReplies) {
  TScript busy;
  busy.Intermediate = 2;
  printer().Script = {busy};

  EXPECT_TRUE(driver().EnviarComando(true, false, true, kFechaHora));

  ASSERT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(printer().Frames[0].Sequence, 0x81);  // first frame of a model-13 driver
  EXPECT_EQ(printer().Frames[0].Command, "\x05\x02");
  // The ACK the printer sends before its reply stays in RespuestaBMC, so the expected text starts
  // with 0x06.
  std::string expected = "\x06" + TEpsonPrinterSimulator::Frame(0x81, false, {"14032025", "101530"});
  EXPECT_EQ(driver().RespuestaBMC, expected);  // intermediate replies removed
  EXPECT_EQ(printer().LooseBytes(), "\x06");   // the driver acknowledged the reply
  // The argument counts fields from the end of the reply, and each one returned is closed by a
  // carriage return. With 1 instead of 2 this would be the time alone.
  EXPECT_EQ(driver().GetRespuestaComando(2), "14032025\r101530\r");
  EXPECT_EQ(driver().ListaCamposSalida, (std::vector<std::string>{"14032025", "101530"}));
  EXPECT_EQ(driver().StatusPrinter.substr(0, 16), "1100000010000000");
}

TEST_F(EpsonProtocolTest, WithoutTheAcceptFlagNoAckIsSent) {
  EXPECT_TRUE(driver().EnviarComando(false, false, true, kFechaHora));
  EXPECT_EQ(printer().LooseBytes(), "");
}

TEST_F(EpsonProtocolTest, ThreeRefusalsLeaveCommandNotProcessed) {
  TScript nak;
  nak.Nak = true;
  // Three refusals use up all the tries. The message differs from the one for a silent printer, so
  // callers can tell a refusal from a lost connection.
  printer().Script = {nak, nak, nak};

  EXPECT_FALSE(driver().EnviarComando(true, false, true, kFechaHora));

  EXPECT_EQ(driver().MensajeError, "Comando no Procesado.");
  EXPECT_EQ(driver().RespuestaBMC, "");
  ASSERT_EQ(printer().Frames.size(), 3u);
  EXPECT_TRUE(printer().Frames[1].Retransmission);
  EXPECT_TRUE(printer().Frames[2].Retransmission);
}

TEST_F(EpsonProtocolTest, ThreeSilentTriesLeaveThePrinterOffline) {
  TScript off;
  off.Execute = false;
  printer().Script = {off, off, off};
  std::int64_t start = Ticks();

  EXPECT_FALSE(driver().EnviarComando(true, false, true, kFechaHora));

  EXPECT_EQ(driver().MensajeError, "Impresora Fiscal fuera de linea.");
  EXPECT_EQ(printer().Frames.size(), 3u);
  // A silent try costs 192 ticks, a wait of 182 and a pause of 10, so three take 576. The upper
  // limit of 596 leaves no room for a fourth.
  EXPECT_GE(Ticks() - start, 3 * (182 + 10));
  EXPECT_LT(Ticks() - start, 3 * (182 + 10) + 20);
}

TEST_F(EpsonProtocolTest, AFailedTryIsRepeatedWithTheSameFrame) {
  struct Case {
    const char* name;
    TScript first;
  };
  TScript no_ack;
  // One stray byte where the ACK should be fails the try. Here the frame is sent again, while the
  // classic driver gives up on such a reply at once.
  no_ack.Garbage = "?";
  TScript stall;
  stall.StallAfter = 6;  // the reply stops half-way and never goes on
  TScript nak;
  nak.Nak = true;
  for (const Case& c : {Case{"no ACK", no_ack}, Case{"stalled reply", stall}, Case{"NAK", nak}}) {
    SCOPED_TRACE(c.name);
    // The record is emptied for each case because one driver and printer serve all three, and the
    // checks below count frames from 0.
    printer().Frames.clear();
    printer().Script = {c.first};
    std::int64_t start = Ticks();

    EXPECT_TRUE(driver().EnviarComando(true, false, true, kAbrir));

    ASSERT_EQ(printer().Frames.size(), 2u);
    EXPECT_TRUE(printer().Frames[1].Retransmission);
    EXPECT_TRUE(printer().ReceiptOpen);
    EXPECT_EQ(driver().RespuestaBMC.substr(0, 2), "\x06\x02");
    // A stalled reply is given up about 182 ticks after its last byte.
    EXPECT_LT(Ticks() - start, 182 + 40);
  }
}

TEST_F(EpsonProtocolTest, EscapesFrameBytesInCommandsAndParameters) {
  // The literal is broken before B and C because they are hex digits and would join the escape.
  // The six bytes include ETX, the escape byte 0x1B and STX, each of which has to reach the
  // printer as plain data.
  driver().ListaCamposEntrada = {std::string("A\x03" "B\x1B" "C\x02", 6), "plain"};
  // An extension byte 0x03 would end an unescaped frame early.
  EXPECT_TRUE(driver().EnviarComando(true, false, false, std::string("\x09\x01\x1C\x00\x03", 5)));
  ASSERT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(printer().Frames[0].Extension, std::string("\x00\x03", 2));
  EXPECT_EQ(printer().Frames[0].Fields, (std::vector<std::string>{std::string("A\x03" "B\x1B" "C\x02", 6), "plain"}));
  EXPECT_EQ(driver().ListaCamposEntrada.size(), 2u);  // not cleared without the clear flag

  // A command given in its escaped form is escaped only once.
  driver().ListaCamposEntrada.clear();
  // 0x1B in front of 0x02 is the escaped form. The printer must read the command as 0A 02; a
  // second round of escaping would leave the 0x1B in it.
  EXPECT_TRUE(driver().EnviarComando(true, false, true, std::string("\x0A\x1B\x02\x1C\x00\x40", 6)));
  EXPECT_EQ(printer().Frames[1].Command, "\x0A\x02");
}

TEST_F(EpsonProtocolTest, AnEscapedEtxInsideAFieldDoesNotEndTheReply) {
  TScript tricky;
  tricky.ExtraFields = {std::string("X\x03Y", 3), "LAST"};
  printer().Script = {tricky};
  EXPECT_TRUE(driver().EnviarComando(true, false, true, kFechaHora));
  // LAST comes after the field that holds the 0x03, so it can be read only if the driver did not
  // stop at that byte.
  EXPECT_EQ(driver().GetRespuestaComando(1), "LAST\r");
  EXPECT_EQ(printer().Frames.size(), 1u);
}

TEST_F(EpsonProtocolTest, TheSequenceRunsFrom0x81To0xFFAndWraps) {
  // The last number used is 0xFE, so 0xFF comes next and the one after wraps to 0x81, not to 0x80.
  driver().Secuencia = 0xFE;
  driver().EnviarComando(true, false, true, kFechaHora);
  driver().EnviarComando(true, false, true, kFechaHora);
  ASSERT_EQ(printer().Frames.size(), 2u);
  EXPECT_EQ(printer().Frames[0].Sequence, 0xFF);
  EXPECT_EQ(printer().Frames[1].Sequence, 0x81);
}

TEST_F(EpsonProtocolTest, TheDisplayFlagShowsTheDecodedStatus) {
  std::string shown;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    EXPECT_EQ(type, mtInformation);
    EXPECT_EQ(buttons, TMsgDlgButtons(mbOK));
    shown = text;
    return mrOk;
  });
  // The receipt is opened first, without display, so that the status shown by the next call ends
  // in Factura Abierta.
  driver().EnviarComando(true, false, true, kAbrir);
  driver().EnviarComando(true, true, true, kFechaHora);
  EXPECT_EQ(shown,
            "Status Impresora y Fiscal :\rModo Fiscal\rMemoria Fiscal en Perfecto Estado\r"
            "Memoria Fiscal en Perfecto Estado\rPeríodo de Ventas Abierto\rFactura Abierta");
}

TEST_F(EpsonProtocolTest, AReportRunsItsPartsUntilThePrinterStopsSayingS) {
  printer().ReportParts = 2;
  driver().ListaCamposEntrada = {"01032025", "31032025"};
  // The commands are those for open, part and close, and the last argument becomes the low
  // extension byte of the open frame. The two dates travel with the open and are gone from the
  // list afterwards.
  EXPECT_TRUE(driver().ProcesarResumen("\x09\x53", "\x09\x70", "\x09\x71", 0x03));
  ASSERT_EQ(printer().Frames.size(), 5u);  // open, three parts (S, S, N), close
  EXPECT_EQ(printer().Frames[0].Extension, std::string("\x00\x03", 2));
  EXPECT_EQ(printer().Frames[0].Fields, (std::vector<std::string>{"01032025", "31032025"}));
  EXPECT_EQ(printer().Frames[4].Command, "\x09\x71");
  EXPECT_TRUE(driver().ListaCamposEntrada.empty());
}

TEST(EpsonStatus, TokensOfTheStatusStringNameTheState) {
  TPrinter_Fiscal driver;
  struct Case {
    std::string status;
    std::string messages;
  };
  // A status is 32 characters. In the second case the mode has no text, but its carriage return
  // stays, so the other messages keep their places.
  const Case cases[] = {
      {"11000000" "10000001" + std::string(16, '0'),
       "Modo Fiscal\rMemoria Fiscal en Perfecto Estado\rMemoria Fiscal en Perfecto Estado\r"
       "Período de Ventas Abierto\rFactura Abierta"},
      {"00001011" "00000110" + std::string(16, '0'),
       "\rMemoria Fiscal llena\rMemoria Fiscal defectuosa\rPeríodo de Ventas Cerrado\rDocumento de Auditoria"},
      {"10", ""},  // any other length gives nothing
  };
  for (const Case& c : cases) EXPECT_EQ(driver.DisplayStatusPrinter(true, false, c.status), c.messages);

  std::string reply = std::string("\x06\x02\x81\x00\x0F\x1C\xC0\x81", 8);
  // Reply bytes 6 and 7 (C0 81) come first as bits, highest bit first. Bytes 4 and 3 follow in
  // that order, so 0F is written before 00.
  EXPECT_EQ(driver.GetStatusPrint(reply), "11000000" "10000001" "00001111" "00000000");
  EXPECT_TRUE(driver.OkConnected);
  std::string bad = "\x15\x02";
  // The reply is passed by reference: one that starts with 0x15 instead of the ACK is emptied and
  // clears OkConnected.
  driver.GetStatusPrint(bad);
  EXPECT_FALSE(driver.OkConnected);
  EXPECT_EQ(bad, "");
}

}  // namespace
}  // namespace fiscal_test
