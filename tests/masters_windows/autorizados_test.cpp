// A customer's authorised persons: the persons screen on a stored customer
// and on the user's work copy of a customer being included, the move of
// the work copy into Sautorizados inside the customer's save (numbers,
// charge lines, pictures), a failure at every write of that save, the
// cancel, the template missing, and a child killed at every step of an
// include's save, the work copy's persons moved once whatever the stop.
#include "masters/autorizados_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/sistema_files.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "masters/autorizados_editor.h"
#include "masters/autorizados_move.h"
#include "masters/clientes_file.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::Variant;

// The charges editor still to come: its lines only name persons.
class TChargeLines : public TChargesEditor {
 public:
  bool Show(QWidget*, const TCustomerEditorContext&) override { return true; }
  bool Shown() const override { return false; }
  void CleanList() override {}
  void LoadDataCargo(const std::string&) override {}
  void SaveDataCargo(nuxtor::TNUXTORTable&, const std::string&) override {}
  void RebuildDataCargo(nuxtor::TNUXTORTable&, const std::string&) override {}
  void UpdateCargosAutomaticos(const std::map<int32_t, int32_t>& numbers) override {
    for (int32_t& person : persons)
      if (auto found = numbers.find(person); found != numbers.end()) person = found->second;
  }
  std::vector<int32_t> persons;
};

// A child that includes customer args[1] of `args[0]` as user 1, whose
// work copy holds persons already, killed at step args[2] of the save
// (commit_kill.h, the work copy's flushes too); exit code 1 when the save
// failed, 2 when the screen did not open.
KELVO_SCENARIO(customer_include_killed_at) {
  ChildCompany company(args.at(0));
  Settings().ActiveUser = "1";
  Settings()._MASTERTIMEACTIVE = false;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  bool failed = false;
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { failed = true; });
  auto window = std::make_unique<TClientesFile>(*company.modules);
  window->Editors.Cargos = std::make_unique<TChargeLines>();
  window->AfterCreate();
  if (window->NoShowForm) return 2;
  window->show();
  window->ToolButton(5)->click();
  if (window->Operacion != 1) return 2;
  window->findChild<QLineEdit*>("EditCodigo")->setText(QString::fromStdString(args.at(1)));
  window->findChild<QLineEdit*>("EditDescripcion")->setText("Ferreteria Central");
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)), true);
  window->ToolButton(8)->click();
  window.reset();
  SetApplicationExceptionHandler(nullptr);
  return failed ? 1 : 0;
}

class AutorizadosTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    Settings().ActiveUser = "1";
  }
  void TearDown() override {
    window.reset();
    MasterCompanyTest::TearDown();
  }
  void Create() {
    window = std::make_unique<TClientesFile>(*modules);
    auto charges = std::make_unique<TChargeLines>();
    charges_ = charges.get();
    window->Editors.Cargos = std::move(charges);
    window->AfterCreate();
    ASSERT_FALSE(window->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    window->show();
  }
  void Click(int tag) {
    QToolButton* button = window->ToolButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QLineEdit* Edit(QWidget* screen, const char* name) { return screen->findChild<QLineEdit*>(name); }
  void TypeNewCustomer(const std::string& code) {
    Click(5);
    ASSERT_EQ(window->Operacion, 1);
    Edit(window.get(), "EditCodigo")->setText(QString::fromStdString(code));
    Edit(window.get(), "EditDescripcion")->setText("Ferreteria Central");
  }
  // Shows the persons editor as the customer screen's button does; `step`
  // runs on the persons screen, which is closed afterwards.
  void ShowPersons(uint8_t operation, const std::string& code, std::function<void(TAutorizadosFile&)> step) {
    bool shown = false;
    OnModal<TAutorizadosFile>([&, step](TAutorizadosFile& persons) {
      shown = true;
      step(persons);
      bool can_close = true;
      persons.CancelarOperacion(200, can_close);
      persons.close();
    });
    TCustomerEditorContext context;
    context.Operation = operation;
    context.Code = code;
    context.Caption = "Autorizados " + code;
    ASSERT_TRUE(window->Editors.Autorizados->Show(window.get(), context));
    EXPECT_TRUE(shown);
  }
  // Includes a person on the persons screen with the keys a clerk uses.
  void AddPerson(TAutorizadosFile& persons, const std::string& name) {
    QTest::mouseClick(persons.ToolButton(5), Qt::LeftButton);
    QLineEdit* edit = Edit(&persons, "EditDescripcion");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromStdString(name));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::mouseClick(persons.ToolButton(8), Qt::LeftButton);
  }
  std::string Temporary() { return ResolvePath(PersonsPictureFolder(true)); }
  std::string Final() { return ResolvePath(PersonsPictureFolder(false)); }
  static void Touch(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Sautorizados as "number customer name" lines.
  std::vector<std::string> Persons() {
    nuxtor::TNUXTORTable& table = Open("Sautorizados");
    table.Refresh();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back(table.FieldByName("FCA_CODIGOAUTORIZADO")->AsString() + " " +
                     table.FieldByName("FCA_CODIGOCLIENTE")->AsString() + " " +
                     table.FieldByName("FCA_DESCRIPCION")->AsString());
    return rows;
  }
  int WorkCopyRows() {
    nuxtor::TNUXTORTable copy;
    EXPECT_TRUE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
    const int rows = copy.RecordCount();
    copy.Close();
    return rows;
  }
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    if (fs::is_directory(folder, error))
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TClientesFile> window;
  TChargeLines* charges_ = nullptr;
};

TEST(AutorizadosMoveTest, APictureTakesItsPersonsFinalNumber) {
  const std::vector<std::string> fields = {"FCA_IMAGEN", "FCA_FOTOAUTORIZADOS", "ZZCAMPO_010", "ZZCAMPO_01"};
  const TPersonNumbers numbers = {{1, 7}, {2, 8}};
  const struct {
    const char* file;
    const char* moved;
  } cases[] = {
      {"FCA_FOTOAUTORIZADOS2.jpg", "FCA_FOTOAUTORIZADOS8.jpg"},
      {"fca_fotoautorizados1.Bmp", "fca_fotoautorizados7.Bmp"},
      {"ZZCAMPO_0101.jpg", "ZZCAMPO_0107.jpg"},  // ZZCAMPO_010, person 1
      {"ZZCAMPO_013.jpg", ""},                    // no person 3
      {"FCA_IMAGEN12.jpg", ""},                   // no person 12
      {"OTRO1.jpg", ""},
      {"FCA_IMAGEN.jpg", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MovedPictureName(c.file, fields, numbers), c.moved) << c.file;
}

TEST_F(AutorizadosTest, APersonsScreenOfAStoredCustomerListsOnlyItsPersonsAndRefusesAName) {
  {
    nuxtor::TNUXTORTable& table = Open("Sautorizados");
    for (const char* name : {"LUIS", "ANA", "PEDRO"}) {
      table.Append();
      table.FieldByName("FCA_DESCRIPCION")->SetAsString(name);
      table.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("C0001");
      table.Post();
    }
  }
  Create();
  ShowPersons(2, "C0001", [&](TAutorizadosFile& persons) {
    EXPECT_EQ(persons.Panels[2]->text(), "   3 Registros.");
    EXPECT_EQ(persons.windowTitle(), "Autorizados C0001");
    // A name this customer has: refused.
    prompts.clear();
    AddPerson(persons, "luis");
    EXPECT_TRUE(Prompted("ya se encuentra incluido")) << (prompts.empty() ? "" : prompts[0]);
    // The name emptied, the save asks for one.
    EXPECT_EQ(errors, std::vector<std::string>{"El campo Nombre : debe contener un dato válido."});
    errors.clear();
  });
  EXPECT_EQ(Persons().size(), 3u);
  // Another customer may have it; saved at once, under that customer.
  ShowPersons(2, "C0002", [&](TAutorizadosFile& persons) {
    prompts.clear();
    AddPerson(persons, "luis");
    EXPECT_FALSE(Prompted("ya se encuentra incluido"));
  });
  const std::vector<std::string> rows = Persons();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows.back().find(" C0002 luis"), std::string::npos) << rows.back();
  // The data module's table as it was.
  EXPECT_FALSE(modules->ClientesFiles.FCA_AUTORIZADO.Ranged());
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(AutorizadosTest, IncludedPersonsMoveWithTheCustomersSaveOrStayInTheWorkCopy) {
  // One person stored already: the final numbers are the provisional ones
  // plus one, so a charge re-pointed pair by pair would move twice.
  {
    nuxtor::TNUXTORTable& table = Open("Sautorizados");
    table.Append();
    table.FieldByName("FCA_DESCRIPCION")->SetAsString("PEDRO");
    table.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("C0001");
    table.Post();
  }
  Create();
  TypeNewCustomer("N0001");
  // Person 1 typed on the persons screen (saved into the work copy,
  // outside the data transaction); person 2 already there.
  ShowPersons(1, "", [&](TAutorizadosFile& persons) {
    EXPECT_TRUE(persons.NewClient);
    AddPerson(persons, "Ana");
  });
  ASSERT_TRUE(errors.empty()) << errors[0];
  int32_t provisional_ana = 0, provisional_luis = 0;
  {
    nuxtor::TNUXTORTable copy;
    ASSERT_TRUE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
    copy.First();
    ASSERT_FALSE(copy.Eof());
    EXPECT_EQ(copy.FieldByName("FCA_CODIGOCLIENTE")->AsString(), "0000");
    provisional_ana = copy.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger();
    copy.Append();
    copy.FieldByName("FCA_DESCRIPCION")->SetAsString("LUIS");
    copy.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("0000");
    copy.Post();
    provisional_luis = copy.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger();
    copy.Close();
  }
  // Luis's photo, Ana's user picture, and a file of no person.
  const std::string ana = std::to_string(provisional_ana), luis = std::to_string(provisional_luis);
  Touch(fs::path(Temporary()) / ("FCA_FOTOAUTORIZADOS" + luis + ".jpg"), "foto de luis");
  Touch(fs::path(Temporary()) / ("ZZCAMPO_010" + ana + ".jpg"), "firma de ana");
  Touch(fs::path(Temporary()) / "NOTAS.txt", "x");
  // Another user's work pictures.
  const fs::path other = fs::path(Final()).parent_path().string() + "TMP2";
  Touch(other / "FCA_FOTOAUTORIZADOS1.jpg", "de otro usuario");
  charges_->persons = {provisional_luis, provisional_ana, 99};

  const std::vector<std::string> before = Persons();
  const std::vector<std::string> temporary = Files(Temporary());
  kelvo_test::TWriteFaults faults(window->SaveTables());
  // customer, totals row, two persons
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    errors.clear();
    faults.FailAt(k);
    Click(8);
    ASSERT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
    EXPECT_EQ(Persons(), before);
    EXPECT_EQ(WorkCopyRows(), 2);
    EXPECT_EQ(Files(Temporary()), temporary);
    EXPECT_EQ(charges_->persons, (std::vector<int32_t>{provisional_luis, provisional_ana, 99}));
    EXPECT_EQ(window->Operacion, 1);
  }
  errors.clear();
  faults.FailAt(0);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(faults.Writes(), 4);
  const std::vector<std::string> after = Persons();
  ASSERT_EQ(after.size(), before.size() + 2);
  const int32_t final_ana = std::stoi(after[after.size() - 2]);
  const int32_t final_luis = std::stoi(after.back());
  EXPECT_EQ(after[after.size() - 2], std::to_string(final_ana) + " N0001 Ana");
  EXPECT_EQ(final_ana, provisional_luis);
  EXPECT_EQ(after.back(), std::to_string(final_luis) + " N0001 LUIS");
  EXPECT_EQ(final_luis, final_ana + 1);
  EXPECT_EQ(charges_->persons, (std::vector<int32_t>{final_luis, final_ana, 99}));
  EXPECT_EQ(Read(fs::path(Final()) / ("FCA_FOTOAUTORIZADOS" + std::to_string(final_luis) + ".jpg")), "foto de luis");
  EXPECT_EQ(Read(fs::path(Final()) / ("ZZCAMPO_010" + std::to_string(final_ana) + ".jpg")), "firma de ana");
  EXPECT_FALSE(fs::exists(fs::path(Final()) / "NOTAS.txt"));
  EXPECT_EQ(WorkCopyRows(), 0);
  EXPECT_TRUE(Files(Temporary()).empty());
  EXPECT_EQ(Files(other.string()), std::vector<std::string>{"FCA_FOTOAUTORIZADOS1.jpg"});
}

TEST_F(AutorizadosTest, ACancelledIncludeEmptiesTheWorkCopyAndItsPictures) {
  Create();
  TypeNewCustomer("N0001");
  ShowPersons(1, "", [&](TAutorizadosFile& persons) { AddPerson(persons, "Ana"); });
  Touch(fs::path(Temporary()) / "FCA_FOTOAUTORIZADOS1.jpg", "foto");
  ASSERT_EQ(WorkCopyRows(), 1);
  bool can_close = true;
  window->CancelarOperacion(200, can_close);
  EXPECT_EQ(WorkCopyRows(), 0);
  EXPECT_TRUE(Files(Temporary()).empty());
}

TEST_F(AutorizadosTest, AWorkCopyOfAnotherShapeIsMadeAgainAndNoTemplateStopsTheProgram) {
  const TKelvoSettings& s = Settings();
  const std::string tmp = ResolvePath(s.DATABASEPATH + s.TMPPATH);
  // An empty copy of another shape (fields changed since): made again with
  // the template's.
  {
    fs::create_directories(tmp);
    nuxtor::TNUXTORTable model;
    modules->SistemaFiles.Openfiles(model, "Szonas" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, nullptr, true);
    model.CopyTable(tmp, "SAuto1");
    model.Close();
    nuxtor::TNUXTORTable odd;
    modules->SistemaFiles.Openfiles(odd, "SAuto1" + s.EXTDATOS, s.DATABASEPATH + s.TMPPATH, nullptr, false);
    odd.EmptyTable();
    nuxtor::TNUXTORTable copy;
    ASSERT_TRUE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
    EXPECT_EQ(copy.RecordCount(), 0);
    EXPECT_NE(copy.FindField("FCA_DESCRIPCION"), nullptr);
  }
  for (const auto& entry : fs::directory_iterator(ResolvePath(s.DATABASEPATH + s.DATAPATH)))
    if (entry.path().stem().string() == "SAuto") fs::remove(entry.path());
  fs::remove_all(tmp);
  prompts.clear();
  nuxtor::TNUXTORTable copy;
  EXPECT_FALSE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
  EXPECT_TRUE(Prompted(SistemaNoInstaladoText(s.DATABASEPATH + s.DATAPATH + "SAuto" + s.EXTDATOS)))
      << (prompts.empty() ? "" : prompts[0]);
}

}  // namespace

