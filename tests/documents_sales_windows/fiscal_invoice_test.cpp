// The invoice window on a fiscal station, end to end: the clerk's invoice
// (P0001 × 10 at 1.50, P0003 × 2 at 3.80, 16 %: gross 22.60, tax 3.62, net
// 26.22) paid 20.00 in cash, so 6.22 stays due, printed as a fiscal
// receipt on a simulated printer of each family over a pseudo-terminal and
// posted; the station file and the posted header read back from disk. Also
// the printer's refusals, the fiscal menu and its Z close.
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>

#include "core/path_mapper.h"
#include "core/environment.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "documents/sales/fiscal_menu.h"
#include "documents/sales/fiscal_reprint.h"
#include "documents/sales/fiscal_ticket.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"
#include "tests/fiscal/printer_simulator.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"
#include "tests/support/scenario.h"
#include "documents/sales/kelvo_ventas_devoluciones_form.h"

namespace {

// The families whose close reply has no number: the receipt keeps the
// station's next number as it was when the receipt opened.
constexpr const char* kSinNumeroDeCierre = "100";

using namespace totalizar_test;
using namespace fiscal_test;

// What a family's simulator received: one text per frame, whether every
// frame's check was right, whether a receipt is still open.
std::vector<std::string> Wire(const TClassicPrinterSimulator& p) {
  std::vector<std::string> out;
  for (const TFrame& f : p.Frames) {
    std::string text = f.Command;
    for (const std::string& field : f.Fields) text += "|" + field;
    out.push_back(text);
  }
  return out;
}
std::vector<std::string> Wire(const TEpsonPrinterSimulator& p) {
  std::vector<std::string> out;
  for (const TFrame& f : p.Frames) {
    std::string text = f.Command + f.Extension;
    for (const std::string& field : f.Fields) text += "|" + field;
    out.push_back(text);
  }
  return out;
}
std::vector<std::string> Wire(const TBematechPrinterSimulator& p) {
  std::vector<std::string> out;
  for (const TBematechFrame& f : p.Frames) out.push_back(std::to_string(f.Command) + "|" + f.Parameters);
  return out;
}
std::vector<std::string> Wire(const TBMCPrinterSimulator& p) {
  std::vector<std::string> out;
  for (const TBMCFrame& f : p.Frames) out.push_back(f.Text);
  return out;
}
std::vector<std::string> Wire(const TVMaxPrinterSimulator& p) { return p.Frames; }

template <class F>
bool ChecksOk(const F& frames) {
  return std::all_of(frames.begin(), frames.end(), [](const auto& f) { return f.ChecksumOk; });
}
bool Checked(const TClassicPrinterSimulator& p) { return ChecksOk(p.Frames); }
bool Checked(const TEpsonPrinterSimulator& p) { return ChecksOk(p.Frames); }
bool Checked(const TBematechPrinterSimulator& p) { return ChecksOk(p.Frames); }
bool Checked(const TBMCPrinterSimulator& p) {
  return std::all_of(p.Frames.begin(), p.Frames.end(), [](const TBMCFrame& f) { return f.Enquiry || f.LrcOk; });
}
bool Checked(const TVMaxPrinterSimulator&) { return true; }  // its frames carry no check
bool Open(const TClassicPrinterSimulator& p) { return p.ReceiptOpen; }
bool Open(const TEpsonPrinterSimulator& p) { return p.ReceiptOpen; }
bool Open(const TBematechPrinterSimulator& p) { return p.ReceiptOpen; }
bool Open(const TBMCPrinterSimulator& p) { return p.ReceiptOpen; }
bool Open(const TVMaxPrinterSimulator& p) { return p.DocumentOpen; }

std::string Joined(const std::vector<std::string>& wire) {
  std::string all;
  for (const std::string& w : wire) all += w + "\n";
  return all;
}

class FiscalInvoiceTest : public FacturasTotalizarTest {
 protected:
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    SetNombreEstacion("CAJA1");
    QDir().mkpath(QFileInfo(QString::fromStdString(ResolvePath(ArchivoEstacion()))).path());
  }
  void TearDown() override {
    SetFabricaPrinterFiscal({});
    qzPrinterFiscal.reset();
    clock_.reset();
    RegEstacion = RegNodoEstacion();
    SetNombreEstacion("");
    ResetEnvironment();
    FacturasTotalizarTest::TearDown();
  }

