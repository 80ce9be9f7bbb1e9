// The rules of the fiscal set-up page without a display: the cheque digits
// both ways, what each model enables, the cheque lists, and the controls to
// and from the station record with their limits.
#include "fiscal/windows/station_setup.h"

#include <gtest/gtest.h>

namespace {

// Checks the set-up page's rules as plain functions over structs, with no widgets. A model number
// decides which options count and which cheque lists are offered; the controls are then written to
// the station record under its limits and read back. The cheque options travel as one digit
// string: print flag, not-endorsable flag, then the five spacings, so 1, 0 and {2, 0, 5, 1, 3}
// give "1020513". A spacing of -1 is written as 0. Reading goes from left to right and stops at
// the first non-digit.
TEST(StationSetupTest, ChequeDigitsAreBuiltAndReadUntilANonDigit) {
  TOpcionesCheque opciones;
  opciones.Imprimir = true;
  opciones.NoEndosable = false;
  opciones.Espacios = {2, 0, 5, 1, 3};
  EXPECT_EQ(TConfiguracionEstacion::StringCheques(opciones), "1020513");
  opciones.Espacios = {-1, -1, -1, -1, -1};  // lists without a selection
  EXPECT_EQ(TConfiguracionEstacion::StringCheques(opciones), "1000000");

  TOpcionesCheque leidas;
  TConfiguracionEstacion::LeerStringCheques("1020513", "Caracas", 7, leidas);
  EXPECT_TRUE(leidas.Imprimir);
  EXPECT_FALSE(leidas.NoEndosable);
  EXPECT_EQ(leidas.Espacios, (std::array<int, 5>{2, 0, 5, 1, 3}));
  EXPECT_EQ(leidas.Ciudad, "Caracas");

  // A character that is not a digit ends the reading: the rest, the city
  // included, keeps what it had.
  TOpcionesCheque parcial;
  parcial.Ciudad = "Antes";
  parcial.Espacios = {4, 4, 4, 4, 4};
  // The two leading 1s set the flags before the '-' stops the reading, so NoEndosable becomes true
  // while the spacings stay at 4.
  TConfiguracionEstacion::LeerStringCheques("11-2", "Después", 7, parcial);
  EXPECT_TRUE(parcial.NoEndosable);
  EXPECT_EQ(parcial.Espacios, (std::array<int, 5>{4, 4, 4, 4, 4}));
  EXPECT_EQ(parcial.Ciudad, "Antes");
}

// Options overlap between models: 5 has BMCDirect, Columnas80 and Flag21 together, while 0 has
// none. The cheque lists vary too, with ten entries for model 11 against six for model 7, whose
// fifth title is empty.
TEST(StationSetupTest, EachModelEnablesItsOwnOptionsAndChequeLists) {
  const struct {
    int model;
    bool cheque, bmc, columns80, hasar, discount, flag21;
  } cases[] = {{0, false, false, false, false, false, false}, {1, true, false, false, false, false, false},
               {3, false, false, false, false, true, false},  {4, false, true, false, false, false, false},
               {5, false, true, true, false, false, true},    {9, false, false, true, false, false, false},
               {10, false, false, false, true, false, false}, {11, true, true, false, false, false, true},
               {12, false, true, false, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const TReglasModelo reglas = TConfiguracionEstacion::Reglas(c.model);
    EXPECT_EQ(reglas.ConfCheque, c.cheque);
    EXPECT_EQ(reglas.BMCDirect, c.bmc);
    EXPECT_EQ(reglas.Columnas80, c.columns80);
    EXPECT_EQ(reglas.Hasar, c.hasar);
    EXPECT_EQ(reglas.DescuentoParcial, c.discount);
    EXPECT_EQ(reglas.Flag21, c.flag21);
  }
  EXPECT_EQ(TConfiguracionEstacion::EntradasCheque(11).size(), 10u);
  EXPECT_EQ(TConfiguracionEstacion::EntradasCheque(7).size(), 6u);
  EXPECT_EQ(TConfiguracionEstacion::EntradasCheque(7).back(), "Lineas de Separacion : 5");
  EXPECT_EQ(TConfiguracionEstacion::TitulosCheques(11)[4], "Cantidad y Fecha :");
  EXPECT_EQ(TConfiguracionEstacion::TitulosCheques(7)[4], "");
  EXPECT_EQ(ModelosImpresoraFiscal().size(), 14u);
  EXPECT_EQ(ModelosImpresoraFiscal()[7], "Epson PF-220");
}

// Values beyond a field's limit are cut or clamped, not refused: the 20-letter serial keeps 15
// letters, the 30-letter city keeps 25, and a description width of 300 becomes 255. "100.9" loses
// its fraction rather than rounding up, and "-3" becomes 0.
TEST(StationSetupTest, ControlsToTheRecordKeepTheFieldsLimits) {
  TControlesEstacion c;
  c.Modelo = 7;
  c.Puerto = 1;
  c.Serial = "ABCDEFGHIJKLMNOPQRST";
  c.NumeroFiscal = "100.9";
  c.ReporteZ = "-3";
  c.Caracteres = "40";
  c.MaxDescripcion = "300";
  c.Flag21 = 3;     // disabled for model 7
  c.Hasar = true;   // disabled for model 7
  c.Cheques.Imprimir = true;
  c.Cheques.Espacios = {2, 0, 5, 1, 3};
  c.Cheques.Ciudad = std::string(30, 'x');
  c.PasswordCorteZ = true;
  RegNodoEstacion r;
  // Set beforehand to show that writing the controls changes the given record in place and leaves
  // fields outside the page alone.
  r.ClienteDefecto = "C001";  // not a field of the page
  TConfiguracionEstacion::ARegistro(c, r);
  EXPECT_EQ(r.ModeloImpresoraFiscal, 7);
  EXPECT_EQ(r.PortFiscal, 1);
  EXPECT_EQ(r.SerialPrinterFiscal, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(r.ProximoNumeroFiscal, 100);
  EXPECT_EQ(r.ProximoReporteZ, 0);
  EXPECT_EQ(r.AnchoPrinter, 40);
  EXPECT_EQ(r.AnchoDescripcion, 255);
  // An option the model does not enable is stored as off even when its control holds a value, so 3
  // becomes 0 here.
  EXPECT_EQ(r.TipoFlag21, 0);
  EXPECT_FALSE(r.HasarLaser);
  EXPECT_EQ(r.StringCheques, "1020513");
  EXPECT_EQ(r.StringCiudad, std::string(25, 'x'));
  // The PasswordCorteZ control is stored in ModifyRifName, and reading the record back fills the
  // control from it.
  EXPECT_TRUE(r.ModifyRifName);
  EXPECT_EQ(r.ClienteDefecto, "C001");

  // And back: the controls show what was stored.
  const TControlesEstacion back = TConfiguracionEstacion::AControles(r);
  EXPECT_EQ(back.Modelo, 7);
  EXPECT_EQ(back.Serial, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(back.NumeroFiscal, "100");
  EXPECT_EQ(back.Cheques.Espacios, (std::array<int, 5>{2, 0, 5, 1, 3}));
  EXPECT_TRUE(back.PasswordCorteZ);

  // The same controls under other models: Hasar is still true from above and is now stored,
  // because model 10 enables it. Model 5 does the same for Flag21, which keeps its 3.
  c.Modelo = 10;
  c.Flag21 = 3;
  TConfiguracionEstacion::ARegistro(c, r);
  EXPECT_TRUE(r.HasarLaser);
  c.Modelo = 5;
  TConfiguracionEstacion::ARegistro(c, r);
  EXPECT_EQ(r.TipoFlag21, 3);
}

// Empty text is admitted, so a control can be cleared while typing. Signs, points and spaces are
// refused even where the number would fit, as with "+1". The maximum itself is allowed: 255 passes
// and 256 does not. 2147483648 is one past the 32-bit maximum, and the twenty nines exceed 64 bits
// too, so the range check must not let a long number wrap round into range.
TEST(StationSetupTest, AWholeNumberControlHoldsOnlyDigitsWithinItsRange) {
  const struct {
    const char* text;
    std::int32_t maximum;
    bool admitted;
  } cases[] = {{"", 255, true},           {"0", 255, true},          {"255", 255, true},
               {"256", 255, false},       {"999", 255, false},       {"2147483647", 2147483647, true},
               {"2147483648", 2147483647, false}, {"9999999999", 2147483647, false},
               {"99999999999999999999", 2147483647, false},         {"-1", 255, false},
               {"+1", 255, false},        {"1.5", 255, false},       {"1 000", 2147483647, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TConfiguracionEstacion::EnteroAdmitido(c.text, c.maximum), c.admitted);
  }
}

}  // namespace
