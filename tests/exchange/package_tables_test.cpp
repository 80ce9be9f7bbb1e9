// Package tables: empty structure copies, row copies with their blobs cut,
// whole tables with the chosen rows, the journal's rows and the clean-up.
#include "exchange/package_tables.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_journal.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a work folder as the destination of copies, apart from DataFolder(), where the
// source tables are made.
class PackageTablesTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The closing slash is needed because the tests build paths by plain concatenation, such as
    // work + "b.DAT".
    work = dir.File("PROCESOS/");
    fs::create_directories(work);
  }
  std::string work;
};

TEST_F(PackageTablesTest, RowsAreCopiedIntoAnEmptyCopyWithTheirMemoCut) {
  // The memo of 40000 characters is there to be cut: the copy must hold exactly kPackageBlobLimit
  // of them.
  MakeTable(DataFolder(), "SOperacionInv", {"A1", "B2"}, std::string(40000, 'm'));
  TPackageTables tables;
  tables.CopiarEstructura(true, "SOperacionInv", DataFolder(), work);
  tables.CopiarEstructura(true, "SOperacionInv", DataFolder(), work);  // again, over the first
  // Copying the structure twice leaves one entry, so the list holds a table's name once however
  // often it is copied.
  EXPECT_EQ(tables.ListaUpdate, std::vector<std::string>{"SOperacionInv"});
  // The table file is there by now but has no rows, and that counts as having no operations.
  EXPECT_FALSE(TieneOperaciones(work, "SOperacionInv"));

  nuxtor::TNUXTORTable source, target;
  Open(source, DataFolder(), "SOperacionInv");
  Open(target, work, "SOperacionInv");
  source.First();
  // Copies the record the source stands on, so the caller moves the source: First() here gives A1,
  // and Next() below gives B2.
  CrearRegistrosDeExportacion(true, target, {"FK_MEMO"}, source);
  target.First();
  EXPECT_EQ(target.FieldByName("FK_CODIGO")->AsString(), "A1");
  EXPECT_EQ(target.FieldByName("FK_MEMO")->AsString(), std::string(kPackageBlobLimit, 'm'));
  source.Next();
  CrearRegistrosDeExportacion(true, target, {""}, source);  // no blob named: none copied
  target.Last();
  EXPECT_EQ(target.FieldByName("FK_CODIGO")->AsString(), "B2");
  EXPECT_TRUE(target.FieldByName("FK_MEMO")->IsNull());
  source.Close();
  target.Close();
  EXPECT_TRUE(TieneOperaciones(work, "SOperacionInv"));
  // No table of this name was ever made in the work folder; the answer is a plain false, not an
  // exception.
  EXPECT_FALSE(TieneOperaciones(work, "SDetalleInv"));
}

// The destination folder comes before the source folder in MoveTable, and despite its name the
// source table keeps its rows.
TEST_F(PackageTablesTest, MoveTableKeepsTheChosenRowsAndSkipsAMissingTable) {
  MakeTable(DataFolder(), "Susuarios.DAT", {"ANA", "LUIS", "PEDRO"});
  TPackageTables tables;
  std::vector<std::string> status;
  tables.OnStatus = [&](const std::string& text) { status.push_back(text); };
  // A table missing from the source gives false and leaves no trace: the first status text below
  // is about Usuarios, and only Susuarios.DAT is listed.
  EXPECT_FALSE(tables.MoveTable("Bancos", "Sbancos.DAT", work, DataFolder()));
  // The function is asked about the record the table stands on, and a true answer keeps it. Of the
  // three rows only LUIS passes, so the copy has one row.
  EXPECT_TRUE(tables.MoveTable("Usuarios", "Susuarios.DAT", work, DataFolder(), [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FK_CODIGO")->AsString() == "LUIS";
  }));
  EXPECT_EQ(status.front(), "Copiando Usuarios...");
  EXPECT_EQ(tables.ListaUpdate, std::vector<std::string>{"Susuarios.DAT"});
  nuxtor::TNUXTORTable copy;
  Open(copy, work, "Susuarios.DAT");
  EXPECT_EQ(copy.RecordCount(), 1);
  copy.Close();
  // The choice of rows must touch the copy alone; the source still has its three.
  nuxtor::TNUXTORTable original;
  Open(original, DataFolder(), "Susuarios.DAT");
  EXPECT_EQ(original.RecordCount(), 3);
  original.Close();

  // The clean-up takes the table's companions, and a missing one is no error.
  Store(work + "ExpCostos.Dat", {1});
  // Listar enters a file in the list that the clean-up works from, as the copy above did for
  // Susuarios.DAT. This one holds a single byte and is no table, so it must be removed as a file,
  // without being opened.
  tables.Listar("ExpCostos.Dat");
  tables.BorrarArchivosProceso(work);
  for (const auto& left : fs::directory_iterator(work)) {
    if (left.path().filename() != "nuxtor.lck") ADD_FAILURE() << left.path();  // the engine's own
  }
}

