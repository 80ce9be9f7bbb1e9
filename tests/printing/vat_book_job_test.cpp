// VatBookJob over the shipped book formats: an August 2021 sales book to
// PDF, the purchase book's format, no rows, and a failing print or load
// that leaves the period texts and the format as they were.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/prompt_service.h"
#include "printing/shipped_formats.h"
#include "printing/vat_book_job.h"
#include "tests/printing/vat_book_fixture.h"

namespace {

using namespace vat_book_test;

QString PdfText(const QString& pdf) {
  QProcess text;
  text.start("pdftotext", {"-layout", pdf, "-"});
  if (!text.waitForFinished(60000)) return {};
  return QString::fromUtf8(text.readAllStandardOutput());
}

// A source whose records cannot be read.
class BrokenSource : public FakeBookSource {
 public:
  bool LoadRecord(int, int32_t) override { throw std::runtime_error("Tabla no disponible"); }
};

class VatBookJobTest : public ::testing::Test {
 protected:
  VatBookJobTest() {
    for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
      const QString path = company_.Native(Settings().REPORTCONFIGPATH + file.StoredPath);
      QDir().mkpath(QFileInfo(path).path());
      QFile out(path);
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
    }
    QDir().mkpath(company_.Native(Settings().REPORTPATH));
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    Settings().FechaInitPeriodo = "01/07/2021";
    Settings().FechaFinPeriodo = "31/07/2021";
  }
  ~VatBookJobTest() override { SetMessageDlgHandler(nullptr); }

  // The kind's shipped main format.
  std::unique_ptr<RegLoadFormatos> ShippedFormat(int kind) {
    TListaFormatos formats;
    LoadTransaccionesForPrint(false, kind, 0, formats, false);
    EXPECT_EQ(formats.size(), 1u);
    return formats.empty() ? nullptr : std::move(formats[0]);
  }

  TVatBookRequest Request(int kind, RegLoadFormatos& format) {
    TVatBookRequest request;
    request.Kind = kind;
    request.Format = &format;
    request.Source = &source_;
    request.Desde = Day(1);
    request.Hasta = Day(31);
    request.Settings.ModoIva = "0";
    request.Prepare = [this](TPrintJob& job) {
      job.PrintSink = [this](const PreparedPages& pages, const QString& printer, const QString& name, int copies) {
        pages_.push_back(pages);
        files_.push_back(TPrinterCatalogue::Shared().PrintPages(pages, printer, name, copies));
      };
    };
    return request;
  }

  BookCompany company_;
  FakeBookSource source_;
  std::vector<std::string> prompts;
  std::vector<PreparedPages> pages_;
  std::vector<QString> files_;
};

