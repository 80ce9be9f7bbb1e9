// The VMax protocol end to end against a simulated printer.
#include "core/text_codec.h"
#include "tests/fiscal/fiscal_fixture.h"
#include "tests/fiscal/printer_simulator_vmax.h"

namespace fiscal_test {
namespace {

// Wait limit in ticks. At the 91 ticks per 5 s used below, 364 comes to 20 s.
constexpr int kEsperaVmax = 364;

// Keeps one driver and printer pair per test, with model 9 chosen before the pair is built.
// Teardown runs in reverse: the line goes first, then the base fixture.
class VMaxProtocolTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    RegEstacion.ModeloImpresoraFiscal = 9;
    line = std::make_unique<TPrinterLine<TVMaxPrinterSimulator>>();
  }
  void TearDown() override {
    line.reset();
    FiscalTest::TearDown();
  }
  TPrinter_Fiscal& driver() { return *line->driver; }
  TVMaxPrinterSimulator& printer() { return line->printer; }
  std::int64_t Ticks() { return line->clock.Ticks(); }

  std::unique_ptr<TPrinterLine<TVMaxPrinterSimulator>> line;
};

TEST_F(VMaxProtocolTest, StatusQueryAndDrawer) {
  driver().VMAX_EnviarComando("_", kEsperaVmax);
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "100000000000");
  EXPECT_EQ(driver().VMAX_GetStatusPrinter(1), "1");
  EXPECT_EQ(driver().VMAX_GetStatusPrinter(9), "0");
  // Positions run from 1 to 12 for this status. One past the end, or 0, yields a text holding a
  // single zero byte and not an empty one, so a test for empty would miss it.
  EXPECT_EQ(driver().VMAX_GetStatusPrinter(13), std::string(1, '\0'));
  EXPECT_EQ(driver().VMAX_GetStatusPrinter(0), std::string(1, '\0'));

  // A query's text before the ACK stays whole, asterisks and all.
  driver().VMAX_EnviarComando(std::string("Y") + TPrinter_Fiscal::VMAXSEP + "3", kEsperaVmax);
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "00000123*0001*000");

  driver().VMAX_EnviarComando("]", kEsperaVmax);
  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "");
  EXPECT_EQ(printer().DrawerOpenings, 1);
  EXPECT_EQ(printer().Frames, (std::vector<std::string>{"_", "Y3", "]"}));
}

TEST_F(VMaxProtocolTest, ARefusalLeavesCommandInvalid) {
  driver().VMAX_EnviarComando("W", kEsperaVmax);  // no such command
  EXPECT_FALSE(driver().OkConnected);
  // The answer arrives in Windows-1252 and is converted so it can be compared with the UTF-8
  // literal.
  EXPECT_EQ(Win1252ToUtf8(driver().RespuestaBMC), "Comando Inválido. ");
}

TEST_F(VMaxProtocolTest, EachBellGivesTheBusyPrinterMoreTime) {
  TVMaxScript busy;  // a BEL every 5 s for a minute, then the ACK
  busy.Bells = 12;
  busy.BellEvery = 91;
  printer().Script = {busy};
  std::int64_t start = Ticks();

  // The 12 bells span 1092 ticks, more than the 800 allowed, so the command can succeed only if
  // bells extend the wait.
  driver().VMAX_EnviarComando("Z", 800);

  EXPECT_TRUE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "");  // BEL is not kept
  EXPECT_GE(Ticks() - start, 12 * 91);

  // A BEL followed by silence: the wait ends 180 ticks later than it would.
  TVMaxScript bell_then_silence;
  bell_then_silence.Bells = 1;
  bell_then_silence.BellEvery = 10;
  bell_then_silence.OwnText = true;
  bell_then_silence.NoAck = true;
  printer().Script = {bell_then_silence};
  start = Ticks();
  driver().VMAX_EnviarComando("X", kEsperaVmax);
  EXPECT_FALSE(driver().OkConnected);
  // Both bounds together pin a single extension: 4 + 364 + 180 is 548, and the call must end
  // before 553.
  EXPECT_GE(Ticks() - start, 4 + kEsperaVmax + 180);
  EXPECT_LT(Ticks() - start, 4 + kEsperaVmax + 180 + 5);
}

TEST_F(VMaxProtocolTest, ASilentPrinterOrAMissingAckIsAFailure) {
  TVMaxScript silent, no_ack;
  silent.Silent = true;
  no_ack.NoAck = true;
  printer().Script = {silent, no_ack};
  std::int64_t start = Ticks();

  driver().VMAX_EnviarComando("_", kEsperaVmax);
  EXPECT_FALSE(driver().OkConnected);
  EXPECT_EQ(driver().RespuestaBMC, "");
  EXPECT_GE(Ticks() - start, 4 + kEsperaVmax);
  EXPECT_LT(Ticks() - start, 4 + kEsperaVmax + 5);

  driver().VMAX_EnviarComando("_", kEsperaVmax);
  EXPECT_FALSE(driver().OkConnected);
  // The text survives a missing ACK, so a filled RespuestaBMC is no sign of success; OkConnected
  // decides.
  EXPECT_EQ(driver().RespuestaBMC, "100000000000");  // whatever text came
}

TEST_F(VMaxProtocolTest, ADocumentLeftOpenIsCancelled) {
  struct Case {
    const char* name;
    bool open;
    TVMaxScript status;
    bool cancel_sent;
  };
  TVMaxScript normal, short_status, refused;
  short_status.OwnText = true;
  short_status.Text = "10000000";  // eight bytes: position nine reads 0x00
  refused.Nak = true;
  // Cancelling depends on position nine of the status: "0" is read as nothing open, while the 0x00
  // of a short answer still sends "Q". When the status itself is refused, nothing more is sent.
  const Case cases[] = {
      {"open", true, normal, true},
      {"none open", false, normal, false},
      {"short status", false, short_status, true},
      {"status refused", true, refused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer().Frames.clear();
    printer().DocumentOpen = c.open;
    printer().Script = {c.status};

    // The result is false in all four cases, whether or not a cancellation went out.
    EXPECT_FALSE(driver().VMAX_CancelarComprobanteAbierto());

    std::vector<std::string> expected = {"_"};
    if (c.cancel_sent) expected.push_back("Q");
    EXPECT_EQ(printer().Frames, expected);
  }
  // Two cases send "Q", but only the first had a document open, so the printer counts one
  // cancellation.
  EXPECT_EQ(printer().Cancellations, 1);
}

}  // namespace
}  // namespace fiscal_test
