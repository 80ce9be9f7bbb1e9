// A branch registers from the initialization package its head office made
// for it: refusals that leave the company byte for byte as it was, what a
// registration brings (tables, fixed-balance rows, costs, the record), a
// kill at every step, and the window's registration page by keys.
#include "exchange/branch_registration.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/backup/backup_files.h"
#include "core/backup/restore_access.h"
#include "core/backup/restore_swap.h"
#include "core/cost_record.h"
#include "core/prompt_service.h"
#include "core/shell/copy_directorios.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"
#include "exchange/package_passphrase_dialog.h"
#include "exchange/package_tables.h"
#include "exchange/sucursal_unit_form.h"
#include "tests/exchange/branch_company_fixture.h"
#include "tests/support/commit_kill.h"

namespace fs = std::filesystem;

namespace {

// The head office packs with this passphrase, and Repack and Register use the same one unless a
// case passes another. A refusal over the passphrase therefore comes only from a case that asks
// for it.
constexpr const char* kFrase = "frase-de-paso-7";

// Opens the table straight from its folder, so the same helper serves the company data and the
// register under SucursalesFolder. The caller owns `t` and closes it.
void Table(nuxtor::TNUXTORTable& t, const std::string& folder, const std::string& name) {
  t.SetSessionName("");
  t.SetDatabaseName(folder);
  t.SetTableName(name);
  t.Open();
  t.SetIndexName("");
}

// A row's required fields that the test leaves alone get a value.
void PostFilled(nuxtor::TNUXTORTable& t) {
  // Only fields that are both required and still null are touched, so a caller sets its own values
  // first and calls this last, in place of Post.
  for (int32_t i = 0; i < t.FieldCount(); ++i) {
    nuxtor::TField* field = t.Fields()[i];
    if (field->Required() && field->IsNull()) field->SetAsString("1");
  }
  t.Post();
}

// Costo(12) gives a CostoActualBs of 12 and a first SinImpuesto of 24, and the other members keep
// their defaults. The tests compare CostoActualBs alone.
RegCostos Costo(int amount) {
  RegCostos cost;
  cost.CostoActualBs = Currency::FromInteger(amount);
  cost.Precios[0].SinImpuesto = Currency::FromInteger(amount * 2);
  return cost;
}

// Adds one SFixed row of kind "B" for a product. The costs go in as the byte image that
// FixedCostosImage builds, and Fixed() decodes the same column on the way back.
void AddFixed(const std::string& data, const std::string& code, const RegCostos& cost) {
  nuxtor::TNUXTORTable fixed;
  Table(fixed, data, "SFixed.DAT");
  fixed.Append();
  fixed.FieldByName("FX_TIPO")->SetAsString("B");
  fixed.FieldByName("FX_CODIGO")->SetAsString(code);
  fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  const std::array<uint8_t, kRegCostosSize> image = FixedCostosImage(cost);
  fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  PostFilled(fixed);
  fixed.Close();
}

// Two companies share one fixture: `folder` and `modules` point at the head office while the
// package is made, then at the branch for the test itself. DataFolder, Connect and the path
// helpers follow whichever is current.
class BranchRegistrationTest : public BranchCompanyTest {
 protected:
  void SetUp() override {
    BranchCompanyTest::SetUp();
    // The base SetUp leaves the branch's path in `folder`. It is kept here because `folder` is
    // about to be turned to the head office.
    const std::string branch = folder;
    // The head office: a company of its own with branch 7 created there.
    folder = dir.File("Matriz");
    kelvo_test::CopyInstalledCompany(false, folder);
    Connect();
    MakeHeadOffice();
    // The head office's modules are dropped before `folder` moves back, so that the next Connect
    // builds them over the branch.
    modules.reset();
    folder = branch;
    Connect();
    // A branch not registered yet, with a customer and a product's cost of its own.
    fs::remove(ConfiguracionSucursalPath());
    const std::string data = DataFolder();
    nuxtor::TNUXTORTable customers;
    Table(customers, data, "Sclientes.DAT");
    customers.Append();
    customers.FieldByName("FC_CODIGO")->SetAsString("C-LOCAL");
    customers.FieldByName("FC_DESCRIPCION")->SetAsString("Cliente de la sucursal");
    PostFilled(customers);
    customers.Close();
    // The head office holds 15 for this same product. With 99 here, a test can tell a row that was
    // kept from one that was overwritten.
    AddFixed(data, "P0002", Costo(99));
  }

