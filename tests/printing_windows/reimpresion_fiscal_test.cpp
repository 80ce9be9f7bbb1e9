// The reprint window on a station whose fiscal printer is the classic
// protocol's simulator on a pty: "Como Documento Fiscal" prints one stored
// invoice once as a receipt and marks its row; a second try is refused and
// writes nothing; two different numbers put the option back on "Normal"; a
// station without a printer does not offer it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "documents/sales/fiscal_menu.h"
#include "documents/sales/fiscal_reprint.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"
#include "core/print_formats.h"
#include "printing/windows/reimpresion_documentos_form.h"
#include "tests/core/installed_company.h"
#include "tests/fiscal/printer_simulator.h"

namespace {

using fiscal_test::TClassicPrinterSimulator;
using fiscal_test::TSimulatedClock;
using nuxtor::Curr;

// Joins the reprint window to a simulated printer: the station record names the model, a COM path
// leads to the simulator and a factory builds the driver. Station() has to run before Show(), so
// that the window opens with the printer already set up.
class ReimpresionFiscalTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TSistemaFiles& s = modules->SistemaFiles;
    // The order matters: the inventory tables are opened on the database object that belongs to
    // the system module, so that module is made ready first. TearDown closes them in reverse.
    s.InitConexionesDatos(false);
    s.SistemaOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&s.qzDataBaseI, false);
    Settings().FechaSistema = "02/03/2026";  // the receipt carries the working date
    SetNombreEstacion("CAJA1");
    // Station() writes its record to this path later, so the folder has to exist by then.
    QDir().mkpath(QFileInfo(QString::fromStdString(ResolvePath(ArchivoEstacion()))).path());
    SetReimpresionFiscal(MakeReimpresionFiscal);
  }
  void TearDown() override {
    SetReimpresionFiscal(nullptr);
    SetSalesDocumentBrowser(nullptr);
    // The factory goes first so no new driver can be built, then the driver, and the clock last,
    // because the driver was given a reference to it.
    SetFabricaPrinterFiscal({});
    qzPrinterFiscal.reset();
    clock_.reset();
    RegEstacion = RegNodoEstacion();
    SetNombreEstacion("");
    ResetEnvironment();
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    InstalledCompanyTest::TearDown();
  }

  // The station file: printer `model` on COM1, numbering its receipts.
  void Station(int model) {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    r.ProximoNumeroFiscal = 100;
    r.SerialPrinterFiscal = "ZPA1234567";
    r.AnchoPrinter = 40;
    r.ActivarNoDctoFiscal = true;
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    // Blanks the record in memory after saving it, so the settings above are left only in the
    // station file.
    RegEstacion = RegNodoEstacion();
    SetComDevicePath(1, printer.SlavePath());
    // Runs whenever a driver is built. The inner lambda makes the clock once the serial port is
    // known and keeps it in the fixture, since the driver receives only a reference.
    SetFabricaPrinterFiscal([this] {
      return std::make_unique<TqzPrinterFiscal>([this](TSerialPort& port) -> TTickClock& {
        clock_ = std::make_unique<TSimulatedClock>(printer, port);
        return *clock_;
      });
    });
  }

  // A processed invoice of two units of P0001 at 10.00 and 16 %, and an
  // active format of its kind (never printed here).
  int32_t StoredInvoice(const std::string& number) {
    const std::string folder = Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + PrintFormatFolder(11, 0);
    QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
    RegConfigPrint config;
    config.NameReport = "Principal";
    config.NCopias = 1;
    config.EstaActivo = true;
    WriteConfigPrint(folder + "Principal.PFG", config);
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    h.FieldByName("FTI_TIPO")->SetAsInteger(11);
    h.FieldByName("FTI_STATUS")->SetAsInteger(1);
    h.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    h.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, 2));
    h.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    h.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    h.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr("20"));
    h.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("23.20"));
    h.Post();
    // Read after Post, while the table is still on the new row; the line below is tied to its
    // header by this key.
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMSVTA;
    t.Append();
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
    t.FieldByName("FDI_LINEA")->SetAsInteger(1);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FDI_CODIGO")->SetAsString("P0001");
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FDI_STATUS")->SetAsInteger(1);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
    t.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Curr("2"));
    t.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(Curr("10"));
    t.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(Curr("10"));
    t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("10"));
    t.FieldByName("FDI_IMPUESTO1")->SetAsCurrency(Curr("16"));
    t.Post();
    return key;
  }
  // The stored marks of the header row `key`: FTI_REIMPRESAFISCAL and
  // FTI_DCTOFISCALORIGEN.
  std::pair<bool, std::string> Marks(int32_t key) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Refresh();
    for (h.First(); !h.Eof(); h.Next())
      if (h.FieldByName("FTI_AUTOINCREMENT")->AsInteger() == key)
        return {h.FieldByName("FTI_REIMPRESAFISCAL")->AsBoolean(), h.FieldByName("FTI_DCTOFISCALORIGEN")->AsString()};
    ADD_FAILURE() << "no header " << key;
    return {};
  }

  // The sales window; the "Desde"/"Hasta" look-ups choose `chosen`.
  std::unique_ptr<TKelvoReimpresionDocumentosForm> Show(const RegUnicoOperacion* chosen) {
    // Keeps the pointer and reads it at each click, so a test can change the document between
    // look-ups; the object must outlive the window's use. Null makes each look-up a cancel.
    SetSalesDocumentBrowser([chosen](QWidget*, const TDocumentBrowserRequest&) {
      TDocumentBrowserResult result;
      if (chosen) result.Chosen = *chosen;
      return result;
    });
    auto form = std::make_unique<TKelvoReimpresionDocumentosForm>(*modules);
    form->setProperty("SourceOperacion", 1);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  // Declared before the clock, which is built on it, so it is destroyed after the clock.
  TClassicPrinterSimulator printer;
  std::unique_ptr<TSimulatedClock> clock_;
};

