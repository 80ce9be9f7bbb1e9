// The audit of fiscal numbering on an installed demo company: the numbers
// read by kind, dates, status and series, the annulled documents filed and
// read back, and the audit page driven with a clerk's keys.
#include <sys/stat.h>

#include <filesystem>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include "core/document_kinds.h"
#include "core/widgets/kelvo_date_edit.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/audit_list_model.h"
#include "fiscal/windows/fiscal_audit_store.h"
#include "fiscal/windows/printer_fiscal_form.h"
#include "tests/core/installed_company.h"

namespace {

// The tests write header rows through `headers` and read them through TAuditoriaTablas, so both
// sides meet in the same SOperacionInv table and the statement runs against a real engine. The
// dialogs are answered by the fixture, so nothing waits for a person.
class FiscalAuditPageTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    // The dates are day first, as 31/12/2026 shows, and FechasAuditoria falls back on them.
    // LenDocument is 8 to agree with the eight-digit numbers that Add() is given.
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.LenDocument = 8;
    s.ActiveUser = "3";
    s.CodigoMonedaLocal = "1";
    // The handler reads `answer` at the moment a dialog opens, so a test can change the reply
    // between two keys. The texts pile up in `prompts`, where the latest is at the back.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return answer;
    });
    // The connections come first, then the shared files, and only then `headers`, which is opened
    // on qzDataBaseIII of the same SistemaFiles.
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    headers = std::make_unique<nuxtor::TNUXTORTable>();
    modules->SistemaFiles.Openfiles(*headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseIII, true);
  }
  void TearDown() override {
    // `headers` was opened on a database held by `modules`, which belongs to the base fixture, so
    // it is let go before the base tears down.
    headers.reset();
    // RegEstacion is global and outlives the test; a station loaded by the page would otherwise
    // reach the next one.
    RegEstacion = RegNodoEstacion();
    InstalledCompanyTest::TearDown();
  }

  // The defaults make a row the audit does read: status 1, visible, no series, in March 2026. A
  // test names just what differs. FTI_SERIE is written only when a series is given, so an unseried
  // row keeps what Insert() left there.
  void Add(int kind, const std::string& number, int day, int status = 1, bool visible = true,
           const std::string& series = "", int month = 3) {
    headers->Insert();
    headers->FieldByName("FTI_TIPO")->SetAsInteger(kind);
    headers->FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    headers->FieldByName("FTI_STATUS")->SetAsInteger(status);
    headers->FieldByName("FTI_VISIBLE")->SetAsBoolean(visible);
    headers->FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, month, day));
    if (!series.empty()) headers->FieldByName("FTI_SERIE")->SetAsString(series);
    headers->Post();
  }
  // The invoices of the tests: 101, 102, 105 and 106 in March, with rows
  // the audit must not read around them.
  void Invoices() {
    // Read by the March audit, these rows leave 103 and 104 missing among the sales and 501
    // missing among the returns.
    Add(_Ventas, "00000101", 1);
    Add(_Ventas, "00000102", 2);
    Add(_Ventas, "00000105", 5);
    Add(_Ventas, "00000106", 6);
    // If this row were read, the walk would start at 90 and list 91 to 100 as missing too.
    Add(_Ventas, "00000090", 1, 1, true, "", 1);  // outside the dates
    // The number is in the table, yet it still counts as missing because its status keeps it out
    // of the reading. Filed() ignores status and does find this row.
    Add(_Ventas, "00000103", 3, 0);               // status 0
    // Read by mistake, it would add the 93 numbers from 107 to 199 to the missing ones.
    Add(_Ventas, "00000200", 4, 1, false);        // not visible
    Add(_DevVentas, "00000500", 2);
    Add(_DevVentas, "00000502", 4);
  }
  // The rows keep the order Leer() gives them, so comparing the whole vector checks the sorting as
  // well as the selection.
  std::vector<std::string> Numbers(const TFiltroAuditoria& filtro) {
    std::vector<std::string> numbers;
    for (const TFilaAuditoria& row : TAuditoriaTablas(*modules).Leer(filtro)) numbers.push_back(row.Numero);
    return numbers;
  }
  // ConSerie is left at its default; a test that reads by series sets it on the result.
  static TFiltroAuditoria March(int kind) {
    TFiltroAuditoria filtro;
    filtro.Tipo = kind;
    filtro.Desde = EncodeDate(2026, 3, 1);
    filtro.Hasta = EncodeDate(2026, 3, 31);
    return filtro;
  }
  // Every row of `number` of kind `kind`, its audit fields as text.
  std::vector<std::string> Filed(int kind, const std::string& number) {
    std::vector<std::string> rows;
    // TAuditoriaTablas is not given `headers`, so this table must be refreshed before it can be
    // relied on to show the rows filed there.
    headers->Refresh();
    for (headers->First(); !headers->Eof(); headers->Next()) {
      // The whole table is walked because one number may have several rows of a kind: 00000103
      // ends with its status-0 row and the one from another station.
      if (headers->FieldByName("FTI_TIPO")->AsInteger() != kind) continue;
      if (headers->FieldByName("FTI_DOCUMENTO")->AsString() != number) continue;
      std::string row;
      // The order here is the order of the values in the expected texts. A bar follows each value,
      // so an empty series shows as two bars together.
      for (const char* name : {"FTI_STATUS", "FTI_VISIBLE", "FTI_FECHAEMISION", "FTI_FECHALIBRO",
                               "FTI_DEPOSITOSOURCE", "FTI_MONEDA", "FTI_FACTORCAMBIO", "FTI_USER", "FTI_SERIE",
                               "FTI_MACHINENAME", "FTI_MAQUINAFISCAL", "FTI_DETALLECOMENTARIO",
                               "FTI_PERSONACONTACTO"})
        row += headers->FieldByName(name)->AsString() + "|";
      rows.push_back(row);
    }
    return rows;
  }
  // The table is opened anew for each count, so no cursor or filter of another table object can
  // change the result.
  int Rows(const std::string& name) {
    nuxtor::TNUXTORTable table;
    modules->SistemaFiles.Openfiles(table, name + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseIII, true);
    const int count = table.RecordCount();
    table.Close();
    return count;
  }
  // The value comes from the first record of F_CONFIGINIT. The call moves the cursor of a table
  // shared through `modules`.
  int Counter(const char* name) {
    nuxtor::TNUXTORTable& table = modules->SistemaFiles.F_CONFIGINIT;
    table.Refresh();
    table.First();
    return table.FieldByName(name)->AsInteger();
  }

  std::unique_ptr<nuxtor::TNUXTORTable> headers;
  TModalResult answer = mrOk;
};