  // The station file: a printer `model` on COM1, the receipt and Z counters.
  void Station(int model, const std::function<void(RegNodoEstacion&)>& more = {}) {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    r.ProximoNumeroFiscal = 100;
    r.ProximoReporteZ = 7;
    r.SerialPrinterFiscal = "ZPA1234567";
    r.AnchoPrinter = 40;
    if (more) more(r);
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    RegEstacion = RegNodoEstacion();
  }
  RegNodoEstacion Stored() {
    std::ifstream in(ResolvePath(ArchivoEstacion()), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return DecodificarRegistroEstacion(bytes);
  }
  // The program's facade talks to `printer` on the simulated clock.
  template <class Simulator>
  void Use(Simulator& printer) {
    SetComDevicePath(1, printer.SlavePath());
    SetFabricaPrinterFiscal([this, &printer] {
      return std::make_unique<TqzPrinterFiscal>([this, &printer](TSerialPort& port) -> TTickClock& {
        clock_ = std::make_unique<TSimulatedClock>(printer, port);
        return *clock_;
      });
    });
  }
  // The posted invoice headers.
  std::vector<TRow> Headers() { return Rows("SOperacionInv"); }

  // The clerk's invoice, paid 20.00 in cash (6.22 due); `before` runs on the
  // window first.
  bool Sell(const std::function<void(TKelvoVentasFacturasForm&)>& before = {},
            const std::function<void(TKelvoVentasFacturasForm&)>& after = {}, bool kept = false) {
    return OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      if (before) before(w);
      EnterInvoice(w);
      TotalizeAndPay(w, "20", "0", "6.22", "Crédito", kept);
      if (after) after(w);
    });
  }

  // The clerk's invoice paid in full in cash (no balance, no change).
  bool SellCash(const std::function<void(TKelvoVentasFacturasForm&)>& after = {}) {
    return OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      EnterInvoice(w);
      TotalizeAndPay(w, "26.22", "0", "0", "Contado");
      if (after) after(w);
    });
  }

  // The sale on one family's simulator, print-first and post-first: the
  // receipt closes, every frame's check is right, the items, the balance and
  // the document number go out; the receipt counter advances on disk, the
  // posted header holds the printer's serial, and no layout is printed.
  // `origin`: the number the printer gave this receipt, which the posted
  // header keeps as its origin.
  template <class Simulator>
  void SaleOnFamily(int model, bool print_first, const std::string& balance_text, Simulator& printer,
                    const std::string& origin, const std::function<void(TKelvoVentasFacturasForm&)>& more = {}) {
    SCOPED_TRACE("model " + std::to_string(model) + (print_first ? " print-first" : " post-first"));
    Station(model);
    Use(printer);
    ASSERT_TRUE(Sell([&](TKelvoVentasFacturasForm& w) {
      ASSERT_TRUE(w.OkUsandoFiscal);
      w.FirstPrint = print_first;
      if (more) more(w);
    }));
    const std::string wire = Joined(Wire(printer));
    EXPECT_FALSE(Open(printer)) << wire;
    EXPECT_TRUE(Checked(printer)) << Joined(prompts);
    EXPECT_NE(wire.find("qzDOC#"), std::string::npos) << wire << Joined(prompts);
    if (!print_first) {
      EXPECT_NE(wire.find("qzDOC#00000001"), std::string::npos) << wire;
    }
    EXPECT_NE(wire.find(balance_text), std::string::npos) << "the balance as entry 90\n" << wire;
    EXPECT_TRUE(printed.empty()) << "no layout printed";
    EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
    const auto headers = Headers();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000001");
    EXPECT_EQ(headers[0].S("FTI_MAQUINAFISCAL"), "ZPA1234567\t00000007");
    EXPECT_EQ(headers[0].S("FTI_DOCUMENTOORIGEN"), origin) << "the number of this receipt";
    EXPECT_EQ(headers[0].C("FTI_TOTALNETO"), Curr("26.22"));
    EXPECT_EQ(Counter("NO_FACTURA"), 2);
  }

  std::unique_ptr<TSimulatedClock> clock_;

  // The preliminary of the clerk's invoice as a ticket on `printer`.
  template <class Simulator>
  void Preliminary(int model, Simulator& printer) {
    SCOPED_TRACE(model);
    Station(model);
    Use(printer);
    ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      EnterInvoice(w);
      w.Totales = std::make_unique<TKelvoTotalVentasForm>(&w.Modules(), &w);
      TTotalVentasCalculator& c = w.Totales->Calc;
      c.Edit_TotalNeto.Value = Curr("26.22");
      c.Edit_Contacto = "Cliente Contado";
      w.PrepararPreliminarFiscal();
      w.Totales.reset();
    }));
    const std::string wire = Joined(Wire(printer));
    EXPECT_NE(wire.find("FACTURAS -PRELIMINAR"), std::string::npos) << wire;
    EXPECT_NE(wire.find("CLIENTE     : Cliente Contado"), std::string::npos) << wire;
    EXPECT_NE(wire.find(TicketBuilder::LineaTotal("SubTotal", Curr("22.60"))), std::string::npos) << wire;
    EXPECT_NE(wire.find(TicketBuilder::LineaTotal(Settings().TituloImpuesto1, Curr("3.62"))), std::string::npos) << wire;
    EXPECT_NE(wire.find(TicketBuilder::LineaTotal("Total", Curr("26.22"))), std::string::npos) << wire;
    EXPECT_FALSE(Open(printer));
    EXPECT_TRUE(Headers().empty());
    EXPECT_EQ(Stored().ProximoNumeroFiscal, 100) << "a ticket is no receipt";
  }
};

// Two invoices on a station whose next receipt is 41: each keeps the
// number the printer's close reply gave its own receipt (never the one
// printed before it), and the station counts both.
TEST_F(FiscalInvoiceTest, EachInvoiceKeepsItsOwnReceiptsNumber) {
  Station(7, [](RegNodoEstacion& r) { r.ProximoNumeroFiscal = 41; });
  TClassicPrinterSimulator printer;
  Use(printer);
  ASSERT_TRUE(SellCash());
  ASSERT_TRUE(SellCash());
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTOORIGEN"), "121");
  EXPECT_EQ(headers[1].S("FTI_DOCUMENTOORIGEN"), "122");
  EXPECT_EQ(printer.ReceiptNumber, 122);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 43);
}

