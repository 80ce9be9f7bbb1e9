#include "reports/runner/resumen_reports.h"

#include <algorithm>
#include <map>

#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/ledger_source.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

constexpr const char* kLibrary = "QZDLL25.DLL";

// A header amount in local currency (rule 6).
Currency Local(nuxtor::TNUXTORTable& t, const char* field, const std::string& moneda_local) {
  const Currency stored = t.FieldByName(field)->AsCurrency();
  const Currency factor = t.FindField("FTI_FACTORCAMBIO") ? t.FieldByName("FTI_FACTORCAMBIO")->AsCurrency() : Currency();
  if (t.FindField("FTI_MONEDA") && RowText(t, "FTI_MONEDA") != moneda_local && factor > Currency())
    return (stored * factor).RoundTo(4);
  return stored;
}

Currency Field(nuxtor::TNUXTORTable& t, const char* field) {
  return t.FindField(field) ? t.FieldByName(field)->AsCurrency() : Currency();
}

// --- Code 10: the operations summary ---

class TResumenOperacionesReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    lines.push_back(std::string("Inventario a: ") +
                    (b.Digit(Dll_StatusOperaciones, 1) == '1' ? "Costo Actual" : "Costo Promedio"));
    const char* names[9] = {"Apartados en tránsito", "Inventario por departamento", "Comisiones",
                            "Gastos del período",    "Disponibilidad en bancos",    "Fletes",
                            "Notas de entrega",      "Notas y órdenes de compras", "Productos y servicios"};
    std::vector<std::string> options;
    for (int i = 0; i < 9; ++i)
      if (DigitOn(b.Text(Dll_StatusOperaciones), static_cast<std::size_t>(i + 2))) options.push_back(names[i]);
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    if (!request.Dates) return table;
    const TReportDates& dates = *request.Dates;
    const std::string status = b.Text(Dll_StatusOperaciones);
    const std::string local = b.Text(Dll_MonedaLocal);
    struct TSums {
      Currency Bruto, Descuentos, Flete, Impuestos, Neto, Costo, Base;
    } sales, purchases;
    Currency commissions;
    int64_t done = 0;
    nuxtor::TNUXTORTable headers;
    if (OpenPeriodTable(headers, b, "SOperacionInv")) {
      for (headers.First(); !headers.Eof(); headers.Next()) {
        if (!progress.Step(++done, -1)) return table;
        if (!RowVisible(headers, "FTI_VISIBLE") || headers.FieldByName("FTI_STATUS")->AsInteger() != 1) continue;
        const int32_t kind = headers.FieldByName("FTI_TIPO")->AsInteger();
        const bool sale = kind == 11 || kind == 12, purchase = kind == 6 || kind == 7;
        if (!sale && !purchase) continue;
        // Purchases by their book date, where the row has one.
        const bool book = purchase && headers.FindField("FTI_FECHALIBRO") &&
                          headers.FieldByName("FTI_FECHALIBRO")->AsDateTime() > 0;
        if (!InReportDays(dates, RowDay(headers, book ? "FTI_FECHALIBRO" : "FTI_FECHAEMISION"))) continue;
        TSums& s = sale ? sales : purchases;
        const int sign = kind == 12 || kind == 7 ? -1 : 1;
        const auto add = [&](Currency& to, Currency value) { to += sign > 0 ? value : -value; };
        add(s.Bruto, Local(headers, "FTI_TOTALBRUTO", local));
        add(s.Descuentos, Local(headers, "FTI_DESCUENTO1MONTO", local) + Local(headers, "FTI_DESCUENTO2MONTO", local));
        add(s.Flete, headers.FindField("FTI_FLETEMONEDA") ? Local(headers, "FTI_FLETEMONEDA", local) : Currency());
        add(s.Impuestos, Local(headers, "FTI_IMPUESTO1MONTO", local) + Local(headers, "FTI_IMPUESTO2MONTO", local));
        add(s.Neto, Local(headers, "FTI_TOTALNETO", local));
        add(s.Costo, Local(headers, "FTI_TOTALCOSTOREAL", local));
      }
    }
    if (DigitOn(status, 4)) {
      nuxtor::TNUXTORTable lines;
      if (OpenPeriodTable(lines, b, "SDetalleVenta")) {
        for (lines.First(); !lines.Eof(); lines.Next()) {
          if (!progress.Step(++done, -1)) return table;
          if (!RowVisible(lines, "FDI_VISIBLE") || lines.FieldByName("FDI_STATUS")->AsInteger() != 1) continue;
          const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
          if (kind != 11 && kind != 12) continue;
          if (!InReportDays(dates, RowDay(lines, "FDI_FECHAOPERACION"))) continue;
          const Currency c = Field(lines, "FDI_MONTOCOMISION");
          commissions += kind == 12 ? -c : c;
        }
      }
    }
    // Inventory: initial cost of the period and the stock now at the cost
    // asked for.
    Currency initial, final_value;
    try {
      nuxtor::TNUXTORTable fixed;
      OpenReportMaster(fixed, b, "SFixed" + b.Text(Dll_PREFIXINVENTARIO));
      for (fixed.First(); !fixed.Eof(); fixed.Next())
        if (RowText(fixed, "FX_TIPO") == "B") initial += Field(fixed, "FX_COSTOINICIALINV");
    } catch (const std::exception&) {
      // No running totals: no initial inventory.
    }
    {
      // The product pass reads the range and the status where this block
      // keeps the period and the detail limit: every product here.
      std::vector<uint8_t> copy(b.Bytes().begin(), b.Bytes().end());
      TReportBlock all(copy);
      for (const std::size_t field : {Dll_FiltroDesde, Dll_FiltroHasta, Dll_FiltroActivo}) all.SetText(field, "");
      const TProductSourceResult products = SelectProducts(all, progress, 2, false);
      if (products.Stopped) return table;
      const int cost_kind = b.Digit(Dll_StatusOperaciones, 1) == '1' ? 1 : 0;
      for (const TProductRow& p : products.Rows)
        if (p.Clasificacion != 1) final_value += (p.Existencia * ProductCost(p, cost_kind)).RoundTo(4);
    }
    // Open receivables and payables of the active period.
    const auto open_balance = [&](const char* name, const char* prefix) {
      Currency balance;
      nuxtor::TNUXTORTable ledger;
      if (!OpenPeriodTable(ledger, b, name)) return balance;
      const std::string p = prefix;
      for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        if (!RowVisible(ledger, (p + "VISIBLE").c_str())) continue;
        if (!TLedgerSource::Debit(ledger.FieldByName((p + "TIPOTRANSACCION").c_str())->AsInteger())) continue;
        const Currency saldo = Field(ledger, (p + "SALDODOCUMENTO").c_str());
        if (saldo > Currency()) balance += saldo;
      }
      return balance;
    };
    const Currency receivables = open_balance("Scuentasxcobrar", "FCC_");
    const Currency payables = open_balance("Scuentasxpagar", "FCP_");
    // A summary of zeros is still the period's summary: it always prints.

    table.Columns = {{"Concepto", TReportColumnKind::Text, 40}, {"Monto", TReportColumnKind::Amount, 16}};
    table.GroupLevels = {"Sección"};
    table.GroupFooters = false;
    table.Summary = false;
    const auto row = [&](const char* section, const char*, const std::string& caption, Currency value) {
      table.AddRow({{section, {}}}, {{caption, {}}, {{}, value}});
    };
    const Currency profit = sales.Bruto - sales.Descuentos - sales.Costo;
    row("Ventas", "1", "Ventas brutas", sales.Bruto);
    row("Ventas", "1", "Descuentos", sales.Descuentos);
    if (DigitOn(status, 7)) row("Ventas", "1", "Fletes", sales.Flete);
    row("Ventas", "1", "Impuestos", sales.Impuestos);
    row("Ventas", "1", "Ventas netas", sales.Neto);
    row("Ventas", "1", "Costo de ventas", sales.Costo);
    row("Ventas", "1", "Utilidad bruta", profit);
    row("Compras", "2", "Compras brutas", purchases.Bruto);
    row("Compras", "2", "Impuestos", purchases.Impuestos);
    row("Compras", "2", "Compras netas", purchases.Neto);
    row("Inventario", "3", "Inventario inicial", initial);
    row("Inventario", "3", "Inventario final", final_value);
    if (DigitOn(status, 4)) row("Comisiones", "4", "Comisiones", commissions);
    row("Cuentas", "5", "Cuentas por cobrar", receivables);
    row("Cuentas", "5", "Cuentas por pagar", payables);
    row("Resultado", "6", "Resultado", profit - (DigitOn(status, 4) ? commissions : Currency()));
    return table;
  }
};

}  // namespace

void RegisterResumenReports() {
  RegisterReportContent(kLibrary, 10, [] { return std::make_unique<TResumenOperacionesReport>(); });
}