TEST_F(FiscalAuditPageTest, NumbersAreReadByKindDatesStatusAndVisibility) {
  Invoices();
  // Left out are 90 by its date, 103 by its status, 200 by its visibility, and 500 and 502 by
  // their kind.
  EXPECT_EQ(Numbers(March(_Ventas)), (std::vector<std::string>{"00000101", "00000102", "00000105", "00000106"}));
  EXPECT_EQ(Numbers(March(_DevVentas)), (std::vector<std::string>{"00000500", "00000502"}));
  // A range without rows gives an empty list and raises nothing.
  TFiltroAuditoria april = March(_Ventas);
  april.Desde = EncodeDate(2026, 4, 1);
  april.Hasta = EncodeDate(2026, 4, 30);
  EXPECT_TRUE(Numbers(april).empty());

  // The period's dates stand in for dates not typed; a bad one raises even
  // when both are typed.
  const TDateTime typed = EncodeDate(2026, 3, 5);
  // A null pointer is a date not typed. Here the start falls back to 1 January, while the typed 5
  // March stays as the end.
  EXPECT_EQ(FechasAuditoria(nullptr, &typed).Desde, EncodeDate(2026, 1, 1));
  EXPECT_EQ(FechasAuditoria(nullptr, &typed).Hasta, typed);
  // Month 13 makes the period's end unreadable.
  Settings().FechaFinPeriodo = "31/13/2026";
  EXPECT_THROW(FechasAuditoria(&typed, &typed), std::exception);
}

