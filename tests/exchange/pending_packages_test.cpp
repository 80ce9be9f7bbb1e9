// The waiting lists read from the manifests: a badly named file is listed
// as an error once, moved aside, and the scan goes on; an applied package
// is a duplicate at the head office and processed at a branch.
#include "exchange/pending_packages.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/prompt_service.h"
#include "exchange/exchange_folders.h"
#include "tests/exchange/branch_keys.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

// Keeps one small table in the work folder as the content of each package, and packs it straight
// into the received folder that the lists are read from.
class PendingPackagesTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    work = dir.File("work/");
    recibos = dir.File("RECIBOS/");
    fs::create_directories(work);
    fs::create_directories(recibos);
    MakeTable(work, "SOperacionInv", {"1"});
  }
  // Returns the manifest's Id as it stands after MakePackage, so a test can later recognise this
  // package as applied. The check inside is not a fatal one, because those need a function
  // returning void.
  std::string Pack(TPackageKind kind, const std::string& date, int branch) {
    TPackageManifest m;
    m.Tipo = kind;
    m.Matriz = "MATRIZ";
    m.Sucursal = branch;
    m.Fecha = date;
    // The name is built from the same three values as the manifest, so the two agree: SucEnv110,
    // 20240304 and branch 7 give SUCENV110202403040007.ZIP.
    const std::string file = TPackageName{kind, date, branch}.File();
    const TPackResult r = MakePackage(work, {"SOperacionInv.DAT"}, recibos + file, m, kelvo_test::BranchSecret());
    EXPECT_TRUE(r.Ok()) << r.Message;
    return m.Id;
  }
  std::string work, recibos;
};

TEST_F(PendingPackagesTest, ABadlyNamedFileIsAnErrorAndTheOthersWait) {
  const std::string first = Pack(TPackageKind::SucEnv110, "20240304", 7);
  Pack(TPackageKind::SucEnv110, "20240305", 8);
  // The content is a good package and only the name is wrong, so the error can come from nothing
  // but the name.
  fs::copy_file(recibos + "SUCENV110202403040007.ZIP", recibos + "SUCENV110XX.ZIP");
  // Not a package at all: it is neither listed nor reported, which is why the list has three
  // entries and not four.
  Store(recibos + "leame.txt", {'x'});
  TPendingScan scan;
  scan.Expected.Matriz = "MATRIZ";
  // Both senders, 7 and 8, must be registered here for their packages to be listed as waiting.
  scan.Expected.Registrada = [](int code) { return code == 7 || code == 8; };
  scan.Expected.Clave = kelvo_test::BranchKeys();
  std::vector<TPendingPackage> list = ListPendingPackages(recibos, scan);
  // Fatal, because the entries are read by position below.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].File, "SUCENV110202403040007.ZIP");
  EXPECT_EQ(list[0].Estado, kPendiente);
  EXPECT_EQ(list[1].Estado, kPendiente);
  EXPECT_EQ(list[2].File, "SUCENV110XX.ZIP");
  EXPECT_EQ(list[2].Estado, kErrorPaquete);
  EXPECT_EQ(list[2].Motivo, "El paquete SUCENV110XX.ZIP no corresponde a su nombre.");
  // Moved aside: the next list no longer has it.
  EXPECT_FALSE(fs::exists(recibos + "SUCENV110XX.ZIP"));
  EXPECT_TRUE(fs::exists(SucursalesFolder(kRechazados) + "SUCENV110XX.ZIP"));

  // The scan learns what was applied only through this function. It answers true for the first
  // package alone, so that one turns into a duplicate while the other still waits.
  scan.Applied = [&](const TPackageManifest& m) { return m.Id == first; };
  list = ListPendingPackages(recibos, scan);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Estado, kErrorDuplicado);
  EXPECT_EQ(list[1].Estado, kPendiente);
}

// Three packages share the folder and the date: one for this branch, one for branch 9, and one of
// the kind that branches send. The last two are left out altogether, not listed as errors.
TEST_F(PendingPackagesTest, ABranchListsOnlyItsOwnHeadOfficePackages) {
  const std::string mine = Pack(TPackageKind::FileEnv110, "20240305", 7);
  Pack(TPackageKind::FileEnv110, "20240305", 9);
  Pack(TPackageKind::SucEnv110, "20240305", 7);
  TPendingScan scan;
  // Makes the scan work as a branch. The same answer from Applied then gives kProcesado, where the
  // head office gives kErrorDuplicado.
  scan.HeadOffice = false;
  scan.Expected.Matriz = "MATRIZ";
  scan.Expected.Sucursal = 7;
  scan.Expected.Clave = kelvo_test::BranchKeys();
  scan.Applied = [&](const TPackageManifest& m) { return m.Id == mine; };
  const std::vector<TPendingPackage> list = ListPendingPackages(recibos, scan);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].File, "FILEENV110202403050007.ZIP");
  EXPECT_EQ(list[0].Estado, kProcesado);
}

// True means that loading may go on. The question is put only when the processed folder already
// has a file of that name.
TEST_F(PendingPackagesTest, AProcessedPackageIsLoadedAgainOnlyWhenTheUserSays) {
  const std::string procesados = dir.File("PROCESADOS/");
  fs::create_directories(procesados);
  int asked = 0;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    ++asked;
    EXPECT_EQ(text, "El archivo ya fue procesado, seguro de querrer cargar las operaciones ?");
    return mrNo;
  });
  EXPECT_TRUE(NotUpdateBefore(procesados, "FILEENV110202403050007.ZIP"));
  EXPECT_EQ(asked, 0);
  // The content is a single character, so it is the file's presence under that name that counts.
  Store(procesados + "FILEENV110202403050007.ZIP", {'x'});
  EXPECT_FALSE(NotUpdateBefore(procesados, "FILEENV110202403050007.ZIP"));
  // Still one in total: the first call passed without asking.
  EXPECT_EQ(asked, 1);
}

}  // namespace
