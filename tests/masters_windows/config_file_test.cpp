// The company configuration screen on a demo company, offscreen, by keys:
// price names closed up, the period dates checked, the default currency
// locked while masters exist, the legal-person types from the company's
// file, period descriptions from their editor, the save refused when
// another station changed what it writes (but not for a counter a posting
// drew), and a failure after the post leaving row and settings as before.
#include "masters/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "core/date_time.h"
#include "core/edit_rules.h"
#include "core/path_mapper.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "printing/windows/mod_est_form.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/series_form.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

constexpr const char* kMessage82 = "La fechas de inicio y final para el período actual no son válidas.";

// Another station writes field args[1] of the company row: text args[2],
// or with args[3] "+1" the integer moved on by one (a posting's counter).
KELVO_SCENARIO(config_row_written) {
  ChildCompany company(args.at(0));
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  company.modules->SistemaFiles.Openfiles(table, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                          &company.modules->SistemaFiles.qzDataBaseI, true);
  if (!table.FindKey({Variant(std::string())})) return 2;
  table.Edit();
  nuxtor::TField* field = table.FieldByName(args.at(1));
  if (args.size() > 3 && args[3] == "+1") {
    field->SetAsInteger(field->AsInteger() + 1);
  } else {
    field->SetAsString(args.at(2));
  }
  table.Post();
  return 0;
}

// A screen whose reload fails once the row is posted.
class FailingReload : public TConfigFile {
 public:
  using TConfigFile::TConfigFile;
  TKelvoSettings ReloadParametros() override { throw std::runtime_error("Lectura de la configuración fallida."); }
};

class ConfigFileTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    Settings().ActiveUserName = "ADMIN";
  }
  void CreateConfig() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TConfigFile>(m); });
  }
  TConfigFile& Config() { return As<TConfigFile>(); }
  void Modify() {
    Click(6);
    ASSERT_EQ(screen->Operacion, 2);
  }
  // Replaces the edit's text by keys (an empty text clears it).
  void TypeOver(const std::string& edit, const QString& text) {
    QLineEdit* control = Edit(edit.c_str());
    ASSERT_NE(control, nullptr) << edit;
    control->setFocus();
    control->selectAll();
    QTest::keyClick(control, Qt::Key_Delete);
    QTest::keyClicks(control, text);
    QTest::keyClick(control, Qt::Key_Return);
  }
  void SetDates(TDateTime start, TDateTime end) {
    TypeOver("EditFechaInicioperiodo", start > 0 ? QString::fromStdString(DateEntryText(start)) : QString());
    TypeOver("EditFechaFinalperiodo", end > 0 ? QString::fromStdString(DateEntryText(end)) : QString());
  }
  nuxtor::TNUXTORTable& Row() {
    nuxtor::TNUXTORTable& table = Open("SSistema");
    EXPECT_TRUE(table.FindKey({Variant(std::string())}));
    return table;
  }
  std::string Stored(const std::string& field) { return Row().FieldByName(field)->AsString(); }
  void Clear(const std::string& table_name) {
    nuxtor::TNUXTORTable& table = Open(table_name);
    while (!table.IsEmpty()) {
      table.First();
      table.Delete();
    }
  }
};

TEST_F(ConfigFileTest, PriceNamesCloseUpAndReachTheProgramAtOnce) {
  CreateConfig();
  Modify();
  TypeOver("EditNombrePrecio1", "Detal");
  TypeOver("EditNombrePrecio2", "");
  TypeOver("EditNombrePrecio3", "Mayor");
  for (int level = 4; level <= 6; ++level) TypeOver("EditNombrePrecio" + std::to_string(level), "");
  TypeOver("EditNamecomision", "Bonos:");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(screen->Operacion, 0);
  EXPECT_EQ(Stored("NOMBRE_PRECIO1"), "Detal");
  EXPECT_EQ(Stored("NOMBRE_PRECIO2"), "Mayor");
  for (int level = 3; level <= 6; ++level) EXPECT_EQ(Stored("NOMBRE_PRECIO" + std::to_string(level)), "");
  EXPECT_EQ(Settings().PreciosInv[0], "Detal");
  EXPECT_EQ(Settings().PreciosInv[1], "Mayor");
  EXPECT_EQ(Settings().TitVendedores[3], "Bonos Venta $");
  EXPECT_EQ(KelvoMessageString()[14], "0Los Productos compuestos y Servicios no manejan Existencia");

  // Six empty names are stored as "Precio 1".
  Modify();
  for (int level = 1; level <= 6; ++level) TypeOver("EditNombrePrecio" + std::to_string(level), "");
  Click(8);
  EXPECT_EQ(Stored("NOMBRE_PRECIO1"), "Precio 1");
  EXPECT_EQ(Settings().PreciosInv[0], "Precio 1");
}

