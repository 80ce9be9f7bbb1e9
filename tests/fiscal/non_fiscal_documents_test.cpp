// Non-fiscal documents, X and Z closes and the fiscal day through the
// facade, against the simulated printers, with the station file's Z counter
// read back from disk.
#include "tests/fiscal/receipt_fixture.h"

namespace fiscal_test {
namespace {

// Prints non-fiscal documents, X and Z closes and the fiscal day through a facade joined to a
// simulated printer, then checks the frames that arrived. Scripted replies are used up one per
// frame, and frames beyond the script get the printer's normal answer. Message dialogs go to a
// handler set by the test, which both records the texts and chooses the button. Counters are
// checked through the stored station record, so a close counts only once it has been saved.
class Panel : public TPanelFiscal {
 public:
  void Mostrar() override { ++shown; }
  int shown = 0;
};

// Counts how often the bar is sent to its maximum; single steps are ignored.
class Bar : public TProgresoFiscal {
 public:
  void StepIt() override {}
  void AlMaximo() override { ++full; }
  int full = 0;
};

class NonFiscalTest : public ReceiptTest {
 protected:
  // Collects the trimmed first field of each frame whose command starts with the given byte. A
  // frame without fields adds an empty string instead of being left out, so an unexpected blank
  // line would show in the comparison.
  std::vector<std::string> Texts(const TClassicPrinterSimulator& p, char command) {
    std::vector<std::string> texts;
    for (const TFrame& f : p.Frames)
      if (f.Command[0] == command) texts.push_back(Recortado(f.Fields.empty() ? "" : f.Fields[0]));
    return texts;
  }
};

TEST_F(NonFiscalTest, EmptyLinesAreSkippedAndTheDocumentIsClosed) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  for (const char* text : {"Primera", "", "Tercera"}) line.facade->AgregarTexto(text);
  // An empty file name prints the lines added with AgregarTexto.
  EXPECT_TRUE(line.facade->ElaborarComprobanteNoFiscal(""));
  std::string commands;
  for (const TFrame& f : line.printer.Frames) commands += f.Command;
  // 0x48 opens the document, each 0x49 prints one line and 0x4A closes it. Three lines were added,
  // but only two text frames go out.
  EXPECT_EQ(commands, "\x48\x49\x49\x4A");
  EXPECT_EQ(Texts(line.printer, 0x49), (std::vector<std::string>{"Primera", "Tercera"}));
  EXPECT_EQ(line.facade->DataFiscal.size(), 3u);  // the caller clears it

  // An empty line sends nothing and says so.
  std::size_t before = line.printer.Frames.size();
  EXPECT_FALSE(line.facade->ImprimirTextoNoFiscal(0x49, "", 240));
  EXPECT_EQ(line.printer.Frames.size(), before);
}

TEST_F(NonFiscalTest, ARefusedLineStopsTheLinesClosesAndFails) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  for (const char* text : {"Uno", "Dos", "Tres"}) line.facade->AgregarTexto(text);
  TScript ok, refused;
  refused.ErrorField = true;
  refused.FiscalStatus = "0610";
  // The replies answer the opening, "Uno" and "Dos" in that order, so the refusal falls on the
  // second line.
  line.printer.Script = {ok, ok, refused};
  EXPECT_FALSE(line.facade->ElaborarComprobanteNoFiscal(""));
  std::string commands;
  for (const TFrame& f : line.printer.Frames) commands += f.Command;
  EXPECT_EQ(commands, "\x48\x49\x49\x4A");  // "Tres" never sent, the close still sent
  EXPECT_FALSE(line.facade->DisplayMsgError().empty());
}

// The line added beforehand must not appear. The backslash path has to be mapped to the file
// written with forward slashes, and the line ends must not reach the printer.
TEST_F(NonFiscalTest, AFileReplacesTheDocumentsLines) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  line.facade->AgregarTexto("no se imprime");
  WriteFile("Empre001/Data/nota.txt", "Linea A\r\nLinea B\r\n");
  EXPECT_TRUE(line.facade->ElaborarComprobanteNoFiscal("Empre001\\Data\\nota.txt"));
  EXPECT_EQ(Texts(line.printer, 0x49), (std::vector<std::string>{"Linea A", "Linea B"}));
}

