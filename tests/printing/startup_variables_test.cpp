// Purchase and inventory documents printed (or reprinted) in this process
// with only the routines the program registers at start-up: their headers
// and lines show values, not the empty captions of an unregistered kind.
// The prepared pages are the oracle; the sums are the shipped fixtures'
// (purchase 2 × 100.00 + 1 × 50.00, tax 40.00, net 290.00; transfer 10 ×
// 50.00 + 5 × 25.00 = 625.00).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/document_fixture.h"
#include "printing/document_variables.h"
#include "printing/format_json.h"
#include "printing/print_job.h"
#include "printing/report/prepared_pages.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Every kind the start-up registration fills.
constexpr std::initializer_list<int> kKinds = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                               19, 20, 23, 24, 27, 28, 30, 31, 34, 35};

// The open is checked with EXPECT because gtest's ASSERT macros only compile in functions
// returning void. A failed open is therefore reported with its path, and the caller goes on with
// empty bytes.
QByteArray ShippedBytes(const QString& path) {
  QFile file(QStringLiteral(KELVO_SHIPPED_FORMATS "/") + path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// Each case stages a shipped layout under a temporary base directory, feeds the job the matching
// header and lines, and compares the captured texts band by band.
TEST(StartUpVariables, PurchaseAndInventoryDocumentsPrintTheirValues) {
  const struct {
    int kind;
    const char* path;  // below the shipped formats, without extension
    std::vector<const char*> lines;    // every text of the lines, in order
    std::vector<const char*> summary;  // among the summary's texts
  } cases[] = {
      {6,
       "COMPRAS/Compra",
       {"H001", "Harina de maíz 1 kg", "2", "100.00", "16.00", "200.00", "A002", "Aceite vegetal 1 l", "1", "50.00",
        "8.00", "50.00"},
       {"250.00", "40.00", "290.00"}},
      {1,
       "TRANSFERENCIAS/Transferencia",
       {"H001", "Harina de maíz 1 kg", "L-01", "10", "50.00", "500.00", "A002", "Aceite vegetal 1 l", "", "5", "25.00",
        "125.00"},
       {"625.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    print_job_test::ResetPrintingGlobals(kKinds);
    kelvo_test::TempDir root;
    PathMapper().SetBaseDirectory(root.path());
    Settings().DATABASEPATH.clear();
    // This one relative name is used twice: joined to REPORTCONFIGPATH it says where the layout
    // copy is written, and in the list entry it tells the job which layout to print. The two must
    // agree, or the job would look for a file that was not staged.
    const std::string name = PrintFormatFolder(c.kind, 0) + "Documento.SPR";
    const QString copy = QString::fromStdString(PathMapper().ToNative(Settings().REPORTCONFIGPATH + name));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    QFile layout(copy);
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write(ShippedBytes(QString::fromLatin1(c.path) + ".SPR"));
    // Closing flushes QFile's buffer, so the job reads the complete layout from disk when it runs.
    layout.close();
    RegConfigPrint config = ConfigPrintFromJson(ShippedBytes(QString::fromLatin1(c.path) + ".format.json"));
    config.SalidaADisco = false;
    TDocumentFixture fixture = ReadDocumentFixture(ShippedBytes(QString::fromLatin1(c.path) + ".doc.json"));

    InstallBandEvents();
    RegisterDocumentVariables();
    RegLoadFormatos entry{name, std::nullopt, config};
    // The options and ArrayItems hold addresses, not copies: entry and fixture have to outlive
    // Run, which is why they are locals of the same loop pass.
    TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
    job.SourceOpePrint = c.kind;
    job.FromReimpresion = true;
    job.FormatEnc = fixture.Header;
    job.ArrayItems = &fixture.Lines;
    PreparedPages pages;
    // Pages are appended rather than assigned, so output handed over in more than one call still
    // ends up in one list.
    job.PrintSink = [&pages](const PreparedPages& printed, const QString&, const QString&, int) {
      pages.Pages.insert(pages.Pages.end(), printed.Pages.begin(), printed.Pages.end());
    };
    job.Run();
    ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
    ASSERT_FALSE(pages.Pages.empty());
    // Amounts may be printed with padding blanks, so texts are compared trimmed. A blank text
    // stays in the list as an empty entry instead of disappearing.
    const auto trimmed = [](QStringList texts) {
      for (QString& text : texts) text = text.trimmed();
      return texts;
    };
    QStringList expected;
    for (const char* text : c.lines) expected << QString::fromUtf8(text);
    // Joining with a bar makes count, order and gaps part of the comparison: the second transfer
    // line has no lot, so it must read "Aceite vegetal 1 l||5|25.00|125.00".
    EXPECT_EQ(trimmed(pages.TextsOf(0, "Lineas")).join('|').toStdString(), expected.join('|').toStdString());
    const QStringList summary = trimmed(pages.TextsOf(0, "Resumen"));
    // Only presence is required here, since the summary band may hold other texts. The match is on
    // a whole text, so "250.00" inside a longer caption would not count.
    for (const char* text : c.summary)
      EXPECT_TRUE(summary.contains(text)) << text << "\n" << summary.join('|').toStdString();
  }
  // The registrations are process-wide, so the last case's routines are cleared for tests that run
  // later in the same program.
  print_job_test::ResetPrintingGlobals(kKinds);
}

}  // namespace
