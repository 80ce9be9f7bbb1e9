// The layout-built panes of the information windows: what the pane profile
// builds from a test layout (bound controls only, hidden and disabled, on
// the client, broken lines skipped), the hidden leaf buttons, the fiscal
// folder's withholding list, a missing file, and the shipped supplier
// layout counted against its lines.
#include "masters/load_module.h"

#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_shape.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// The temporary stream is destroyed at the end of its statement, so the text is flushed and closed
// before a caller goes on to load the file. Binary mode keeps each \r\n as written. A failed open
// raises nothing here; it would show up only in the later expectations.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each literal is cut after \xf3 because a hex escape takes every hex digit that follows, and the
// d of "digo" is one. Line positions matter too: the button names expected below are made from
// them, so a line added or removed above the [Teclas] entries changes those names.
const char kLayout[] =
    "[Sombra]\r\n#Sombra=1\r\n[Forma]\r\nDCaption=Prueba\r\n1Width=600\r\n[Objetos]\r\n"
    "object Paginas: TPageControl\r\nobject Hoja1: TTabSheet\r\nDCaption=General\r\n"
    "object Codigo: TKelvoEdit, 10, 20, 100, 21, 0, 0, Hoja1, Codigo, FP_CODIGO,\r\n"
    "PTag=1\r\nA=-150\r\nB=15\r\nC=1\r\n9LabelInfo=C\xf3" "digo :\r\nQInfo=C\xf3" "digo\r\n"
    "object Nada1: TKelvoEdit, 10, 50, 100, 21, 0, 0, Hoja1, Nada1, None,\r\nPTag=1\r\n"
    "object Nada2: TCheckBox, 10, 80, 100, 21, 0, 0, Hoja1, Nada2, NONE,\r\n"
    "object Giro: TOvcRotatedLabel, 5, 5, 0, 0, 0, 0, Hoja1, Giro, FP_GIRO,\r\n"
    "object Grupo: TGroupBox, 300, 10, 150, 80, 0, 0, Hoja1, Grupo, FP_GRUPO,\r\n"
    "object Raro: TFooBar, 1, 1, 1, 1, 0, 0, Hoja1, Raro, FP_RARO,\r\n1Width=50\r\n"
    "object Roto: TKelvoEdit, 1, x, 9, 9, 0, 0, Hoja1, Roto, FP_ROTO,\r\n1Width=70\r\n"
    "object Monto: TKelvoNumberEdit, 10, 110, 90, 21, 0, 0, Hoja1, Monto, FP_SALDO,\r\n"
    "1Width=abc\r\n1Height=30\r\n"
    "object Activo: TCheckBox, 10, 170, 100, 21, 0, 0, Hoja1, Activo, FP_STATUS,\r\n"
    "DCaption=Activo\r\n5Enabled=0\r\n"
    "object Tipo: TKelvoEdit, 10, 140, 120, 21, 1, 2, Hoja1, Tipo, fp_tiporetencion,\r\n"
    "HItems=(\r\nNatural\r\nJuridica\r\n)\r\n"
    "[Controles]\r\n[Teclas]\r\n"
    "   0=1,0Anterior\r\n   8=1,1Grabar\r\n   9=1,0Reportes\r\n  10=0,1Descuentos\r\n  11=1,0Productos\r\n";

class LoadModuleTest : public MasterCompanyTest {
 protected:
  // The base runs first because modules comes from it. The pane must exist before it is handed to
  // the module as the parent of the controls.
  void SetUp() override {
    MasterCompanyTest::SetUp();
    pane = std::make_unique<QWidget>();
    module = std::make_unique<TLoadModule>(modules->SistemaFiles);
    module->AfterCreate();
    module->SourceComponent = pane.get();
  }
  // Reverse order of SetUp: the module goes while the pane and its child controls still exist, and
  // the base is torn down last.
  void TearDown() override {
    module->BeforeDestroy();
    module.reset();
    pane.reset();
    MasterCompanyTest::TearDown();
  }
  std::string Data() const { return ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH); }

  std::unique_ptr<QWidget> pane;
  std::unique_ptr<TLoadModule> module;
};