TEST_F(FiscalInvoiceTest, ClassicModelSevenPostFirst) {
  TClassicPrinterSimulator printer;
  // Two main formats for the fiscal printer: the receipt is printed once.
  SaleOnFamily(7, false, "6.22", printer, "121", [](TKelvoVentasFacturasForm& w) {
    ASSERT_FALSE(w.ListaImpresion.empty());
    auto second = std::make_unique<RegLoadFormatos>(*w.ListaImpresion.front());
    for (auto* format : {w.ListaImpresion.front().get(), second.get()})
      format->DataFile.EsUnFormatoPrincipal = format->DataFile.UtilizaPrinterFiscal = true;
    w.ListaImpresion.push_back(std::move(second));
  });
  EXPECT_EQ(printer.Items.size(), 2u) << "one receipt of two items";
}

TEST_F(FiscalInvoiceTest, ClassicModelSevenPrintFirst) {
  TClassicPrinterSimulator printer;
  SaleOnFamily(7, true, "6.22", printer, "121");
}

TEST_F(FiscalInvoiceTest, NewEpsonModelThirteen) {
  TEpsonPrinterSimulator printer;
  SaleOnFamily(13, false, "622", printer, "124");  // the close reply
}

TEST_F(FiscalInvoiceTest, BematechModelThree) {
  TBematechPrinterSimulator printer;
  printer.Rates = {{16, 0}, {9, 0}, {8, 0}};  // the company's general rate is programmed too
  SaleOnFamily(3, false, "622", printer, kSinNumeroDeCierre);
}

TEST_F(FiscalInvoiceTest, BmcModelFour) {
  TBMCPrinterSimulator printer;
  SaleOnFamily(4, false, "622", printer, kSinNumeroDeCierre);
}

TEST_F(FiscalInvoiceTest, FactoryModelTwelve) {
  TBMCPrinterSimulator printer;
  SaleOnFamily(12, true, "622", printer, kSinNumeroDeCierre);
}

TEST_F(FiscalInvoiceTest, VMaxModelNine) {
  TVMaxPrinterSimulator printer;
  SaleOnFamily(9, false, "622", printer, kSinNumeroDeCierre);
}

}  // namespace

namespace {

// ---- Refusals -------------------------------------------------------------------------

const char* const kNoImpreso = "El Comprobante Fiscal no puede ser impreso. <";

class FiscalRefusalTest : public FiscalInvoiceTest {
 protected:
  // The message of the printer's refusal, with the driver's text inside.
  bool RefusalSaid() const {
    for (const std::string& p : prompts)
      if (p.rfind(kNoImpreso, 0) == 0 && p.size() > std::string(kNoImpreso).size() + 1 && p.back() == '>') return true;
    return false;
  }
  static TScript Refused() {
    TScript refused;
    refused.ErrorField = true;
    refused.FiscalStatus = "0610";
    return refused;
  }
};

TEST_F(FiscalRefusalTest, PrintFirstPostsNothingWhenThePrinterRefuses) {
  Station(7);
  TClassicPrinterSimulator printer;
  printer.Script = {Refused()};
  Use(printer);
  ASSERT_TRUE(Sell([](TKelvoVentasFacturasForm& w) { w.FirstPrint = true; },
                   [](TKelvoVentasFacturasForm& w) { EXPECT_EQ(w.Lines.Count(), 3) << "the document stays"; }));
  EXPECT_TRUE(RefusalSaid());
  EXPECT_TRUE(Headers().empty()) << "nothing posted";
  EXPECT_EQ(Counter("NO_FACTURA"), 1);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
  EXPECT_TRUE(printed.empty());
}

TEST_F(FiscalRefusalTest, PostFirstPostsOnceAndARetryOnlyPrints) {
  Station(7);
  TClassicPrinterSimulator printer;
  printer.Script = {Refused()};
  Use(printer);
  ASSERT_TRUE(Sell({}, [&](TKelvoVentasFacturasForm& w) {
    EXPECT_TRUE(RefusalSaid());
    EXPECT_EQ(Headers().size(), 1u) << "posted";
    EXPECT_EQ(Headers()[0].S("FTI_DOCUMENTOORIGEN"), "") << "not printed: no receipt";
    EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
    ASSERT_EQ(w.Lines.Count(), 3);
    // "Totalizar" again: the posted invoice is only printed. The receipt the
    // printer kept open after its refusal is voided by the first retry.
    for (int retry = 0; retry < 2 && w.Lines.Count() != 1; ++retry) w.TotalizaLaTransaccion();
    ASSERT_EQ(w.Lines.Count(), 1) << Joined(prompts);
  }));
  EXPECT_EQ(Headers().size(), 1u) << "posted once";
  EXPECT_EQ(Headers()[0].S("FTI_DOCUMENTOORIGEN"), std::to_string(printer.ReceiptNumber)) << "the retry's receipt";
  EXPECT_EQ(Counter("NO_FACTURA"), 2);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
  const std::string wire = Joined(Wire(printer));
  EXPECT_NE(wire.find("qzDOC#00000001"), std::string::npos) << wire;
  EXPECT_NE(wire.find("6.22"), std::string::npos) << "the retry prints the same document";
}

// A printer that goes silent before the receipt closes: the invoice is
// posted once and its origin stays empty, never the number of the receipt
// printed before it.
TEST_F(FiscalRefusalTest, APrinterSilentBeforeTheCloseLeavesTheOriginEmpty) {
  Station(7);
  TClassicPrinterSimulator printer;
  Use(printer);
  ASSERT_TRUE(SellCash());
  const std::size_t frames = printer.Frames.size();
  ASSERT_GT(frames, 2u);
  // The same sale again: every frame answered but the last, the close.
  for (std::size_t i = 0; i + 1 < frames; ++i) printer.Script.push_back(TScript());
  TScript silent;
  silent.Silent = true;
  for (int i = 0; i < 20; ++i) printer.Script.push_back(silent);
  ASSERT_TRUE(SellCash([&](TKelvoVentasFacturasForm& w) {
    EXPECT_TRUE(RefusalSaid()) << Joined(prompts);
    EXPECT_EQ(w.Lines.Count(), 3) << "the posted invoice stays to be printed";
  }));
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 2u) << "posted once";
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTOORIGEN"), "121");
  EXPECT_EQ(headers[1].S("FTI_DOCUMENTOORIGEN"), "") << "no receipt";
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
}