  std::string DataFolder() const { return folder + "/Empre001/Data/"; }

  // Builds the head office in the order the package needs: the tables are filled first, then the
  // configuration is saved, and only then does GenerarSucursal pack what it finds. `medio` and
  // `config` are what the tests take from it.
  void MakeHeadOffice() {
    const std::string data = DataFolder();
    nuxtor::TNUXTORTable t;
    Table(t, data, "Sbancos.DAT");
    t.Append();
    t.FieldByName("FB_NOCUENTA")->SetAsString("0102-1");
    t.FieldByName("FB_DESCRIPCION")->SetAsString("Banco Uno");
    PostFilled(t);
    t.Close();
    Table(t, data, "Scategoria.DAT");
    for (const char* code : {"D1", "D2"}) {
      t.Append();
      t.FieldByName("FD_CODIGO")->SetAsString(code);
      t.FieldByName("FD_DESCRIPCION")->SetAsString(std::string("Departamento ") + code);
      PostFilled(t);
    }
    t.Close();
    Table(t, data, "Sinventario.DAT");
    for (const char* code : {"P0001", "P0002", "P0003"}) {
      t.Append();
      t.FieldByName("FI_CODIGO")->SetAsString(code);
      t.FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Producto ") + code);
      t.FieldByName("FI_CATEGORIA")->SetAsString("D1");
      PostFilled(t);
    }
    t.Close();
    // P0003 gets no cost row on purpose: it is the product that the package's cost file does not
    // list.
    AddFixed(data, "P0001", Costo(12));
    AddFixed(data, "P0002", Costo(15));
    Table(t, data, "Susuarios.DAT");
    // Two users exist here but only LUIS goes into b.Usuarios, which is why a registered branch
    // ends with a single row in Susuarios.
    for (const char* name : {"ANA", "LUIS"}) {
      t.Append();
      t.FieldByName("Nombre")->SetAsString(name);
      PostFilled(t);
    }
    t.Close();
    user = "LUIS";
    TRegCasaMatriz matriz;
    matriz.DepositoMatriz = "1";
    matriz.PoliticasMaestras = std::string(36, '1');
    matriz.TransaccionesAllow = std::string(19, '1');
    // IdentidadMatriz is not set by hand above. The record is saved and read back, and that second
    // copy, with the identity it carries, is what GenerarSucursal receives.
    ASSERT_EQ(GrabarConfiguracion(matriz), "");
    std::string error;
    matriz = LeerConfiguracion(error);
    identidad = matriz.IdentidadMatriz;
    TBranchData b;
    b.Codigo = "7";
    b.Descripcion = "Sucursal Valencia";
    b.Abreviatura = "VAL";
    b.Serie = "B";
    // Departments and inventory are the tables flagged for sending. Customers are not, so the
    // branch's C-LOCAL must survive a registration.
    b.EnviarDepartamento = true;
    b.EnviarInventario = true;
    b.Usuarios = {user};
    b.Cuentas = {"0102-1"};
    nuxtor::TNUXTORTable register_table;
    Table(register_table, SucursalesFolder(), "qzSucursales.DAT");
    const TCreacionSucursal made = GenerarSucursal(b, matriz, true, "", true, kFrase, register_table);
    register_table.Close();
    ASSERT_TRUE(made.Ok) << made.Mensaje;
    medio = dir.File("medio/");
    fs::create_directories(medio);
    // The tests treat this copy as the good package and never alter it. Spoiled packages are built
    // from it in folders of their own, under the same file name.
    fs::copy_file(made.Paquete, medio + "INITSUC7.ZIP");
    // These bytes are the expected record of a registered branch, compared whole. The size check
    // keeps a short or empty read from becoming the expectation.
    config = FileBytes(OficinaFolder(7, "REGISTRO\\") + "qzMatConfig.CFG");
    ASSERT_EQ(config.size(), kRegCasaMatrizSize);
  }

