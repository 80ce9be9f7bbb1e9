// The head office takes a branch's package only as the registered branch
// made it, once: the same package again, re-zipped under a new Id or with
// its sequence lowered is not applied twice; one edited and rehashed
// without the key is refused with every table as it was; an older stock
// report never replaces a newer one; a damaged package is listed once and
// moved aside.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/posting/posting_support.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_error.h"
#include "exchange/head_office_reception.h"
#include "exchange/received_documents.h"
#include "tests/exchange/package_edit.h"
#include "tests/exchange/reception_fixture.h"

namespace fs = std::filesystem;

namespace {

// Receive and List each build a new THeadOfficeReception over the same modules. Nothing can pass
// from one call to the next inside a reception object; a repeat is recognised only through what
// the tables and folders hold.
class PackageAuthenticityTest : public ReceptionTest {
 protected:
  TReceptionOutcome Receive() {
    THeadOfficeReception reception(*modules);
    return reception.RecibirArchivosEnPrincipal();
  }
  std::vector<TPendingPackage> List() {
    THeadOfficeReception reception(*modules);
    return reception.Listar();
  }
  // The bytes of every table file of the company's data tree.
  std::map<std::string, std::string> TableFiles() {
    // Keyed by full path, so a table file created or deleted breaks the comparison just as a
    // changed byte does. The extension is uppercased first because the files may be spelled .DAT
    // or .dat; the cast to unsigned char is needed because toupper is undefined for negative
    // values.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Data())) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (extension != ".DAT" && extension != ".IDX" && extension != ".BLB") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
  }
  uint32_t Applied() {
    // The journal is opened anew on each call, so the figure is the one stored, not one cached by
    // a reception. The opener is declared after the table and is therefore destroyed before the
    // table it refers to.
    nuxtor::TNUXTORTable journal;
    posting::TTableOpen open(modules->SistemaFiles, journal, kJournalTable);
    return TExchangeJournal(journal).UltimaSecuencia(7, TPackageKind::SucEnv110);
  }
  std::string Recibos() const { return SucursalesFolder(kRecibos); }
  std::string Work() { return dir.File("rezip"); }
};

TEST_F(PackageAuthenticityTest, AGenuinePackageIsAppliedOnceWhateverItsIdOrSequenceSays) {
  const std::string file = SendPackage();
  // The copy is taken before reception and kept outside the receiving folder. RepackPackage
  // replaces its target in place, so each case below has to start again from these untouched
  // bytes.
  const std::string copy = dir.File("copia.zip");
  fs::copy_file(Recibos() + file, copy);
  const TReceptionOutcome first = Receive();
  ASSERT_TRUE(first.Rechazos.empty()) << first.Resumen();
  EXPECT_EQ(first.Contabilizados, 2);
  EXPECT_EQ(Applied(), 101u);
  // The baseline already contains the first application. Equality with it later means that nothing
  // was added a second time, not that nothing was ever written.
  const auto after = Written();

  // The key decides which check is exercised. With it the MAC is made again and matches, so only
  // the duplicate check can refuse; without it the old MAC stays beside a changed manifest and the
  // package fails as not the branch's. Sequence 999 is above the journaled 101 and would look new
  // if the manifest were believed before its MAC.
  const std::vector<kelvo_test::TRepackCase> cases = {
      {"el mismo paquete", [](const std::string&, TPackageManifest&) {}, true, kErrorDuplicado},
      {"con otro Id", [](const std::string&, TPackageManifest& m) { m.Id = std::string(32, 'B'); }, true,
       kErrorDuplicado},
      {"con la secuencia rebajada",
       [](const std::string&, TPackageManifest& m) {
         // Both marks of identity change here: the Id is new and the sequence drops from 101 to 7.
         // The package must still count as a duplicate, as 7 is not above the 101 already applied.
         m.Id = std::string(32, 'C');
         m.Secuencia = 7;
       },
       true, kErrorDuplicado},
      {"con otro Id sin la clave", [](const std::string&, TPackageManifest& m) { m.Id = std::string(32, 'D'); },
       false, kErrorPaquete},
      {"con la secuencia subida sin la clave",
       [](const std::string&, TPackageManifest& m) { m.Secuencia = 999; }, false, kErrorPaquete},
  };
  for (const kelvo_test::TRepackCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(copy, Recibos() + file, fs::copy_options::overwrite_existing);
    kelvo_test::RepackPackage(Recibos() + file, Work(), c.edit,
                              c.with_key ? std::optional(kelvo_test::BranchKey()) : std::nullopt);
    const std::vector<TPendingPackage> list = List();
    // An assertion rather than an expectation, because list[0] is read next and would be out of
    // range on an empty list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Estado, c.expected) << list[0].Motivo;
    const TReceptionOutcome again = Receive();
    EXPECT_EQ(again.Aplicados, 0);
    EXPECT_EQ(again.Contabilizados, 0);
    EXPECT_EQ(Written(), after);
    if (std::string(c.expected) == kErrorPaquete) {
      // Listed once with its reason, then moved aside.
      EXPECT_EQ(list[0].Motivo, "El paquete " + file + " no fue generado por la sucursal registrada.");
      EXPECT_FALSE(fs::exists(Recibos() + file));
      EXPECT_TRUE(fs::exists(OficinaFolder(7, kRechazados) + file));
      // Removed so that the next case's check of the rejected folder cannot be satisfied by this
      // case's file.
      fs::remove(OficinaFolder(7, kRechazados) + file);
    } else {
      // Nothing is asserted about where a duplicate ends up. The removal only empties the folder
      // for the next case, and does no harm if the file has already gone.
      fs::remove(Recibos() + file);
    }
  }
  // Even taken by hand, past the list, the package is refused.
  fs::copy_file(copy, Recibos() + file, fs::copy_options::overwrite_existing);
  TReceptionOutcome direct;
  THeadOfficeReception reception(*modules);
  try {
    // The call must leave by exception. If it returns, ADD_FAILURE records the fault, and the
    // comparison of Written() after the block still shows whether rows were added.
    reception.RecibirPaquete(file, direct);
    ADD_FAILURE() << "applied twice";
  } catch (const std::exception& refusal) {
    EXPECT_EQ(std::string(refusal.what()), "El paquete " + file + " ya fue aplicado.");
  }
  EXPECT_EQ(Written(), after);
}

TEST_F(PackageAuthenticityTest, APackageEditedAndRehashedWithoutTheKeyChangesNothing) {
  const std::string file = SendPackage();
  const std::string copy = dir.File("copia.zip");
  fs::copy_file(Recibos() + file, copy);
  // The forger's edits: an invoice of 9,999.00, a quantity of 50, a stock
  // figure of 9,999; and a manifest whose documents are not the tables'.
  const auto edit_tables = [](const std::string& folder, TPackageManifest&) {
    // Only the unpacked tables change here. RepackPackage computes sizes and digests after the
    // edit, so the manifest agrees with the altered files and the stale MAC is all that gives them
    // away.
    kelvo_test::SetFirstRow(folder, "SOperacionInv", "FTI_TOTALNETO", Curr("9999"));
    kelvo_test::SetFirstRow(folder, "SDetalleVenta", "FDI_CANTIDAD", Curr("50"));
  };
  const std::string forged = "El paquete " + file + " no fue generado por la sucursal registrada.";
  // The first three cases keep the old MAC and share one refusal. The last is signed with the
  // branch's key, so it passes that check and must be stopped by comparing the manifest's
  // documents with the rows in the tables, which has its own message.
  const std::vector<kelvo_test::TRepackCase> cases = {
      {"tablas", edit_tables, false, forged},
      {"existencias",
       [](const std::string& folder, TPackageManifest& m) {
         std::ofstream(folder + "/ExistScursal.Txt", std::ios::binary) << "P0001\t9999\t0\t0\t0\t15032026\t\r\n";
         // Size 0 and an empty digest are placeholders: RepackPackage fills in the real ones for
         // each listed entry. The temporary stream above is closed at the end of its statement, so
         // the text is on disk by then.
         m.Archivos.push_back({"ExistScursal.Txt", 0, {}});
       },
       false, forged},
      {"una factura 00000099 en el manifiesto",
       [](const std::string&, TPackageManifest& m) {
         m.Documentos.push_back({11, "A", "00000099", "20260315", "99"});
       },
       false, forged},
      {"documentos distintos de las tablas, firmados",
       [](const std::string&, TPackageManifest& m) { m.Documentos.pop_back(); }, true,
       "El paquete " + file + " no es válido: sus documentos no son los que declara su manifiesto."},
  };
  // The package sent is taken out and the snapshots are made once, before the loop. Every case is
  // compared with the state before any reception, so a change left by an early case would also
  // show in the later ones.
  fs::remove(Recibos() + file);
  const auto files = TableFiles();
  const auto rows = Written();
  for (const kelvo_test::TRepackCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(copy, Recibos() + file, fs::copy_options::overwrite_existing);
    kelvo_test::RepackPackage(Recibos() + file, Work(), c.edit,
                              c.with_key ? std::optional(kelvo_test::BranchKey()) : std::nullopt);
    const TReceptionOutcome outcome = Receive();
    EXPECT_EQ(outcome.Aplicados, 0);
    ASSERT_EQ(outcome.Rechazos.size(), 1u) << outcome.Resumen();
    EXPECT_NE(outcome.Rechazos[0].find(c.expected), std::string::npos) << outcome.Rechazos[0];
    EXPECT_EQ(Written(), rows);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the binary contents of the table
    // files on a difference.
    EXPECT_TRUE(TableFiles() == files);
    EXPECT_FALSE(fs::exists(Recibos() + file));
    EXPECT_TRUE(fs::exists(OficinaFolder(7, kRechazados) + file));
    // Not tried again.
    EXPECT_TRUE(Receive().Rechazos.empty());
    fs::remove(OficinaFolder(7, kRechazados) + file);
  }
  // No refused package may advance the journal. If one did, the branch's genuine package with a
  // lower or equal sequence would later be turned away as already applied.
  EXPECT_EQ(Applied(), 0u);
}

TEST_F(PackageAuthenticityTest, AnOlderStockReportAfterANewerKeepsTheNewer) {
  // The last argument is the sequence. This package carries 300 and the later arrival 200, so the
  // second one is below the journaled figure and is listed as a duplicate although its Id was
  // never seen.
  SendPackage("20260316", "P0001\t16\t0\t0\t0\t16032026\t\r\n", 300);
  ASSERT_TRUE(Receive().Rechazos.empty());
  const std::string stock_path = Settings().DATABASEPATH + Settings().DATAPATH + Settings().SUCURSALPATH;
  const std::vector<std::string> newer = TableRows(*modules, "qzExistencias", stock_path);
  ASSERT_EQ(newer.size(), 1u);
  EXPECT_NE(newer[0].find("P0001|7|16|"), std::string::npos) << newer[0];
  // The 15 March package arrives later: it is refused, the figures stay.
  const std::string older = SendPackage("20260315", "P0001\t15\t0\t0\t0\t15032026\t\r\n", 200);
  const std::vector<TPendingPackage> list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Estado, kErrorDuplicado);
  Receive();
  EXPECT_EQ(TableRows(*modules, "qzExistencias", stock_path), newer);
  EXPECT_EQ(Applied(), 300u);