TEST_F(LoadModuleTest, BuildsOnlyBoundControlsHiddenAndDisabledAndTheLeafButtons) {
  // The combo shows the text between the first and second #. The second row has no third part,
  // which checks that the text may also run to the end of the line.
  WriteFile(Data() + "/FISCAL/SPersRetencion.TXT", "1#Persona Natural Residente#PNR\r\n2#Persona Juridica\r\n");
  module->SourceFileText = dir.File("Prueba.SYS");
  WriteFile(module->SourceFileText, kLayout);
  module->LoadComponents();
  // NoLoad is true after a build and false when the file is missing, so this stops the test before
  // it reads an empty list.
  ASSERT_TRUE(module->NoLoad);

  std::vector<std::string> names;
  for (const TNewControl& entry : module->SourceListComponent) {
    names.push_back(entry.Name);
    EXPECT_EQ(entry._Source->parentWidget(), pane.get()) << entry.Name;
    // The pane is never shown, so isVisible would be false whatever the loader did; isHidden tests
    // the control's own state.
    EXPECT_TRUE(entry._Source->isHidden()) << entry.Name;
    EXPECT_FALSE(entry._Source->isEnabled()) << entry.Name;
  }
  // "None" in any case, rotated labels, group boxes, unknown classes,
  // containers and the broken line give nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"Codigo", "Monto", "Activo", "Tipo"}));
  EXPECT_TRUE(pane->findChildren<QLabel*>().isEmpty());
  EXPECT_TRUE(pane->findChildren<TShape*>().isEmpty());
  EXPECT_EQ(pane->findChild<QWidget*>("Raro"), nullptr);

  const TNewControl& codigo = module->SourceListComponent[0];
  EXPECT_EQ(codigo.NameCampo, "FP_CODIGO");
  EXPECT_EQ(codigo.LabelCapt, "Código :");
  EXPECT_EQ(codigo.InfoName, "Código");
  EXPECT_EQ(ComponentTag(codigo._Source), 1);  // tagged editable, still disabled
  // The four numbers after the class are left, top, width and height. The width still being 100
  // also shows that the 1Width=50 and 1Width=70 lines under the skipped Raro and Roto did not land
  // on the last control built before them.
  EXPECT_EQ(codigo._Source->geometry(), QRect(10, 20, 100, 21));
  // The bad width is skipped, the next line taken.
  EXPECT_EQ(module->SourceListComponent[1]._Source->geometry(), QRect(10, 110, 90, 30));

  // Tipo is declared as a TKelvoEdit but becomes a combo box. Its rows come from the fiscal file,
  // not from the Natural and Juridica items in the layout, and its field name is matched in lower
  // case.
  auto* tipo = qobject_cast<QComboBox*>(module->SourceListComponent[3]._Source);
  ASSERT_NE(tipo, nullptr);
  ASSERT_EQ(tipo->count(), 2);
  EXPECT_EQ(tipo->itemText(0), "Persona Natural Residente");
  EXPECT_EQ(tipo->itemText(1), "Persona Juridica");
  EXPECT_EQ(tipo->currentIndex(), 0);

  QToolBar* bar = module->SourceToolBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->objectName(), "PaletaAyuda");
  EXPECT_TRUE(bar->isHidden());
  std::vector<std::tuple<QString, int, bool, QString>> buttons;
  // The name filter leaves out the extension button that QToolBar creates for itself, which is a
  // QToolButton as well.
  for (QToolButton* button : bar->findChildren<QToolButton*>(QRegularExpression("^Button")))
    buttons.emplace_back(button->objectName(), ComponentTag(button), button->isEnabled(), button->text());
  // From the last line back; named by the line's index in the file.
  EXPECT_EQ(buttons, (std::vector<std::tuple<QString, int, bool, QString>>{
                         {"Button420", 11, true, "Productos"},
                         {"Button411", 10, false, "Descuentos"},
                         {"Button400", 9, true, "Reportes"}}));
}

TEST_F(LoadModuleTest, AMissingFileBuildsNothing) {
  module->SourceFileText = dir.File("NoExiste.SYS");
  module->LoadComponents();
  EXPECT_FALSE(module->NoLoad);
  EXPECT_TRUE(pane->children().isEmpty());
  EXPECT_TRUE(module->SourceListComponent.empty());
  EXPECT_EQ(module->SourceToolBar, nullptr);
}

TEST_F(LoadModuleTest, TheShippedSupplierLayoutGivesItsBoundControlsAndLeafButtons) {
  const TKelvoSettings& s = Settings();
  // The fixture's tables list owns the table, so the reference stays valid after this line even if
  // the list grows.
  nuxtor::TNUXTORTable& dictionary = *tables.emplace_back(std::make_unique<nuxtor::TNUXTORTable>());
  modules->SistemaFiles.Openfiles(dictionary, "Sproveedorconfig" + s.EXTDATOS, s.DATABASEPATH + s.CONFIGPATH,
                                  &modules->SistemaFiles.qzDataBaseII, true);
  // The dictionary and the source tables are set before LoadComponents, which uses them while
  // building.
  module->F_LoadSource = &dictionary;
  // The window's own currency table is reused for the currency lookup.
  nuxtor::TNUXTORTable& currencies = Open("Smoneda");
  module->SourceTables = {&currencies};
  module->SourceFileText = TKelvoMainFormFiles::LayoutFileName("03");
  module->LoadComponents();
  ASSERT_TRUE(module->NoLoad);
  // FMASTER03.SYS: 28 object lines, 4 of them pages; every other one bound.
  EXPECT_EQ(module->SourceListComponent.size(), 24u);
  const auto currency = std::find_if(module->SourceListComponent.begin(), module->SourceListComponent.end(),
                                     [](const TNewControl& entry) { return entry.NameCampo == "FP_MONEDA"; });
  // Stops here if no control is bound to the field, since the lines below dereference the
  // iterator.
  ASSERT_NE(currency, module->SourceListComponent.end());
  EXPECT_EQ(currency->_Tipo, kControlLookup);
  EXPECT_EQ(currency->LookupSource, &currencies);
  // Moves the shared table to its first row, so that the field read below is the one the default
  // is compared with.
  currencies.First();
  // The default is the first row's, whatever the local currency is.
  EXPECT_EQ(currency->InitValor, currencies.FieldByName("FM_DESCRIPCION")->AsString());
  std::vector<int> tags;
  for (QToolButton* button : module->SourceToolBar->findChildren<QToolButton*>(QRegularExpression("^Button")))
    tags.push_back(ComponentTag(button));
  // findChildren returns the buttons in the order they were added, so the falling tags confirm the
  // walk from the last line back.
  EXPECT_EQ(tags, (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9}));
  for (const TNewControl& entry : module->SourceListComponent) EXPECT_TRUE(entry._Source->isHidden()) << entry.Name;
}

}  // namespace