  // The package of `medio` unpacked, changed and packed again under `target`.
  void Repack(const std::string& target, const std::function<void(const std::string&, TPackageManifest&)>& change) {
    // `change` may edit the unpacked files, the manifest or both. The result is packed with the
    // same passphrase, so it still opens and a refusal comes from the change itself.
    const std::string work = dir.File("repack/");
    TPackageExpectation expected;
    expected.Passphrase = kFrase;
    TPackageManifest m = UnpackPackage(medio + "INITSUC7.ZIP", expected, work);
    change(work, m);
    std::vector<std::string> names;
    for (const TPackageEntry& e : m.Archivos) {
      const std::string upper = [&] {
        std::string u = e.Nombre;
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
      }();
      // The extension is compared in capitals because entry names come in mixed case:
      // ExpCostos.Dat counts as a .DAT. A file that `change` deleted is left out of the new
      // package instead of being asked for.
      if ((upper.ends_with(".DAT") || upper.ends_with(".CFG")) && fs::exists(work + e.Nombre)) names.push_back(e.Nombre);
    }
    fs::create_directories(fs::path(target).parent_path());
    ASSERT_TRUE(MakePackage(work, names, target, m, TPackageSecret{{}, kFrase}).Ok());
    // The work folder is shared by successive calls, so it is emptied for the next one.
    fs::remove_all(work);
  }

  // Every file under the data folder (the "Sucursales\" tree included).
  std::map<std::string, std::vector<uint8_t>> Snapshot() const {
    // Keyed by path relative to the data folder, with the full contents as value, so comparing two
    // snapshots shows a file added, removed or altered. Lock files are left out because they are
    // not company data.
    std::map<std::string, std::vector<uint8_t>> files;
    const std::string data = DataFolder();
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      if (!entry.is_regular_file() || IsLockFileName(entry.path().filename().string())) continue;
      files[fs::relative(entry.path(), data).string()] = FileBytes(entry.path().string());
    }
    return files;
  }

