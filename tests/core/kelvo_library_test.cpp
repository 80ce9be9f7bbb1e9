/*
 * Checks shared helper functions for money, text, times and small lookups, mostly by running
 * tables of inputs against exact expected results. Several results depend on process-wide state,
 * so the tests count on the starting values the fixture gives and change the settings, the number
 * format or the replaceable clock and random source before the calls concerned. Order inside a
 * test therefore matters: a setting changed halfway holds for the calls after it. Money is
 * compared as Currency, a whole number of ten-thousandths, so expected amounts are exact to the
 * fourth decimal.
 */
#include "core/kelvo_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <vector>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

class KelvoLibraryTest : public CoreTest {};

TEST_F(KelvoLibraryTest, TruncDecimalAllowRoundsOnlyTwoOrThreeDecimals) {
  struct Case {
    bool is_amount;
    const char* value;
    int decimals;
    bool round;
    const char* expected;
  };
  // Rounding goes half away from zero, so -1.235 at two decimals gives -1.24, and it may carry
  // into the whole part: 1.9999 gives 2. With the round flag off the digits are cut towards zero.
  // A count of -1 keeps no decimals, while 0 asks the settings for the count.
  const Case cases[] = {
      {true, "1.235", 2, true, "1.24"},    {true, "-1.235", 2, true, "-1.24"},
      {true, "1.234", 2, true, "1.23"},    {true, "1.239", 1, true, "1.2"},
      {true, "1.2399", 4, true, "1.2399"}, {true, "1.239", 2, false, "1.23"},
      {true, "1.2345", 3, true, "1.235"},  {true, "-1.2345", 3, true, "-1.235"},
      {true, "1.9999", 2, true, "2"},      {true, "7", 2, true, "7"},
      {true, "1.56", -1, true, "1"},       {true, "0.005", 2, true, "0.01"},
      {true, "-0.004", 2, true, "0"},      {true, "1.999", 0, true, "2"},  // 0 → DecimalAllowMto (2)
      // Just below and at half of the last kept decimal, both signs; a cut
      // without rounding drops even a half.
      {true, "1.2349", 2, true, "1.23"},   {true, "-1.2349", 2, true, "-1.23"},
      {true, "1.2350", 2, false, "1.23"},  {true, "-1.2344", 3, true, "-1.234"},
      {true, "0.0005", 3, true, "0.001"},  {true, "-0.0005", 3, true, "-0.001"},
      // One decimal or none only cut, halves included.
      {true, "1.25", 1, true, "1.2"},      {true, "-1.56", -1, true, "-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncDecimalAllow(c.is_amount, Curr(c.value), c.decimals, c.round), Curr(c.expected))
        << c.value << " with " << c.decimals;
  }
  // Different counts for quantities and amounts show that the first argument picks the setting:
  // false takes the one decimal, true the three.
  Settings().DecimalAllowCtd = 1;
  Settings().DecimalAllowMto = 3;
  EXPECT_EQ(TruncDecimalAllow(false, Curr("1.99"), 0, true), Curr("1.9"));   // quantity: 1 decimal, cut
  EXPECT_EQ(TruncDecimalAllow(true, Curr("1.2345"), 0, true), Curr("1.235"));
  // The ends of the Currency range: cut alike, and a rounding step that
  // cannot be held leaves the value as it was.
  const Currency highest = Currency::FromScaled(INT64_MAX);  // …5807
  const Currency lowest = Currency::FromScaled(INT64_MIN);   // …5808
  // Two decimals keep whole hundreds of the scaled number, so the last digits 5807 become 5800,
  // which is 7 less. The lowest value ends in 5808 and moves up by 8, towards zero.
  EXPECT_EQ(TruncDecimalAllow(true, highest, 2, false), Currency::FromScaled(INT64_MAX - 7));
  EXPECT_EQ(TruncDecimalAllow(true, lowest, 2, false), Currency::FromScaled(INT64_MIN + 8));
  // Three decimals keep whole tens. The last digit 7 would round 5807 up to 5810, past the highest
  // value, and the 8 of the lowest would likewise pass the other end.
  EXPECT_EQ(TruncDecimalAllow(true, highest, 3, true), highest);
  EXPECT_EQ(TruncDecimalAllow(true, lowest, 3, true), lowest);
}

TEST_F(KelvoLibraryTest, CompareNumberIsTolerantForEqualityAndRoundsForOrder) {
  struct Case {
    double n1, n2;
    uint8_t operation;
    bool expected;
  };
  // Operations 0 and 1 test equal and unequal with a tiny tolerance: 1.000001 equals 1, but 1.004
  // does not. The order operations round to two decimals first, so 1.004 is not greater than 1
  // while 1.005 becomes 1.01 and is. For 3 and 5 a tie after rounding is enough. One pair can thus
  // be unequal under 0 and still tie under 5.
  const Case cases[] = {
      {1.004, 1.0, 0, false},  {1.004, 1.0, 3, true},       {1.004, 1.0, 5, true},
      {1.004, 1.0, 2, false},  {1.0, 1.000001, 0, true},    {1.0, 1.000001, 1, false},
      {1.005, 1.0, 2, true},   {-1.005, -1.0, 4, true},     {0.1 + 0.2, 0.3, 0, true},
      {2.0, 1.0, 4, false},    {1.0, 2.0, 9, true},         {1e300, 1.0, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNumber(c.n1, c.n2, c.operation), c.expected) << c.n1 << " op " << int(c.operation) << " " << c.n2;
  }
  EXPECT_TRUE(CompareNumber(Curr("1.004"), Curr("1"), 5));
  EXPECT_FALSE(CompareNumber(Curr("1.004"), Curr("1"), 0));
}

TEST_F(KelvoLibraryTest, CentralBankRounding) {
  struct Case {
    double amount;
    int decimals;
    const char* expected;
  };
  // The rounding has two steps, first to five decimals and then to those asked for. 2.344995
  // becomes 2.34500 and then 2.35, while 2.3449949 becomes 2.34499 and then 2.34. A single step
  // would give 2.34 for both.
  const Case cases[] = {
      {2.345, 2, "2.35"},    {-2.345, 2, "-2.35"}, {2.3449, 2, "2.34"},     {2.344995, 2, "2.35"},
      {2.3449949, 2, "2.34"}, {0.005, 2, "0.01"},  {1.15, 1, "1.2"},        {-0.0049, 2, "0"},
      {1234567.895, 2, "1234567.9"}, {2.5, 0, "3"}, {1.23456, 4, "1.2346"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedondeoBancoCentraVzla(c.amount, c.decimals), Curr(c.expected)) << c.amount;
    // The Currency overload is tried only where four decimals hold the amount. 2.344995 would lose
    // its last digits on the way in and no longer be the same case.
    if (Currency::FromDouble(c.amount).ToDouble() == c.amount) {
      EXPECT_EQ(RedondeoBancoCentraVzla(Currency::FromDouble(c.amount), c.decimals), Curr(c.expected)) << c.amount;
    }
  }
  // Here the second step cuts instead of rounding: 2.3449999 becomes 2.34500 and is cut to 2.34.
  EXPECT_DOUBLE_EQ(DelimitarBCV(2.3449999, 2), 2.34);
  EXPECT_DOUBLE_EQ(DelimitarBCV(2.344996, 3), 2.345);  // five-decimal rounding first
  // The first step gives -7.12346; the cut then drops the 6, where rounding would have given
  // -7.1235.
  EXPECT_DOUBLE_EQ(DelimitarBCV(-7.123456, 4), -7.1234);
}

TEST_F(KelvoLibraryTest, ConversionByTheCentralBankRule) {
  struct Case {
    double factor;
    const char* amount;
    const char* expected;
  };
  // The amount is divided by the factor and the quotient rounded to two decimals. A factor of 0
  // gives 0 instead of a division by zero.
  const Case cases[] = {
      {0, "100", "0"},
      {4.3, "100", "23.26"},          // 23.2558…
      {36.5412, "1000", "27.37"},     // 27.3663…
      {8, "0.2", "0.03"},             // 0.025 rounds away from zero
      {8, "-0.2", "-0.03"},
      {100000, "1234567.89", "12.35"},
      {0.001, "1.2345", "1234.5"},
      {1e-30, "1000000", "0"},        // the quotient cannot be held
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConversionBancoCentraVzla(c.factor, Curr(c.amount)), Curr(c.expected)) << c.amount << " / " << c.factor;
  }
  // The argument is only a fallback: once the settings hold a factor of their own, as below, that
  // one is returned.
  EXPECT_DOUBLE_EQ(GetFactorReconversion(5), 5);
  Settings().FactorReconversion = 100000;
  EXPECT_DOUBLE_EQ(GetFactorReconversion(5), 100000);
}