// The clerk's invoice on the company `args[0]` (station CAJA1, model 7 on a
// simulated printer of this process), killed by the test once posted and
// about to print: "held" is said when the receipt's progress shows.
// The fixture's clerk, for a child process.
struct TClerk : FacturasTotalizarTest {
  static void Invoice(TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    WhenModal<TKelvoTotalVentasForm>([](TKelvoTotalVentasForm& t) {
      PayInCash(t, "30");
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
  }
};

KELVO_SCENARIO(fiscal_invoice_held_before_receipt) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany child(args.at(0));
  TKelvoDataModules& modules = *child.modules;
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  s.CodigoMonedaLocal = "1";
  s.DecimalAllowMto = 2;
  ResetUserOptions();
  UserOptions().FacturaItem = FlagsAt({4, 5, 12, 13, 14, 15, 17, 18, 19, 20, 22, 24, 26, 27, 28, 29});
  UserOptions().FacturaItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 18, 19, 22});
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  SetNombreEstacion("CAJA1");
  TClassicPrinterSimulator printer;
  std::unique_ptr<TSimulatedClock> clock;
  SetComDevicePath(1, printer.SlavePath());
  SetFabricaPrinterFiscal([&] {
    return std::make_unique<TqzPrinterFiscal>([&](TSerialPort& port) -> TTickClock& {
      clock = std::make_unique<TSimulatedClock>(printer, port);
      return *clock;
    });
  });
  RegisterVentasFacturasForm(modules);
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(s.TipoSucursal);
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TKelvoVentasFacturasForm*>(QApplication::activeModalWidget());
    if (w == nullptr) std::_Exit(3);
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) std::_Exit(2);
    QTimer hold;
    hold.setInterval(0);
    QObject::connect(&hold, &QTimer::timeout, [w] {
      if (!w->PanelProgress->isVisible() || !w->LabelUpdate->text().startsWith("Imprimiendo comprobante fiscal")) return;
      kelvo_test::ScenarioSay("held");
      kelvo_test::ScenarioWait();
      std::_Exit(4);  // never let go: the test kills this process
    });
    hold.start();
    TClerk::Invoice(*w);
    QTest::qWait(30000);
    std::_Exit(5);  // the receipt never started
  });
  main_window.Item("Menu_Facturas")->trigger();
  return 6;
}

// Killed after the posting and before the receipt: the invoice stays
// posted with an empty origin (no receipt), the station counts no receipt,
// and the next start prints nothing again.
TEST_F(FiscalInvoiceTest, AKillBetweenThePostingAndTheReceiptLeavesNoOrigin) {
  Station(7);
  modules.reset();
  {
    kelvo_test::ScenarioProcess child("fiscal_invoice_held_before_receipt", {folder});
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
  }
  CreateModules();
  ConnectCompany(*modules);
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u) << "posted";
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTOORIGEN"), "") << "no receipt";
  EXPECT_EQ(headers[0].C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
  TClassicPrinterSimulator printer;
  Use(printer);
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) { EXPECT_EQ(w.Lines.Count(), 1) << "nothing left to print"; }));
  EXPECT_TRUE(printer.Items.empty()) << "nothing printed twice";
  EXPECT_EQ(Headers().size(), 1u);
}

TEST_F(FiscalRefusalTest, BematechCannotTakeFreightAndDiscountTogether) {
  Station(3);
  TBematechPrinterSimulator printer;
  Use(printer);
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    ASSERT_TRUE(w.OkUsandoFiscal);
    const std::size_t sent = printer.Frames.size();
    w.Totales = std::make_unique<TKelvoTotalVentasForm>(&w.Modules(), &w);
    w.Totales->Calc.Edit_Flete.Value = Curr("3");
    EXPECT_TRUE(w.OkMontosBematech()) << "freight alone";
    w.Totales->Calc.Edit_Descuento1.Value = Curr("2.50");
    EXPECT_FALSE(w.OkMontosBematech());
    w.Totales.reset();
    EXPECT_TRUE(Prompted("El manejo de Flete y descuentos al mismo tiempo no es soportado por el dispositivo fiscal."));
    EXPECT_EQ(printer.Frames.size(), sent) << "nothing sent";
  }));
}

