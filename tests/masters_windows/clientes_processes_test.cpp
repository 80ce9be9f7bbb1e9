// The customer screen against other processes: a posting on another
// station rewrites the customer's running totals between the load and the
// save (message 69 once the save is committed, seen so by a third process),
// a customer chosen again after such a posting shows it, and a child
// killed at every step of a delete's commit, its cascade
// removing 20,000 history rows, leaves the customer and every companion
// row all there or all gone.
#include "masters/clientes_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/app_exception.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

constexpr int kHistoryRows = 20000;
constexpr int kAgreements = 500;
constexpr int kFlagRows = 100;

// The tables a customer's delete writes, with the folder each lives in.
const std::vector<std::pair<std::string, bool>> kCascadeTables = {
    {"Sclientes", false},   {"SFixed", false},           {"Sconvenios", false},        {"Scargosfijos", false},
    {"Sautorizados", false}, {"SHistoricoCliente", false}, {"SClientesDetalle", false}, {"SUsersFlag", false},
    {"SRetencioncliente", true}};

// Every row of a table, each field as text, in the primary order.
std::vector<std::string> Rows(TKelvoDataModules& modules, const std::string& name, bool history) {
  return TableRows(modules, name, history ? HistoryFolder() : std::string());
}

// The customer screen of a child process over `company`, the record
// `code` chosen for modify; every question answered Yes.
std::unique_ptr<TClientesFile> ChildScreen(ChildCompany& company, const std::string& code) {
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  Settings()._MASTERTIMEACTIVE = false;
  auto window = std::make_unique<TClientesFile>(*company.modules);
  window->AfterCreate();
  if (window->NoShowForm) return nullptr;
  window->show();
  window->Url_Users->clear();
  window->SearchSource.clear();
  window->InsertCombo(code, code);
  window->AllowComboEdit = false;
  window->Url_Users->setCurrentIndex(0);
  window->Url_UsersChange();
  return window->Operacion == 2 ? std::move(window) : nullptr;
}

// Another station's posting: rewrites byte 10 of the totals row (type
// args[1], code args[2]).
KELVO_SCENARIO(fixed_totals_posted) {
  ChildCompany company(args.at(0));
  nuxtor::TNUXTORTable fixed;
  const TKelvoSettings& s = Settings();
  company.modules->SistemaFiles.Openfiles(fixed, "SFixed" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                          &company.modules->SistemaFiles.qzDataBaseI, true);
  if (!fixed.FindKey({Variant(args.at(1)), Variant(args.at(2))})) return 2;
  std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  bytes.resize(TStatisticsRecord::kSize);
  bytes[10] = 0x7f;
  fixed.Edit();
  fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(bytes);
  fixed.Post();
  return 0;
}

// A third station reading the customer's name (says it).
KELVO_SCENARIO(customer_name_read) {
  ChildCompany company(args.at(0));
  nuxtor::TNUXTORTable customers;
  const TKelvoSettings& s = Settings();
  company.modules->SistemaFiles.Openfiles(customers, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                          &company.modules->SistemaFiles.qzDataBaseI, true);
  kelvo_test::ScenarioSay(customers.FindKey({Variant(args.at(1))})
                              ? customers.FieldByName("FC_DESCRIPCION")->AsString()
                              : std::string("<ninguno>"));
  return 0;
}

// A child that deletes customer args[1] from the screen, killed at the
// commit step given in args[2] (commit_kill.h); its exit code 1 when the
// delete failed, 2 when the screen could not show the customer.
KELVO_SCENARIO(customer_delete_killed_at) {
  ChildCompany company(args.at(0));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  bool failed = false;
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { failed = true; });
  std::unique_ptr<TClientesFile> window = ChildScreen(company, args.at(1));
  if (!window) return 2;
  // The commit's own steps: a flush step of each table journal would
  // multiply the 20,000-row runs without a new way of being cut.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)));
  window->ToolButton(7)->click();
  window.reset();
  SetApplicationExceptionHandler(nullptr);
  return failed ? 1 : 0;
}