  // Checks and registers the package of `from`; the refusal's text, or empty.
  std::string Register(const std::string& from, const std::string& passphrase = kFrase) {
    // Both objects are new on each call, so a second registration starts with nothing remembered
    // from the first. The steps run in the order search, check, register, and an exception from
    // any of them becomes the returned text.
    TSistemaRestoreAccess access(modules->SistemaFiles);
    TBranchRegistration run(*modules, access);
    try {
      const std::optional<std::string> file = TBranchRegistration::BuscarPaquete(from);
      if (!file) return kSinPaqueteRegistro;
      const TPaqueteRegistro paquete = run.Revisar(from, *file, passphrase);
      run.RegistrarSucursal(paquete, passphrase);
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  int Rows(const std::string& table) const {
    nuxtor::TNUXTORTable t;
    Table(t, DataFolder(), table);
    const int rows = t.RecordCount();
    t.Close();
    return rows;
  }

  // "kind:code" of every SFixed row, with its costs read back for "B".
  std::map<std::string, Currency> Fixed() const {
    std::map<std::string, Currency> rows;
    nuxtor::TNUXTORTable t;
    Table(t, DataFolder(), "SFixed.DAT");
    // A bank account shows up as "6:0102-1" and a product as "B:P0001". Two rows with the same
    // kind and code would fall into one entry, so count() says that a row exists, not how many
    // there are.
    for (t.First(); !t.Eof(); t.Next()) {
      RegCostos cost = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(cost);
      rows[t.FieldByName("FX_TIPO")->AsString() + ":" + t.FieldByName("FX_CODIGO")->AsString()] = cost.CostoActualBs;
    }
    t.Close();
    return rows;
  }

  std::string user, identidad, medio;
  std::vector<uint8_t> config;
};

TEST_F(BranchRegistrationTest, RegisteringBringsTheTablesTheFixedRowsTheCostsAndTheRecordLast) {
  ASSERT_EQ(Register(medio), "");
  EXPECT_EQ(FileBytes(ConfiguracionSucursalPath()), config);
  EXPECT_EQ(Rows("Susuarios.DAT"), 1);
  EXPECT_EQ(Rows("Sinventario.DAT"), 3);
  // The customers were not sent: the branch's own stay.
  EXPECT_EQ(Rows("Sclientes.DAT"), 1);
  const std::map<std::string, Currency> fixed = Fixed();
  EXPECT_EQ(fixed.count("6:0102-1"), 1u);
  // Each count is at most one, so a sum of 2 needs both departments.
  EXPECT_EQ(fixed.count("1:D1") + fixed.count("1:D2"), 2u);
  // The sent cost, read back; the row the branch had keeps its own; a
  // product the file does not list gets none.
  EXPECT_EQ(fixed.at("B:P0001"), Currency::FromInteger(12));
  EXPECT_EQ(fixed.at("B:P0002"), Currency::FromInteger(99));
  EXPECT_EQ(fixed.count("B:P0003"), 0u);
  EXPECT_TRUE(fs::exists(SucursalesFolder("REGISTRO\\") + "INITSUC7.ZIP"));
  EXPECT_TRUE(fs::is_directory(SucursalesFolder(kEnvios)));
  // The staging folder is gone with what it held.
  EXPECT_FALSE(fs::exists(folder + "/Empre001/Tmp/RegistroSucursal"));
  // Registering again adds nothing and keeps the record.
  const std::map<std::string, Currency> before = Fixed();
  ASSERT_EQ(Register(medio), "");
  // The whole map is compared, so the second run may neither add a row nor change a cost, the
  // branch's own 99 for P0002 included.
  EXPECT_EQ(Fixed(), before);
}

// A missing cost file is not the same as a file that omits a product: P0003 gets a zero row here,
// and no row at all when the file is present without it. P0002 already has a row and keeps 99 in
// both cases.
TEST_F(BranchRegistrationTest, WithoutACostFileEveryProductGetsAZeroCostRow) {
  Repack(dir.File("sin-costos/INITSUC7.ZIP"), [](const std::string& work, TPackageManifest&) {
    for (const std::string& name : SameNames(work, kCostFileName)) fs::remove(work + name);
  });
  ASSERT_EQ(Register(dir.File("sin-costos/")), "");
  const std::map<std::string, Currency> fixed = Fixed();
  EXPECT_EQ(fixed.at("B:P0001"), Currency());
  EXPECT_EQ(fixed.at("B:P0003"), Currency());
  EXPECT_EQ(fixed.at("B:P0002"), Currency::FromInteger(99));
}

TEST_F(BranchRegistrationTest, ARefusedPackageLeavesTheCompanyByteForByte) {
  // Only the manifest changes and the files inside stay the real ones, so the later refusal rests
  // on the head office's identity alone.
  Repack(dir.File("otra/INITSUC7.ZIP"), [](const std::string&, TPackageManifest& m) { m.Matriz = "FFFFFFFFFFFFFFFFFFFF"; });
  Repack(dir.File("corto/INITSUC7.ZIP"), [](const std::string& work, TPackageManifest&) {
    const std::string cost = work + SameNames(work, kCostFileName).front();
    // One byte short, with the file still present under its name, so it is the size and not the
    // absence that must be noticed.
    fs::resize_file(cost, fs::file_size(cost) - 1);
  });
  Repack(dir.File("sin-registro/INITSUC7.ZIP"), [](const std::string& work, TPackageManifest&) {
    for (const std::string& name : SameNames(work, "qzMatConfig.CFG")) fs::remove(work + name);
  });
  fs::create_directories(dir.File("truncado"));
  // Half the bytes under the right name: the search finds the package and the refusal has to come
  // from reading it.
  const std::vector<uint8_t> whole = FileBytes(medio + "INITSUC7.ZIP");
  std::ofstream(dir.File("truncado/INITSUC7.ZIP"), std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
  const auto before = Snapshot();
  // An empty passphrase must give the same text as a wrong one. The folder "vacio" is never
  // created, so a folder that does not exist is reported just like one without a package.
  const struct {
    std::string from, passphrase, message;
  } cases[] = {
      {medio, "otra-frase", "La contraseña del paquete INITSUC7.ZIP no es correcta."},
      {medio, "", "La contraseña del paquete INITSUC7.ZIP no es correcta."},
      {dir.File("corto/"), kFrase, "El archivo ExpCostos.Dat del paquete INITSUC7.ZIP no es válido."},
      {dir.File("sin-registro/"), kFrase, kRegistroNoValido},
      {dir.File("truncado/"), kFrase, "El paquete INITSUC7.ZIP está dañado o incompleto."},
      {dir.File("vacio/"), kFrase, kSinPaqueteRegistro},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " " + c.passphrase);
    EXPECT_EQ(Register(c.from, c.passphrase), c.message);
    // Compared after every case, so the trace names the very refusal that touched a file.
    EXPECT_EQ(Snapshot(), before);
  }
  // A registered branch takes only its own head office's package.
  ASSERT_EQ(Register(medio), "");
  const auto registered = Snapshot();
  EXPECT_EQ(Register(dir.File("otra/")), "El paquete de registro INITSUC7.ZIP pertenece a otra casa matriz.");
  EXPECT_EQ(Snapshot(), registered);
}

TEST_F(BranchRegistrationTest, AnotherStationAtWorkStopsTheRegistration) {
  fs::create_directories(SucursalesFolder(kRecibos));
  // The marker has four lines, and the prompt quotes the first, third and fourth: the station, the
  // user and the time. The number on the second line is not shown.
  std::ofstream(SucursalesFolder(kRecibos) + "InitImport.Dat") << "otro-equipo\n4242\nANA\n05/03/2024 10:00:00\n";
  answers = {mrNo};  // the marker is kept
  const auto before = Snapshot();
  Register(medio);
  EXPECT_EQ(prompts.front(), "Proceso iniciado desde otra estación (otro-equipo, ANA, 05/03/2024 10:00:00). "
                             "Proceso interrumpido.");
  // The snapshot was taken with the marker already in place, so equality also proves that the
  // answer "no" left it there.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BranchRegistrationTest, AKillAtAnyStepLeavesOldTablesOrNewTablesWithoutTheRecord) {
  // Nothing may be open while the folder is copied, and the forked children must not inherit a
  // live connection. Each child calls Connect for itself.
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  // Kills at the run's own steps, then at the steps of its transaction's commit.
  int seen_old = 0, seen_new = 0;
  for (int commit = 0; commit <= 1; ++commit) {
    // `at` grows until a child reaches the end alive. If a run has 5 steps, children 1 to 5 are
    // killed and the sixth exits normally, which ends the loop, so a step added later is covered
    // without touching the test.
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::to_string(commit) + " " + std::to_string(at));
      restore();
      // SIGKILL cannot be caught and runs no destructors, so the child stops as a crashed program
      // would, and the parent lives on to inspect the files.
      const pid_t child = ::fork();
      if (child == 0) {
        Connect();
        TSistemaRestoreAccess access(modules->SistemaFiles);
        TBranchRegistration run(*modules, access);
        int steps = 0;
        if (commit == 0) {
          run.OnStep = [&](const std::string&) {
            if (++steps == at) ::kill(::getpid(), SIGKILL);
          };
        } else {
          // The steps before "transaccion" run undisturbed. The kill is armed at that step, and
          // `at` then counts steps inside the commit.
          run.OnStep = [&](const std::string& step) {
            if (step == "transaccion") kelvo_test::KillAtCommitStep(at);
          };
        }
        // The child leaves through _exit so that it does not run the parent's test cleanup on
        // shared folders. Code 2 tells a failed registration from a finished one.
        try {
          run.RegistrarSucursal(run.Revisar(medio, "INITSUC7.ZIP", kFrase), kFrase);
        } catch (const std::exception&) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // No signal means that `at` went past the last step. That run must have succeeded, otherwise
      // the loop would end early and hide the steps not tried.
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        break;
      }
      // The restart: the interrupted swap undone or finished.
      RecoverRestore(DataFolder());
      // The record is written last, so a killed run must not leave it: with it, a half-done branch
      // would pass for a registered one.
      EXPECT_FALSE(fs::exists(ConfiguracionSucursalPath()));
      // The package brings 3 products, 1 user and 2 departments. The three counts must all match
      // or all differ, since a mix would mean that the tables were swapped only in part.
      const bool nuevas = Rows("Sinventario.DAT") == 3;
      EXPECT_EQ(Rows("Susuarios.DAT") == 1, nuevas);
      EXPECT_EQ(Rows("Scategoria.DAT") == 2, nuevas);
      (nuevas ? seen_new : seen_old)++;
      // Registering again finishes the job.
      Connect();
      EXPECT_EQ(Register(medio), "");
      EXPECT_EQ(FileBytes(ConfiguracionSucursalPath()), config);
      EXPECT_EQ(Fixed().at("B:P0001"), Currency::FromInteger(12));
      EXPECT_EQ(Fixed().count("6:0102-1"), 1u);
      // Closed before the next round, because restore() deletes the folder under it.
      modules.reset();
    }
  }
  // Both outcomes must have occurred. If all the kills fell on one side of the swap, the checks
  // above would have passed without testing the other.
  EXPECT_GT(seen_old, 0);
  EXPECT_GT(seen_new, 0);
  // The last child completed its registration, so the folder is put back and connected again, as
  // the fixture had it when the test began.
  restore();
  Connect();
}

