// The company settings reloaded after the configuration screen's save, on
// an installed demo company: built on a copy without touching the program's
// settings, equal to what a new login loads from the same row, and applied
// whole with system message 14.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/startup/login_settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/startup_fixture.h"

namespace startup_test {
namespace {

// Each test follows the path of the configuration screen: EditRow stores a change in the row,
// Reload builds new settings from it, and ApplyCompanySettings makes them the program's own.
class SettingsReloadTest : public StartupTest {
 protected:
  // The main block must succeed before the tables are opened. They stay open for the whole test,
  // because EditRow and Reload use the configuration row and the currency table without opening
  // them. The last call fills Settings() as a login does, which gives the reload its starting
  // point.
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_TRUE(KelvoMainBlock(components, {}));
    tables().SistemaOpenFiles();
    tables().BancosOpenFiles();
    InitVariablesGLobales(tables(), false);
  }
  // Closes the bank tables while the base fixture is still up; the base cleans up last.
  void TearDown() override {
    tables().BancosCloseFiles();
    StartupTest::TearDown();
  }
  TStartupTables& tables() { return components.Tables(); }

  // Posts the change to the first row and leaves Settings() alone, so a test sees nothing new
  // until it calls Reload.
  void EditRow(const std::function<void(nuxtor::TNUXTORTable&)>& edit) {
    nuxtor::TNUXTORTable& row = tables().F_CONFIGINIT();
    row.First();
    row.Edit();
    edit(row);
    row.Post();
  }
  // Refreshes before reading, so the row is the one last posted. The current Settings() goes in as
  // the base, and whatever the row does not decide is carried over from it.
  TKelvoSettings Reload(bool currency_control) {
    nuxtor::TNUXTORTable& row = tables().F_CONFIGINIT();
    row.Refresh();
    row.First();
    return ReloadCompanySettings(row, &tables().FM_MONEDAS(), currency_control, Settings());
  }
};

TEST_F(SettingsReloadTest, CaptionNamesAndStatisticsTitles) {
  const TKelvoSettings before = Settings();

  EditRow([](nuxtor::TNUXTORTable& c) { c.FieldByName("NameComision")->SetAsString("Bonos:"); });
  TKelvoSettings next = Reload(true);
  EXPECT_EQ(Settings(), before);  // nothing applied yet
  EXPECT_EQ(next.NameComision, "Bonos:");
  // The colon stays in the caption but is dropped in the titles: "Bonos:" gives "Bonos" + " Venta
  // $".
  EXPECT_EQ(next.TitVendedores[3], "Bonos Venta $");
  EXPECT_EQ(next.TitVendedores[4], "Bonos Cobranza $");
  EXPECT_EQ(next.TitVendedores[5], "Total Bonos $");
  EXPECT_EQ(next.TitCategoria[8], "Total Bonos $");
  EXPECT_EQ(next.TitDepositos[8], "Total Bonos $");
  ApplyCompanySettings(next);
  EXPECT_EQ(Settings(), next);

  // A colon alone (or blanks) keeps the program's caption.
  for (const char* blank : {":", "  ", " : "}) {
    EditRow([blank](nuxtor::TNUXTORTable& c) { c.FieldByName("NameComision")->SetAsString(blank); });
    // By now "Bonos:" has been applied, so equality with Settings() shows that a blank caption
    // keeps the current one and does not go back to an earlier default.
    EXPECT_EQ(Reload(true), Settings()) << '"' << blank << '"';
  }

  // Titles are cut to 25 characters; message 14 takes the stock name
  // without its colon.
  const std::string thirty(30, 'X');
  EditRow([&thirty](nuxtor::TNUXTORTable& c) {
    c.FieldByName("NameComision")->SetAsString(thirty);
    c.FieldByName("NameExistencia")->SetAsString("Stock:");
  });
  ApplyCompanySettings(Reload(true));
  EXPECT_EQ(Settings().NameComision, thirty);
  // Thirty letters already exceed the limit, so the suffix " Venta $" is lost entirely. Below,
  // "Total " takes 6 of the 25 characters and leaves 19 for the name. The caption itself keeps all
  // 30.
  EXPECT_EQ(Settings().TitVendedores[3], std::string(25, 'X'));
  EXPECT_EQ(Settings().TitVendedores[5], "Total " + std::string(19, 'X'));
  EXPECT_EQ(Settings().TitMonedas[8], "Total " + std::string(19, 'X'));
  EXPECT_EQ(Settings().NameExistencia, "Stock:");
  EXPECT_EQ(KelvoMessageString()[14], "0Los Productos compuestos y Servicios no manejan Stock");
}

TEST_F(SettingsReloadTest, PriceNamesAndLocalCurrency) {
  EditRow([](nuxtor::TNUXTORTable& c) {
    // With all six names blank, the first price alone gets a default name; the other five stay
    // empty.
    for (int i = 1; i <= 6; ++i) c.FieldByName("NOMBRE_PRECIO" + std::to_string(i))->SetAsString("");
    c.FieldByName("MONEDA_DEFECTO")->SetAsString("77");
  });
  const TKelvoSettings before = Settings();
  // Without the currency control the local currency stays, whatever the row.
  TKelvoSettings next = Reload(false);
  EXPECT_EQ(next.PreciosInv[0], "Precio 1");
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(next.PreciosInv[i], "");
  EXPECT_EQ(next.CodigoMonedaLocal, before.CodigoMonedaLocal);
  EXPECT_EQ(next.MonedaLocal, before.MonedaLocal);
  // With it, an unknown code is dropped as at login.
  next = Reload(true);
  EXPECT_EQ(next.CodigoMonedaLocal, "");
  EXPECT_EQ(next.MonedaLocal, before.MonedaLocal);
}

TEST_F(SettingsReloadTest, EqualsANewLoginOfTheSameRowExceptPeriodDescriptions) {
  // Changed in memory and not in the row, so finding it after the reload proves that period
  // descriptions come from the base settings.
  Settings().PeriodosDescription[30] = "Editado sin guardar";
  EditRow([](nuxtor::TNUXTORTable& c) {
    c.FieldByName("NOMBRE_PRECIO1")->SetAsString("");
    c.FieldByName("NOMBRE_PRECIO2")->SetAsString("Detal");
    c.FieldByName("NameFleteVenta")->SetAsString("Transporte:");
    c.FieldByName("IMPUESTO1")->SetAsString("IVA 16");
    c.FieldByName("ACTIVAR_IMPUESTO2")->SetAsBoolean(true);
    c.FieldByName("DECIMALESXDEFECTO")->SetAsInteger(3);
    c.FieldByName("AUTOCODECLIENTE")->SetAsBoolean(true);
    c.FieldByName("ESTADANO2000")->SetAsString("2027");
    c.FieldByName("REDONDEOVENTAS")->SetAsString("2");
    c.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(EncodeDate(2027, 1, 1));
    c.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(EncodeDate(2027, 12, 31));
  });
  const TKelvoSettings reloaded = Reload(true);
  EXPECT_EQ(reloaded.PeriodosDescription[30], "Editado sin guardar");
  EXPECT_EQ(reloaded.TitClientes[6], "Transporte $");
  // The row stores the rounding as text, "2", and the settings hold it as a number.
  EXPECT_EQ(reloaded.MasterRedondeoVta, 2);
  ApplyCompanySettings(reloaded);
  // Copied before the login below can rebuild the messages, so the final comparison sets the
  // reload's text against the login's.
  const std::string message = KelvoMessageString()[14];

  InitVariablesGLobales(tables(), false);
  TKelvoSettings login = Settings();
  // The login replaces the unsaved description. Copying the reloaded ones over removes the one
  // permitted difference, and the rest must then be equal as a whole.
  login.PeriodosDescription = reloaded.PeriodosDescription;
  EXPECT_TRUE(login == reloaded);
  EXPECT_EQ(KelvoMessageString()[14], message);
}

}  // namespace
}  // namespace startup_test