TEST_F(FiscalRefusalTest, ADamagedStationFileKeepsTheWindowClosed) {
  {
    std::ofstream out(ResolvePath(ArchivoEstacion()), std::ios::binary);
    out << "corto";
  }
  EXPECT_FALSE(OpenFacturas({})) << "the window does not open";
  const bool said = std::any_of(prompts.begin(), prompts.end(),
                                [](const std::string& p) { return p.find("Error de archivo (lectura)") != std::string::npos; });
  EXPECT_TRUE(said) << "the shell shows the read error\n" << Joined(prompts);
}

// ---- The fiscal menu ---------------------------------------------------------------

TEST_F(FiscalInvoiceTest, TheMenuByUserAndModel) {
  Settings().ActiveUser = "1";
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_FALSE(w.OkUsandoFiscal) << "no station file";
    EXPECT_TRUE(w.Menu_Fiscales->menuAction()->isVisible());
    EXPECT_TRUE(w.MenuFiscal_Configuracion->isVisible());
    EXPECT_EQ(w.MenuFiscal_Configuracion->text(), "&Datos del Equipo");
    for (QAction* a : {w.MenuFiscal_Consultas, w.MenuFiscal_Encabezados, w.MenuFiscal_Status, w.MenuFiscal_CorteX,
                       w.MenuFiscal_CorteZ})
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(w.JornadaFiscal1->isVisible());
    w.Menu_Fiscales->popup(w.mapToGlobal(QPoint(40, 20)));
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_fiscal.png");
    w.Menu_Fiscales->grab().save(KELVO_SCREENSHOT_DIR "/facturas_menu_fiscal.png");
    w.Menu_Fiscales->hide();
  }));
  Settings().ActiveUser = "2";
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_FALSE(w.Menu_Fiscales->menuAction()->isVisible());
  }));
  Station(13);
  TEpsonPrinterSimulator printer;
  Use(printer);
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_TRUE(w.OkUsandoFiscal);
    EXPECT_TRUE(w.Menu_Fiscales->menuAction()->isVisible());
    EXPECT_FALSE(w.MenuFiscal_Configuracion->isVisible()) << "user 2";
    EXPECT_TRUE(w.JornadaFiscal1->isVisible());
    EXPECT_FALSE(w.MenuFiscal_Fecha->isVisible());
    EXPECT_TRUE(w.MenuFiscal_CorteZ->isEnabled());
  }));
}

// A printer set up from the window's own menu serves that window at once:
// its X close reaches the printer (it did nothing, without a word, until the
// window was opened again).
TEST_F(FiscalInvoiceTest, APrinterSetUpInTheOpenWindowTakesItsCloses) {
  Settings().ActiveUser = "1";
  TClassicPrinterSimulator printer;
  std::vector<std::string> asked;
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    ASSERT_FALSE(w.OkUsandoFiscal) << "no station file yet";
    Station(7, [](RegNodoEstacion& r) { r.ModifyClienteName = true; });
    Use(printer);
    w.InitMenuFiscal(false);  // as the set-up window's closing does
    ASSERT_TRUE(w.OkUsandoFiscal);
    ASSERT_TRUE(w.MenuFiscal_CorteX->isEnabled());
    SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(text);
      return mrYes;
    });
    w.MenuFiscal_CorteX->trigger();
  }));
  EXPECT_EQ(asked, std::vector<std::string>{"Elaborar corte X. Confirme su selección ?"});
  EXPECT_FALSE(printer.Frames.empty()) << "the close reached the printer";
  EXPECT_EQ(Stored().ProximoReporteZ, 7) << "an X close counts nothing";
}

// The fiscal day of the new Epson model: a printer that does not take it is
// reported (the command went out without a word either way).
TEST_F(FiscalInvoiceTest, AFiscalDayThePrinterDoesNotTakeIsReported) {
  Station(13, [](RegNodoEstacion& r) { r.ModifyClienteName = true; });
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers" : "silent");
    TEpsonPrinterSimulator printer;
    TScript silent;
    silent.Silent = true;
    if (!answers) printer.Script.assign(20, silent);
    Use(printer);
    std::vector<std::string> shown;
    ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
        shown.push_back(text);
        return mrOk;
      });
      ASSERT_TRUE(w.JornadaFiscal1->isVisible());
      w.JornadaFiscal1->trigger();
    }));
    ASSERT_FALSE(printer.Frames.empty());
    if (answers) {
      EXPECT_TRUE(shown.empty()) << Joined(shown);
    } else {
      ASSERT_EQ(shown.size(), 1u) << Joined(shown);
      EXPECT_EQ(shown[0].rfind("La jornada fiscal no pudo ser elaborada. <", 0), 0u) << shown[0];
    }
  }
}