TEST_F(VatBookJobTest, TheSalesBookOfAugustPrintsToPdf) {
  std::unique_ptr<RegLoadFormatos> format = ShippedFormat(26);
  ASSERT_TRUE(format);
  source_.masters["C1"] = {{"FC_CLASIFICACION", "0"}, {"FC_RIF", "J-11111111-1"}, {"FC_DESCRIPCION", "COMERCIAL UNO"}};
  source_.masters["C2"] = {
      {"FC_CLASIFICACION", "0"}, {"FC_RIF", "J-22222222-2"}, {"FC_DESCRIPCION", "DISTRIBUIDORA DOS"}};
  TVatBookRequest request = Request(26, *format);
  // The launcher's order: documents by date, then entries.
  Doc a{1, "C1", "00000101", Day(3), 11, "1160", "1000", "160", "16"};
  a.fields["FTI_RIFCLIENTE"] = "J-11111111-1";
  a.fields["FTI_PERSONACONTACTO"] = "COMERCIAL UNO";
  Doc c{2, "C1", "00000102", Day(12), 12, "232", "200", "32", "16"};
  c.fields["FTI_RIFCLIENTE"] = "J-11111111-1";
  c.fields["FTI_PERSONACONTACTO"] = "COMERCIAL UNO";
  request.Rows = {AddDocument(source_, a), AddDocument(source_, c)};
  // A voucher of the period for a July invoice (as the loader leaves it):
  // a row of its own after the rows of its date.
  const auto prepare = request.Prepare;
  request.Prepare = [prepare](TPrintJob& job) {
    prepare(job);
    job.LibroIVA->ListaOutRetenciones = {Voucher("C2", "00000077", "1", Day(10), "20210800000005", "161.13", "75")};
    job.LibroIVA->InsertRetencionAsItem();
  };
  const TVatBookResult result = VatBookJob(std::move(request));
  EXPECT_TRUE(result.Printed);
  EXPECT_TRUE(prompts.empty());
  ASSERT_EQ(files_.size(), 1u);
  const QString text = PdfText(files_[0]);
  const qsizetype first = text.indexOf("00000101");
  const qsizetype ret = text.indexOf("20210800000005");
  const qsizetype second = text.indexOf("00000102");
  EXPECT_TRUE(first >= 0 && ret > first && second > ret) << text.toStdString();
  EXPECT_TRUE(text.contains("RET")) << text.toStdString();
  EXPECT_TRUE(text.contains("-200.00")) << text.toStdString();
  EXPECT_TRUE(text.contains("LIBRO DE VENTAS")) << text.toStdString();
  EXPECT_TRUE(text.contains("Página 1 de 1")) << text.toStdString();
  EXPECT_TRUE(text.contains("Resumen por alícuota")) << text.toStdString();
  EXPECT_TRUE(text.contains("120.85")) << text.toStdString();
  // Class 3: base 1,000 − 200 = 800.00, tax 160 − 32 = 128.00; withheld
  // 120.85 by the voucher row; net tax 7.15.
  EXPECT_EQ(result.TotIVAVentas, Curr("7.15"));
  // Row numbers, padded to the digits of rows and vouchers (4: one digit).
  EXPECT_EQ(Column(pages_[0], "Label_num_1_0"), QStringList({"1", "2", "3"}));
  EXPECT_EQ(Column(pages_[0], "Label_c20_1_22"), QStringList({"800.00"}));
  EXPECT_EQ(Column(pages_[0], "Label_c21_1_22"), QStringList({"128.00"}));
  EXPECT_EQ(Column(pages_[0], "Label_c22_1_22"), QStringList({"120.85"}));
  // The period texts are the launcher's again.
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/07/2021");
}

TEST_F(VatBookJobTest, ThePurchaseBookFormatPrints) {
  std::unique_ptr<RegLoadFormatos> format = ShippedFormat(25);
  ASSERT_TRUE(format);
  source_.masters["P1"] = {{"FP_CLASIFICACION", "1"}, {"FP_RIF", "EXT-1"}, {"FP_DESCRIPCION", "IMPORTADORA"}};
  TVatBookRequest request = Request(25, *format);
  request.Rows = {AddDocument(source_, {1, "P1", "F-9", Day(4), 6, "116", "100", "16", "16"})};
  // A voucher to a supplier for a document of another period.
  const auto prepare = request.Prepare;
  request.Prepare = [prepare](TPrintJob& job) {
    prepare(job);
    job.LibroIVA->ListaOutRetenciones = {Voucher("P1", "F-1", "1", Day(9), "00000041", "16", "75")};
    job.LibroIVA->InsertRetencionAsItem();
  };
  const TVatBookResult result = VatBookJob(std::move(request));
  EXPECT_TRUE(result.Printed);
  ASSERT_EQ(pages_.size(), 1u);
  EXPECT_EQ(Column(pages_[0], "Label_doc_1_7"), QStringList({"F-9", "20210800000041"}));
  EXPECT_EQ(Column(pages_[0], "Label_c10_1_20"), QStringList({"100.00"}));  // foreign, tax 1
  EXPECT_EQ(Column(pages_[0], "Label_c11_1_20"), QStringList({"16.00"}));
  EXPECT_EQ(Column(pages_[0], "Label_c30_1_22"), QStringList({"0.00"}));  // national: none
}