// A station including args[1] customers with automatic codes once "go"
// arrives, each saved as soon as its name is typed; says the codes it was
// given, and its exit code is the number of saves that failed.
KELVO_SCENARIO(customers_auto_included) {
  ChildCompany company(args.at(0));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "masters_windows_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  int failed = 0;
  SetApplicationExceptionHandler([&failed](std::exception_ptr) { ++failed; });
  const std::string announced = "El nuevo registro creado es el : ";
  SetMessageDlgHandler([&announced](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    if (text.rfind(announced, 0) == 0) kelvo_test::ScenarioSay(text.substr(announced.size()));
    return mrOk;
  });
  Settings()._MASTERTIMEACTIVE = false;
  Settings().AutoCodeClientes = true;
  // A branch's prefix: its codes are the numbered ones of its own range.
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.MainRegistroMatriz.PrefixCliente = "SUC";
  auto window = std::make_unique<TClientesFile>(*company.modules, &main_window);
  window->AfterCreate();
  if (window->NoShowForm) return 100;
  window->show();
  kelvo_test::ScenarioWait();
  window->ToolButton(5)->click();
  auto* description = window->findChild<QLineEdit*>("EditDescripcion");
  if (description == nullptr) return 101;
  for (int i = 0, n = std::stoi(args.at(1)); i < n; ++i) {
    description->setText("Cliente de la estacion");
    window->ToolButton(8)->click();
  }
  window.reset();
  SetApplicationExceptionHandler(nullptr);
  return failed;
}

class ClientesProcessesTest : public MasterCompanyTest {
 protected:
  std::string Name(const std::string& code) {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    return customers.FindKey({Variant(code)}) ? customers.FieldByName("FC_DESCRIPCION")->AsString() : "<ninguno>";
  }
  std::map<std::string, std::vector<std::string>> Snapshot() {
    std::map<std::string, std::vector<std::string>> all;
    for (const auto& [name, history] : kCascadeTables) all[name] = Rows(*modules, name, history);
    return all;
  }
};

TEST_F(ClientesProcessesTest, TotalsPostedByAnotherStationGiveMessage69AfterTheCommit) {
  Create([](TKelvoDataModules& m) { return std::make_unique<TClientesFile>(m); });
  Choose("C0001");
  ASSERT_EQ(screen->Operacion, 2);
  const std::vector<uint8_t> before = Fixed("9", "C0001")->FieldByName("FX_ESTADISTICA")->AsBytes();
  ASSERT_EQ(kelvo_test::RunScenario("fixed_totals_posted", {folder, "9", "C0001"}), 0);
  const std::vector<uint8_t> posted = Fixed("9", "C0001")->FieldByName("FX_ESTADISTICA")->AsBytes();
  ASSERT_NE(posted, before);
  // A third station, asked while message 69 is up, already reads the new
  // name: the message came after the commit.
  std::string seen_meanwhile;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    kelvo_test::ScenarioProcess reader("customer_name_read", {folder, "C0001"});
    seen_meanwhile = reader.ReadLine();
    EXPECT_EQ(reader.Wait(), 0);
    return mrOk;
  });
  Edit("EditDescripcion")->setText("Inversiones La Esquina II");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(prompts, std::vector<std::string>{
                         "El registro fue modificado por una transacción durante el proceso de edición. La operación "
                         "será cancelada."});
  EXPECT_EQ(seen_meanwhile, "Inversiones La Esquina II");
  EXPECT_EQ(Name("C0001"), "Inversiones La Esquina II");
  // The other station's bytes are kept.
  EXPECT_EQ(Fixed("9", "C0001")->FieldByName("FX_ESTADISTICA")->AsBytes(), posted);
}

// Two stations including customers with automatic codes (zero-filled, a
// branch prefix) at once: each code is drawn inside its save's
// transaction, which the other station's waits for, so no save fails and
// the branch's numbers are given in turn, each once.
TEST_F(ClientesProcessesTest, TwoStationsIncludingWithAutomaticCodesGetCodesOfTheirOwn) {
  {
    nuxtor::TNUXTORTable& sistema = Open("SSistema");
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("FILLCODECLIENTE")->SetAsBoolean(true);
    sistema.Post();
  }
  const int before = static_cast<int>(Rows(*modules, "Sclientes", false).size());
  std::vector<std::string> codes;
  {
    kelvo_test::ScenarioProcess first("customers_auto_included", {folder, "10"});
    kelvo_test::ScenarioProcess second("customers_auto_included", {folder, "10"});
    first.SendLine("go");
    second.SendLine("go");
    for (kelvo_test::ScenarioProcess* station : {&first, &second})
      for (std::string code = station->ReadLine(); !code.empty(); code = station->ReadLine()) codes.push_back(code);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
  }
  EXPECT_EQ(codes.size(), 20u);
  // The branch's range numbered from 1, each number once.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()),
            [] {
              std::set<std::string> numbered;
              for (int n = 1; n <= 20; ++n) {
                const std::string number = std::to_string(n);
                // Filled to the code edit's 30 characters.
                numbered.insert("SUC" + std::string(27 - number.size(), '0') + number);
              }
              return numbered;
            }());
  EXPECT_EQ(static_cast<int>(Rows(*modules, "Sclientes", false).size()), before + 20);
  for (const std::string& code : codes) EXPECT_EQ(Name(code), "Cliente de la estacion") << code;
}