TEST_F(FiscalInvoiceTest, AZCloseAsksTheKeyAndAdvancesTheZCounter) {
  // X without key off: a Z asks the supervisor's key; a refused key sends nothing.
  Station(7, [](RegNodoEstacion& r) {
    r.ModifyClienteName = false;
    r.ModifyRifName = true;
  });
  TClassicPrinterSimulator printer;
  Use(printer);
  std::vector<std::string> asked;
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(text);
      return mrYes;
    });
    AnswerSupervisor();
    w.MenuFiscal_CorteZ->trigger();
    EXPECT_EQ(supervisor_asked, 1) << "the key was asked";
    EXPECT_TRUE(printer.Frames.empty()) << "a refused key sends nothing";
    EXPECT_EQ(Stored().ProximoReporteZ, 7);
    // With the X-without-key option on, the confirmed Z runs.
    asked.clear();
    RegEstacion.ModifyClienteName = true;
    w.MenuFiscal_CorteZ->trigger();
    EXPECT_FALSE(w.PanelProgress->isVisible());
  }));
  EXPECT_EQ(asked, std::vector<std::string>{"Elaborar corte Z. Confirme su selección ?"});
  EXPECT_EQ(Stored().ProximoReporteZ, 8);
}

}  // namespace

namespace {

TEST_F(FiscalInvoiceTest, ThePreliminaryTicketOnClassicAndNewEpson) {
  {
    TClassicPrinterSimulator printer;
    Preliminary(7, printer);
  }
  qzPrinterFiscal.reset();
  TEpsonPrinterSimulator printer;
  Preliminary(13, printer);
}

}  // namespace

namespace {

// ---- Printed first, posting failed -----------------------------------------------

TEST_F(FiscalRefusalTest, PrintFirstRetryAfterAFailedPostingPostsWithoutASecondReceipt) {
  Station(7);
  TClassicPrinterSimulator printer;
  Use(printer);
  int runs = 0;
  TKelvoMainTransacciones::SetPostingRunFactory([&runs](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    if (runs++ == 0)
      run->StockPoster().Stock().BeforePost = [](nuxtor::TDataSet&) { throw std::runtime_error("disco lleno"); };
    return run;
  });
  struct TReset {
    ~TReset() { TKelvoMainTransacciones::SetPostingRunFactory(nullptr); }
  } reset;
  ASSERT_TRUE(Sell([](TKelvoVentasFacturasForm& w) { w.FirstPrint = true; },
                   [&](TKelvoVentasFacturasForm& w) {
                     EXPECT_TRUE(Headers().empty()) << "the posting failed";
                     EXPECT_EQ(Stored().ProximoNumeroFiscal, 101) << "the receipt was printed";
                     ASSERT_EQ(w.Lines.Count(), 3) << "the document stays";
                     ASSERT_NE(w.Totales, nullptr) << "its totals and payments kept";
                     // Closing warns that the printed sale is not posted;
                     // answered No, the window and its sale stay.
                     std::vector<std::string> asked;
                     SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
                       asked.push_back(text);
                       return mrNo;
                     });
                     EXPECT_FALSE(w.close());
                     EXPECT_EQ(asked, std::vector<std::string>{kImpresoSinRegistrarText});
                     EXPECT_EQ(w.Lines.Count(), 3);
                     SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
                       prompts.push_back(text);
                       return mrOk;
                     });
                     // "Totalizar" again only posts it.
                     ASSERT_TRUE(w.B_Totalizar013->isEnabled());
                     QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
                     EXPECT_EQ(w.Lines.Count(), 1) << Joined(prompts);
                     EXPECT_EQ(w.Totales, nullptr);
                   },
                   true));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(printer.Items.size(), 2u) << "one receipt of two items\n" << Joined(Wire(printer));
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000001") << "the number printed";
  EXPECT_EQ(headers[0].S("FTI_MAQUINAFISCAL"), "ZPA1234567\t00000007");
  EXPECT_EQ(Counter("NO_FACTURA"), 2);
}

}  // namespace

namespace {

// ---- The stored invoice reprinted as a fiscal receipt ----------------------------

class FiscalReprintTest : public FiscalRefusalTest {
 protected:
  // The documents table as one more station sees it, on the posted invoice.
  nuxtor::TNUXTORTable& Station2() {
    tables_.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    nuxtor::TNUXTORTable& t = *tables_.back();
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    t.First();
    return t;
  }
  void TearDown() override {
    for (auto& t : tables_) t->Close();
    tables_.clear();
    FiscalRefusalTest::TearDown();
  }
  // The invoice as the reprint rebuilds it: its header row and its lines.
  static TDocumentoReimpreso Rebuilt(nuxtor::TNUXTORTable& headers) {
    TDocumentoReimpreso doc;
    doc.LeerCabecera(headers);
    for (auto [code, q, price] : {std::tuple{"P0001", "10", "1.50"}, std::tuple{"P0003", "2", "3.80"}}) {
      RegItemsProducto l;
      l.RealCode = code;
      l.DetalleDescr = std::string("Producto ") + code;
      l.Cantidad = Curr(q);
      l.PrecioSinDescuento = l.PrecioConDescuento = Curr(price);
      l.IVA1 = Curr("16");
      doc.Items.push_back(l);
    }
    return doc;
  }
  // The invoice sold and posted (its receipt printed), the facade made anew
  // as the reprint window makes it.
  void SoldAndPosted() {
    Station(7);
    Use(printer);
    ASSERT_TRUE(Sell());
    ASSERT_EQ(Headers().size(), 1u);
    ASSERT_EQ(printer.Items.size(), 2u);
    // The printer numbers its receipts: the reprint reads its number back.
    RegNodoEstacion station = Stored();
    station.ActivarNoDctoFiscal = true;
    GrabarRegistroEstacion(ArchivoEstacion(), station);
    ASSERT_TRUE(OkReimpresionFiscal(true, *modules));
    EXPECT_FALSE(OkReimpresionFiscal(false, *modules)) << "only in the sales mode";
    ASSERT_TRUE(OkReimpresionFiscal(true, *modules));
  }
  FiscalReprint Reprint() { return FiscalReprint(EstacionReimpresion(*modules), TFleteFiscal::FromSettings()); }