TEST_F(FiscalAuditPageTest, ASeriesReadsOnlyItsOwnAndNoneReadsTheUnseried) {
  Add(_Ventas, "00000101", 1);
  Add(_Ventas, "00000102", 2, 1, true, "B");
  Add(_Ventas, "00000104", 3, 1, true, "B");
  Add(_Ventas, "00000105", 4, 1, true, "B'1");
  TFiltroAuditoria filtro = March(_Ventas);
  // The series takes part in the reading only with ConSerie on. With it on and no series named,
  // the rows of series B and B'1 stay out, and 101 alone is left.
  filtro.ConSerie = true;
  filtro.Serie = "B";
  EXPECT_EQ(Numbers(filtro), (std::vector<std::string>{"00000102", "00000104"}));
  filtro.Serie = "";
  EXPECT_EQ(Numbers(filtro), (std::vector<std::string>{"00000101"}));
  // A quote in a series is a value, not a piece of the statement.
  filtro.Serie = "B'1";
  EXPECT_EQ(Numbers(filtro), (std::vector<std::string>{"00000105"}));

  // Filed with "B", a gap of series B is found by the next run complete.
  TAuditoriaFiscal audit;
  filtro.Serie = "B";
  // Series B holds 102 and 104, so 103 is its one gap. The walk sees only the rows it is handed,
  // so 101 and 105 play no part.
  const auto result = audit.Recorrer(TAuditoriaTablas(*modules).Leer(filtro));
  ASSERT_EQ(result.Faltantes.size(), 1u);
  TDocumentoAnulado datos;
  // The series must go into the new row; without it the next reading of series B would report 103
  // missing again.
  datos.ConSerie = true;
  datos.Serie = "B";
  EXPECT_EQ(TAuditoriaTablas(*modules).Incluir(result.Faltantes, datos), 1);
  EXPECT_EQ(Numbers(filtro), (std::vector<std::string>{"00000102", "00000103", "00000104"}));
}

TEST_F(FiscalAuditPageTest, MissingNumbersAreFiledOnceAsAnnulledDocuments) {
  Invoices();
  // Both figures are taken before the filing, to compare with afterwards.
  const int invoice_counter = Counter("NO_FACTURA");
  const int items = Rows("SDetalleVenta");
  TAuditoriaFiscal audit;
  const auto result = audit.Recorrer(TAuditoriaTablas(*modules).Leer(March(_Ventas)));
  ASSERT_EQ(result.Faltantes.size(), 2u);

  // Another station files 00000103 between the listing and the filing.
  Add(_Ventas, "00000103", 5);
  // These values go into every row filed in one run; the number and the date come from each
  // missing entry.
  TDocumentoAnulado datos;
  datos.Tipo = _Ventas;
  datos.Moneda = "1";
  datos.Usuario = 3;
  datos.Maquina = "CAJA1";
  datos.SerialFiscal = "ZPA1234567";
  // The result counts the rows written. The list still holds 103 and 104, but 103 now exists, so
  // 104 alone is filed.
  EXPECT_EQ(TAuditoriaTablas(*modules).Incluir(result.Faltantes, datos), 1);
  EXPECT_EQ(Filed(_Ventas, "00000103").size(), 2u);  // its status-0 row and the other station's
  ASSERT_EQ(Filed(_Ventas, "00000104").size(), 1u);
  // Both dates are 5 March, the day of 00000105, the document after the gap.
  EXPECT_EQ(Filed(_Ventas, "00000104")[0],
            "1|True|2026-03-05 00:00|2026-03-05 00:00|1|1|1|3||CAJA1|ZPA1234567|DOCUMENTO ANULADO|****ANULADO****|");
  // An annulled document takes no number from the invoice counter and brings no item lines.
  EXPECT_EQ(Counter("NO_FACTURA"), invoice_counter);
  EXPECT_EQ(Rows("SDetalleVenta"), items);
  EXPECT_TRUE(audit.Recorrer(TAuditoriaTablas(*modules).Leer(March(_Ventas))).Faltantes.empty());

  // A filing that fails after its first row keeps that row.
  Add(_Ventas, "00000110", 10);
  const auto more = audit.Recorrer(TAuditoriaTablas(*modules).Leer(March(_Ventas)));
  // The new 110 follows 106, so 107, 108 and 109 are missing.
  ASSERT_EQ(more.Faltantes.size(), 3u);
  // The hook receives a position in the list. Its exception at 1 comes after 107 is written and
  // before 108, and it reaches the caller unchanged.
  EXPECT_THROW(TAuditoriaTablas(*modules).Incluir(more.Faltantes, datos,
                                                  [](std::size_t i) {
                                                    if (i == 1) throw std::runtime_error("disco lleno");
                                                  }),
               std::runtime_error);
  EXPECT_EQ(Filed(_Ventas, "00000107").size(), 1u);
  EXPECT_TRUE(Filed(_Ventas, "00000108").empty());
}

