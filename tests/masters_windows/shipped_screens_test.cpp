// The shipped master screens on a new demo company (installed as mkempresa
// --demo installs it): each one built by the master window from its
// installed layout and dictionary with no message, its lookups as lookup
// combos over their tables, the currency fields defaulting to the local
// currency, a picture of each under the build folder; and the phone list a
// customer's text messages are offered from.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QApplication>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/schema/schema_registry.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "masters/main_form_files.h"
#include "masters/shipped_screens.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Number picks the layout through LayoutFileName and names the screenshot. Table names the data
// table and, with "config" added, the dictionary table.
struct TScreen {
  const char* Number;
  const char* Table;
  int Images;  // before the exit image
};

// SetUp expects 14 installed layouts, the same number as the rows here. A screen without a row
// would still be installed but not built by the test.
constexpr TScreen kScreens[] = {
    {"00", "Scategoria", 17}, {"01", "Sinventario", 20}, {"02", "Sdepositos", 13}, {"03", "Sproveedor", 17},
    {"04", "Sclientes", 20},  {"05", "Sautorizados", 9}, {"06", "Starjetas", 13},  {"07", "Szonas", 13},
    {"08", "Svendedores", 18}, {"09", "Sbancos", 14},    {"10", "Sconceptos", 13}, {"11", "Sbeneficiario", 12},
    {"80", "SSistema", 12},   {"81", "Smoneda", 12},
};

// These fields hold a currency code, but their control starts with the currency's name: with local
// code "2" the test expects "Dólares".
const std::set<std::string> kCurrencyFields{"FI_MONEDA", "FC_MONEDA", "FP_MONEDA", "FB_MONEDA"};

// A leaf of any shipped screen: its table, its dictionary, its layout.
class TShippedLeaf : public TKelvoMainFormFiles {
 public:
  // The base and both members are ready before the body runs, so FormCreate can already read
  // screen_ and open dictionary_. Called from a constructor, it runs this class's own version.
  TShippedLeaf(TKelvoDataModules& modules, const TScreen& screen) : TKelvoMainFormFiles(modules), screen_(screen) {
    FormCreate();
  }
  void FormCreate() override {
    TKelvoMainFormFiles::FormCreate();
    // Slots from 9 up to the last one before the exit get image 30 + i. With 17 images, slots 9 to
    // 16 get 39 to 46 and slot 17 gets the exit image 9; with 9 images the loop does nothing and
    // slot 9 is the exit.
    for (int i = 9; i < screen_.Images; ++i) IConosPos[static_cast<size_t>(i)] = 30 + i;
    IConosPos[static_cast<size_t>(screen_.Images)] = 9;
    AddCommonImages(Image16x16, screen_.Images, NormalImages);
    OpenSource(screen_.Table);
    const TKelvoSettings& s = Settings();
    modules_.SistemaFiles.Openfiles(dictionary_, std::string(screen_.Table) + "config" + s.EXTDATOS,
                                    s.DATABASEPATH + s.CONFIGPATH, &modules_.SistemaFiles.qzDataBaseII, true);
    // The window keeps only a pointer; the dictionary table itself is a member, so it lives as
    // long as this leaf.
    F_ConfigSource = &dictionary_;
    NameFormFile = LayoutFileName(screen_.Number);
  }
  void ToolButton1Click(QObject*) override {}
  int GetOrigenMensaje(std::string&) override { return 0; }

 private:
  TScreen screen_;
  nuxtor::TNUXTORTable dictionary_;
};

// Every test installs its own demo company in a temporary folder. Message boxes and application
// errors are collected in prompts_ and errors_, so a test can demand that both stay empty.
class ShippedScreensTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    folder_ = dir_.File("Kelvo");
    const TMasterScreens screens = ShippedMasterScreens();
    const TInstallSummary summary = InstallCompany(folder_, true, {}, &screens);
    EXPECT_EQ(summary.Layouts, 14);
    // The installer has worked through the shared engine, so its default components and state are
    // dropped before the new company is taken into use.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseCompany(folder_);
    // Answering mrOk at once keeps an unexpected message from blocking the run on a modal box; its
    // text stays for the assertion.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts_.push_back(text);
      return mrOk;
    });
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        // An exception_ptr gives its message only by being thrown again and caught.
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        errors_.push_back(e.what());
      }
    });
    modules_ = std::make_unique<TKelvoDataModules>(terminator_);
    ConnectCompany(*modules_);
  }
  void TearDown() override {
    // The handler captures this fixture, so it is removed before the fixture's members go.
    SetApplicationExceptionHandler(nullptr);
    // No event loop runs here to carry out deleteLater, so waiting deletions are forced while the
    // data modules still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modules_.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  kelvo_test::TempDir dir_;
  std::string folder_;
  std::vector<std::string> prompts_, errors_;
  TRecordingTerminator terminator_;
  std::unique_ptr<TKelvoDataModules> modules_;
};

