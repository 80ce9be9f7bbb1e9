// The head office's document packages: which documents go to which ticked
// branch, each once, marked only once packed, the summary's texts.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "exchange/document_package_export.h"
#include "exchange/exchange_journal.h"
#include "tests/exchange/two_companies.h"

namespace fs = std::filesystem;

namespace {

// Drives a whole export over branches 3 and 5 and judges it from outside: Run() writes the
// packages, Sent() reads a package back from disk, and Origin() reads the mark on the head
// office's document. Documents must be made before Run(), which leaves the modules closed.
class DocumentExportTest : public TwoCompaniesTest {
 protected:
  void SetUp() override {
    TwoCompaniesTest::SetUp();
    RegisterBranch(3, "Sucursal 3");
    RegisterBranch(5, "Sucursal 5");
  }
  // The fixed date, 4 March 2024, lies inside the 1 to 5 March range that Options() asks for, so
  // no document here is left out because of its date.
  int32_t Document(int kind, int status, const std::string& number, const std::vector<TLine>& lines) {
    return HeadDocument(kind, status, number, lines, EncodeDate(2024, 3, 4));
  }
  // Tipos runs parallel to kExportKinds, so a kind is ticked by its position there, not by its
  // number. A kind missing from kExportKinds ticks nothing and raises no error.
  TDocumentExportOptions Options(std::initializer_list<int> kinds) {
    TDocumentExportOptions o;
    o.Sucursales = {{3, "Sucursal 3"}, {5, "Sucursal 5"}};
    o.Desde = EncodeDate(2024, 3, 1);
    o.Hasta = EncodeDate(2024, 3, 5);
    for (int kind : kinds) {
      for (std::size_t i = 0; i < kExportKinds.size(); ++i) {
        if (kExportKinds[i] == kind) o.Tipos[i] = true;
      }
    }
    return o;
  }
  // UseHead() has to come first, because each run ends by dropping the modules. They are dropped
  // so that the checks afterwards open the tables anew; the result is held by value and outlives
  // them.
  TDocumentExportResult Run(const TDocumentExportOptions& o) {
    UseHead();
    TDocumentExport run(*modules, o);
    TDocumentExportResult result = run.ExportarOperaciones();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    return result;
  }
  // The numbers in branch `code`'s package of the day, from its manifest.
  std::vector<std::string> Sent(int code) {
    // For code 3 this gives OFICINA3/ENVIOS/FILEENV110202403050003.ZIP: the folder carries the
    // plain code, the file name the four-digit one. The date in it equals Hasta in Options().
    const std::string path = Data(head) + "Sucursales/OFICINA" + std::to_string(code) + "/ENVIOS/FILEENV11020240305" +
                             FormatearCodeSucursal(code) + ".ZIP";
    // No package reads as an empty list, so a test can assert that a branch was sent nothing.
    if (!fs::exists(path)) return {};
    TPackageExpectation e;
    e.Matriz = matriz;
    e.Sucursal = code;
    e.Clave = kelvo_test::BranchKeys();
    std::vector<std::string> numbers;
    for (const TPackageDocument& d : CheckPackage(path, e).Documentos) numbers.push_back(d.Documento);
    return numbers;
  }
  // Opens the table by itself, since Run() has already released the modules. In these tests 0
  // means not yet exported and 1 means marked as sent.
  int Origin(int32_t key) {
    nuxtor::TNUXTORTable h;
    h.SetSessionName("");
    h.SetDatabaseName(Data(head));
    h.SetTableName("SOperacionInv");
    h.Open();
    EXPECT_TRUE(h.FindKey({nuxtor::Variant(key)}));
    const int origin = h.FieldByName("FTI_SUCURSALORIGEN")->AsInteger();
    h.Close();
    return origin;
  }
};

// T0002 and F0001 touch both warehouses 3 and 5, and go to branch 3 alone because it comes first
// in Sucursales. Q0001 and Q0002 differ just in status: with kind 9, status 4 is sent and status 1
// is not.
TEST_F(DocumentExportTest, EachDocumentGoesToTheFirstTickedBranchItTouches) {
  const int32_t t1 = Document(1, 1, "T0001", {{1, 3, "P0001"}});
  const int32_t t2 = Document(1, 1, "T0002", {{3, 5, "P0001"}});
  const int32_t f1 = Document(11, 1, "F0001", {{3, 0, "P0001"}, {5, 0, "P0002"}});
  const int32_t q1 = Document(9, 1, "Q0001", {{5, 0, "P0001"}});
  const int32_t q2 = Document(9, 4, "Q0002", {{5, 0, "P0001"}});
  const int32_t other = Document(11, 1, "F0002", {{2, 0, "P0001"}});  // no ticked branch's warehouse
  const TDocumentExportResult result = Run(Options({1, 9, 11}));
  ASSERT_EQ(result.Error, "");
  EXPECT_EQ(Sent(3), (std::vector<std::string>{"T0001", "T0002", "F0001"}));
  EXPECT_EQ(Sent(5), (std::vector<std::string>{"Q0002"}));
  // T0001, T0002 and F0001 for branch 3 plus Q0002 for branch 5.
  EXPECT_EQ(result.Documentos, 4);
  // The summary names the two documents that also touched branch 5, so the user knows that branch
  // did not get them.
  EXPECT_EQ(TDocumentExport::Resumen(result),
            "Proceso concluído con éxito.\n"
            "El documento Transferencias T0002 se envió solo a Sucursal 3.\n"
            "El documento Facturas F0001 se envió solo a Sucursal 3.");
  for (int32_t key : {t1, t2, f1, q2}) EXPECT_EQ(Origin(key), 1) << key;
  for (int32_t key : {q1, other}) EXPECT_EQ(Origin(key), 0) << key;
  // One journal row for each of the two packages.
  EXPECT_EQ(Rows(Data(head), "SIntercambio").size(), 2u);
  // The work folders are clean; the packages stay in ENVIOS.
  for (const auto& entry : fs::directory_iterator(Data(head) + "Sucursales/OFICINA3/PROCESOS")) {
    if (entry.path().filename() != "qzServer.lck") ADD_FAILURE() << entry.path();  // the engine's lock file stays
  }

  // The same options find nothing now: the four sent documents carry their mark, and Q0001 and
  // F0002 still do not qualify.
  const TDocumentExportResult again = Run(Options({1, 9, 11}));
  EXPECT_EQ(TDocumentExport::Resumen(again), "Proceso concluído con éxito, no existen operaciones para exportar.");
  EXPECT_EQ(again.Documentos, 0);
}

TEST_F(DocumentExportTest, ATypedNumberSendsThatDocumentOnly) {
  Document(11, 1, "F0001", {{3, 0, "P0001"}});
  const int32_t f2 = Document(11, 1, "F0002", {{3, 0, "P0002"}});
  TDocumentExportOptions o = Options({11});
  // Both invoices would qualify by date and warehouse, so an unknown number must stop the export
  // rather than fall back to sending them all.
  o.Grupos[2].Documento = "F0009";
  EXPECT_EQ(TDocumentExport::Resumen(Run(o)), "No existe el documento F0009.");
  EXPECT_TRUE(Sent(3).empty());
  // The failed run marked nothing, so the same options with a valid number can still send F0002
  // and leave F0001 behind.
  o.Grupos[2].Documento = "F0002";
  const TDocumentExportResult result = Run(o);
  EXPECT_EQ(Sent(3), (std::vector<std::string>{"F0002"}));
  EXPECT_EQ(Origin(f2), 1);
  EXPECT_EQ(result.Documentos, 1);
}

// Marking is decided per branch: the failure at branch 5 must neither undo branch 3's package nor
// mark C0002.
TEST_F(DocumentExportTest, ABranchWhosePackFailsKeepsItsDocumentsUnmarked) {
  const int32_t to3 = Document(2, 1, "C0001", {{3, 0, "P0001"}});
  const int32_t to5 = Document(2, 1, "C0002", {{5, 0, "P0001"}});
  // Branch 5's sending folder cannot be made: a file lies in its place.
  fs::create_directories(Data(head) + "Sucursales/OFICINA5");
  // Whatever lies at this path has to go first, as a file cannot be created where a folder stands.
  fs::remove_all(Data(head) + "Sucursales/OFICINA5/ENVIOS");
  std::ofstream(Data(head) + "Sucursales/OFICINA5/ENVIOS") << "x";
  const TDocumentExportResult result = Run(Options({2}));
  // Paquetes lists just the packages that were made; the failed branch shows up in the summary
  // text instead.
  ASSERT_EQ(result.Paquetes.size(), 1u);
  EXPECT_EQ(result.Paquetes[0].Sucursal.Codigo, 3);
  EXPECT_NE(TDocumentExport::Resumen(result).find("No es posible elaborar la compresión de los archivos de Sucursal 5."),
            std::string::npos);
  EXPECT_EQ(Origin(to3), 1);
  // Still 0, so a later run can pick the document up again.
  EXPECT_EQ(Origin(to5), 0);
}

}  // namespace