namespace {

// Stopped anywhere, the include leaves its person in the work copy (its
// picture kept) and the customer unsaved, or the person moved once under
// the customer with its picture, the copy empty: the open of the copy by
// the next include finds nothing to move again.
TEST_F(AutorizadosTest, AChildKilledAtEveryStepOfAnIncludeMovesItsPersonsOnce) {
  int32_t provisional = 0;
  {
    nuxtor::TNUXTORTable copy;
    ASSERT_TRUE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
    copy.Append();
    copy.FieldByName("FCA_DESCRIPCION")->SetAsString("ANA");
    copy.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(kUnclaimedPersons);
    copy.Post();
    provisional = copy.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger();
    copy.Close();
  }
  Touch(fs::path(Temporary()) / ("FCA_FOTOAUTORIZADOS" + std::to_string(provisional) + ".jpg"), "foto de ana");
  for (auto& table : tables) table->Close();
  tables.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("customer_include_killed_at");
  const auto run_child = [&](int32_t at) { return children.Run({folder, "N0001", std::to_string(at)}); };
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    std::vector<std::string> seen;
    {
      // As the next include opens it.
      nuxtor::TNUXTORTable copy;
      EXPECT_TRUE(OpenPersonsWorkCopy(modules->SistemaFiles, copy));
      for (copy.First(); !copy.Eof(); copy.Next())
        seen.push_back("copy:" + copy.FieldByName("FCA_CODIGOAUTORIZADO")->AsString() + " " +
                       copy.FieldByName("FCA_CODIGOCLIENTE")->AsString() + " " +
                       copy.FieldByName("FCA_DESCRIPCION")->AsString());
    }
    for (const std::string& row : Persons()) seen.push_back("Sautorizados:" + row);
    for (const std::string& row : TableRows(*modules, "Sclientes"))
      seen.push_back("Sclientes:" + row.substr(0, row.find('|')));
    for (const std::string& file : Files(Temporary()))
      seen.push_back("temporary:" + file + " " + Read(fs::path(Temporary()) / file));
    for (const std::string& file : Files(Final()))
      seen.push_back("final:" + file + " " + Read(fs::path(Final()) / file));
    for (auto& table : tables) table->Close();
    tables.clear();
    modules.reset();
    return seen;
  };
  EXPECT_GE(kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::vector<std::string>>(restore, run_child, snapshot),
            6);
  // The last child ran unkilled: Ana moved once, the copy empty.
  const std::vector<std::string> all = snapshot();
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const std::string& row) { return row.find(" N0001 ANA") != std::string::npos; }),
            1);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& row) { return row.rfind("copy:", 0) == 0; }),
            0);
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
}

}  // namespace
