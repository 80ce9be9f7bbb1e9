// The upgrade of the company the program has open, on a demo company made
// older (no recorded version, the balances code narrower): the login's
// window lists the plan and runs it with the program's tables closed and
// open again afterwards; file maintenance runs it before its repairs.
#include <filesystem>
#include <memory>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/maintenance/file_maintenance.h"
#include "core/maintenance/structure_upgrade.h"
#include "core/schema/company_installer.h"
#include "core/shell/estructura_form.h"
#include "core/station_presence.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "tests/core/schema_upgrade_fixture.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using schema_upgrade_test::FieldLength;
using schema_upgrade_test::Rows;

class EstructuraFormTest : public CompanyShellTest {
 protected:
  void BeforeModules() override { schema_upgrade_test::MakeOlder(Data()); }
  void SetUp() override {
    CompanyShellTest::SetUp();
    Settings().Nombre_Empresa = "Comercial Demostración, C.A.";
    // The program's own station is present, as after its start.
    ASSERT_TRUE(ProgramPresence().Enter(Data()));
    fixed_rows = Rows(Data(), "SFixed");
  }
  void TearDown() override {
    ProgramPresence().Leave();
    CompanyShellTest::TearDown();
  }

  std::string Data() const { return dir.File("Kelvo") + "/Empre001/Data"; }

  std::vector<schema_upgrade_test::Row> fixed_rows;
};

TEST_F(EstructuraFormTest, ListsThePlanAndUpgradesWithTheProgramsTablesClosed) {
  ASSERT_TRUE(ProgramCompanyNeedsUpgrade());
  TKelvoEstructuraForm form(modules->SistemaFiles);
  form.show();
  form.FormCreate();
  EXPECT_EQ(form.windowTitle().toStdString(), "Actualizar la estructura de datos");
  EXPECT_EQ(form.ListaCambios->toPlainText().toStdString(),
            "Empre001\\Data\\SFixed: ampliar el campo FX_CODIGO de 30 a 50");

  QTest::mouseClick(form.B_Actualizar, Qt::LeftButton);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Estructura de datos actualizada."});
  EXPECT_EQ(FieldLength(Data(), "SFixed", "FX_CODIGO"), 50);
  EXPECT_EQ(schema_upgrade_test::Only(Rows(Data(), "SFixed"), schema_upgrade_test::FieldNames(fixed_rows)), fixed_rows);
  EXPECT_THAT(form.ListaCambios->toPlainText().toStdString(),
              ::testing::HasSubstr("Estructura de datos de Comercial Demostración, C.A. actualizada: 1 tabla."));
  EXPECT_FALSE(form.B_Actualizar->isEnabled());
  // The program goes on: its settings table is open again, its station
  // present, and the company needs nothing more.
  EXPECT_TRUE(modules->SistemaFiles.F_CONFIGINIT.Active());
  EXPECT_EQ(CountStations(Data()), 1);
  EXPECT_FALSE(ProgramCompanyNeedsUpgrade());
}

TEST_F(EstructuraFormTest, FileMaintenanceUpgradesBeforeItRepairs) {
  TMaintenanceView silent;
  TFileMaintenance maintenance(modules->SistemaFiles, modules->InventarioFiles, silent);
  TMaintenanceSelection selection;
  selection.Groups[0] = true;
  EXPECT_TRUE(maintenance.Iniciar(selection));
  EXPECT_EQ(FieldLength(Data(), "SFixed", "FX_CODIGO"), 50);
  EXPECT_FALSE(ProgramCompanyNeedsUpgrade());
}

}  // namespace