TEST_F(ConfigFileTest, PeriodDatesAreCheckedBeforeAnythingIsStored) {
  CreateConfig();
  const TKelvoSettings before = Settings();
  const TDateTime first = EncodeDate(2027, 3, 1), last = EncodeDate(2027, 3, 31);
  struct Case {
    TDateTime start, end;
  };
  for (const Case& c : {Case{last, first}, Case{0, last}, Case{first, 0}}) {
    Modify();
    TypeOver("EditNombrePrecio1", "Cambiado");
    SetDates(c.start, c.end);
    prompts.clear();
    Click(8);
    EXPECT_EQ(prompts, std::vector<std::string>{kMessage82});
    EXPECT_EQ(screen->Operacion, 2);  // still modifying, the entries kept
    EXPECT_EQ(Edit("EditNombrePrecio1")->text(), "Cambiado");
    EXPECT_NE(Stored("NOMBRE_PRECIO1"), "Cambiado");
    EXPECT_EQ(Settings(), before);
    Click(2);
  }
  Modify();
  SetDates(first, first);
  prompts.clear();
  Click(8);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(Settings().FechaInitPeriodo, Settings().FechaFinPeriodo);
  EXPECT_EQ(Row().FieldByName("FECHA_FINALPERIODO")->AsDateTime(), first);
}

TEST_F(ConfigFileTest, DefaultCurrencyLockedWhileMastersExist) {
  CreateConfig();
  Modify();
  QWidget* currency = screen->findChild<QWidget*>("EditMonedaDefecto");
  ASSERT_NE(currency, nullptr);
  EXPECT_FALSE(currency->isEnabled());  // the demo has products
  Click(2);
  screen.reset();

  for (const char* table : {"Sproveedor", "Sclientes", "Sinventario", "Sbancos"}) Clear(table);
  CreateConfig();
  Modify();
  EXPECT_TRUE(screen->findChild<QWidget*>("EditMonedaDefecto")->isEnabled());
}

TEST_F(ConfigFileTest, LegalPersonTypesFromTheCompanysFile) {
  const TKelvoSettings& s = Settings();
  const std::string fiscal = ResolvePath(s.DATABASEPATH + s.DATAPATH + s.PATHFISCAL);
  std::filesystem::create_directories(fiscal);
  std::ofstream(fiscal + "/SPersRetencion.TXT") << "1#Persona Jur\xED" "dica#PJ\r\n2#Persona Natural#PN\r\n";
  CreateConfig();
  auto* combo = screen->findChild<QComboBox*>("EditTipoPersonajuridica");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "Persona Jurídica");
  EXPECT_EQ(combo->itemText(1), "Persona Natural");

  // A file saved as UTF-8 is read as it is.
  screen.reset();
  std::ofstream(fiscal + "/SPersRetencion.TXT", std::ios::trunc) << "1#Señor Jurídico#PJ\n";
  CreateConfig();
  combo = screen->findChild<QComboBox*>("EditTipoPersonajuridica");
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), "Señor Jurídico");
}

TEST_F(ConfigFileTest, PeriodDescriptionsUsedAtOnceAndStoredWithTheNextSave) {
  CreateConfig();
  const std::string stored_before = Stored("DESCRIPCIONPERIODOS");
  Modify();
  OnModal<TKelvoModEst>([](TKelvoModEst& editor) {
    editor.LabelMes[0]->setText("Enero actual");
    QTest::mouseClick(editor.B_Aceptar, Qt::LeftButton);
  });
  Click(11);
  EXPECT_EQ(Settings().PeriodosDescription[24], "Enero actual");
  answers = {mrYes};
  Click(2);  // the screen cancelled: the row keeps its descriptions
  EXPECT_EQ(Stored("DESCRIPCIONPERIODOS"), stored_before);
  EXPECT_EQ(Settings().PeriodosDescription[24], "Enero actual");

  Modify();
  OnModal<TKelvoModEst>([](TKelvoModEst& editor) {
    editor.LabelMes[1]->setText("Febrero");
    QTest::mouseClick(editor.B_Aceptar, Qt::LeftButton);
  });
  Click(11);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const std::vector<uint8_t> bytes = Row().FieldByName("DESCRIPCIONPERIODOS")->AsBytes();
  ASSERT_EQ(bytes.size(), 1476u);
  EXPECT_EQ(bytes[24 * 41], 12);
  EXPECT_EQ(std::string(bytes.begin() + 24 * 41 + 1, bytes.begin() + 24 * 41 + 13), "Enero actual");
  EXPECT_EQ(bytes[25 * 41], 7);
}

