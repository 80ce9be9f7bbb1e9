// The BMC/Factory protocol end to end against a simulated printer, and the
// decoding of its status frames.
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_bmc.h"

namespace fiscal_test {
namespace {

// Drives the BMC protocol against a simulated printer: framing and check byte, acknowledgement,
// resending, status enquiries and the cancelling of an open receipt. Most tests queue scripted
// replies, call Send and then check three results together: the connection flag, the raw reply
// kept in RespuestaBMC and the message. A false result alone is not a lost printer, since a
// refusal, a data reply and a raw status request return false as well. Time is counted in
// simulated ticks, which lets the tests check how long the driver waits.
constexpr int kEspera = 182;
const char* const kFueraDeLinea = "Impresora fuera de Linea. Verifique el equipo.";
const char* const kTramaInvalida = "Respuesta de la impresora fiscal con byte de control inválido.";

TBMCScript Silent() {
  TBMCScript s;
  s.Silent = true;
  return s;
}

class BMCProtocolTest : public FiscalTest {
 protected:
  // The model is set after the base set-up, which clears the station record, and before the line
  // is built, which depends on it.
  void SetUp() override {
    FiscalTest::SetUp();
    RegEstacion.ModeloImpresoraFiscal = 5;
    line = std::make_unique<TPrinterLine<TBMCPrinterSimulator>>();
  }
  // The frames live in the line, so their check bytes are verified before it is destroyed.
  void TearDown() override {
    for (const TBMCFrame& frame : line->printer.Frames) EXPECT_TRUE(frame.LrcOk);
    line.reset();
    FiscalTest::TearDown();
  }
  TPrinter_Fiscal& driver() { return *line->driver; }
  TBMCPrinterSimulator& printer() { return line->printer; }
  std::int64_t Ticks() { return line->clock.Ticks(); }
  // Sends an ordinary command that waits for its answer. The first flag would return without
  // waiting; the other two are set for a raw status request.
  bool Send(const std::string& command) { return driver().BMC_EnviarComando(false, false, false, command, kEspera); }