TEST_F(NonFiscalTest, ZCloseAsksShowsThePanelAndAdvancesTheCounter) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  Panel panel;
  // The handler captures this by reference, so changing it later changes the button pressed
  // without setting a new handler.
  TModalResult answer = mrNo;
  std::vector<std::string> asked;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(text);
    return answer;
  });

  // The last argument asks for confirmation. Answering no must leave the printer, the panel and
  // the counter untouched.
  EXPECT_FALSE(line.facade->ImprimirCorteXZ('Z', &panel, true));
  EXPECT_EQ(asked, std::vector<std::string>{"Elaborar corte Z. Confirme su selección ?"});
  EXPECT_TRUE(line.printer.Frames.empty());
  EXPECT_EQ(panel.shown, 0);

  answer = mrYes;
  EXPECT_TRUE(line.facade->ImprimirCorteXZ('Z', &panel, true));
  EXPECT_EQ(panel.shown, 1);
  EXPECT_EQ(Stored().ProximoReporteZ, 8);

  // An X close leaves the stored number at 8, while a lower-case 'z' counts as a Z close and moves
  // it to 9. Both accept a null panel.
  asked.clear();
  EXPECT_TRUE(line.facade->ImprimirCorteXZ('X', nullptr, false));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Stored().ProximoReporteZ, 8);
  EXPECT_TRUE(line.facade->ImprimirCorteXZ('z', nullptr, false));
  EXPECT_EQ(Stored().ProximoReporteZ, 9);
}

TEST_F(NonFiscalTest, ARefusedZCloseIsShownAndCountsNothing) {
  Station(7);
  TFacadeLine<TClassicPrinterSimulator> line;
  std::vector<std::string> shown;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    shown.push_back(text);
    return mrOk;
  });
  TScript refused;
  refused.ErrorField = true;
  refused.FiscalStatus = "0620";
  line.printer.Script = {refused};
  EXPECT_FALSE(line.facade->ImprimirCorteXZ('Z', nullptr, false));
  // Exactly one message is expected: no confirmation was requested, and the driver's own error
  // text is wrapped into the notice of the failed close.
  EXPECT_EQ(shown, std::vector<std::string>{
                       "El corte Z no pudo ser elaborado. <Error #MIF005: Comando no valido para estado Fiscal ERROR>"});
  EXPECT_EQ(Stored().ProximoReporteZ, 7);
}

// The open receipt has to be voided before the close is sent. The void uses up a fiscal number, so
// the stored next number moves on although nothing was sold.
TEST_F(NonFiscalTest, BematechCloseVoidsAReceiptLeftOpenFirst) {
  Station(3);
  TFacadeLine<TBematechPrinterSimulator> line;
  line.printer.ReceiptOpen = true;
  EXPECT_TRUE(line.facade->ImprimirCorteXZ('X', nullptr, false));
  EXPECT_FALSE(line.printer.ReceiptOpen);
  EXPECT_EQ(line.printer.XCloses, 1);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);  // the voided receipt was counted
}

TEST_F(NonFiscalTest, FiscalDayAndDelay) {
  Station(13);
  TFacadeLine<TEpsonPrinterSimulator> line;
  EXPECT_TRUE(line.facade->ImprimirJornadaFiscal());
  ASSERT_EQ(line.printer.Frames.size(), 1u);
  EXPECT_EQ(line.printer.Frames[0].Command, "\x08\x03");
  // Built by length, because a literal of zero bytes would compare as an empty string.
  EXPECT_EQ(line.printer.Frames[0].Extension, std::string(2, '\0'));
  EXPECT_TRUE(line.printer.Frames[0].Fields.empty());

  // The delay is measured on the simulated clock, so its 50 ticks can be compared exactly. A null
  // progress bar is accepted.
  std::int64_t start = line.clock->Ticks();
  line.facade->MakeDelay(nullptr);
  EXPECT_EQ(line.clock->Ticks() - start, 50);
  Bar bar;
  line.facade->MakeDelay(&bar);
  EXPECT_EQ(bar.full, 1);
}

}  // namespace
}  // namespace fiscal_test