TEST_F(ShippedScreensTest, EveryScreenBuildsFromItsInstalledLayoutAndDictionary) {
  // Set before any window is built, because the currency defaults are taken from the settings.
  Settings().CodigoMonedaLocal = "2";
  Settings().MonedaLocal = "Dólares";
  for (const TScreen& screen : kScreens) {
    SCOPED_TRACE(screen.Number);
    TShippedLeaf window(*modules_, screen);
    window.AfterCreate();
    ASSERT_TRUE(errors_.empty()) << errors_.front();
    ASSERT_TRUE(prompts_.empty()) << prompts_.front();
    EXPECT_FALSE(window.NoShowForm);
    EXPECT_TRUE(window.EnabledGrabar);
    // The dictionary, read through the dataset layer: a row per field.
    EXPECT_EQ(window.F_ConfigSource->RecordCount(),
              static_cast<int>(FindSchemaTable(screen.Table)->Fields.size()));
    int lookups = 0;
    for (const TNewControl& entry : window.ListComponent) {
      // Controls without a field name have no dictionary row to be compared with.
      if (entry.NameCampo.empty()) continue;
      const std::optional<TDictionaryEntry> row = window.DictionaryEntry(entry.NameCampo);
      ASSERT_TRUE(row.has_value()) << entry.NameCampo;  // one row per field
      // The dictionary decides the control: a row without a lookup file must not give a lookup
      // combo, and a row with one must.
      if (row->Lookup.File.empty()) {
        EXPECT_NE(entry._Tipo, kControlLookup) << entry.NameCampo;
        continue;
      }
      ++lookups;
      EXPECT_EQ(entry._Tipo, kControlLookup) << entry.NameCampo;
      TKelvoLookupCombo* combo = TScreenBuilder::LookupOf(entry);
      ASSERT_NE(combo, nullptr) << entry.NameCampo;
      ASSERT_NE(combo->LookupTable(), nullptr);
      EXPECT_TRUE(combo->LookupTable()->Active());
      // Currency fields must start with the local currency. For other lookups only the empty table
      // is checked, which must leave the default blank; a table with records is left unchecked.
      if (kCurrencyFields.contains(entry.NameCampo)) {
        EXPECT_EQ(entry.InitValor, "Dólares") << entry.NameCampo;
      } else if (combo->LookupTable()->RecordCount() == 0) {
        EXPECT_EQ(entry.InitValor, "");
      }
    }
    // These four screens must have at least one lookup, or the loop above could pass without
    // having checked a combo. Two digits can match only a whole entry, as blanks part them.
    if (std::string("01 03 04 09").find(screen.Number) != std::string::npos) {
      EXPECT_GT(lookups, 0);
    }
    window.Operacion = 1;
    window.ActiveForm(true, true);
    window.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/masters_shipped_FMASTER%1.png").arg(screen.Number));
    bool can_close = true;
    window.CancelarOperacion(250, can_close);  // back to browse: closing asks nothing
    window.close();
  }
}

// Field 3 is filled before field 1, yet "Celular" must come first, so the order of writing has no
// say. Each entry is label@number followed by a tab, the last one too.
TEST_F(ShippedScreensTest, APhoneListFollowsTheAuthoredLabelsInFileOrder) {
  Settings().AllowMensajes = true;
  nuxtor::TNUXTORTable& clientes = modules_->ClientesFiles.FC_CLIENTE;
  modules_->ClientesFiles.ClientesOpenFiles(true);
  // Edit works on the current record, so the test stops here if C0002 is not found rather than
  // change another customer.
  ASSERT_TRUE(clientes.FindKey({nuxtor::Variant("C0002")}));
  clientes.Edit();
  clientes.FieldByName("FC_MSGTEXTO3")->SetAsString("0212-5550000");
  clientes.FieldByName("FC_MSGTEXTO1")->SetAsString("0414-1112233");
  clientes.Post();
  EXPECT_EQ(modules_->SistemaFiles.ConstruirTelefonos(clientes, "C", "04"),
            "Celular@0414-1112233\tHabitación@0212-5550000\t");
}

}  // namespace