  // Both waiting together: taken in the order the branch made them, so the
  // newer report is the one left, whatever the names say.
  fs::remove(Recibos() + older);
  // The names run against the sequences: 20260318 carries 400 and 20260317 carries 500. Taken by
  // name, 500 would go first and 400 would then be refused, giving one applied package instead of
  // two. Taken by sequence, both apply and the figure left is 18.
  SendPackage("20260318", "P0001\t17\t0\t0\t0\t17032026\t\r\n", 400);
  SendPackage("20260317", "P0001\t18\t0\t0\t0\t18032026\t\r\n", 500);
  const TReceptionOutcome both = Receive();
  EXPECT_EQ(both.Aplicados, 2) << both.Resumen();
  const std::vector<std::string> last = TableRows(*modules, "qzExistencias", stock_path);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NE(last[0].find("P0001|7|18|"), std::string::npos) << last[0];
  EXPECT_EQ(Applied(), 500u);
}

TEST_F(PackageAuthenticityTest, ADamagedPackageIsListedOnceWithItsReasonAndMovedAside) {
  const std::string file = SendPackage();
  std::ifstream in(Recibos() + file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The whole file is in memory and the reader closed before the same path is truncated. Half the
  // bytes lose the directory that a ZIP keeps at its end, so the archive cannot be opened at all.
  in.close();
  std::ofstream(Recibos() + file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  const auto rows = Written();
  const TReceptionOutcome outcome = Receive();
  ASSERT_EQ(outcome.Rechazos.size(), 1u);
  EXPECT_EQ(outcome.Rechazos[0], "El paquete " + file + " está dañado o incompleto.");
  EXPECT_EQ(Written(), rows);
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRechazados) + file));
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(Receive().Rechazos.empty());
}

