/*
 * Changes the shared objects behind Settings(), FormatSettings() and Environment() in place, calls
 * one library function and reads the same objects back. Resetting must restore the defaults,
 * initializing must derive the working date and repair equal separators, and a table path must be
 * joined from the current settings. Values left unset in a test are the fixture's defaults.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "tests/core/core_fixture.h"

class SettingsTest : public CoreTest {};

TEST_F(SettingsTest, ResetRestoresTheDefaults) {
  Settings().DATAPATH = "Empre002\\Data\\";
  Settings().DecimalAllowMto = 4;
  Settings().MtoIva1 = Curr("16");
  ResetSettings();
  EXPECT_EQ(Settings().DATAPATH, "Empre001\\Data\\");
  EXPECT_EQ(Settings().REPORTCONFIGPATH, "EMPRE001\\ConfigR\\");
  EXPECT_EQ(Settings().DecimalAllowMto, 2);
  EXPECT_EQ(Settings().MtoIva1, Curr("9"));
  EXPECT_EQ(Settings().ENCRIPTPASSWORD, "KWQT58470392");
  EXPECT_EQ(Settings().TitDepositos[14], "Transferecias $");
  EXPECT_EQ(Settings().TitCategoria[12], "Descargos $");
}

TEST_F(SettingsTest, LoadFixesTheWorkingDateAndClashingSeparators) {
  // Fixes the clock at 7 March 2026, 10:00, so the expected working date does not depend on the
  // day of the run.
  Environment().Now = [] { return EncodeDate(2026, 3, 7) + EncodeTime(10, 0, 0, 0); };
  Settings().FechaInitPeriodo = "01/01/2026";
  Settings().NamePeriodo = "Enero";
  FormatSettings().DateSeparator = '-';
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = '.';
  InitializeKelvoLibrary();
  // The date is written with the separator set above, and the old period is cleared.
  EXPECT_EQ(Settings().FechaSistema, "07-03-2026");
  EXPECT_EQ(Settings().FechaInitPeriodo, "");
  EXPECT_EQ(Settings().NamePeriodo, "");
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd-MM-yyyy");
  // When both separators are '.', the decimal one stays and the thousands one becomes ','.
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
  EXPECT_EQ(Format("%.2n", {Curr("1234.5")}), "1,234.50");

  // Distinct separators are left as the platform has them.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  InitializeKelvoLibrary();
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
}

TEST_F(SettingsTest, FullTablePath) {
  Settings().DATABASEPATH = "C:\\KELVO\\";
  Settings().PREFIJOINV = "01";
  // The data directory is the default one. Passing true puts PREFIJOINV between the name and the
  // extension; passing false leaves it out.
  EXPECT_EQ(TablePath("SInventario", true), "C:\\KELVO\\Empre001\\Data\\SInventario01.DAT");
  EXPECT_EQ(TablePath("SClientes", false), "C:\\KELVO\\Empre001\\Data\\SClientes.DAT");
}