  std::unique_ptr<TPrinterLine<TBMCPrinterSimulator>> line;
};

TEST_F(BMCProtocolTest, ACommandIsFramedWithItsLrcAndAcknowledged) {
  // The check byte is the XOR of the text and the closing ETX, without STX: 0x49 ^ 0x30 ^ 0x5A ^
  // 0x03 = 0x20.
  EXPECT_EQ(TPrinter_Fiscal::BMC_CalcularLRC("I0Z"), '\x20');
  EXPECT_EQ(line->port.Parity(), TParity::pEven);

  EXPECT_TRUE(Send("I0Z"));

  ASSERT_EQ(printer().RawFrames.size(), 1u);
  EXPECT_EQ(printer().RawFrames[0], "\x02I0Z\x03\x20");
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "\x06");
  EXPECT_EQ(driver().MensajeError, "");
}

// An ENQ from the printer is a poll and not the reply, so the driver must acknowledge it and go on
// reading. A single recorded frame shows that the polls did not trigger a resend.
TEST_F(BMCProtocolTest, ThePrintersEnquiriesAreAcknowledgedAndItsReplyStillRead) {
  TBMCScript polls;
  polls.Enquiries = 2;
  polls.DelayTicks = 30;
  printer().Script = {polls};

  EXPECT_TRUE(Send("I0Z"));

  EXPECT_EQ(printer().LooseBytes(), "\x06\x06");  // one ACK per ENQ
  EXPECT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(driver().RespuestaBMC, "\x06");
}

TEST_F(BMCProtocolTest, ANakIsFollowedByAPauseAndAResend) {
  TBMCScript nak;
  nak.Nak = true;
  printer().Script = {nak, nak};
  std::int64_t start = Ticks();

  EXPECT_TRUE(Send("I0Z"));

  ASSERT_EQ(printer().RawFrames.size(), 3u);
  EXPECT_EQ(printer().RawFrames[2], printer().RawFrames[0]);
  // Each refused send costs 4 ticks plus a pause of 50 before the next, so two refusals take at
  // least 108. The upper bound of 122 leaves room for the third send but not for another pause.
  EXPECT_GE(Ticks() - start, 2 * (4 + 50));
  EXPECT_LT(Ticks() - start, 2 * (4 + 50) + 4 + 10);
}

TEST_F(BMCProtocolTest, ASilentPrinterIsGivenSixSendsAndThenAskedForItsStatus) {
  struct Case {
    const char* name;
    bool status_answers;
    std::string message;
  };
  for (const Case& c : {Case{"mute", false, kFueraDeLinea},
                        Case{"answers the status", true, "En Ninguna Transacción fiscal.\r"}}) {
    SCOPED_TRACE(c.name);
    printer().Frames.clear();
    // Six silent replies use up the sends of the command. The seventh request is the status
    // enquiry, which is silent only in the first case. Even when it is answered the call fails,
    // because the command itself was not confirmed; only the message changes.
    printer().Script.assign(6, Silent());
    if (!c.status_answers) printer().Script.push_back(Silent());
    std::int64_t start = Ticks();

    EXPECT_FALSE(Send("I0Z"));

    EXPECT_FALSE(driver().OkConnected);
    EXPECT_EQ(driver().MensajeError, c.message);
    ASSERT_EQ(printer().Frames.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(printer().Frames[static_cast<std::size_t>(i)].Text, "I0Z");
    EXPECT_TRUE(printer().Frames[6].Enquiry);
    // Each send takes 4 ticks, the full wait of 182 and a pause of 50, so six take 1416. A mute
    // printer adds one more wait of 182 for the enquiry.
    std::int64_t sends = 6 * (4 + kEspera + 50);
    if (c.status_answers) {
      EXPECT_GE(Ticks() - start, sends);
      EXPECT_LT(Ticks() - start, sends + 10);
    } else {
      EXPECT_GE(Ticks() - start, sends + kEspera);
      EXPECT_LT(Ticks() - start, sends + kEspera + 10);
    }
  }
}

TEST_F(BMCProtocolTest, ARefusalFrameListsTheStatusMessages) {
  TBMCScript refuse;
  refuse.Refuse = true;
  refuse.ErrorByte = 0x5C;
  printer().Script = {refuse};

  EXPECT_FALSE(Send("I0Z"));

  EXPECT_FALSE(driver().OkConnected);
  // The kept reply ends at ETX; the check byte is verified and dropped. The state byte 0x42
  // supplies the first message below and the error byte the rest.
  EXPECT_EQ(driver().RespuestaBMC, "\x02\x42\x5C\x03");
  // 0x5C also holds every bit of 0x58, 0x54 and 0x50.
  EXPECT_EQ(driver().MensajeError,
            "En Ninguna Transacción fiscal.\rComando Inválido.\rCajero no asignado.\rImpuesto Inválido\r"
            "Valor Inválido.\r");
  EXPECT_EQ(printer().Frames.size(), 1u);

  refuse.ErrorByte = 0x40;  // no error bit: the state alone
  printer().ReceiptOpen = true;
  printer().Script = {refuse};
  EXPECT_FALSE(Send("I0Z"));
  EXPECT_EQ(driver().MensajeError, "En Transacción Fiscal.\r");

  TBMCScript garbage;  // no frame and no status: still a message
  garbage.Garbage = "?";
  printer().Script = {garbage};
  EXPECT_FALSE(Send("I0Z"));
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "Comando no ejecutado.");
}

// A damaged frame must not be decoded, as its state and error bytes cannot be relied on: the kept
// reply is emptied and the message names the bad control byte. Unlike a NAK, it does not lead to a
// second send.
TEST_F(BMCProtocolTest, ACorruptOrUnfinishedFrameIsRefusedWithoutResending) {
  TBMCScript bad_lrc, cut;
  bad_lrc.Refuse = true;
  bad_lrc.ErrorByte = 0x41;
  bad_lrc.BadLrc = true;
  cut.Refuse = true;
  cut.Truncate = 4;  // STX, state, error, ETX and no check byte
  for (const TBMCScript& script : {bad_lrc, cut}) {
    printer().Frames.clear();
    printer().Script = {script};

    EXPECT_FALSE(Send("I0Z"));

    EXPECT_FALSE(driver().OkConnected);
    EXPECT_EQ(driver().MensajeError, kTramaInvalida);
    EXPECT_EQ(driver().RespuestaBMC, "");
    EXPECT_EQ(printer().Frames.size(), 1u);
  }
}

TEST_F(BMCProtocolTest, StatusAndQueryReplies) {
  // A raw status request keeps the frame undecoded.
  EXPECT_FALSE(driver().BMC_EnviarComando(false, true, true, "ignored", kEspera));
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "\x02\x42\x40\x03");
  ASSERT_EQ(printer().RawFrames.size(), 1u);
  EXPECT_EQ(printer().RawFrames[0], "\x05");
  EXPECT_EQ(TPrinter_Fiscal::BMC_DecodificarResp(driver().RespuestaBMC, true), "En Ninguna Transacción fiscal.\r");

  // A query answers with a data frame; its text is left for the caller.
  EXPECT_FALSE(Send("S1"));
  EXPECT_EQ(driver().RespuestaBMC, "\x02" + printer().S1Text + "\x03");
  // STX takes position 0 of the kept reply, so each offset in the text is one higher there: 23
  // becomes 24.
  EXPECT_EQ(driver().RespuestaBMC.substr(24, 8), printer().S1Text.substr(23, 8));
}