TEST_F(ReimpresionFiscalTest, AnInvoicePrintsAsAFiscalReceiptOnce) {
  Station(7);
  RegUnicoOperacion invoice;
  invoice.U_Code = "00000012";
  invoice.NAutoInc = StoredInvoice("00000012");
  invoice.FEmision = EncodeDate(2026, 3, 2);
  auto w = Show(&invoice);
  ASSERT_TRUE(w->DbTipoImpresion->isVisible());
  EXPECT_FALSE(w->DbTipoImpresion->isEnabled()) << "no document chosen yet";
  // One look-up puts the same number in both ends, the single document that the fiscal option
  // needs.
  QTest::mouseClick(w->B_Desde, Qt::LeftButton);
  ASSERT_TRUE(w->DbTipoImpresion->isEnabled());
  w->DbTipoImpresion->setCurrentIndex(1);
  QTest::mouseClick(w->B_Iniciar015, Qt::LeftButton);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  EXPECT_EQ(printer.Items.size(), 1u) << "one receipt of its one line";
  EXPECT_FALSE(printer.ReceiptOpen);
  char number[16];
  // The row keeps the receipt number padded to eight digits, so 101 would be stored as 00000101.
  std::snprintf(number, sizeof number, "%08d", printer.ReceiptNumber);
  EXPECT_EQ(Marks(invoice.NAutoInc), std::make_pair(true, std::string(number)));

  // Again: refused, nothing sent, nothing written.
  const std::size_t frames = printer.Frames.size();
  ASSERT_EQ(w->DbTipoImpresion->currentIndex(), 1);
  QTest::mouseClick(w->B_Iniciar015, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{kYaReimpresoFiscal});
  EXPECT_EQ(printer.Frames.size(), frames);
  EXPECT_EQ(Marks(invoice.NAutoInc), std::make_pair(true, std::string(number)));

  // Another "Hasta": the option goes back to "Normal" and is disabled.
  RegUnicoOperacion other = invoice;
  other.U_Code = "00000013";
  // "Desde" still holds 00000012, so the range now spans two numbers.
  invoice = other;  // what the look-up now chooses
  QTest::mouseClick(w->B_Hasta, Qt::LeftButton);
  EXPECT_EQ(w->EditHasta->text(), "00000013");
  EXPECT_EQ(w->DbTipoImpresion->currentIndex(), 0);
  EXPECT_FALSE(w->DbTipoImpresion->isEnabled());
  w->close();
}

TEST_F(ReimpresionFiscalTest, AStationWithoutAPrinterOrThePurchasesModeHideTheOption) {
  Station(0);
  auto sales = Show(nullptr);
  EXPECT_FALSE(sales->DbTipoImpresion->isVisible());
  sales->close();
  Station(7);
  // Built by hand because Show() always opens the sales mode.
  auto purchases = std::make_unique<TKelvoReimpresionDocumentosForm>(*modules);
  purchases->setProperty("SourceOperacion", 0);
  purchases->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(purchases.get()));
  EXPECT_FALSE(purchases->DbTipoImpresion->isVisible());
  purchases->close();
  // The same station offers the option in sales mode, so it was the purchases mode that hid it
  // above.
  EXPECT_TRUE(Show(nullptr)->DbTipoImpresion->isVisible()) << "the same station with its printer";
}

}  // namespace
