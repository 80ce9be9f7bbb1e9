// The shipped formats of the purchase, account, bank, point-of-sale,
// inventory, worksheet, serialisation, assembly and voucher kinds: each one
// lists for its kind in a new company's layout root, layouttool has nothing
// to say against it, and its fixture document renders to a PDF whose text
// shows the document's number and totals (worked out by hand below).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/shipped_formats.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct Shipped {
  int kind;
  int sub_kind;
  const char* path;  // below printing/formats, without extension
  std::vector<const char*> texts;
};

// Purchases: lines 2 × 100.00 and 1 × 50.00 (250.00), tax 40.00, net 290.00.
// Accounts: base 100.00, tax 16.00, net 116.00, paid in cash (a layaway
// deposit's receipt also shows the 384.00 still owed on the layaway). Bank
// documents: 450.00 to electricity expenses against the bank. Inventory
// documents: 10 × 50.00 + 5 × 25.00 = 625.00. Worksheets: counts 5 → 7 and
// 10 → 8 (no product costs without a company's tables). Assembly: 3.5 ×
// 15.00 + 14 × 2.50 = 87.50, freight 12.50, 100.00 in all. Voucher: 30.00 on
// the invoice and 6.00 on the credit note at 16 and 8 %, 36.00 withheld.
const std::vector<Shipped>& Formats() {
  static const std::vector<Shipped> formats = {
      {5, 0, "ORDENCOMPRA/OrdenCompra", {"OC-000012", "200.00", "250.00", "40.00", "290.00"}},
      {6, 0, "COMPRAS/Compra", {"C-00000845", "200.00", "250.00", "40.00", "290.00"}},
      {7, 0, "DEVCOMPRAS/DevolucionCompra", {"DC-0000031", "290.00"}},
      {8, 0, "NOTAPROVEEDOR/NotaProveedor", {"NP-0000077", "290.00"}},
      {23, 0, "ORDENSERVICIO/OrdenServicio", {"OS-0000009", "290.00"}},
      {19, 7, "CUENTASXCOBRAR/APARTADOS/Abono", {"AB-0000021", "100.00", "116.00", "384.00"}},
      {19, 5, "CUENTASXCOBRAR/GIROS/Giro", {"G-0000041-01", "116.00"}},
      {19, 1, "CUENTASXCOBRAR/PAGOS/Pago", {"RC-0000118", "116.00"}},
      {19, 6, "CUENTASXCOBRAR/RETENCIONES/Retencion", {"RT-0000015", "116.00"}},
      {20, 1, "CUENTASXPAGAR/PAGOS/Pago", {"PP-0000203", "2101", "Proveedores", "116.00"}},
      {20, 6, "CUENTASXPAGAR/RETENCIONES/Retencion", {"RP-0000044", "1102", "116.00"}},
      {20, 7, "CUENTASXPAGAR/RETENCIONESIVA/RetencionIVA", {"RI-0000052", "116.00"}},
      {18, 0, "BANCOS/CHEQUES/Cheque", {"CH-00004512", "SERVICIOS ELÉCTRICOS", "5105", "Gastos de electricidad", "450.00"}},
      {18, 2, "BANCOS/DEPOSITOS/Deposito", {"DP-00000781", "450.00"}},
      {18, 1, "BANCOS/NOTADEBITO/NotaDebito", {"ND-00000090", "450.00"}},
      {18, 3, "BANCOS/NOTACREDITO/NotaCredito", {"NC-00000034", "450.00"}},
      {18, 4, "BANCOS/ORDENESPAGO/OrdenPago", {"OP-00000017", "SERVICIOS", "1102", "450.00"}},
      {24, 0, "PTOVENTA/VALES/Vale", {"V-0000063", "35.00"}},
      {1, 0, "TRANSFERENCIAS/Transferencia", {"T-00000102", "500.00", "125.00", "625.00"}},
      {2, 0, "CARGOS/Cargo", {"CG-0000055", "625.00"}},
      {3, 0, "DESCARGOS/Descargo", {"DG-0000038", "625.00"}},
      {30, 0, "REQUISICIONES/EMISION/Requisicion", {"RQ-0000011", "625.00"}},
      {31, 0, "REQUISICIONES/SOLICITUD/Solicitud", {"SC-0000006", "625.00"}},
      {4, 0, "AJUSTESINV/Ajuste", {"AJ-0000019", "H001", "-2", "0.00"}},
      {17, 0, "AJUSTESMAX/MaximosMinimos", {"MM-0000004", "A002", "30"}},
      {16, 0, "SERIALIZACION/Serializacion", {"SR-0000027", "SN-10001", "625.00"}},
      {34, 0, "ENTREGADEMERCANCIA/Entrega", {"EM-0000013", "625.00"}},
      {28, 1, "ENSAMBLE/ORDENES/OrdenEnsamble", {"EN-0000008", "3.50", "52.50", "87.50", "100.00"}},
      {35, 0, "RetencionIVA", {"20260300000021", "03-anul", "16-8%", "16.00%", "30.00", "36.00"}},
  };
  return formats;
}