  TClassicPrinterSimulator printer;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables_;
};

// Another station (a process of its own) holds the posted invoice's header
// row until the test says "go".
KELVO_SCENARIO(hold_sales_header) {
  ChildCompany company(args.at(0));
  nuxtor::TNUXTORTable t;
  const TKelvoSettings& s = Settings();
  company.modules->SistemaFiles.Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                          &company.modules->SistemaFiles.qzDataBaseI, true);
  t.First();
  t.Edit();
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  t.Cancel();
  t.Close();
  return 0;
}

TEST_F(FiscalReprintTest, OnceAcrossStationsUnderTheRowsLock) {
  SoldAndPosted();
  nuxtor::TNUXTORTable& mine = Station2();
  nuxtor::TNUXTORTable& other = Station2();  // read before the mark is set
  const TDocumentoReimpreso doc = Rebuilt(mine);
  EXPECT_EQ(doc.Header.NumeroDocumento.str(), "00000001");
  FiscalReprint reprint = Reprint();

  // Another station holds the row while it reprints it: nothing sent,
  // nothing written here.
  {
    kelvo_test::ScenarioProcess station("hold_sales_header", {folder});
    ASSERT_EQ(station.ReadLine(), "held");
    EXPECT_EQ(reprint.Reimprimir(mine, doc, *qzPrinterFiscal, nullptr), FiscalReprint::TResultado::Ocupado);
    EXPECT_EQ(reprint.Message(), "El documento está siendo reimpreso en otra estación.");
    station.SendLine("go");
    EXPECT_EQ(station.Wait(), 0);
  }
  EXPECT_EQ(printer.Items.size(), 2u);

  bool cancelar = false, impreso = false;
  EXPECT_FALSE(reprint.NoEsUnaFacturaFiscal(true, mine, doc, *qzPrinterFiscal, nullptr, cancelar, impreso));
  EXPECT_TRUE(impreso) << reprint.Message();
  EXPECT_TRUE(cancelar) << "the run stops after it";
  EXPECT_EQ(printer.Items.size(), 4u) << "one more receipt";
  EXPECT_FALSE(Open(printer));
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101) << "a reprint does not advance the counter";
  char number[16];
  std::snprintf(number, sizeof number, "%08d", printer.ReceiptNumber);
  auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].S("FTI_DCTOFISCALORIGEN"), number);
  EXPECT_EQ(headers[0].S("FTI_REIMPRESAFISCAL"), "True");
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000001");

  // The other station's row was read before: read again under the lock,
  // it is refused and nothing is sent.
  const std::size_t frames = printer.Frames.size();
  prompts.clear();
  EXPECT_FALSE(reprint.NoEsUnaFacturaFiscal(true, other, doc, *qzPrinterFiscal, nullptr, cancelar, impreso));
  EXPECT_FALSE(impreso);
  EXPECT_EQ(prompts, std::vector<std::string>{kYaReimpresoFiscal});
  EXPECT_EQ(printer.Frames.size(), frames);
  EXPECT_EQ(Headers()[0].S("FTI_DCTOFISCALORIGEN"), number);

  // "Normal" prints through the layouts.
  cancelar = false;
  EXPECT_TRUE(reprint.NoEsUnaFacturaFiscal(false, mine, doc, *qzPrinterFiscal, nullptr, cancelar, impreso));
  EXPECT_FALSE(cancelar);
}

TEST_F(FiscalReprintTest, APrinterErrorWritesNothing) {
  SoldAndPosted();
  nuxtor::TNUXTORTable& mine = Station2();
  const TDocumentoReimpreso doc = Rebuilt(mine);
  printer.Script = {TScript(), Refused()};  // the number read, the receipt refused
  FiscalReprint reprint = Reprint();
  EXPECT_EQ(reprint.Reimprimir(mine, doc, *qzPrinterFiscal, nullptr), FiscalReprint::TResultado::Fallido);
  EXPECT_EQ(reprint.Message().rfind(kNoImpreso, 0), 0u) << reprint.Message();
  const auto headers = Headers();
  EXPECT_EQ(headers[0].S("FTI_DCTOFISCALORIGEN"), "");
  EXPECT_NE(headers[0].S("FTI_REIMPRESAFISCAL"), "True");
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
  // The row is free again and the document may be reprinted (the receipt
  // the printer kept open after its refusal is voided by the first retry).
  auto result = FiscalReprint::TResultado::Fallido;
  for (int retry = 0; retry < 2 && result == FiscalReprint::TResultado::Fallido; ++retry) {
    result = reprint.Reimprimir(mine, doc, *qzPrinterFiscal, nullptr);
    EXPECT_NE(result, FiscalReprint::TResultado::Ocupado) << "the lock was given back";
  }
  EXPECT_EQ(result, FiscalReprint::TResultado::Impreso) << reprint.Message();
  EXPECT_EQ(Headers()[0].S("FTI_REIMPRESAFISCAL"), "True");
}

}  // namespace

