// The preview of a received document's items: the company heading, the
// title, each line's code, quantity and status, and the same pages printed
// to PDF; the window's tag 34 without items says there is nothing to show.
#include "exchange/preliminar_sucursal_form.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "exchange/sucursal_unit_form.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "engine/dataset/engine_component.h"
#include "tests/core/installed_company.h"

namespace {

// Reports no printers, so the catalogue does not depend on those installed on the machine and the
// PDF printer is the one left to print with.
class TNoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

class PreliminarSucursalTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The heading reads the company's logo setting.
    kelvo_test::CopyInstalledCompany(true, dir.File("Kelvo"));
    UseCompany(dir.File("Kelvo"));
    // Fixed here because the expected quantities depend on them: 2.5 must come out as 2,50.
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    TKelvoSettings& s = Settings();
    s.Nombre_Empresa = "COMERCIAL SUCURSAL C.A.";
    s.Direccion01 = "CALLE 5";
    s.Telefonos = "0241-5550000";
    s.FechaSistema = "15/03/2026";
    report.Titulo = "Transferencia 00000012";
    // One item that exists at the branch and one that does not, with a whole and a fractional
    // quantity, so both status texts and both number formats appear.
    report.Items = {{"P0001", "Harina de maíz 1 kg", Currency::FromInteger(3), true},
                    {"P0099", "Producto nuevo", Curr("2.5"), false}};
  }
  void TearDown() override {
    // The catalogue is shared by the whole process; dropping it keeps the one without printers
    // from reaching later tests.
    TPrinterCatalogue::SetShared(nullptr);
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }
  kelvo_test::TempDir dir;
  // Must stay above the report, which is constructed from it: members are built in the order they
  // are declared.
  FontTextMeasurer measurer;
  TKelvoPreliminarSucursalForm report{measurer};
};

TEST_F(PreliminarSucursalTest, ThePagesShowEachItemWithItsStatus) {
  // A whole quantity is shown without decimals, a fractional one with two.
  EXPECT_EQ(CantidadPreliminar(Currency::FromInteger(3)), "3");
  EXPECT_EQ(CantidadPreliminar(Curr("2.5")), "2,50");
  const PreparedPages pages = report.Prepare();
  ASSERT_EQ(pages.Pages.size(), 1u);
  // Searching the pages as JSON lets the 3 be looked for with its quotes, as a complete text; a
  // bare 3 would also match the date 15/03/2026.
  const QString json = QString::fromUtf8(pages.ToJson());
  for (const char* text : {"COMERCIAL SUCURSAL C.A.", "CALLE 5", "15/03/2026", "Transferencia 00000012",
                           " Descripción", " Cantidad", " Status", "P0001-Harina de maíz 1 kg", "P0099-Producto nuevo",
                           "\"3\"", "2,50", "Existe", "No existe en la sucursal", "Página 1 de 1"})
    EXPECT_TRUE(json.contains(QString::fromUtf8(text))) << text;

  // Printing goes through the shared catalogue, so this one is installed before PrintPages is
  // called.
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<TNoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  const QString pdf = TPrinterCatalogue::Shared().PrintPages(pages, QStringLiteral("PDF"), "PreliminarSucursal");
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess text;
  // The layout option keeps each row of the page on one line, and the final hyphen sends the text
  // to standard output.
  text.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  // The gap between columns varies in width, so any run of spaces is accepted, but name, quantity
  // and status must follow each other in this order.
  EXPECT_TRUE(printed.contains(QRegularExpression("P0001-Harina de maíz 1 kg\\s+3\\s+Existe"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QRegularExpression("P0099-Producto nuevo\\s+2,50\\s+No existe en la sucursal")))
      << printed.toStdString();
}

// No document has been loaded into the form, so the preview has no items and the click must end in
// a single message.
TEST_F(PreliminarSucursalTest, TagThirtyFourWithoutItemsShowsNothing) {
  std::vector<std::string> messages;
  SetMessageDlgHandler([&messages](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    messages.push_back(text);
    return mrOk;
  });
  TqzSucursalUnitForm form;
  form.B_Salir016Click(34);
  ASSERT_EQ(messages.size(), 1u);
  // The stored text has one leading character that is not shown, so it is dropped before
  // comparing.
  EXPECT_EQ(messages[0], KelvoMessageString()[9].substr(1));
}

}  // namespace