QString RunTool(const QStringList& arguments, int* exit_code) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(environment);
  tool.start(KELVO_LAYOUTTOOL, arguments);
  if (!tool.waitForFinished(120000)) return {};
  *exit_code = tool.exitCode();
  return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

class ShippedDocumentsTest : public ::testing::Test {
 protected:
  ShippedDocumentsTest() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
    for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
      const QString path = QString::fromStdString(ResolvePath(Settings().REPORTCONFIGPATH + file.StoredPath));
      QDir().mkpath(QFileInfo(path).path());
      QFile out(path);
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
    }
  }
  ~ShippedDocumentsTest() override { print_job_test::ResetPrintingGlobals({}); }

  kelvo_test::TempDir dir_;
};

// One test per format, so each stays short.
class ShippedFormatTest : public ShippedDocumentsTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ShippedFormatTest, ListsForItsKindAndPrintsItsFixture) {
  const QString shipped = QStringLiteral(KELVO_SHIPPED_FORMATS) + "/";
  {
    const Shipped& format = Formats()[GetParam()];
    SCOPED_TRACE(format.path);
    const QString base = shipped + QString::fromLatin1(format.path);
    TListaFormatos listed;
    // The root (kind 35) also holds the formula lists; they are not formats.
    ASSERT_NO_THROW(LoadTransaccionesForPrint(false, format.kind, static_cast<uint8_t>(format.sub_kind), listed, false));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(QString::fromStdString(listed[0]->FileName).replace(u'\\', u'/'),
              QString::fromLatin1(format.path) + ".SPR");
    EXPECT_EQ(listed[0]->DataFile.DefaultRetencion, QString::fromLatin1(format.path) == "CUENTASXCOBRAR/RETENCIONES/Retencion");

    int code = -1;
    const QString report = RunTool({"check", "--kind", QString::number(format.kind), base + ".SPR"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(report.contains("aviso")) << report.toStdString();

    const QString pdf = QString::fromStdString(dir_.File("documento.pdf"));
    QFile::remove(pdf);
    const QString rendered = RunTool({"render", "--kind", QString::number(format.kind), "--doc", base + ".doc.json",
                                      "--format", base + ".format.json", "--pdf", pdf},
                                     &code);
    ASSERT_EQ(code, 0) << rendered.toStdString();
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : format.texts) EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n" << page.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ShippedFormatTest, ::testing::Range<std::size_t>(0, 29),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           QString name = QString::fromLatin1(Formats()[info.param].path);
                           return name.replace(u'/', u'_').toStdString();
                         });

// Every fixture shipped beside a format is one of the cases above.
TEST_F(ShippedDocumentsTest, EveryShippedFixtureHasItsCase) {
  QStringList fixtures;
  QDirIterator it(QStringLiteral(KELVO_SHIPPED_FORMATS), {QStringLiteral("*.doc.json")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) fixtures << QDir(QStringLiteral(KELVO_SHIPPED_FORMATS)).relativeFilePath(it.next()).chopped(9);
  QStringList cases;
  for (const Shipped& format : Formats()) cases << QString::fromLatin1(format.path);
  fixtures.sort();
  cases.sort();
  EXPECT_EQ(fixtures, cases);
}

// A fixture with a worksheet field the sheet does not have is refused by
// name, and nothing is printed.
TEST_F(ShippedDocumentsTest, AWorksheetFixtureWithAnUnknownFieldIsRefused) {
  const QString doc = QString::fromStdString(dir_.File("hoja.json"));
  QFile out(doc);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"({"Encabezado": {"NumeroDocumento": "AJ-1"}, "Hoja": [{"FA_CODIGO": "P1", "FA_COSTO": "3"}]})");
  out.close();
  const QString pdf = QString::fromStdString(dir_.File("hoja.pdf"));
  int code = -1;
  const QString report = RunTool({"render", "--kind", "4", "--doc", doc, "--format",
                                  QStringLiteral(KELVO_SHIPPED_FORMATS) + "/AJUSTESINV/Ajuste.format.json", "--pdf", pdf},
                                 &code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(report.contains("Campo desconocido en Hoja: FA_COSTO")) << report.toStdString();
  EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