TEST_F(KelvoLibraryTest, SafeDivisionAndBounds) {
  EXPECT_EQ(DivCero(1.0, 0.0), 0);
  EXPECT_EQ(DivCero(Curr("1"), Currency()), Currency());
  EXPECT_EQ(DivCero(Curr("1"), Curr("3")), Curr("0.3333"));
  EXPECT_EQ(NoNegative(-1.0, 0.0), 0);
  EXPECT_EQ(NoNegative(Curr("2"), Curr("1")), Curr("2"));
  EXPECT_EQ(NoZero(0.0, 5.0), 5);
  // The smallest amount above zero is kept, so the test is for exact zero, without a tolerance.
  EXPECT_EQ(NoZero(Curr("0.0001"), Curr("5")), Curr("0.0001"));
}

TEST_F(KelvoLibraryTest, ProfitMarginOnPriceOrOnCost) {
  struct Case {
    int32_t calculation;
    uint8_t kind;
    const char* cost;
    const char* price;
    const char* margin;
    const char* expected;
  };
  // Kind 0 finds the price, 1 the margin and 2 the cost, each from the other two. Calculation 0
  // takes the margin on the price: (100 - 80) / 100 is 20%, and back again 80 / (1 - 0.20) is 100.
  // Calculation 1 takes it on the cost: 20 / 80 is 25%, and 80 * 1.25 is 100. An unknown kind or
  // calculation gives 0.
  const Case cases[] = {
      {0, 1, "80", "100", "0", "20"},     {1, 1, "80", "100", "0", "25"},
      {0, 0, "80", "0", "20", "100"},     {1, 0, "80", "0", "25", "100"},
      {0, 2, "0", "100", "20", "80"},     {1, 2, "0", "100", "25", "80"},
      {0, 0, "80", "0", "100", "0"},      {1, 2, "0", "100", "-100", "0"},  // no division by zero
      {0, 0, "80", "0", "150", "0"},      {0, 0, "80", "0", "-60", "50"},   // no negative price beyond 100
      {0, 1, "0", "0", "0", "0"},         {0, 1, "5", "0", "0", "100"},
      {1, 1, "0", "5", "0", "-100"},      {0, 1, "1", "3", "0", "66.6667"},
      {1, 1, "3", "1", "0", "-66.6667"},  {0, 7, "1", "1", "1", "0"},
      {2, 1, "80", "100", "0", "0"},
  };
  for (const Case& c : cases) {
    Settings().TipoCalculoUtilidad = c.calculation;
    EXPECT_EQ(GetEsquemaUtilidad(c.kind, Curr(c.cost), Curr(c.price), Curr(c.margin)), Curr(c.expected))
        << "calculation " << c.calculation << " kind " << int(c.kind) << " cost " << c.cost << " price " << c.price;
  }
  Settings().TipoCalculoUtilidad = 0;
  Settings().UtilidadDecimal = 2;
  // The margin is 66.6667 before the setting rounds it to two decimals.
  EXPECT_EQ(GetEsquemaUtilidad(1, Curr("1"), Curr("3"), Currency()), Curr("66.67"));
}