TEST_F(PackageAuthenticityTest, ABranchRegisteredBeforeKeysIsRefusedWithAMessageToRegisterItAgain) {
  const std::string file = SendPackage();
  nuxtor::TNUXTORTable reg;
  reg.SetSessionName("");
  reg.SetDatabaseName(SucursalesFolder());
  // SameNames has to give at least one name, since front() takes the first without checking.
  reg.SetTableName(SameNames(SucursalesFolder(), "qzSucursales.DAT").front());
  reg.Open();
  ASSERT_TRUE(reg.FindKey({nuxtor::Variant("7")}));
  reg.Edit();
  reg.FieldByName("FS_CLAVE")->SetAsString("");  // as the schema upgrade leaves it
  reg.Post();
  // Posted and closed before Receive, so that the reception reads the row with its key already
  // removed.
  reg.Close();
  const auto rows = Written();
  const TReceptionOutcome outcome = Receive();
  ASSERT_EQ(outcome.Rechazos.size(), 1u);
  // The expected text comes from the same function that words the refusal, so this line cannot
  // show that the wording helps. The next one checks that it names the command to run.
  EXPECT_EQ(outcome.Rechazos[0], SucursalSinClave(file, 7, true));
  EXPECT_NE(outcome.Rechazos[0].find("Generar Sucursal"), std::string::npos);
  EXPECT_EQ(Written(), rows);
  // Nor can a package be made for it.
  EXPECT_THROW(TomarEnvioASucursal(7), EExchangeError);
}

}  // namespace