TEST_F(BranchRegistrationTest, ABackupMediumIsRestoredIntoStagingAndCheckedThere) {
  // The first disk of a backup holds the marker and the package's first part.
  const std::string disco = dir.File("disco/");
  fs::create_directories(disco);
  const std::vector<uint8_t> whole = FileBytes(medio + "INITSUC7.ZIP");
  std::ofstream(disco + "IDENW.DIS", std::ios::binary) << "volumen 1";
  // The same name as a real package but only a third of its bytes, so the disk cannot be
  // registered from directly.
  std::ofstream(disco + "INITSUC7.ZIP", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 3));
  const auto before = Snapshot();
  bool restores = false;
  std::string restored_into;
  const auto attempt = [&] {
    TSistemaRestoreAccess access(modules->SistemaFiles);
    TBranchRegistration run(*modules, access);
    // Takes the place of the volume restore. On false it has written nothing, and the check then
    // reports a damaged package. On true the whole file lies in `destino`, which must end in a
    // separator because the name is simply appended.
    run.RestaurarVolumenes = [&](const std::string& origen, const std::string& destino, const std::string& archivo) {
      EXPECT_EQ(origen, disco);
      EXPECT_EQ(archivo, "INITSUC7.ZIP");
      restored_into = destino;
      if (restores) fs::copy_file(medio + "INITSUC7.ZIP", destino + archivo);
      return restores;
    };
    try {
      run.RegistrarSucursal(run.Revisar(disco, "INITSUC7.ZIP", kFrase), kFrase);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  EXPECT_EQ(attempt(), "El paquete INITSUC7.ZIP está dañado o incompleto.");
  // The staging folder has to go after a refusal too, not only after the success tested below.
  EXPECT_FALSE(fs::exists(restored_into));
  EXPECT_EQ(Snapshot(), before);
  // The callback holds this flag by reference, so the same `attempt` now takes the path where the
  // restore succeeds.
  restores = true;
  EXPECT_EQ(attempt(), "");
  EXPECT_EQ(FileBytes(ConfiguracionSucursalPath()), config);
  EXPECT_FALSE(fs::exists(restored_into));
}

// Types `text` into the passphrase dialog once it shows, then "&Aceptar".
void WhenAsked(const QString& text) {
  // Call this before the key that opens the dialog: a modal dialog blocks its caller, and the
  // timer fires inside the dialog's own event loop. The text is captured by value because this
  // function has returned by then.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<TPackagePassphraseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->Clave, text);
    QTest::keyClick(dialog->Aceptar, Qt::Key_Space);
  });
}