// A customer chosen again after another station posted its totals shows
// the posted bytes, though the screen read the row before: a save then
// keeps them and says nothing.
TEST_F(ClientesProcessesTest, TotalsPostedByAnotherStationAreSeenWhenTheCustomerIsChosenAgain) {
  Create([](TKelvoDataModules& m) { return std::make_unique<TClientesFile>(m); });
  Choose("C0001");
  ASSERT_EQ(screen->Operacion, 2);
  ASSERT_EQ(kelvo_test::RunScenario("fixed_totals_posted", {folder, "9", "C0001"}), 0);
  bool can_close = true;
  screen->CancelarOperacion(0, can_close);
  Choose("C0001");
  ASSERT_EQ(screen->Operacion, 2);
  ASSERT_GT(screen->DataEstadistics.size(), 10u);
  EXPECT_EQ(screen->DataEstadistics[10], 0x7f);
  Edit("EditDescripcion")->setText("Inversiones La Esquina II");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(Name("C0001"), "Inversiones La Esquina II");
  EXPECT_EQ(Fixed("9", "C0001")->FieldByName("FX_ESTADISTICA")->AsBytes().at(10), 0x7f);
}

// A child killed at every step of the commit of a delete whose cascade
// removes 20,000 history rows, 500 agreements and 100 flag rows: each
// step leaves every row of the customer there, or every one gone.
TEST_F(ClientesProcessesTest, AChildKilledAtEveryStepOfABigCascadeLeavesAllOrNothing) {
  namespace fs = std::filesystem;
  {
    TSistemaFiles& sf = modules->SistemaFiles;
    nuxtor::TNUXTORTable& history = Open("SHistoricoCliente");
    nuxtor::TNUXTORTable& agreements = Open("Sconvenios");
    nuxtor::TNUXTORTable& flags = Open("SUsersFlag");
    TDataTransaction transaction(sf.qzDataBaseI, {&history, &agreements, &flags});
    for (int n = 0; n < kHistoryRows; ++n) {
      history.Append();
      history.FieldByName("FHC_Tipo")->SetAsInteger(0);
      history.FieldByName("FHC_CODEPRODUCTO")->SetAsString("P" + std::to_string(n));
      history.FieldByName("FHC_CODCLIENTE")->SetAsString("C0002");
      history.FieldByName("FHC_DOCUMENTO")->SetAsString(std::to_string(n));
      history.Post();
    }
    for (int n = 0; n < kAgreements; ++n) {
      agreements.Append();
      agreements.FieldByName("FCV_TIPO")->SetAsInteger(n % 3);
      agreements.FieldByName("FCV_CLIENTE")->SetAsString("C0002");
      agreements.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("P" + std::to_string(n));
      agreements.Post();
    }
    for (int n = 0; n < kFlagRows; ++n) {
      flags.Append();
      flags.FieldByName("FU_CODEUSER")->SetAsString("CLTC0002");
      flags.FieldByName("FU_TIPO")->SetAsString("3");
      flags.FieldByName("FU_CODE")->SetAsString("0-" + std::to_string(n));
      flags.Post();
    }
    transaction.Commit();
  }
  for (auto& table : tables) table->Close();
  tables.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("customer_delete_killed_at");
  const auto run_child = [&](int32_t at) { return children.Run({folder, "C0002", std::to_string(at)}); };
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    auto rows = Snapshot();
    modules.reset();
    return rows;
  };
  EXPECT_GE((kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::map<std::string, std::vector<std::string>>>(
                restore, run_child, snapshot)),
            6);
  // The last child ran unkilled: the whole cascade is gone.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  EXPECT_EQ(Name("C0002"), "<ninguno>");
  EXPECT_EQ(Fixed("9", "C0002"), nullptr);
  for (const char* name : {"SHistoricoCliente", "Sconvenios", "SUsersFlag"})
    for (const std::string& row : Rows(*modules, name, false))
      EXPECT_EQ(row.find("C0002"), std::string::npos) << name << ": " << row;
}

}  // namespace