TEST_F(KelvoLibraryTest, TaxableBaseOfATaxInclusiveAmount) {
  // The starting rate is 9%, and the tax is taken out by division: 109 / 1.09 is 100. With 16%
  // below, 100 / 1.16 is 86.2069.
  EXPECT_EQ(ApplyBaseImponible(Curr("109")), Curr("100"));
  Settings().MtoIva1 = Curr("16");
  EXPECT_EQ(ApplyBaseImponible(Curr("100")), Curr("86.2069"));
  Settings().PorcentImpuesto1 = false;
  // With the percentage switched off, the same 16 is a fixed sum taken from the amount: 100 - 16.
  EXPECT_EQ(ApplyBaseImponible(Curr("100")), Curr("84"));
  Settings().Impuesto1 = false;
  EXPECT_EQ(ApplyBaseImponible(Curr("100")), Curr("100"));
}

TEST_F(KelvoLibraryTest, RandomAllowStaysInsideAndRefusesAnEmptyRange) {
  std::vector<int32_t> ranges_asked;
  Environment().Random = [&](int32_t range) {
    ranges_asked.push_back(range);
    return range - 1;  // the largest the source may give
  };
  // Both bounds are excluded. The source is asked for one of 20 - 10 - 1 = 9 numbers, and its
  // answer is added to 11, so the highest draw, 8, gives 19 and the lowest gives 11.
  EXPECT_EQ(RandomAllow(10, 20), 19);
  EXPECT_EQ(RandomAllow(10, 12), 11);
  Environment().Random = [](int32_t) { return 0; };
  EXPECT_EQ(RandomAllow(10, 20), 11);
  EXPECT_EQ(RandomAllow(-5, 0), -4);
  // No whole number lies strictly between: drawing again would never end.
  EXPECT_THROW(RandomAllow(10, 11), std::invalid_argument);
  EXPECT_THROW(RandomAllow(10, 10), std::invalid_argument);
  EXPECT_THROW(RandomAllow(20, 10), std::invalid_argument);
  // Only the first source notes what it is asked, so the list holds just the two calls made before
  // it was replaced.
  EXPECT_EQ(ranges_asked, (std::vector<int32_t>{9, 1}));
}

