// Loading a parked invoice of 1,000 lines into an empty invoice window
// through "Cargar" (LoadItems: the browser's choice, the match against the
// window, the customer taken, every row turned into a line with its
// product, costs and stock checked against the list), beside the same load
// of a 100-line invoice. The counter "ratio" is the 1,000-line load's
// processor time over the 100-line one's, measured in the same run: about
// 10 while no step works over the whole list for each line. The counter
// "x_bare" compares the 1,000-line load with a bare cursor pass reading the
// same 1,000 item rows ("BareSalesRowReads").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/prompt_service.h"
#include "core/shell/document_browser.h"
#include "core/startup/user_options.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/kelvo_ventas_facturas_form.h"

namespace {

using nuxtor::Variant;

constexpr int kProductos = 50;
constexpr int kLineasGrande = 1000;
constexpr int kLineasChica = 100;

std::string Codigo(int n) { return "VL" + std::to_string(1000 + n); }

void AddProduct(TKelvoDataModules& m, const std::string& code) {
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  products.Append();
  posting::TRowWriter w{products};
  w.S("FI_CODIGO", code);
  w.S("FI_DESCRIPCION", "Producto de venta " + code);
  w.S("FI_CATEGORIA", "GEN");
  w.B("FI_STATUS", true);
  w.S("FI_MONEDA", "1");
  w.B("FI_DEPOSITOS", true);
  products.Post();
  RegCostos costs;
  costs.CostoActualBs = costs.CostoPromedioBs = Currency::Parse("2.5");
  costs.MImpuesto1 = Currency::FromInteger(16);
  costs.PorcentImp1 = true;
  const auto image = FixedCostosImage(costs);
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  fixed.Append();
  posting::TRowWriter f{fixed};
  f.S("FX_TIPO", "B");
  f.S("FX_CODIGO", code);
  f.B("FX_VISIBLE", true);
  fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  fixed.Post();
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  stock.Append();
  posting::TRowWriter s{stock};
  s.I("FT_TIPO", 4);
  s.S("FT_CODIGOPRODUCTO", code);
  s.I("FT_CODIGODEPOSITO", 1);
  s.S("FT_LOTE", "");
  s.I("FT_LOTEAUTOINCREMENT", 0);
  s.B("FT_VISIBLE", true);
  s.C("FT_EXISTENCIA", Currency::FromInteger(1000000));
  s.C("FT_EXISTENCIADETALLADA", Currency::FromInteger(1000000));
  stock.Post();
}

// A parked invoice of `lines` lines for the demo customer C0001; answers
// its sequence number.
int32_t AddInvoice(TKelvoDataModules& m, const std::string& number, int lines) {
  nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
  headers.Append();
  posting::TRowWriter h{headers};
  h.S("FTI_DOCUMENTO", number);
  h.I("FTI_TIPO", _Ventas);
  h.I("FTI_STATUS", 2);
  h.B("FTI_VISIBLE", true);
  h.S("FTI_RESPONSABLE", "C0001");
  h.I("FTI_MONEDA", 1);
  h.I("FTI_DEPOSITOSOURCE", 1);
  h.I("FTI_TOTALITEMS", lines);
  headers.Post();
  const int32_t sequence = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  const Currency price = Currency::Parse("4.5");
  for (int i = 0; i < lines; ++i) {
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", _Ventas);
    w.S("FDI_CODIGO", Codigo(i % kProductos));
    w.I("FDI_LINEA", i);
    w.S("FDI_DOCUMENTO", number);
    w.I("FDI_OPERACION_AUTOINCREMENT", sequence);
    w.I("FDI_STATUS", 2);
    w.B("FDI_VISIBLE", true);
    w.F("FDI_CANTIDAD", 1);
    w.F("FDI_CANTIDADPENDIENTE", 1);
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_SERIALNUMBER", sequence * 10000 + i + 1);
    w.I("FDI_MONEDA", 1);
    w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    w.C("FDI_PRECIOSINDESCUENTO", price);
    w.C("FDI_PRECIOCONDESCUENTO", price);
    w.C("FDI_PRECIODEVENTA", price * Currency::Parse("1.16"));
    w.C("FDI_IMPUESTO1", Currency::FromInteger(16));
    w.B("FDI_PORCENTIMPUESTO1", true);
    w.C("FDI_MONTOIMPUESTO1", price * Currency::Parse("0.16"));
    w.I("FDI_ORIGENPRICE", 3);
    items.Post();
  }
  return sequence;
}

struct TFacturas {
  int32_t grande = 0, chica = 0;
};

TKelvoDataModules& SalesCompany(TFacturas& out) {
  static std::optional<TFacturas> made;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (!made) {
    for (int n = 0; n < kProductos; ++n) AddProduct(m, Codigo(n));
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
    made = TFacturas{AddInvoice(m, "VB000001", kLineasGrande), AddInvoice(m, "VB000002", kLineasChica)};
  }
  out = *made;
  return m;
}

// The invoice window without its totals window (the bench measures the load).
class TBenchFacturas : public TKelvoVentasFacturasForm {
 public:
  using TKelvoVentasFacturasForm::TKelvoVentasFacturasForm;
  void TotalizaLaTransaccion() override {}
};

double bare_seconds = 0;    // the 1,000 rows read by the cursor
double grande_seconds = 0;  // the 1,000-line load

void BM_BareSalesRowReads(benchmark::State& state) {
  TFacturas f;
  TKelvoDataModules& m = SalesCompany(f);
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency total;
    int rows = 0;
    items.SetIndexName("FDI_KEYINFO");
    items.SetRange({Variant(f.grande)}, {Variant(f.grande)});
    for (items.First(); !items.Eof(); items.Next()) {
      if (!items.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
      benchmark::DoNotOptimize(items.FieldByName("FDI_CODIGO")->AsString());
      total += items.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency() *
               Currency::FromDouble(items.FieldByName("FDI_CANTIDAD")->AsFloat());
      ++rows;
    }
    items.CancelRange();
    items.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (rows != kLineasGrande) state.SkipWithError("rows missing");
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

// Loads the invoice `sequence` of `lines` lines with "Cargar" again and again.
void LoadInvoice(benchmark::State& state, bool grande) {
  BenchApplication();
  TFacturas f;
  TKelvoDataModules& m = SalesCompany(f);
  const int32_t sequence = grande ? f.grande : f.chica;
  const int lines = grande ? kLineasGrande : kLineasChica;
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  s.CodigoMonedaLocal = "1";
  ResetUserOptions();
  std::vector<std::string> prompts;
  SetMessageDlgHandler([&prompts](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrOk;
  });
  SetSalesDocumentBrowser([&](QWidget*, const TDocumentBrowserRequest&) {
    TDocumentBrowserResult result;
    RegUnicoOperacion row;
    row.NAutoInc = sequence;
    row.Tipo_Document = _Ventas;
    row.Actual_Status = 2;
    row.U_Code = grande ? "VB000001" : "VB000002";
    row.U_Proveedor = "C0001";
    row.U_Moneda = 1;
    row.U_DepositoSource = 1;
    result.Chosen = row;
    return result;
  });
  double seconds = 0;
  {
    auto window = std::make_unique<TBenchFacturas>(m);
    // As the window factory shows it: its look-ups first.
    if (window->NoShowModule(false)) state.SkipWithError("the invoice window would not open");
    window->show();
    QApplication::processEvents();
    DepSource = 1;
    int32_t key = 1;
    window->Random = [&key] { return key++; };
    for (auto _ : state) {
      window->Lines.Clear();
      const double start = kelvo_bench::ProcessSeconds();
      window->LoadItems(true);
      seconds += kelvo_bench::ProcessSeconds() - start;
      if (window->Lines.Count() != lines + 1 || !prompts.empty()) {
        state.SkipWithError(("load incomplete: " + std::to_string(window->Lines.Count() - 1) + " lines" +
                             (prompts.empty() ? std::string() : ", said: " + prompts.front()))
                                .c_str());
        break;
      }
    }
    window->Lines.Clear();
    window->close();
  }
  SetSalesDocumentBrowser(nullptr);
  SetMessageDlgHandler({});
  ResetUserOptions();
  DepSource = DepTarget = 0;
  // The window closed the company's tables: open again, as the company keeps them.
  m.SistemaFiles.SistemaOpenFiles();
  m.InventarioFiles.InventarioOpenFiles();
  m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  m.ClientesFiles.ClientesOpenFiles(false);
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (grande) {
    grande_seconds = per_run;
    if (bare_seconds > 0) state.counters["x_bare"] = per_run / bare_seconds;
  } else if (grande_seconds > 0) {
    state.counters["ratio"] = grande_seconds / per_run;
  }
}

void BM_LoadItems1000(benchmark::State& state) { LoadInvoice(state, true); }
void BM_LoadItems100(benchmark::State& state) { LoadInvoice(state, false); }

BENCHMARK(BM_BareSalesRowReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadItems1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadItems100)->Unit(benchmark::kMillisecond);

}  // namespace
