// What the fiscal window's query, clock and rate pages say to a printer,
// worked out by hand from the printers' protocols: report parameters, the
// 12-hour clock both ways, the Bematech rate list and the BMC/Factory
// set-up commands.
#include "fiscal/windows/fiscal_queries.h"

#include <gtest/gtest.h>

#include "core/shell/app_exception.h"

namespace {

TEST(FiscalQueriesTest, ReportParametersByDatesAndZNumbers) {
  const TDateTime desde = EncodeDate(2025, 3, 1);
  const TDateTime hasta = EncodeDate(2025, 3, 14);
  // Dates go as day, month and two-digit year: 1 March 2025 is 010325. The same two dates make up
  // the BMC summary after its prefix.
  EXPECT_EQ(BematechPorFechas(desde, hasta), "010325140325I");
  // Z numbers are padded to six digits, so 5 and 12 become 000005 and 000012.
  EXPECT_EQ(BematechPorNumerosZ(5, 12), "000005000012I");
  EXPECT_EQ(BMCResumen('M', desde, hasta), "I2M010325140325");
  EXPECT_EQ(BMCResumen('S', desde, hasta), "I2S010325140325");
  EXPECT_EQ(BMCPorNumerosZ(5, 12), "I3A000005000012");
  // This family takes the year with four digits, so each date is eight characters long.
  EXPECT_EQ(VMaxPeriodo('1', desde, hasta), "W10103202514032025");
  EXPECT_EQ(VMaxPeriodo('2', desde, hasta), "W20103202514032025");
}

TEST(FiscalQueriesTest, TheClockBetweenTwelveAndTwentyFourHours) {
  const struct {
    const char* text;
    bool pm;
    int hour;
    int minute;
  } typed[] = {{"12:30", true, 12, 30}, {"12:30", false, 0, 30}, {"01:15", true, 13, 15}, {"11:59", false, 11, 59}};
  // Twelve is the odd case: 12:30 P.M. stays 12, while 12:30 A.M. is hour 0. Other P.M. hours gain
  // 12, as 01:15 does to become 13.
  for (const auto& c : typed) {
    SCOPED_TRACE(std::string(c.text) + (c.pm ? " P.M." : " A.M."));
    const THoraFiscal hora = HoraDeControles(c.text, c.pm);
    EXPECT_EQ(hora.Hora, c.hour);
    EXPECT_EQ(hora.Minuto, c.minute);
  }
  // Refused are blanks, an hour outside 1 to 12, minute 60, a missing colon and a minute of one
  // digit.
  for (const char* bad : {"  :30", "13:00", "00:10", "12:60", "1230", "12:3"}) {
    SCOPED_TRACE(bad);
    try {
      HoraDeControles(bad, true);
      // This is reached only if the text was taken without an exception.
      ADD_FAILURE() << "accepted";
    } catch (const ErrorMessages& error) {
      EXPECT_STREQ(error.what(), "Hora no válida.");
    }
  }
  const struct {
    int hour;
    int minute;
    const char* text;
    bool pm;
  } shown[] = {{23, 5, "11:05", true}, {0, 40, "12:40", false}, {12, 0, "12:00", true}, {9, 7, "09:07", false}};
  // The way back must agree with the one above: hour 0 shows as 12 A.M., hour 12 as 12 P.M., and
  // hour 9 gets its leading zero.
  for (const auto& c : shown) {
    SCOPED_TRACE(c.text);
    const THoraControles controles = ControlesDeHora(c.hour, c.minute);
    EXPECT_EQ(controles.Texto, c.text);
    EXPECT_EQ(controles.PM, c.pm);
  }
}

TEST(FiscalQueriesTest, BematechRatesAreReadAsBCDBytesAndSentAsWholeAndHundredths) {
  // Count 2 (0x02), then 8.05 (0x08 0x05) and 16.00 (0x16 0x00).
  const std::string reply = "006002008005022000";
  // Each byte arrives as three decimal digits. 022 is byte 0x16, whose hex digits are read as 16,
  // and the 000 after it makes 16,00.
  EXPECT_EQ(LeerAlicuotasBematech(reply, ','), (std::vector<std::string>{"8,05", "16,00"}));
  // A value that does not convert ends the list.
  EXPECT_EQ(LeerAlicuotasBematech("006002008005x22000", ','), (std::vector<std::string>{"8,05"}));
  // No reply gives an empty list, not an error.
  EXPECT_TRUE(LeerAlicuotasBematech("", ',').empty());
  const std::vector<std::string> list = {"8,05", "basura", "16,00"};
  // Rates are compared by value, so 16 matches "16,00", and the text that does not convert is
  // passed over without ending the search.
  EXPECT_TRUE(ExisteAlicuota(list, Currency::Parse("16"), ','));
  EXPECT_FALSE(ExisteAlicuota(list, Currency::Parse("12"), ','));
  EXPECT_EQ(AlicuotaBematech(Currency::Parse("12.5")), "1250");
  // Further decimals are cut, not rounded: 8.057 gives 0805, where rounding would give 0806.
  EXPECT_EQ(AlicuotaBematech(Currency::Parse("8.057")), "0805");
}

TEST(FiscalQueriesTest, BMCTaxRatesAndTitles) {
  // The rate of 12 goes as 1200. The 8 is passed in but sent as zeros, because the fourth argument
  // is false; in the next call it is true and 0800 appears.
  EXPECT_EQ(TasasBMC(true, true, Currency::Parse("12"), false, true, Currency::Parse("8")), "PT112001000010000");
  EXPECT_EQ(TasasBMC(true, true, Currency::Parse("12"), true, true, Currency::Parse("8")), "PT112001080010000");
  EXPECT_EQ(TasasBMC(true, false, Currency::Parse("12"), false, false, Currency()), "PT100001000010000");

  // The cut is at 14 characters of the printer's text, where é is the single byte E9. The expected
  // literal is split because a "b" right after \xE9 would be read as another hex digit.
  EXPECT_EQ(FString("Tarjeta de Débito larga", 14), "Tarjeta de D\xE9" "b");
  EXPECT_EQ(FString("Cheque", 14), "Cheque        ");

  // The names start at position 1: "Vale" is there and entry 0 is left blank.
  const std::vector<std::string> no_monetaria = {"", "Vale", "Bono", "Cupón", "Puntos"};
  const auto bmc = TitulosFormasDePago(4, "I.V.A.", "I.V.A.", "Flete", false, no_monetaria);
  ASSERT_EQ(bmc.size(), 20u);
  EXPECT_EQ(bmc.front().Comando, "PK000Vtas.I.V.A.   ");
  EXPECT_EQ(bmc[9].Comando, "PK106Efectivo      ");
  EXPECT_EQ(bmc[15].Comando, "PK112Cup\xF3n         ");
  // The accented letter counts as one character, so nine blanks complete the 14.
  EXPECT_EQ(bmc.back().Comando, "PK116Mto. Cancelado");
  for (const auto& title : bmc) EXPECT_FALSE(title.Forzado);

  const auto factory = TitulosFormasDePago(5, "I.V.A.", "I.V.A.", "Flete", true, no_monetaria);
  ASSERT_EQ(factory.size(), 14u);
  EXPECT_EQ(factory.front().Comando, "PE01Cancelado     ");
  // Within the list for model 5 the mark differs by title: the first is forced and the last is
  // not.
  EXPECT_TRUE(factory.front().Forzado);
  EXPECT_EQ(factory[4].Comando, "PE05Vale          ");
  EXPECT_EQ(factory.back().Comando, "PE14Transferencias");
  EXPECT_FALSE(factory.back().Forzado);
}

TEST(FiscalQueriesTest, QueryListsAndTheirSpecialItemsByFamily) {
  const struct {
    int model;
    std::size_t items;
    const char* first;
    int z_item;
    // A z_item of -1 is a family with no query by Z number; no position equals it, so each item
    // must answer false.
    int audit_item;
  } cases[] = {{7, 7, "Reporte por día.", 4, 6},   {3, 8, "Reporte por día.", 1, 5}, {5, 8, "Resumen de Ventas", 2, 7},
               {9, 4, "Períodos Mensuales", -1, 3}, {13, 8, "Reporte por día.", 4, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const auto list = ListaDeConsultas(c.model);
    ASSERT_EQ(list.size(), c.items);
    EXPECT_EQ(list[0], c.first);
    // Every position is asked, so a second item answering true would fail as well as a wrong one.
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      EXPECT_EQ(ConsultaPorNumeroZ(c.model, i), i == c.z_item) << i;
      EXPECT_EQ(ConsultaDeAuditoria(c.model, i), i == c.audit_item) << i;
    }
  }
  EXPECT_EQ(ListaDeConsultas(13)[2], "Corte X");
  // This item stands after the audit, which for model 13 is at position 6 and not at the end.
  EXPECT_EQ(ListaDeConsultas(13)[7], "Cancelar Ticket Fiscal Abierto");
}

}  // namespace