TEST_F(KelvoLibraryTest, SimulationRefusesWithAMessage) {
  std::vector<std::string> shown;
  // The expectations in here run only if a message is shown; the list of texts proves that it was,
  // and exactly once.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    shown.push_back(text);
    EXPECT_EQ(type, mtConfirmation);
    EXPECT_EQ(buttons, mbOK);
    return mrOk;
  });
  EXPECT_TRUE(VerifySimulacion());
  EXPECT_TRUE(shown.empty());
  Settings().SimulandoBsF = true;
  EXPECT_FALSE(VerifySimulacion());
  EXPECT_EQ(shown, (std::vector<std::string>{"Proceso de simulación activado, operación no disponible."}));
}

TEST_F(KelvoLibraryTest, CaptionAndNumberTexts) {
  // A single ampersand is dropped and a double one becomes one. The result ends in a blank, and
  // the flag turns it to capitals, accented letters included.
  EXPECT_EQ(SinAmpersand("&Facturación", true), "FACTURACIÓN ");
  EXPECT_EQ(SinAmpersand("A&&B", false), "A&B ");
  EXPECT_EQ(SinPuntos("Código:"), "Código");
  EXPECT_EQ(SinPuntos("a:b"), "a:b");
  EXPECT_EQ(SinAsterisco("*cod*igo"), "CODIGO");
  // Only the small accented vowels lose their accent; the capital Ú and the ñ stay.
  EXPECT_EQ(SinAcento("Región Única ñandú á é í ó ú"), "Region Única ñandu a e i o u");
  EXPECT_EQ(TrimI("  a b-c  ", false, '-'), "a b-c");
  // With the flag on, inner blanks and the given character go too; the zero character below names
  // none.
  EXPECT_EQ(TrimI("  a b-c  ", true, '-'), "abc");
  EXPECT_EQ(TrimI(" a b ", true, '\0'), "ab");
  EXPECT_EQ(Right("añoXYZ", 4), "oXYZ");
  EXPECT_EQ(Right("ab", 5), "ab");
  EXPECT_EQ(Fill('-', 3), "---");
  EXPECT_EQ(FormSt("ab", 4), "ab  ");
  EXPECT_EQ(FormSt("abcdef", 3), "abc");
  // The width counts characters, not bytes: ñ takes two bytes in UTF-8 and still gets its blank.
  EXPECT_EQ(FormSt("ñ", 2), "ñ ");
  // A width of 256 gives an empty text instead of a padded one.
  EXPECT_EQ(FormSt("x", 256), "");
  // The three dots count towards the limit of 6, so three letters remain. A text of exactly 6 is
  // left whole.
  EXPECT_EQ(ControlCaption("abcdefgh", 6), "abc...");
  EXPECT_EQ(ControlCaption("abcdef", 6), "abcdef");
  EXPECT_EQ(DefaultNombre("Sin nombre", "  "), "Sin nombre");
  EXPECT_EQ(DefaultNombre("Sin nombre", "Ana"), "Ana");
  EXPECT_EQ(PrimeroNoEmpty(" ", "segundo"), "segundo");
  EXPECT_EQ(AgregarSufijo("_H", true), "_H");
  EXPECT_EQ(AgregarSufijo("_H", false), "");
  EXPECT_EQ(BooleanString(true), "True");
  EXPECT_EQ(GetStringSeparador(2, "a;b;c", ';'), "b");
  // Parts are counted from 1, and a number past the last part gives the last one.
  EXPECT_EQ(GetStringSeparador(5, "a;b;c", ';'), "c");
  EXPECT_EQ(GetStringSeparador(1, "a;b;c", ';'), "a");
  EXPECT_EQ(GetStringSeparador(3, "a;b;c", ';'), "c");
  EXPECT_EQ(EliminarCeros(true, 11, "00001234"), "00001234");
  EXPECT_TRUE(RUC_Valido(0, "R.I.F.", "x"));
  EXPECT_EQ(PictureMaskCombo(), "");
  EXPECT_EQ(GetPallete(123), 123);
}