TEST_F(FiscalAuditPageTest, AMissingHeaderTableIsTheEnginesError) {
  // The fixture's own table is closed before its file is removed.
  headers.reset();
  std::filesystem::remove(folder + "/Empre001/Data/SOperacionInv.dat");
  // An empty list here would be shown to the clerk as a range without documents, so the failure
  // has to come out as an exception.
  EXPECT_THROW(TAuditoriaTablas(*modules).Leer(March(_Ventas)), std::exception);
}

// ---- The page, by keys -------------------------------------------------------------

class FiscalAuditWindowTest : public FiscalAuditPageTest {
 protected:
  void SetUp() override {
    FiscalAuditPageTest::SetUp();
    // The station file is written into this folder, so the folder and the station name are set
    // before GrabarRegistroEstacion.
    std::filesystem::create_directories(folder + "/Empre001/Data/FISCAL");
    SetNombreEstacion("CAJA1");
    RegNodoEstacion r;
    // Model 7 has its audit query at position 6 of the list, the button the tests click.
    r.ModeloImpresoraFiscal = 7;
    r.SerialPrinterFiscal = "ZPA1234567";
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    // With the record in memory emptied, the serial number found in the filed rows must have been
    // read from the station file.
    RegEstacion = RegNodoEstacion();
  }
  void Open(TUPrinterFiscalForm& form) {
    form.SetModules(modules.get());
    form.setProperty("ActivarTipo", 6);
    // The load step then runs on the next turn of the event loop instead of after its usual wait.
    form.TimerLoad->setInterval(0);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    while (form.TimerLoad->isActive()) QCoreApplication::processEvents();
    // The dates are set after the load step, so nothing it puts in these fields can replace them.
    form.Edit_Desde->SetDate(EncodeDate(2026, 3, 1));
    form.Edit_Hasta->SetDate(EncodeDate(2026, 3, 31));
  }
  // A button's letter presses it once the key has been delivered.
  static void Alt(Qt::Key key) {
    // The key goes to the control with the focus, as a clerk's would, so the window has to be
    // active by now.
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QCoreApplication::processEvents();
  }
};

