// Field formatting for fiscal commands.
#include "core/text_codec.h"
#include "tests/fiscal/fiscal_fixture.h"

namespace fiscal_test {
namespace {

// These tests call a bare driver, with no port and no simulated printer, so they cover what it
// does with text and amounts before anything is sent. The formatting reads RegEstacion at the time
// of the call, which is why a test can switch the model or a flag between two calls on the same
// driver. The helpers build on each other: filtered text keeps its TABs, ProcesaElString breaks
// lines at them, and amounts go through RealToIF into fields of fixed width.
class FieldFormatTest : public FiscalTest {
 protected:
  TPrinter_Fiscal driver;
};

TEST_F(FieldFormatTest, RealToIFWritesTheFieldsOfEachKind) {
  struct Case {
    int model;
    int flag21;
    bool general;
    char kind;
    const char* amount;
    const char* field;
  };
  // Kind, model and flags together set the width and the implied decimals. P under model 1 has
  // eight integer digits and two decimals, so 12.5 becomes 0000001250. For H under model 5 the
  // flag moves the decimals inside ten digits: 12.99 keeps one under flag 3 (129) and none under
  // flag 4 (12), while 1.5 gets four under flag 2 (15000).
  const Case cases[] = {
      {1, 0, false, 'P', "12.5", "0000001250"},
      {1, 0, false, 'I', "16", "1600"},
      {1, 0, false, 'C', "2", "00002000"},
      {1, 0, false, 'X', "3.25", "03250000"},
      {5, 0, false, 'G', "7.5", "00000000000007,50"},
      {11, 0, false, 'G', "7.5", "0000000007,50"},
      {11, 0, false, 'J', "1.2345", "0000001,234"},  // decimals are cut, not rounded
      {7, 0, false, 'P', "123456789", "012345678900"},
      {1, 0, false, 'P', "0.0001", "0000000000"},    // never exponent notation
      {1, 0, false, 'P', "0", "0000000000"},
      {1, 0, false, 'A', "5", "000000000500"},
      {1, 0, true, 'A', "5", "00000000000500"},
      {1, 0, true, 'V', "5", "000000000500"},
      {5, 3, false, 'H', "12.99", "0000000129"},
      {5, 4, false, 'H', "12.99", "0000000012"},
      {5, 2, false, 'H', "1.5", "0000015000"},
      {5, 5, false, 'C', "1", "00000000000001000"},
      {5, 4, false, 'T', "12", "000000000012"},
      {5, 5, false, 'F', "3", "0000000000000300"},
      {1, 0, false, 'W', "3", "00000300"},
      {1, 0, false, 'Z', "3", "0003000"},
  };
  for (const Case& c : cases) {
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(c.model);
    RegEstacion.TipoFlag21 = static_cast<std::uint8_t>(c.flag21);
    RegEstacion.AllowComandoGeneral = c.general;
    EXPECT_EQ(driver.RealToIF(c.kind, Curr(c.amount)), c.field) << c.kind << " " << c.amount;
  }
}

TEST_F(FieldFormatTest, RealToIFRefusesAmountsItsFieldCannotHold) {
  // The limit belongs to the model: the same 123456789 fits the twelve-digit P field of model 7 in
  // the table above.
  RegEstacion.ModeloImpresoraFiscal = 1;
  // Nine integer digits in an eight-digit field used to lose the first one.
  EXPECT_FALSE(driver.CabeEnCampo('P', Curr("123456789")));
  EXPECT_THROW(driver.RealToIF('P', Curr("123456789")), ECampoFiscalError);
  // This is the largest amount for the field, all ten digits being 9. CabeEnCampo lets a caller
  // ask first instead of catching the exception.
  EXPECT_TRUE(driver.CabeEnCampo('P', Curr("99999999.99")));
  // A minus sign inside a zero-padded field is no amount a printer reads.
  EXPECT_THROW(driver.RealToIF('P', Curr("-12.5")), ECampoFiscalError);
  EXPECT_THROW(driver.RealToIF('I', Curr("100")), ECampoFiscalError);
}

TEST_F(FieldFormatTest, FiltersLeaveOnlyPlainPrintableText) {
  // FiltrarString works on Windows-1252 bytes and FilterCaracter on UTF-8, so the same words are
  // given to each in its own encoding.
  std::string bytes = Utf8ToWin1252("Camión Ñandú");
  EXPECT_EQ(driver.FiltrarString(false, bytes), "Camion Nandu");
  EXPECT_EQ(driver.FilterCaracter(false, "Camión Ñandú"), "Camion Nandu");

  // Letters without a replacement, here ü and Á, are dropped like the euro sign. FilterCaracter
  // removes the TAB as well, while FiltrarString keeps it as a line break.
  EXPECT_EQ(driver.FilterCaracter(false, "a\tb~\x01ü€Á"), "ab~");
  EXPECT_EQ(driver.FiltrarString(false, "a\tb~\x01"), "a\tb~");
  // With the flag set punctuation goes too, but the space stays.
  EXPECT_EQ(driver.FilterCaracter(true, "Niño #12, S.A."), "Nino 12 SA");
  EXPECT_EQ(driver.FiltrarString(true, "x\ty-z"), "x\tyz");
}

TEST_F(FieldFormatTest, ProcesaElStringSplitsAtWidthOrTab) {
  driver.ProcesaElString(42, "", std::string(100, 'x'));
  ASSERT_EQ(driver.ListaProcesoString.size(), 3u);
  EXPECT_EQ(driver.GetTextoLista(0).size(), 42u);
  EXPECT_EQ(driver.GetTextoLista(1).size(), 42u);
  EXPECT_EQ(driver.GetTextoLista(2).size(), 16u);
  // An index past the end gives an empty text, so callers can ask for more lines than there are.
  EXPECT_EQ(driver.GetTextoLista(3), "");

  // The prefix only narrows the first line and is not stored in the list. After the TAB, the 13
  // letters split into 10 and 3.
  driver.ProcesaElString(10, "PRE:", "  abc\tdefghijklmnop\t\t  \tqr  ");
  // First line 10 - 4 = 6 wide: "abc" before the TAB; then lines of 10;
  // blank lines are skipped.
  EXPECT_EQ(driver.ListaProcesoString, (std::vector<std::string>{"abc", "defghijklm", "nop", "qr"}));

  // A prefix as wide as the line still lets the text through.
  driver.ProcesaElString(3, "LONG", "abcdef");
  // One character is the least the first line takes, and the following lines have the full width
  // of 3.
  EXPECT_EQ(driver.ListaProcesoString, (std::vector<std::string>{"a", "bcd", "ef"}));
}

TEST_F(FieldFormatTest, SmallConversions) {
  EXPECT_EQ(TPrinter_Fiscal::STB("01000001"), 0x41);
  // Characters fill the byte from its highest bit. Whatever is not 1 counts as 0, and so do the
  // missing positions: 10100000.
  EXPECT_EQ(TPrinter_Fiscal::STB("1x1"), 0xA0);
  EXPECT_EQ(TPrinter_Fiscal::ConvertToBit(false, 0xA5), "10100101");
  EXPECT_EQ(TPrinter_Fiscal::Relleno("12", 5), "00012");
  // Relleno pads but does not cut, so a text that is too long passes whole.
  EXPECT_EQ(TPrinter_Fiscal::Relleno("123456", 5), "123456");
  EXPECT_EQ(TPrinter_Fiscal::EliminandoSeparadores("1.234,56 Bs"), "123456");
  EXPECT_EQ(TPrinter_Fiscal::AlReves("abc"), "cba");
  EXPECT_EQ(TPrinter_Fiscal::SelectSubString(2, '/', "a/b/c"), "b");
  // Parts are counted from 1, and a number past the end gives the last part.
  EXPECT_EQ(TPrinter_Fiscal::SelectSubString(5, '/', "a/b/c"), "c");
  EXPECT_EQ(TPrinter_Fiscal::CharNuevaLinea(), '\t');
}

TEST_F(FieldFormatTest, GetCharImpresionFiscalPicksTheIndexOfTheLastMatch) {
  std::vector<TNodoReduccionFiscal> scale(3);
  scale[0].MontoDcto = Curr("2");
  // The part before the slash is used for sales and the one after it for returns.
  scale[0].IndexFactory = "!/d";
  scale[1].MontoDcto = Curr("4");
  scale[1].IndexFactory = "\"/e";
  // Only the earlier of the two entries for 4 has this index. Model 13 must still give an empty
  // text, because the search does not fall back from the last match.
  scale[1].IndexEpsonNew = "3";
  scale[2].MontoDcto = Curr("4");
  scale[2].IndexFactory = "#/f";
  struct Case {
    bool devolucion;
    int model;
    const char* reduction;
    const char* result;
  };
  // The default D is for a reduction that no entry matches, such as 3, or for a missing scale. A
  // match without a usable index gives an empty text instead.
  const Case cases[] = {
      {false, 5, "4", "#"}, {true, 5, "4", "f"}, {false, 5, "2", "!"},  {false, 5, "3", "D"},
      {false, 5, "0", "D"}, {false, 13, "4", ""},  // last match has no index for model 13
      {false, 1, "4", ""},  // no index text for the classic models
  };
  for (const Case& c : cases)
    EXPECT_EQ(driver.GetCharImpresionFiscal(c.devolucion, &scale, c.model, Curr(c.reduction), "D"), c.result)
        << c.model << " " << c.reduction;
  EXPECT_EQ(driver.GetCharImpresionFiscal(false, nullptr, 5, Curr("4"), "D"), "D");
}

TEST_F(FieldFormatTest, PaymentLinesForEachColumn) {
  RegEstacion.No_Monetaria[2] = "Cesta Ticket";
  int lookups = 0;
  // The callback fills the name and returns false for a code it does not know. Counting before the
  // test makes every request visible.
  driver.LeerFormaPago = [&](int code, std::string& name) {
    ++lookups;
    if (code != 15) return false;
    name = "Pago Movil";
    return true;
  };
  AFormadePago pagos;
  pagos[0].TipoPago = 0;
  pagos[0].MontoPago = Curr("1234.5");
  pagos[1].TipoPago = 1;
  pagos[1].Detalle = "Banco X 001";
  pagos[1].MontoPago = Curr("10");
  // Code 81 takes its text from No_Monetaria[2].
  pagos[2].TipoPago = 81;
  pagos[2].Detalle = "ref";
  pagos[2].MontoPago = Curr("3");
  pagos[3].TipoPago = 15;
  pagos[3].OrigenPago = 1;
  pagos[3].Detalle = "0412";
  pagos[3].MontoPago = Curr("2");
  pagos[4].TipoPago = 5;  // no text for this kind
  pagos[4].MontoPago = Curr("9");
  pagos[5].TipoPago = 3;
  pagos[5].MontoPago = Currency();  // no amount, no line

  // The spacing is part of the expected text: an empty detail leaves a trailing space here, but
  // not in the Olivetti column, which also omits the cheque's detail. A balance of 0.004 would
  // print as 0.00 and gets no line, whereas 5 does.
  EXPECT_EQ(driver.LineasFormasDePago(TColumnaPagos::Clasica, pagos, Curr("0.004")),
            (std::vector<std::string>{"1,234.50 Efectivo ", "10.00 Cheque Banco X 001", "3.00 Cesta Ticket ref",
                                      "2.00Pago Movil 0412"}));
  EXPECT_EQ(driver.LineasFormasDePago(TColumnaPagos::Olivetti, pagos, Curr("5")),
            (std::vector<std::string>{"1,234.50 Efectivo", "10.00 Cheque", "3.00 Cesta Ticket ref",
                                      "2.00Pago Movil 0412", "5.00 Saldo Documento "}));
  EXPECT_EQ(driver.LineasFormasDePago(TColumnaPagos::EpsonNueva, pagos, Currency())[3], "2.00  Pago Movil 0412");
  // Three calls with code 15 needed one request, and code 5 was not asked for at all. The cache
  // keeps the code, a TAB and the name.
  EXPECT_EQ(lookups, 1);  // the name is cached after the first lookup
  EXPECT_EQ(driver.ListaOtrosPago, std::vector<std::string>{"15\tPago Movil"});
}

TEST_F(FieldFormatTest, FooterKeepsTheDueTextMemoLinesAndDocumentNumber) {
  driver.FillLineasPiePagina({"uno", "  ", "dos"}, 42, "Vence: 01/04/2025");
  EXPECT_EQ(driver.DetallePieFiscal[0], "Vence: 01/04/2025");
  EXPECT_EQ(driver.DetallePieFiscal[1], "uno");
  EXPECT_EQ(driver.DetallePieFiscal[2], "dos");
  // The number is padded to eight digits, and 26 spaces bring the line to 40 characters.
  EXPECT_EQ(driver.DetallePieFiscal[3], std::string(26, ' ') + "QZDOC:00000042");
  EXPECT_EQ(driver.DetallePieFiscal[4], "");

  std::vector<std::string> memo;
  for (int i = 1; i <= 21; ++i) memo.push_back("linea " + std::to_string(i) + std::string(120, 'x'));
  driver.FillLineasPiePagina(memo, 42, "vence");
  EXPECT_EQ(driver.DetallePieFiscal[0], "vence");
  EXPECT_EQ(driver.DetallePieFiscal[20].substr(0, 9), "linea 20x");
  EXPECT_EQ(driver.DetallePieFiscal[20].size(), 100u);

  // With this flag the document number line is left out. An empty due text takes no slot, so the
  // memo starts at 0, and the empty slot 1 shows that the previous, longer footer was cleared.
  RegEstacion.ActivarNoDctoFiscal = true;
  driver.FillLineasPiePagina({"uno"}, 42, "");
  EXPECT_EQ(driver.DetallePieFiscal[0], "uno");
  EXPECT_EQ(driver.DetallePieFiscal[1], "");
}

}  // namespace
}  // namespace fiscal_test
