// The classic protocol end to end: the real driver on a real termios port
// against a simulated printer on a pseudo-terminal.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/date_time.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/support/temp_dir.h"

namespace fiscal_test {
namespace {

using sim_bytes::FS;

// Each test drives the real driver through Enviar_Com and then checks three things: the fields the
// driver fills from the reply, the frames the simulated printer recorded, and the receipt state
// the printer kept. Entries put in the printer's Script change how it answers. They are used up
// one per frame, and once the script is empty the printer answers normally, so a script also fixes
// how many tries a test allows. Waiting times are measured in ticks of the line's own clock.
class ClassicProtocolTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    // The model is chosen before the line and its driver are created. The starting sequence
    // depends on it: 0x20 here, 0x81 under model 13.
    RegEstacion.ModeloImpresoraFiscal = 7;
    line = std::make_unique<TPrinterLine<TClassicPrinterSimulator>>();
  }
  void TearDown() override {
    // Whatever the test did, every frame the driver sent was well formed.
    for (const TFrame& frame : line->printer.Frames) EXPECT_TRUE(frame.ChecksumOk);
    // This comes after the loop because the recorded frames live inside the line, and before the
    // base TearDown so that the driver is gone while the base fixture is still set up.
    line.reset();
    FiscalTest::TearDown();
  }
  TPrinter_Fiscal& driver() { return *line->driver; }
  TClassicPrinterSimulator& printer() { return line->printer; }
  std::int64_t Ticks() { return line->clock.Ticks(); }

  std::unique_ptr<TPrinterLine<TClassicPrinterSimulator>> line;
};

TEST_F(ClassicProtocolTest, ReadsTheDateAndTimeFromAFrameWithoutFields) {
  // The text "False" stands for a command without fields. The fourth argument asks for the reply
  // to be analysed, which is what fills FechaHora.
  driver().Enviar_Com(true, 0x59, "False", true, 0);

  ASSERT_TRUE(driver().OkConnected) << driver().MensajeError;
  ASSERT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(printer().Frames[0].Sequence, 0x20);  // first frame after creation
  EXPECT_EQ(printer().Frames[0].Command, "\x59");
  EXPECT_TRUE(printer().Frames[0].Fields.empty());
  EXPECT_EQ(driver().FechaHora.Fecha, EncodeDate(2025, 3, 14));
  EXPECT_DOUBLE_EQ(driver().FechaHora.Hora, EncodeTime(10, 15, 30, 0));
  EXPECT_EQ(driver().NoError, 0);
}

TEST_F(ClassicProtocolTest, AnUnreadableDateLeavesTheClockValuesAlone) {
  // The values are seeded with something other than zero, so that a driver that reset them would
  // be caught as well as one that stored a wrong date.
  driver().FechaHora.Fecha = 1;
  driver().FechaHora.Hora = 0.5;
  // None of 25, 13 and 99 can be a month, so no order of the pairs gives a date. The command
  // itself still counts as successful.
  printer().DateField = "251399";
  driver().Enviar_Com(true, 0x59, "False", true, 0);
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().FechaHora.Fecha, 1);
  EXPECT_EQ(driver().FechaHora.Hora, 0.5);
}

TEST_F(ClassicProtocolTest, DecodesStatusWordsOfAnErrorReply) {
  struct Case {
    std::string fiscal, printer;
    bool error_text;
    int no_error;
    std::string message;  // empty: accepted
  };
  // The words are hexadecimal bit masks with bits counted from 0: 0018 sets bits 3 and 4, and bit
  // 3 decides, giving 3. The code is not simply the bit number, since 0002 (bit 1) gives 2 and
  // 0800 (bit 11) gives 9. Errors from the printer word are negative.
  const Case cases[] = {
      {"0081", "0000", true, 7, "Error #MIF007: Memoria Fiscal Llena ERROR"},
      {"0080", "0000", true, 0, ""},  // full only together with bit 0
      {"0601", "0000", true, 0, ""},
      {"0002", "0000", true, 2, "Error #MIF002: En Comprobación de memoria de Trabajo ERROR"},
      {"0040", "0000", true, 6, "Error #MIF006: Desbordamiento de totales ERROR"},
      {"0800", "0000", true, 9, "Error #MIF009: Han pasado mas de 24 horas desde el último Cierre de Caja ERROR"},
      {"0600", "4000", true, -3, "Error #MI003: Impresora sin papel. ERROR"},
      {"0600", "0008", true, -2, "Error #MI002: Impresora Fuera de Línea. ERROR"},
      {"0018", "0004", true, 3, "Error #MIF003: Comando no Reconocido ERROR"},  // fiscal first, lowest bit first
      {"0081", "4000", false, 0, ""},  // without "ERROR" the status is not looked at
  };
  // All cases share one driver, so an accepted case after a failing one, such as 0080 after 0081,
  // also shows that NoError goes back to 0.
  for (const Case& c : cases) {
    TScript script;
    script.FiscalStatus = c.fiscal;
    script.PrinterStatus = c.printer;
    script.ErrorField = c.error_text;
    printer().Script.push_back(script);
    driver().Enviar_Com(true, 0x80, "False", true, 0);
    SCOPED_TRACE(c.fiscal + "/" + c.printer);
    EXPECT_EQ(driver().OkConnected, c.message.empty());
    EXPECT_EQ(driver().NoError, c.no_error);
    if (!c.message.empty()) {
      EXPECT_EQ(driver().MensajeError, c.message);
    }
  }
}