TEST_F(FiscalAuditWindowTest, ListedRemovedAndFiledFromThePage) {
  Invoices();
  // This adds 107, 108 and 109 to the missing 103 and 104.
  Add(_Ventas, "00000110", 10);
  TUPrinterFiscalForm form;
  Open(form);
  form.ConsultaBotones->button(6)->click();  // "Auditoria de Documentos"
  EXPECT_FALSE(form.EditSerie->isVisible());  // the demo company has no series
  Alt(Qt::Key_A);
  ASSERT_EQ(form.Pages->currentWidget(), form.TabAuditoria);
  EXPECT_FALSE(form.PanelBack->isVisible());
  EXPECT_FALSE(form.ListaAuditoria->isEnabled());
  // The list has one row even with nothing in it, so a count of 1 does not by itself mean an
  // entry; the disabled list tells the two apart.
  EXPECT_EQ(form.AuditoriaModel->rowCount(), 1);
  EXPECT_EQ(form.AuditoriaHeader->sectionSize(2), 348);

  Alt(Qt::Key_N);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(),
            "Los siguientes documentos no se encuentran, presione el botón de incluir si desea generarlos");
  // A finished walk leaves the start button off until the page is opened again.
  EXPECT_FALSE(form.B_Iniciar015->isEnabled());
  EXPECT_FALSE(form.qzMeter->isVisible());
  ASSERT_TRUE(form.ListaAuditoria->isEnabled());
  ASSERT_EQ(form.AuditoriaModel->rowCount(), 5);  // 103, 104, 107, 108, 109
  EXPECT_EQ(form.AuditoriaModel->Nodos()[0].Numero, "00000103");
  EXPECT_TRUE(form.B_Incluir009->isEnabled());
  EXPECT_FALSE(form.B_Borrar010->isEnabled());
  form.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/fiscal_audit_listed.png"));

  // 108 and 109 are removed: a click enables "&Borrar".
  for (int i = 0; i < 2; ++i) {
    // Position 3 serves both times: once 108 is removed, 109 moves up into its place.
    const QRect row = form.ListaAuditoria->visualRect(form.AuditoriaModel->index(3));
    QTest::mouseClick(form.ListaAuditoria->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(form.B_Borrar010->isEnabled());
    Alt(Qt::Key_B);
  }
  ASSERT_EQ(form.AuditoriaModel->rowCount(), 3);

  answer = mrYes;
  Alt(Qt::Key_I);
  EXPECT_EQ(prompts.back(), "Proceso concluído con éxito.");
  EXPECT_FALSE(form.B_Incluir009->isEnabled());
  EXPECT_FALSE(form.B_Borrar010->isEnabled());
  EXPECT_FALSE(form.B_Iniciar015->isEnabled());
  EXPECT_EQ(form.AuditoriaModel->rowCount(), 3);  // the list keeps its entries
  // 103 also has its status-0 row, so the annulled one is looked for at the back of the rows
  // found.
  for (const char* number : {"00000103", "00000104", "00000107"}) {
    const auto filed = Filed(_Ventas, number);
    ASSERT_FALSE(filed.empty()) << number;
    EXPECT_NE(filed.back().find("|CAJA1|ZPA1234567|DOCUMENTO ANULADO|"), std::string::npos) << filed.back();
  }
  // An entry removed from the list is not filed, and its number stays missing.
  EXPECT_TRUE(Filed(_Ventas, "00000108").empty());

  Alt(Qt::Key_S);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabConsultas);
  EXPECT_TRUE(form.PanelBack->isVisible());

  // Opened again, the page is ready; the last removal of a single entry
  // disables the list and both buttons.
  Alt(Qt::Key_A);
  EXPECT_TRUE(form.B_Iniciar015->isEnabled());
  // The returns hold 500 and 502, which leaves the single entry this part needs.
  form.TipoDevoluciones->click();
  Alt(Qt::Key_N);
  ASSERT_EQ(form.AuditoriaModel->rowCount(), 1);  // 00000501
  QTest::mouseClick(form.ListaAuditoria->viewport(), Qt::LeftButton, {},
                    form.ListaAuditoria->visualRect(form.AuditoriaModel->index(0)).center());
  Alt(Qt::Key_B);
  EXPECT_FALSE(form.ListaAuditoria->isEnabled());
  EXPECT_EQ(form.AuditoriaModel->rowCount(), 1);
  EXPECT_FALSE(form.B_Borrar010->isEnabled());
  EXPECT_FALSE(form.B_Incluir009->isEnabled());
}

TEST_F(FiscalAuditWindowTest, EmptyAndCompleteRangesAreSaid) {
  TUPrinterFiscalForm form;
  Open(form);
  form.ConsultaBotones->button(6)->click();
  Alt(Qt::Key_A);
  Alt(Qt::Key_N);
  EXPECT_EQ(prompts.back(), "Archivo sin información.");

  // The rows arrive while the window is open. Leaving the page and entering it again makes it
  // ready, and the new walk reads the table afresh.
  Add(_Ventas, "00000101", 1);
  Add(_Ventas, "00000102", 2);
  Alt(Qt::Key_S);
  Alt(Qt::Key_A);
  Alt(Qt::Key_N);
  EXPECT_EQ(prompts.back(), "Transacciones Completas desde <00000101> al <00000102>");
  EXPECT_FALSE(form.ListaAuditoria->isEnabled());
}

}  // namespace
