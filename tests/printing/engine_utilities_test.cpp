/*
 * Checks the helpers that turn a label's name and hint into what is printed: numbers and list
 * parts cut from text, marks that change amounts, masks and dates, filter and tax-discount rules,
 * and memo text split into line slots. Most tests build a LayoutComponent in memory and compare
 * the helper's answer, so no print job runs. Format settings and Settings() are shared by the
 * whole process, so a test sets the ones it depends on before calling.
 */
#include "printing/engine_utilities.h"

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

LayoutComponent LabelWith(const QString& caption, const QString& hint = {}) {
  LayoutComponent label;
  label.Caption = caption;
  label.Hint = hint;
  return label;
}

TEST(EngineUtilitiesTest, NamePartsAndFields) {
  // The second argument counts underscores from 1, and the answer is the number after that
  // underscore: the 2nd gives 1, the 3rd gives 23. A missing underscore, letters or an empty part
  // give 0.
  EXPECT_EQ(FindUnderScore("LABEL_7_1_23", 2), 1);
  EXPECT_EQ(FindUnderScore("LABEL_7_1_23", 3), 23);
  EXPECT_EQ(FindUnderScore("LABEL_7_1_23", 4), 0);
  // The number is kept in one byte: 300 - 256 = 44.
  EXPECT_EQ(FindUnderScore("LABEL_1_0_300", 3), 44);
  EXPECT_EQ(FindUnderScore("LABEL_1_x_3", 2), 0);
  EXPECT_EQ(FindUnderScore("LABEL_1__3", 2), 0);
  // An index past the end answers the last part, and a part reading NONE counts as empty.
  EXPECT_EQ(GetString("A;B;C", 5, u';'), "C");
  EXPECT_EQ(GetString("A;B;C", 2, u';'), "B");
  EXPECT_EQ(GetString("NONE;B", 1, u';'), "");
  EXPECT_EQ(VerifyCadena(""), "0");
  EXPECT_EQ(SinInterrogacion("??x"), "?x");
}

TEST(EngineUtilitiesTest, MarksChangeAmountsAndDatesAndStayInTheHint) {
  ResetFormatSettings();
  // The "/" hint cuts the cents without rounding, so 1234.99 becomes 1234, and the mask loses its
  // decimals to match.
  LayoutComponent whole = LabelWith("Label_1_0_5", "/");
  EXPECT_EQ(GetRealMonto(whole, Currency::Parse("1234.99")), Currency::Parse("1234"));
  EXPECT_EQ(GetRealMask(whole, "%16.2N"), "%16.0N");
  LayoutComponent plain = LabelWith("Label_1_0_5");
  EXPECT_EQ(GetRealMonto(plain, Currency::Parse("1234.99")), Currency::Parse("1234.99"));

  const TDateTime march5 = EncodeDate(2021, 3, 5);
  // ConvertFecha rewrites the hint it is given, so the label must be a variable: "x@y" keeps just
  // its mark.
  LayoutComponent words = LabelWith("Label_1_0_2", "x@y");
  EXPECT_EQ(ConvertFecha(words, march5), "05 de marzo  de  2021");
  EXPECT_EQ(words.Hint, "@");
  // COPY1,2 takes two characters from position 1 of 25/12/2021. The name is matched in either
  // case, and without a start position the date stays whole.
  LayoutComponent copy = LabelWith("COPY1,2");
  EXPECT_EQ(ConvertFecha(copy, EncodeDate(2021, 12, 25)), "25");
  EXPECT_EQ(ProcesarLaFecha(LabelWith("copy4,2"), "25/12/2021"), "12");
  EXPECT_EQ(ProcesarLaFecha(LabelWith("COPY,2"), "25/12/2021"), "25/12/2021");
  EXPECT_EQ(ProcesarLaFecha(LabelWith("Label_1_0_2"), "25/12/2021"), "25/12/2021");

  LayoutComponent memo;
  memo.Class = ComponentClass::Memo;
  memo.Lines << "a";
  CleanDataMemo(memo);
  EXPECT_TRUE(memo.Lines.isEmpty());
}

TEST(EngineUtilitiesTest, FilterChecksAndTaxDiscount) {
  // A blank first text matches anything; otherwise spaces at the ends and case are ignored. A
  // false flag rejects even equal texts.
  EXPECT_TRUE(CheckOtro("  ", "X", true));
  EXPECT_TRUE(CheckOtro(" abc ", "ABC", true));
  EXPECT_FALSE(CheckOtro("abc", "abd", true));
  EXPECT_FALSE(CheckOtro("abc", "abc", false));

  Settings().DecimalAllowMto = 2;
  RegEncOperacion header;
  RegItemsProducto line;
  line.PrecioSinDescuento = Curr("123.45");
  EXPECT_EQ(GetDescuentoIVA(1, header, line), Currency());
  header.Total_DctoIVA_Alicuota = Curr("3");
  // Mode 0 answers the header's figure as it is, while mode 1 takes it as a percentage of the
  // line's price.
  EXPECT_EQ(GetDescuentoIVA(0, header, line), Curr("3"));
  EXPECT_EQ(GetDescuentoIVA(1, header, line), Curr("3.70"));  // 3.7035 to the cent
  EXPECT_EQ(GetDescuentoIVA(2, header, line), Currency());
  EXPECT_EQ(GetPuntosIVA(header, 1), Currency());
  auto none = std::unique_ptr<std::vector<TNodoDetalleGuiaDespacho>>();
  EXPECT_EQ(CountListaRetenciones(none), 0);
  auto guide = std::make_unique<std::vector<TNodoDetalleGuiaDespacho>>(2);
  EXPECT_EQ(CountListaRetenciones(guide), 2);
  // False empties the vector but keeps it; true also releases the pointer.
  DisposeNodosDetalleGuia(guide, false);
  ASSERT_TRUE(guide);
  EXPECT_TRUE(guide->empty());
  DisposeNodosDetalleGuia(guide, true);
  EXPECT_FALSE(guide);
}

}  // namespace

TEST(EngineUtilitiesTest, MemoTextFillsTheLineSlots) {
  ArrayDetalle lines{};
  // A leftover from an earlier document, which GetMemo has to clear.
  lines[5] = "viejo";
  // CR LF, a lone CR and a lone LF each end a line. Blank lines take no slot, and the 120
  // characters are cut to 100.
  GetMemo("Calle 1\r\n\r\n   \rPiso 2\n" + std::string(120, 'x'), lines);
  EXPECT_EQ(lines[0], "Calle 1");
  EXPECT_EQ(lines[1], "Piso 2");
  EXPECT_EQ(lines[2], std::string(100, 'x'));
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[5], "");
  std::string many;
  for (int n = 0; n < 30; ++n) many += "l" + std::to_string(n) + "\n";
  GetMemo(many, lines);
  EXPECT_EQ(lines[20], "l20");
}