TEST_F(ClassicProtocolTest, ASilentPrinterGetsOneResendWithTheSameSequenceThenIsOffline) {
  TScript off;
  off.Execute = false;
  // There is one entry per expected frame. A third try would get a normal reply and turn
  // OkConnected true.
  printer().Script = {off, off};
  std::int64_t start = Ticks();

  driver().Enviar_Com(true, 0x59, "False", true, 0);

  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "Dispositivo fiscal fuera de linea.");
  ASSERT_EQ(printer().Frames.size(), 2u);
  EXPECT_EQ(printer().Frames[1].Sequence, printer().Frames[0].Sequence);
  // Each try waits 180 ticks and extends twice when nothing comes.
  EXPECT_GE(Ticks() - start, 2 * 540);
  // The limit is 1,100 ticks, so there is room for slow polling but not for a third try of 540.
  EXPECT_LT(Ticks() - start, 2 * 540 + 20);
}

TEST_F(ClassicProtocolTest, ALostReplyIsResentWithoutPrintingTheItemTwice) {
  driver().Enviar_Com(true, 0x40, std::string(1, FS) + "CLIENTE", true, 0);
  ASSERT_TRUE(driver().OkConnected);
  TScript lost;
  lost.Silent = true;  // the printer prints the item, its reply is lost
  printer().Script = {lost};

  driver().Enviar_Com(true, 0x42, std::string(1, FS) + "ARROZ" + FS + "00001000" + FS + "0000001250" + FS + "1600",
                      true, 0);

  EXPECT_TRUE(driver().OkConnected) << driver().MensajeError;
  // Frame 0 opens the receipt, frame 1 is the item and frame 2 its resend. The printer tells the
  // resend from a second sale of the same item, so Items holds one entry.
  ASSERT_EQ(printer().Frames.size(), 3u);
  EXPECT_TRUE(printer().Frames[2].Retransmission);
  EXPECT_EQ(printer().Items, std::vector<std::string>{"ARROZ"});
}

TEST_F(ClassicProtocolTest, KeepAlivesHoldTheWaitOpenWithoutAResend) {
  TScript busy;
  busy.KeepAlives = 12;
  // Each gap of 150 ticks is shorter than the 180-tick wait, so every keep-alive arrives in time
  // to prolong it.
  busy.KeepAliveEvery = 150;  // a reply after 1,800 ticks, far past one wait
  printer().Script = {busy};

  driver().Enviar_Com(true, 0x59, "False", true, 0);

  EXPECT_TRUE(driver().OkConnected) << driver().MensajeError;
  EXPECT_EQ(printer().Frames.size(), 1u);
  EXPECT_EQ(driver().FechaHora.Fecha, EncodeDate(2025, 3, 14));
}

TEST_F(ClassicProtocolTest, GarbageBeforeTheReplyIsRefusedWithoutAResend) {
  TScript noisy;
  // The letter x is no hex digit, so the second escape ends there and the noise is the four bytes
  // 7F 7F x x. Unlike silence, a reply that starts wrongly is not tried again.
  noisy.Garbage = "\x7f\x7fxx";
  printer().Script = {noisy};
  driver().Enviar_Com(true, 0x59, "False", true, 0);
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "Dispositivo fiscal fuera de linea.");
  EXPECT_EQ(printer().Frames.size(), 1u);
}

TEST_F(ClassicProtocolTest, TheSequenceRunsFrom0x20To0x7FAndWraps) {
  // Secuencia holds the number used last and is advanced before sending: 0x7E gives 0x7F, and the
  // next step wraps to 0x20 rather than to 0.
  driver().Secuencia = 0x7E;
  driver().Enviar_Com(true, 0x59, "False", true, 0);
  driver().Enviar_Com(true, 0x59, "False", true, 0);
  ASSERT_EQ(printer().Frames.size(), 2u);
  EXPECT_EQ(printer().Frames[0].Sequence, 0x7F);
  EXPECT_EQ(printer().Frames[1].Sequence, 0x20);
  EXPECT_TRUE(driver().OkConnected);
}