TEST_F(BranchRegistrationTest, TheRegistrationPageByKeys) {
  TqzSucursalUnitForm form;
  form.Modules = modules.get();
  // The call returns the page it loaded, so 9 back means that the registration page was accepted.
  ASSERT_EQ(form.OkLoadPagina(9), 9);
  form.show();
  form.activateWindow();
  // Without an active window the focus checks and the Tab key below would not work.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabRegistrar");
  EXPECT_EQ(QApplication::focusWidget(), form.EditRegistro);
  // Selecting first makes the typed path replace whatever the field held.
  form.EditRegistro->selectAll();
  QTest::keyClicks(form.EditRegistro, QString::fromStdString(medio));
  // The folder chooser opens on the field's folder; "&Cancelar" leaves the field as it was.
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<TCopyDirectorios*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    shown = chooser->Data->text();
    // The chooser's path is changed before cancelling. Were the cancel taken as an acceptance, the
    // field would end up holding "/" and not the medium's folder.
    chooser->Data->setText("/");
    QTest::keyClick(chooser->B_Cancelar, Qt::Key_Space);
  });
  // The chooser button is reached by Tab and never named, so this also fixes the tab order: it
  // must come right after the field.
  QTest::keyClick(form.EditRegistro, Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(shown, QString::fromStdString(medio));
  EXPECT_EQ(form.EditRegistro->text(), QString::fromStdString(medio));
  const auto before = Snapshot();
  // The prompts are cleared so that each comparison sees this attempt's messages alone, and the
  // passphrase is scheduled before the Space that opens the dialog.
  const auto press = [&](const QString& passphrase) {
    prompts.clear();
    WhenAsked(passphrase);
    form.B_SiguienteRegistro->setFocus();
    QTest::keyClick(form.B_SiguienteRegistro, Qt::Key_Space);
  };
  press("otra-frase");
  EXPECT_EQ(prompts, std::vector<std::string>{"La contraseña del paquete INITSUC7.ZIP no es correcta."});
  EXPECT_EQ(Snapshot(), before);
  // The page must still accept a try after a refusal, since the same form is used for all three
  // attempts.
  press("");
  EXPECT_EQ(prompts, std::vector<std::string>{"La contraseña del paquete INITSUC7.ZIP no es correcta."});
  EXPECT_EQ(Snapshot(), before);
  press(kFrase);
  EXPECT_EQ(prompts, std::vector<std::string>{"Proceso concluído con éxito."});
  // Success closes the window by itself. The form object still exists, so its list of events can
  // be read afterwards.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FileBytes(ConfiguracionSucursalPath()), config);
  EXPECT_GT(form.ListaSucesos->count(), 0);
}

}  // namespace
