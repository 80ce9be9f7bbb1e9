// The shipped label formats rendered by `layouttool render` on the demo
// company: the PDF's pages read back with pdftoppm and zbarimg give the
// products' codes; pdftotext gives the customers.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "tests/core/installed_company.h"

namespace {

QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exit_code = nullptr) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  process.waitForFinished(300000);
  if (exit_code) *exit_code = process.exitCode();
  return process.readAllStandardOutput();
}

class ShippedLabelsTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules.reset();  // the tool opens the company itself
  }
  QString Out(const char* name) const { return QString::fromStdString(dir.File(name)); }
};

TEST_F(ShippedLabelsTest, ProductLabelsDecodeToTheProductsCodes) {
  int code = -1;
  const QByteArray out =
      RunProgram(KELVO_LAYOUTTOOL,
          {"render", "--kind", "21", "--company", QString::fromStdString(folder), "--format",
           KELVO_SHIPPED_FORMATS "/ETIQUETASINV/Etiquetas.format.json", "--pdf", Out("etiquetas.pdf")},
          &code);
  ASSERT_EQ(code, 0) << out.toStdString();
  const QString text = QString::fromUtf8(RunProgram("pdftotext", {"-layout", Out("etiquetas.pdf"), "-"}));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Harina de maíz 1 kg"))) << text.toStdString();
  EXPECT_TRUE(text.contains("P0005"));
  EXPECT_TRUE(text.contains("1.74"));  // 1.50 and 16 % tax, in national currency
  // The codes read back need zbarimg (zbar-tools), which the set-up does
  // not install: without it only the texts above are checked.
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  RunProgram("pdftoppm", {"-r", "200", "-png", Out("etiquetas.pdf"), Out("pagina")});
  QStringList decoded;
  for (const QString& page : QDir(QString::fromStdString(dir.path())).entryList({"pagina*.png"}))
    decoded += QString::fromLatin1(RunProgram("zbarimg", {"--raw", "-q", Out(page.toLatin1().constData())}))
                   .split(u'\n', Qt::SkipEmptyParts);
  decoded.sort();
  EXPECT_EQ(decoded.join(u' ').toStdString(), "P0001 P0002 P0003 P0004 P0005");
}

TEST_F(ShippedLabelsTest, CustomerLabelsShowTheCustomers) {
  int code = -1;
  const QByteArray out =
      RunProgram(KELVO_LAYOUTTOOL,
          {"render", "--kind", "22", "--company", QString::fromStdString(folder), "--format",
           KELVO_SHIPPED_FORMATS "/ETIQUETASCLIE/Etiquetas.format.json", "--rows", "2", "--pdf", Out("clientes.pdf")},
          &code);
  ASSERT_EQ(code, 0) << out.toStdString();
  const QString text = QString::fromUtf8(RunProgram("pdftotext", {"-layout", Out("clientes.pdf"), "-"}));
  EXPECT_EQ(text.count("C0001"), 2) << text.toStdString();
  EXPECT_TRUE(text.contains("Inversiones La Esquina, C.A."));
  EXPECT_TRUE(text.contains("J-30000001-1"));
}

TEST_F(ShippedLabelsTest, AFolderWithoutACompanyIsRefusedAndLeftUntouched) {
  const QString empty = Out("sin_empresa");
  QDir().mkpath(empty);
  int code = -1;
  const QByteArray out =
      RunProgram(KELVO_LAYOUTTOOL,
          {"render", "--kind", "21", "--company", empty, "--format",
           KELVO_SHIPPED_FORMATS "/ETIQUETASINV/Etiquetas.format.json", "--pdf", Out("nada.pdf")},
          &code);
  EXPECT_EQ(code, 1) << out.toStdString();  // "No hay una empresa en …" on the error stream
  EXPECT_TRUE(QDir(empty).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Out("nada.pdf")));
}

}  // namespace