TEST_F(KelvoLibraryTest, ConvertMaskMakesTypedNumbersPlain) {
  struct Case {
    uint8_t neg_format;
    const char* text;
    uint8_t init;
    const char* expected;
  };
  // A blank text becomes 0 for init 1 and 2 but stays empty for 0. Currency sign, thousands commas
  // and percent sign are dropped, and a minus written as parentheses or at the end moves to the
  // front.
  const Case cases[] = {
      {12, "", 1, "0"},           {12, "  ", 2, "0"},       {12, "", 0, ""},
      {12, "Bs 1,234.50", 0, "1234.50"},  {12, "Bs -1,234.50", 0, "-1234.50"},
      {0, "(Bs1,234.50)", 0, "-1234.50"}, {1, "1,234.50-", 0, "-1234.50"},
      {8, "-1,234.50 Bs", 0, "-1234.50"}, {12, "15%", 0, "15"},
      {12, "1 234", 0, "10234"},
  };
  for (const Case& c : cases) {
    FormatSettings().NegCurrFormat = c.neg_format;
    EXPECT_EQ(Convert_Mask(c.text, c.init), c.expected) << c.text;
  }
}

TEST_F(KelvoLibraryTest, AccountMaskAppliesOnlyWhenConsolidating) {
  Settings().CONTABFORMATO = "99.999";
  EXPECT_EQ(ProcessMascara("12345", true), "12.345");
  EXPECT_EQ(ProcessMascara("12345", false), "12345");
  EXPECT_EQ(ProcessMascara("12", true), "12");  // the mask position lies past the account
  Settings().CONTABFORMATO = "9.9.99";
  // Mask positions count in the text as already marked: the dot at 2 makes 1.234, and the dot at 4
  // then makes 1.2.34.
  EXPECT_EQ(ProcessMascara("1234", true), "1.2.34");
  Settings().CONTABFORMATO = "";
  EXPECT_EQ(ProcessMascara("12345", true), "12345");
}