namespace {

// A return (the return window is not built: its document as the sales window
// hands it over) on the Factory printer: 'D', the invoice it returns, and the
// balance as entry 90.
TEST_F(FiscalInvoiceTest, AReturnOnModelTwelveCarriesItsInvoiceAndItsBalance) {
  Station(12);
  TBMCPrinterSimulator printer;
  Use(printer);
  NuevoPrinterFiscal(*modules);
  TFiscalSaleWindow w;
  w.Kind = 12;
  w.DocumentoOrigen = "00000007";
  w.FechaOrigen = "14/03/2025";
  w.Contacto = "Cliente Contado";
  w.Fiscal2 = "V-12345678";
  RegItemsProducto line;
  line.RealCode = "P0001";
  line.DetalleDescr = "Producto P0001";
  line.Cantidad = Curr("10");
  line.PrecioSinDescuento = line.PrecioConDescuento = Curr("1.50");
  line.IVA1 = Curr("16");
  w.Items = {line};
  w.Bruto.Value = Curr("15");
  w.TotalNeto.Value = w.Saldo.Value = Curr("17.40");
  TFiscalStation station;
  station.Modelo = 12;
  FiscalSaleDocument(w, station).Fill(*qzPrinterFiscal);
  ASSERT_TRUE(qzPrinterFiscal->ElaborarComprobanteFiscal(nullptr, true, "00000002", true))
      << qzPrinterFiscal->DisplayMsgError();
  const std::string wire = Joined(Wire(printer));
  EXPECT_FALSE(Open(printer)) << wire;
  EXPECT_TRUE(Checked(printer));
  EXPECT_NE(wire.find("iF*00000007"), std::string::npos) << wire;
  EXPECT_NE(wire.find("1740"), std::string::npos) << "the balance as entry 90\n" << wire;
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
}

}  // namespace

namespace {

// ---- A return on a fiscal station -----------------------------------------------

TEST_F(FiscalInvoiceTest, AReturnPrintsAFiscalReturnReceiptAndIsPosted) {
  Station(7);
  TClassicPrinterSimulator printer;
  Use(printer);
  SetCounter("NO_DEVOLUCION", 1);
  UserOptions().DevolucionItem = UserOptions().FacturaItem;
  UserOptions().DevolucionItemSpecial = UserOptions().FacturaItemSpecial;
  UserOptions().SpecialDevolucionItem = UserOptions().SpecialFacturaItem;
  RegisterVentasDevolucionesForm(*modules);
  ASSERT_TRUE(OpenFromMenu<TKelvoVentasDevolucionesForm>("Menu_Devoluciones", [&](TKelvoVentasDevolucionesForm& w) {
    ASSERT_TRUE(w.OkUsandoFiscal);
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    FacturasTest::Sell(w, "P0001", "3");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    RegItemsProducto& line = *w.Lines.Entries[0].Item;
    line.OrigenTrans = 11;
    line.OrigenStatus = 1;
    line.DocumentoOrigen = "00000125";
    w.UpdateStatusCosto();
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("5.22"));
      EXPECT_EQ(t.Edit_DocumentoOrigen->text(), "FAC:00000125/");
      // The returned invoice's date, asked beside the issue date.
      ASSERT_TRUE(t.Edit_FechaOrigen->isVisible());
      t.Edit_FechaOrigen->setFocus();
      Type("14032025");
      EXPECT_EQ(t.Edit_FechaOrigen->text(), "14/03/2025");
      PayInCash(t, "5.22");
      if (HasFatalFailure()) return;
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    EXPECT_EQ(w.Lines.Count(), 1) << Joined(prompts);
  }));
  const std::string wire = Joined(Wire(printer));
  EXPECT_FALSE(Open(printer)) << wire;
  EXPECT_TRUE(Checked(printer));
  // Opened as a return ("D") of the invoice named in the totals window.
  EXPECT_EQ(wire.rfind("@|", 0), 0u) << wire;
  EXPECT_NE(wire.find("|FAC00000125|ZPA1234567|"), std::string::npos) << wire;
  EXPECT_NE(wire.find("|D||\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("|ZPA1234567|14/03/25|"), std::string::npos) << "the invoice's date typed\n" << wire;
  EXPECT_NE(wire.find("B|Harina de maiz 1 kg|00003000|000000000150|1600|"), std::string::npos) << wire;
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
  EXPECT_TRUE(printed.empty()) << "no layout printed";
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].S("FTI_TIPO"), "12");
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000001");
  EXPECT_EQ(headers[0].S("FTI_MAQUINAFISCAL"), "ZPA1234567\t00000007");
  EXPECT_EQ(headers[0].S("FTI_FECHAFACTURA"), "2025-03-14") << "the returned invoice's date";
  EXPECT_EQ(Counter("NO_DEVOLUCION"), 2);
  EXPECT_EQ(Counter("NO_FACTURA"), 1) << "the invoices' counter untouched";
}

}  // namespace