TEST_F(BMCProtocolTest, QuitAndTheNoAnswerFlagDoNotWaitForTheReply) {
  std::int64_t start = Ticks();
  driver().BMC_EnviarComando(false, false, false, "QUIT", kEspera);
  EXPECT_EQ(Ticks(), start);
  // The driver returned without letting any time pass, so the printer has to be made to read the
  // port here before its frames can be checked. "QUIT" is translated and arrives as "101".
  printer().Pump(line->port, Ticks());
  ASSERT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(printer().RawFrames[0], TBMCPrinterSimulator::Frame("101"));

  printer().Script = {Silent()};
  // Cleared first, so that the true value below can only come from this call.
  driver().OkConnected = false;
  EXPECT_FALSE(driver().BMC_EnviarComando(true, false, false, "I0Z", kEspera));
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_LE(Ticks() - start, 5);
  EXPECT_EQ(printer().Frames.size(), 2u);
}

TEST_F(BMCProtocolTest, AReceiptLeftOpenIsCancelledBeforeANewOne) {
  std::vector<std::string> shown;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    EXPECT_EQ(type, mtWarning);
    EXPECT_EQ(buttons, TMsgDlgButtons(mbOK));
    shown.push_back(text);
    return mrOk;
  });

  printer().ReceiptOpen = true;  // state 0x41
  EXPECT_TRUE(driver().FACTORY_CancelarComprobanteAbierto(true));
  // An enquiry finds the open receipt and the command "7" cancels it. The next call adds only its
  // enquiry, which makes three frames in all.
  ASSERT_EQ(printer().Frames.size(), 2u);
  EXPECT_TRUE(printer().Frames[0].Enquiry);
  EXPECT_EQ(printer().Frames[1].Text, "7");
  EXPECT_EQ(printer().Cancellations, 1);

  // State 0x42: nothing to cancel.
  EXPECT_TRUE(driver().FACTORY_CancelarComprobanteAbierto(true));
  EXPECT_EQ(printer().Frames.size(), 3u);
  EXPECT_TRUE(shown.empty());

  // With six sends unanswered the state stays unknown, so the call fails and shows the offline
  // warning once.
  printer().Script.assign(6, Silent());
  EXPECT_FALSE(driver().FACTORY_CancelarComprobanteAbierto(true));
  EXPECT_EQ(shown, std::vector<std::string>{kFueraDeLinea});
}

TEST(BMCStatus, MessagesOfTheStateAndErrorBytes) {
  struct Case {
    std::string reply;
    bool simple;
    std::string text;
  };
  // An error byte reports each code whose bits it contains: 0x43 holds both 0x41 and 0x42 and
  // gives two messages. With state and error at 0x40 nothing is reported, unless the simple form
  // is asked for, which then says that the printer is connected. Without STX the state is read
  // from the first character.
  const Case cases[] = {
      {"\x02\x40\x40\x03", true, "Impresora Concectada."},
      {"\x02\x40\x40\x03", false, ""},
      {"\x02\x41\x40\x03", true, "En Transacción Fiscal.\r"},
      {"\x02\x41\x40", false, ""},  // three characters or fewer
      {"\x02\x68\x70\x03", false,
       "Memoria Fiscal Llena.\rModo Fiscal.\rLa Fecha no ha sido programada todavía.\rError Fiscal\r"
       "Valor Inválido.\r"},
      {"\x02\x40\x43\x03", false, "Impresora/Error de Display\rError de papel.\r"},
      {"\x43\x40\x03" "Z", false, "En Transacción Fiscal.\rEn Ninguna Transacción fiscal.\r"},  // no STX
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPrinter_Fiscal::BMC_DecodificarResp(c.reply, c.simple), c.text) << testing::PrintToString(c.reply);

  struct Bit {
    std::uint8_t value;
    int selector;
    bool set;
  };
  // Selectors 1 to 8 number the bits from the highest, so 1 tests 0x80 and 8 tests 0x01. A larger
  // selector is a mask whose bits must all be set: 0x42 shares only 0x40 with 0x41 and fails,
  // while 0x43 contains it and passes.
  for (const Bit& b : {Bit{0x00, 0x41, false}, Bit{0x00, 8, false}, Bit{0x80, 1, true}, Bit{0x80, 2, false},
                       Bit{0x01, 8, true}, Bit{0x41, 0x41, true}, Bit{0x42, 0x41, false}, Bit{0x43, 0x41, true}})
    EXPECT_EQ(TPrinter_Fiscal::VMAX_VerificaStatus(b.value, b.selector), b.set)
        << int(b.value) << " " << b.selector;
}

}  // namespace
}  // namespace fiscal_test