// Both kinds of link are tried, one to a folder and one to a file, each leading out of the work
// folder. Removing a link must take the link itself and leave what it points to.
TEST_F(PackageTablesTest, EmptyingAFolderNeverFollowsALink) {
  const std::string outside = dir.File("fuera/");
  fs::create_directories(outside);
  Store(outside + "valioso.DAT", {7});
  fs::create_directories(work + "sub");
  Store(work + "sub/a.DAT", {1});
  Store(work + "b.DAT", {2});
  fs::create_directory_symlink(outside, work + "enlace");
  fs::create_symlink(outside + "valioso.DAT", work + "enlace.DAT");
  // With both flags false the subfolder keeps its file; with both true, below, the subfolder and
  // the work folder itself go too.
  DeleteAllFiles(false, false, work);
  EXPECT_TRUE(fs::exists(work + "sub/a.DAT"));
  DeleteAllFiles(true, true, work);
  EXPECT_FALSE(fs::exists(work));
  // The file outside was reachable through both links, so its unchanged byte shows that neither
  // was followed.
  EXPECT_EQ(Bytes(outside + "valioso.DAT"), std::vector<uint8_t>{7});
}

// The target starts with one byte and must end with the 120000 of the source.
TEST_F(PackageTablesTest, AFileCopyReplacesTheTargetWhole) {
  Store(work + "a.ZIP", std::vector<uint8_t>(120000, 3));
  Store(work + "b.ZIP", {9});
  CopiarArchivo(work + "a.ZIP", work + "b.ZIP");
  EXPECT_EQ(Bytes(work + "b.ZIP"), Bytes(work + "a.ZIP"));
  // A missing source must be noticed before the target is touched: b.ZIP still has its 120000
  // bytes afterwards.
  EXPECT_THROW(CopiarArchivo(work + "none.ZIP", work + "b.ZIP"), EExchangeError);
  EXPECT_EQ(Bytes(work + "b.ZIP").size(), 120000u);
  // Only a.ZIP and b.ZIP remain, so neither the finished copy nor the failed one leaves a
  // temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2);
}