TEST_F(ClassicProtocolTest, OpeningOverAnOpenReceiptVoidsTheOldOne) {
  driver().Enviar_Com(true, 0x40, std::string(1, FS) + "A", true, 0);
  ASSERT_TRUE(printer().ReceiptOpen);

  // This one call sends three frames: the refused open, a void line (0x42) and the closing
  // cancellation (0x44). It reports success although receipt B is not open afterwards, so a caller
  // that still wants B has to open it again.
  driver().Enviar_Com(true, 0x40, std::string(1, FS) + "B", true, 0);

  // The refused open is answered by voiding the receipt left open.
  EXPECT_TRUE(driver().OkConnected) << driver().MensajeError;
  EXPECT_TRUE(driver().EstadoFiscal[5]);
  // 64 is 0x40 in decimal. The driver keeps the command the caller asked for, not the 0x44 it sent
  // last.
  EXPECT_EQ(driver().Comando_Actual, "64");
  ASSERT_EQ(printer().Frames.size(), 4u);
  EXPECT_EQ(printer().Frames[2].Command, "\x42");
  EXPECT_EQ(printer().Frames[2].Fields,
            (std::vector<std::string>{"***Comprobante Nulo*", "00000000", "000000000000", "0000", "M", "", "", ""}));
  EXPECT_EQ(printer().Frames[3].Command, "\x44");
  EXPECT_EQ(printer().Frames[3].Fields, (std::vector<std::string>{"", "0", "C"}));
  EXPECT_FALSE(printer().ReceiptOpen);
  EXPECT_EQ(printer().Cancellations, 1);
}

TEST_F(ClassicProtocolTest, CloseNeedsAReceiptNumberAndSerialIsTrimmed) {
  driver().Enviar_Com(true, 0x80, "False", true, 0);
  EXPECT_EQ(driver().SerialImpresora, "ZPA1234567");

  driver().Enviar_Com(true, 0x40, std::string(1, FS) + "A", true, 0);
  driver().Enviar_Com(true, 0x45, std::string(1, FS), true, 0);
  EXPECT_TRUE(driver().OkConnected);
  // The receipt number stays text with its leading zeros.
  EXPECT_EQ(driver().Respuestas[3], "00000121");

  driver().Enviar_Com(true, 0x40, std::string(1, FS) + "A", true, 0);
  TScript no_number;
  no_number.OwnFields = true;
  no_number.Fields = {"12A"};
  // The script is set after the open, so that the open gets its normal reply and the close gets
  // 12A, which is not a number. The close then fails even though the printer did answer.
  printer().Script = {no_number};
  driver().Enviar_Com(true, 0x45, std::string(1, FS), true, 0);
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().MensajeError, "El comprobante fiscal no puede ser elaborado.");
}

TEST_F(ClassicProtocolTest, WithoutAnalysisTheRawReplyIsKept) {
  driver().Enviar_Com(true, 0x59, "False", false, 0);
  EXPECT_TRUE(driver().OkConnected);
  // The size is asserted first because size() - 5 is unsigned and would wrap on a shorter reply,
  // making substr throw.
  ASSERT_GE(driver().RespuestaBMC.size(), 9u);
  EXPECT_EQ(driver().RespuestaBMC[0], '\x02');
  // Four checksum digits follow the ETX, which puts it fifth from the end.
  EXPECT_EQ(driver().RespuestaBMC.substr(driver().RespuestaBMC.size() - 5, 1), "\x03");
  EXPECT_EQ(driver().FechaHora.Fecha, 0);  // not analysed
}

TEST_F(ClassicProtocolTest, TheZCloseOfModelOneGoesToTheDebugLog) {
  kelvo_test::TempDir dir;
  PathMapper().SetBaseDirectory(dir.path());
  ASSERT_EQ(::mkdir(dir.File("VUZAZU").c_str(), 0755), 0);
  // The model is switched on a driver that was created under model 7.
  RegEstacion.ModeloImpresoraFiscal = 1;
  RegEstacion.DebugPrinterFiscal = true;

  driver().Enviar_Com(true, 0x39, std::string(1, FS) + "Z" + FS, true, 0);

  ASSERT_TRUE(driver().OkConnected);
  std::ifstream log(dir.File("VUZAZU/SDebug.CFG"));
  std::stringstream text;
  text << log.rdbuf();
  // The whole file is compared, so the command must write exactly this one line.
  EXPECT_EQ(text.str(), "Corte X - Registro de Impresora 1 Impuesto\n");
}

// The second sum is 02 + 20 + 59 + 03 = 7E. In the third, 300 bytes of 0xFF give 76,500 = 0x12AD4,
// which also requires bytes to be added as unsigned values.
TEST(ClassicChecksum, IsFourUpperCaseDigitsOfTheByteSum) {
  EXPECT_EQ(TPrinter_Fiscal::Calcula_BCC(std::string("\x02\x03")), "0005");
  EXPECT_EQ(TPrinter_Fiscal::Calcula_BCC(std::string("\x02 Y\x03")), "007E");
  // A sum with five digits is sent as its first four.
  EXPECT_EQ(TPrinter_Fiscal::Calcula_BCC(std::string(300, '\xFF')), "12AD");
  // The literal is split after \x1C because A, B and C are hex digits and would be read as part of
  // the escape.
  for (const std::string& frame : {std::string("\x02 \x40\x1C" "ABC\x03"), std::string(280, 'z')})
    EXPECT_EQ(TPrinter_Fiscal::Calcula_BCC(frame), TClassicPrinterSimulator::Checksum(frame));
}

}  // namespace
}  // namespace fiscal_test