TEST_F(ConfigFileTest, AnotherStationsSaveRefusesThisOneButAPostingDoesNot) {
  CreateConfig();
  Modify();
  Type("EditNombrePrecio1", "Mio");
  ASSERT_EQ(kelvo_test::RunScenario("config_row_written", {folder, "NOMBRE_PRECIO2", "De otro"}), 0);
  Click(8);
  EXPECT_EQ(prompts, std::vector<std::string>{kMessage44});
  EXPECT_EQ(screen->Operacion, 2);
  EXPECT_EQ(Edit("EditNombrePrecio1")->text(), "Mio");
  EXPECT_EQ(Stored("NOMBRE_PRECIO2"), "De otro");
  EXPECT_NE(Stored("NOMBRE_PRECIO1"), "Mio");
  answers = {mrYes};
  Click(2);

  // A posting draws an invoice number meanwhile: the save goes through and
  // keeps the drawn counter.
  Modify();
  const int32_t counter = Row().FieldByName("NO_FACTURA")->AsInteger();
  Type("EditNombrePrecio1", "Mio");
  ASSERT_EQ(kelvo_test::RunScenario("config_row_written", {folder, "NO_FACTURA", "", "+1"}), 0);
  prompts.clear();
  Click(8);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Stored("NOMBRE_PRECIO1"), "Mio");
  EXPECT_EQ(Row().FieldByName("NO_FACTURA")->AsInteger(), counter + 1);
}

TEST_F(ConfigFileTest, FailedReloadLeavesRowAndSettingsAsBefore) {
  Create([](TKelvoDataModules& m) { return std::make_unique<FailingReload>(m); });
  const TKelvoSettings before = Settings();
  const std::string stored = Stored("NOMBRE_PRECIO1");
  Modify();
  Type("EditNombrePrecio1", "Nunca");
  Click(8);
  EXPECT_EQ(errors, std::vector<std::string>{"Lectura de la configuración fallida."});
  EXPECT_EQ(screen->Operacion, 2);
  EXPECT_EQ(Edit("EditNombrePrecio1")->text(), "Nunca");
  EXPECT_EQ(Stored("NOMBRE_PRECIO1"), stored);
  EXPECT_EQ(Settings(), before);
}

// A number the field cannot hold (the amount decimals are a small integer)
// is refused by name, not stored as nothing: the company would go on with
// amounts of no decimals at all.
TEST_F(ConfigFileTest, ANumberTheFieldCannotHoldIsRefusedAndNothingIsStored) {
  CreateConfig();
  const TKelvoSettings before = Settings();
  Modify();
  TypeOver("EditDecimalesxdefecto", "9999999");
  Click(8);
  EXPECT_EQ(errors, std::vector<std::string>{"El campo Decimales montos : debe contener un dato válido."});
  EXPECT_EQ(screen->Operacion, 2) << "still modifying";
  EXPECT_EQ(Stored("DECIMALESXDEFECTO"), "2");
  EXPECT_EQ(Settings(), before);
  // Put right, it saves.
  errors.clear();
  TypeOver("EditDecimalesxdefecto", "3");
  Click(8);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Stored("DECIMALESXDEFECTO"), "3");
  EXPECT_EQ(Settings().DecimalAllowMto, 3);
}

TEST_F(ConfigFileTest, OwnButtonsOpenTheirWindows) {
  CreateConfig();
  // One row edited in place: nothing to browse, search, add or delete.
  for (int tag : {0, 1, 4, 5, 7}) {
    QToolButton* button = screen->ToolButton(tag);
    EXPECT_TRUE(button == nullptr || !button->isVisible()) << tag;
  }
  Modify();
  OnModal<TKelvoAjusteSeriesForm>([](TKelvoAjusteSeriesForm& series) {
    series.SetTipoSerie(2);
    QTest::mouseClick(series.B_Salir, Qt::LeftButton);
  });
  Click(10);
  OnModal<TKelvoDescuentosClientes>([](TKelvoDescuentosClientes& discounts) {
    EXPECT_EQ(discounts.windowTitle(), "Descuento pronto pago clientes ");
    discounts.reject();
  });
  Click(9);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Row().FieldByName("TIPOSERIE")->AsInteger(), 2);
  // Outside modify mode the screen's own buttons wait.
  EXPECT_FALSE(screen->ToolButton(10)->isEnabled());
}

}  // namespace