// The table is built by hand, with its fields and indexes defined before CreateTable, and it is
// open before TExchangeJournal receives it.
TEST_F(PackageTablesTest, TheJournalRecordsAPackageAndEachDocumentOnce) {
  nuxtor::TNUXTORTable journal;
  journal.SetSessionName("");
  journal.SetDatabaseName(DataFolder());
  journal.SetTableName("SIntercambio.DAT");
  journal.NUXTORFieldDefs().Add("FIX_ID", nuxtor::ftString, 32, true);
  journal.NUXTORFieldDefs().Add("FIX_DOCUMENTO", nuxtor::ftString, 120);
  journal.NUXTORFieldDefs().Add("FIX_TIPO", nuxtor::ftString, 10);
  journal.NUXTORFieldDefs().Add("FIX_SUCURSAL", nuxtor::ftSmallint);
  journal.NUXTORFieldDefs().Add("FIX_ARCHIVO", nuxtor::ftString, 60);
  journal.NUXTORFieldDefs().Add("FIX_FECHA", nuxtor::ftDateTime);
  journal.NUXTORFieldDefs().Add("FIX_USUARIO", nuxtor::ftString, 30);
  journal.NUXTORFieldDefs().Add("FIX_ESTADO", nuxtor::ftString, 20);
  journal.NUXTORFieldDefs().Add("FIX_SECUENCIA", nuxtor::ftInteger);
  // This unique key is what allows a package or a document to be recorded once: a second row with
  // the same Id and document is refused by the engine.
  journal.IndexDefs().Add("", "FIX_ID;FIX_DOCUMENTO", {nuxtor::ixPrimary, nuxtor::ixUnique});
  // Not unique, so packages of different kinds may share a branch and a sequence.
  journal.IndexDefs().Add("FIX_KEYSECUENCIA", "FIX_SUCURSAL;FIX_SECUENCIA", {});
  journal.CreateTable();
  journal.Open();
  TExchangeJournal log(journal);
  TPackageManifest m;
  // Thirty-two characters, the full width of FIX_ID.
  m.Id = std::string(32, 'C');
  m.Tipo = TPackageKind::FileEnv110;
  m.Sucursal = 7;
  m.Secuencia = 40;
  const TPackageDocument invoice{11, "B", "00000031", "20240305", "12"};
  EXPECT_FALSE(log.Contains(m.Id));
  log.RecordPackage(m, "FILEENV110202403050007.ZIP", "ANA", kEstadoAplicado);
  log.RecordDocument(m, invoice, "ANA");
  EXPECT_TRUE(log.Contains(m.Id));
  EXPECT_TRUE(log.ContainsDocument(m.Id, invoice));
  EXPECT_FALSE(log.ContainsDocument(m.Id, {11, "B", "00000032", "20240305", "13"}));
  // Same Id and same document, so the key is already taken.
  EXPECT_ANY_THROW(log.RecordDocument(m, invoice, "ANA"));
  // Another file name does not help, because FIX_ARCHIVO is no part of the key.
  EXPECT_ANY_THROW(log.RecordPackage(m, "otro", "ANA", kEstadoAplicado));
  // One row for the package and one for the invoice; the two refused calls added nothing.
  EXPECT_EQ(journal.RecordCount(), 2);

  // The highest sequence applied, per branch and kind, whatever the Id.
  EXPECT_EQ(log.UltimaSecuencia(7, TPackageKind::FileEnv110), 40u);
  // 0 stands for nothing applied yet. Neither another kind nor another branch sees the 40 recorded
  // above.
  EXPECT_EQ(log.UltimaSecuencia(7, TPackageKind::FileEnv100), 0u);
  EXPECT_EQ(log.UltimaSecuencia(8, TPackageKind::FileEnv110), 0u);
  TPackageManifest again = m;
  again.Id = std::string(32, 'D');
  // The Id is new, so only the sequence can cause the refusal. With 40 applied, an equal number is
  // refused as well as a lower one, down to 0.
  for (uint32_t sequence : {40u, 39u, 0u}) {
    again.Secuencia = sequence;
    try {
      log.RechazarSiNoEsNuevo(again, "FILEENV110202403050007.ZIP");
      // Reached only when nothing was thrown; it names the sequence that was let through.
      ADD_FAILURE() << sequence;
    } catch (const EExchangeError& refusal) {
      EXPECT_EQ(std::string(refusal.what()), "El paquete FILEENV110202403050007.ZIP ya fue aplicado.");
    }
  }
  // 41 is the first number above the 40 applied, and gaps are not tested here.
  again.Secuencia = 41;
  EXPECT_NO_THROW(log.RechazarSiNoEsNuevo(again, "FILEENV110202403050007.ZIP"));
  // A price package older than the documents applied is still new.
  TPackageManifest prices = again;
  prices.Tipo = TPackageKind::FileEnv100;
  // 20 is below 40, but that 40 belongs to FileEnv110. For FileEnv100 the last sequence is 0, so
  // 20 is new.
  prices.Secuencia = 20;
  EXPECT_NO_THROW(log.RechazarSiNoEsNuevo(prices, "FILEENV100202403050007.ZIP"));
  journal.Close();
}

}  // namespace