TEST_F(KelvoLibraryTest, CriptClaveRestoresEveryText) {
  std::string every;
  // The bytes 255 down to 1, which is as long as a text may be. High bytes must wrap round when a
  // key digit is added and come back when it is taken off.
  for (int b = 0; b < 255; ++b) every.push_back(static_cast<char>(255 - b));
  for (const std::string& text : {std::string(), std::string("clave"), std::string(255, '\xFF'), every}) {
    const std::string hidden = CriptClave(+1, text, ClaveCriptografica);
    EXPECT_EQ(hidden.size(), text.size());
    EXPECT_EQ(CriptClave(-1, hidden, ClaveCriptografica), text);
  }
  // Key 123 doubled to "123123": a+1 b+2 c+3 a+1.
  EXPECT_EQ(CriptClave(+1, "abca", 123.9), "bdfb");
  // Text past 255 bytes is cut, so a longer one could not be restored whole.
  EXPECT_EQ(CriptClave(+1, std::string(300, 'a'), 1).size(), 255u);
  // Callers that pass the mode as a byte restore with 255.
  EXPECT_EQ(CriptClave(255, CriptClave(1, every, ClaveCriptografica), ClaveCriptografica), every);
}

TEST_F(KelvoLibraryTest, RightsIndexesAndBalanceFields) {
  // The index is a fixed mapping that no listed kind gives as 3, and transfers and adjustments
  // give 0.
  const std::pair<TOpInventario, int32_t> rights[] = {
      {_Cargos, 1},     {_Descargos, 2},        {_Presupuestos, 4},   {_Ventas, 5},   {_DevVentas, 6},
      {_NEntregaClientes, 7}, {_Pedidos, 8},    {_Apartados, 9},      {_OrdenCompra, 10}, {_Compras, 11},
      {_DevCompras, 12}, {_NEntregaCompras, 13}, {_OrdenServicio, 14}, {_Traslados, 0}, {_Ajustes, 0}};
  for (const auto& [kind, index] : rights) EXPECT_EQ(MathUsersTransaccion(kind), index) << int(kind);
  EXPECT_EQ(GetFieldBancos(0), "FX_COSTOINICIALINV");
  EXPECT_EQ(GetFieldBancos(6), "FX_ULTIMOCORTE");
  EXPECT_EQ(GetFieldBancos(7), "");
}

TEST_F(KelvoLibraryTest, ExternalPicturesFolder) {
  kelvo_test::TempDir dir;
  PathMapper().SetBaseDirectory(dir.path());
  EXPECT_FALSE(ImagenesExternas());
  // Made one level at a time, since mkdir creates no parent folders.
  mkdir(dir.File("Empre001").c_str(), 0755);
  mkdir(dir.File("Empre001/data").c_str(), 0755);
  mkdir(dir.File("Empre001/data/Imagenes").c_str(), 0755);
  EXPECT_TRUE(ImagenesExternas());
}

TEST_F(KelvoLibraryTest, EvaluarHoraConvertsBoundsByHalfOfDay) {
  auto at = [](int hour, int minute) { return EncodeTime(hour, minute, 0, 0); };
  // The clock gives a date with 13:30, while the bounds are bare times, so only the time of day
  // may count. Each bound is followed by its half of the day: 0 before noon, 1 after, which turns
  // 5:00 into 17:00.
  Environment().Now = [&] { return EncodeDate(2026, 3, 7) + at(13, 30); };
  EXPECT_TRUE(EvaluarHora(at(8, 0), at(5, 0), 0, 1));    // 8:00 to 17:00
  EXPECT_FALSE(EvaluarHora(at(8, 0), at(1, 0), 0, 1));   // 8:00 to 13:00
  EXPECT_TRUE(EvaluarHora(at(12, 0), at(1, 30), 0, 1));  // 0:00 to 13:30, both ends included
  EXPECT_TRUE(EvaluarHora(at(12, 0), at(2, 0), 1, 1));   // 12:00 stays noon after noon
  EXPECT_FALSE(EvaluarHora(at(12, 0), at(12, 0), 1, 9)); // noon to noon
  EXPECT_FALSE(EvaluarHora(at(2, 0), at(3, 0), 1, 1));   // 14:00 to 15:00
  // A bound already past noon is not moved on by twelve hours. The range is the single moment
  // 13:30, which holds as both ends are included.
  EXPECT_TRUE(EvaluarHora(at(13, 30), at(13, 30), 7, 7));
}