TEST_F(VatBookJobTest, NoRowsShowsTheMessageAndPrintsNothing) {
  std::unique_ptr<RegLoadFormatos> format = ShippedFormat(26);
  ASSERT_TRUE(format);
  const TVatBookResult result = VatBookJob(Request(26, *format));
  EXPECT_FALSE(result.Printed);
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  EXPECT_TRUE(pages_.empty());
}

// A print that fails and a load that throws leave the period texts and the
// format entry's flags as they were.
TEST_F(VatBookJobTest, FailuresPutThePeriodAndTheFormatBack) {
  std::unique_ptr<RegLoadFormatos> format = ShippedFormat(26);
  ASSERT_TRUE(format);
  format->DataFile.AlwaysMonedaNacional = true;
  BrokenSource broken;
  TVatBookRequest request = Request(26, *format);
  request.Source = &broken;
  request.ToFile = true;
  request.Rows = {AddDocument(source_, {1, "C1", "00000001", Day(3), 11, "116", "100", "16", "16"})};
  const TVatBookResult result = VatBookJob(std::move(request));
  EXPECT_FALSE(result.Printed);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].rfind("Se ha presentado un error durante la impresión del documento\n", 0), 0u) << prompts[0];
  EXPECT_NE(prompts[0].find("Tabla no disponible"), std::string::npos) << prompts[0];
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/07/2021");
  EXPECT_EQ(Settings().FechaFinPeriodo, "31/07/2021");
  EXPECT_TRUE(format->DataFile.AlwaysMonedaNacional);
  EXPECT_FALSE(format->DataFile.SalidaADisco);

  // Loading the vouchers from a table that is not open throws through.
  nuxtor::TNUXTORTable closed;
  TVatBookRequest load = Request(26, *format);
  load.Retenciones = &closed;
  load.LoadRetenciones = true;
  load.ToFile = true;
  load.Rows = {AddDocument(source_, {2, "C1", "00000002", Day(3), 11, "116", "100", "16", "16"})};
  EXPECT_ANY_THROW(VatBookJob(std::move(load)));
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/07/2021");
  EXPECT_TRUE(format->DataFile.AlwaysMonedaNacional);
  EXPECT_FALSE(format->DataFile.SalidaADisco);
}

QString Check(int kind, const QString& file) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(environment);
  tool.start(KELVO_LAYOUTTOOL, {"check", "--kind", QString::number(kind), file});
  if (!tool.waitForFinished(120000) || tool.exitCode() != 0) return QStringLiteral("fallo");
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// layouttool knows the books' variables: the shipped layouts pass clean; a
// variable the book has not and a column code that is none are named.
TEST_F(VatBookJobTest, LayouttoolChecksBookLayouts) {
  for (const auto& [kind, file] :
       {std::pair{26, "LIBRODEVENTAS/LibroVentas.SPR"}, {25, "LIBRODECOMPRAS/LibroCompras.SPR"}}) {
    const QString report = Check(kind, QStringLiteral(KELVO_SHIPPED_FORMATS) + "/" + file);
    EXPECT_TRUE(report.contains("valor: grupo 1, indice 17")) << report.toStdString();
    EXPECT_FALSE(report.contains("aviso")) << report.toStdString();
  }
  const QString bad = company_.Native(Settings().REPORTPATH + "Malo.SPR");
  ASSERT_TRUE(BookLayout({BookLabel("a", 19), BookLabel("b", 14, "5")}, {}, {BookLabel("c", 14, "5")}).SaveToFile(bad));
  const QString report = Check(26, bad);
  EXPECT_TRUE(report.contains("Label_a_1_19: aviso: la variable 19 del libro no existe")) << report.toStdString();
  EXPECT_TRUE(report.contains("Label_b_1_14: aviso: la columna \"5\" no es un codigo de columna"))
      << report.toStdString();
  EXPECT_FALSE(report.contains("Label_c_1_14: aviso")) << report.toStdString();  // a summary's book total
  EXPECT_FALSE(Check(25, bad).contains("Label_a_1_19: aviso")) << "purchase variable 19 exists";
}

}  // namespace
