/*
 * Builds the operations summary of a period: sales, purchases, inventory, open balances, expenses,
 * banks and a final result. Select first walks the tables one after another, gathering sums into
 * local variables, and lays out the rows only at the end, so a stop during a walk returns a table
 * with no rows. The digits of Dll_StatusOperaciones choose the optional parts, and SheetLines
 * names the same digits on the sheet. Several optional sources that cannot be read count as zero
 * or empty instead of failing the report.
 */
#include "reports/runner/resumen_reports.h"

#include <algorithm>
#include <map>
#include <vector>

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
  // A table without the factor field gets factor 0 and so keeps its stored amounts. Otherwise a
  // row in another currency is multiplied: 100 at a factor of 36.5 gives 3650.
  const Currency factor = t.FindField("FTI_FACTORCAMBIO") ? t.FieldByName("FTI_FACTORCAMBIO")->AsCurrency() : Currency();
  if (t.FindField("FTI_MONEDA") && RowText(t, "FTI_MONEDA") != moneda_local && factor > Currency())
    return (stored * factor).RoundTo(4);
  return stored;
}

// For fields that some tables lack: a missing one counts as 0, where FieldByName alone would fail.
Currency Field(nuxtor::TNUXTORTable& t, const char* field) {
  return t.FindField(field) ? t.FieldByName(field)->AsCurrency() : Currency();
}

// Each currency's factor now (FM_FACTOR), by code.
std::map<std::string, Currency> Factors(const TReportBlock& b) {
  std::map<std::string, Currency> factors;
  try {
    nuxtor::TNUXTORTable monedas;
    OpenReportMaster(monedas, b, "Smoneda");
    for (monedas.First(); !monedas.Eof(); monedas.Next()) {
      const Currency f = Field(monedas, "FM_FACTOR");
      // Currencies with no positive factor stay out of the map, so a later lookup misses and the
      // stored balance is kept instead of being multiplied by 0.
      if (f > Currency()) factors[RowText(monedas, "FM_CODE")] = f;
    }
  } catch (const std::exception&) {
    // No currency table: balances as stored.
  }
  return factors;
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
    // Digit 1 holds the cost choice, so the options start at digit 2: names[0] goes with digit 2
    // and names[8] with digit 10.
    for (int i = 0; i < 9; ++i)
      if (DigitOn(b.Text(Dll_StatusOperaciones), static_cast<std::size_t>(i + 2))) options.push_back(names[i]);
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    // Every period filter below needs the dates, so without them the table stays empty.
    if (!request.Dates) return table;
    const TReportDates& dates = *request.Dates;
    const std::string status = b.Text(Dll_StatusOperaciones);
    const std::string local = b.Text(Dll_MonedaLocal);
    struct TSums {
      Currency Bruto, Descuentos, Flete, Impuestos, Neto, Costo, Base;
    } sales, purchases;
    Currency commissions;
    // Documents still in transit, by kind: layaways 14, delivery notes 13,
    // supplier delivery notes 8, purchase orders 5.
    std::map<int32_t, Currency> transit;
    int64_t done = 0;
    nuxtor::TNUXTORTable headers;
    if (OpenPeriodTable(headers, b, "SOperacionInv")) {
      for (headers.First(); !headers.Eof(); headers.Next()) {
        // The total is passed as -1 because the number of rows is not counted beforehand; done
        // runs on through the later walk of the sales lines.
        if (!progress.Step(++done, -1)) return table;
        if (!RowVisible(headers, "FTI_VISIBLE")) continue;
        const int32_t kind = headers.FieldByName("FTI_TIPO")->AsInteger();
        const int32_t doc_status = headers.FieldByName("FTI_STATUS")->AsInteger();
        // Tested before the status 1 filter below, which would drop these documents. They add
        // their net total to transit and never reach the sales or purchase sums.
        if (doc_status == 4 && (kind == 14 || kind == 13 || kind == 8 || kind == 5)) {
          // Layaways open whenever made; the period's delivery notes and orders.
          if (kind == 14 || InReportDays(dates, RowDay(headers, "FTI_FECHAEMISION")))
            transit[kind] += Local(headers, "FTI_TOTALNETO", local);
          continue;
        }
        if (doc_status != 1) continue;
        const bool sale = kind == 11 || kind == 12, purchase = kind == 6 || kind == 7;
        if (!sale && !purchase) continue;
        // Purchases by their book date, where the row has one.
        const bool book = purchase && headers.FindField("FTI_FECHALIBRO") &&
                          headers.FieldByName("FTI_FECHALIBRO")->AsDateTime() > 0;
        if (!InReportDays(dates, RowDay(headers, book ? "FTI_FECHALIBRO" : "FTI_FECHAEMISION"))) continue;
        TSums& s = sale ? sales : purchases;
        // Kinds 12 and 7 are subtracted from the sums of 11 and 6: a kind 11 document of 500 and a
        // kind 12 of 80 leave net sales of 420.
        const int sign = kind == 12 || kind == 7 ? -1 : 1;
        const auto add = [&](Currency& to, Currency value) { to += sign > 0 ? value : -value; };
        add(s.Bruto, Local(headers, "FTI_TOTALBRUTO", local));
        add(s.Descuentos, Local(headers, "FTI_DESCUENTO1MONTO", local) + Local(headers, "FTI_DESCUENTO2MONTO", local));
        // The one amount here that a table may lack; Local reads its field by name, so the
        // presence test has to come first.
        add(s.Flete, headers.FindField("FTI_FLETEMONEDA") ? Local(headers, "FTI_FLETEMONEDA", local) : Currency());
        add(s.Impuestos, Local(headers, "FTI_IMPUESTO1MONTO", local) + Local(headers, "FTI_IMPUESTO2MONTO", local));
        add(s.Neto, Local(headers, "FTI_TOTALNETO", local));
        add(s.Costo, Local(headers, "FTI_TOTALCOSTOREAL", local));
      }
    }
    // Sales lines: commissions (digit 4), products against services (10).
    Currency sold_products, sold_services;
    std::map<std::string, int32_t> kinds_of;  // product → FI_CLASIFICACION
    // The product master is read only for the split by type. With digit 10 off the map stays empty
    // and the two sums, though still added up, are not printed.
    if (DigitOn(status, 10)) {
      try {
        nuxtor::TNUXTORTable products;
        OpenReportMaster(products, b, "Sinventario" + b.Text(Dll_PREFIXINVENTARIO));
        for (products.First(); !products.Eof(); products.Next())
          kinds_of[RowText(products, "FI_CODIGO")] = products.FieldByName("FI_CLASIFICACION")->AsInteger();
      } catch (const std::exception&) {
        // No products: every line counts as a product.
      }
    }
    if (DigitOn(status, 4) || DigitOn(status, 10)) {
      nuxtor::TNUXTORTable lines;
      if (OpenPeriodTable(lines, b, "SDetalleVenta")) {
        for (lines.First(); !lines.Eof(); lines.Next()) {
          if (!progress.Step(++done, -1)) return table;
          // The lines are filtered by their own visibility, status, kind and date fields; the
          // headers read above are not consulted.
          if (!RowVisible(lines, "FDI_VISIBLE") || lines.FieldByName("FDI_STATUS")->AsInteger() != 1) continue;
          const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
          if (kind != 11 && kind != 12) continue;
          if (!InReportDays(dates, RowDay(lines, "FDI_FECHAOPERACION"))) continue;
          const Currency c = Field(lines, "FDI_MONTOCOMISION");
          commissions += kind == 12 ? -c : c;
          // Rounded to four decimals here and again after the exchange: 3 units at 12.5 make 37.5,
          // and at a factor of 36.5 they make 1368.75.
          Currency amount = (Field(lines, "FDI_CANTIDAD") * Field(lines, "FDI_PRECIOCONDESCUENTO")).RoundTo(4);
          if (lines.FindField("FDI_FACTORCAMBIO") && Field(lines, "FDI_FACTORCAMBIO") > Currency() &&
              RowText(lines, "FDI_MONEDA") != local)
            amount = (amount * Field(lines, "FDI_FACTORCAMBIO")).RoundTo(4);
          // The sign turns after the conversion, so a kind 12 line takes its full local amount off
          // whichever of the two sums it falls in.
          if (kind == 12) amount = -amount;
          const auto found = kinds_of.find(RowText(lines, "FDI_CODIGO"));
          (found != kinds_of.end() && found->second == 1 ? sold_services : sold_products) += amount;
        }
      }
    }
    // Inventory: initial cost of the period and the stock now at the cost
    // asked for.
    Currency initial, final_value;
    std::map<std::string, Currency> by_department;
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
      // The filters are cleared on a copy, so the request keeps its own period and limits for the
      // steps that follow.
      TReportBlock all(copy);
      for (const std::size_t field : {Dll_FiltroDesde, Dll_FiltroHasta, Dll_FiltroActivo}) all.SetText(field, "");
      const TProductSourceResult products = SelectProducts(all, progress, 2, false);
      if (products.Stopped) return table;
      // The same digit that SheetLines announces: 1 is the current cost, anything else the average
      // cost.
      const int cost_kind = b.Digit(Dll_StatusOperaciones, 1) == '1' ? 1 : 0;
      for (const TProductRow& p : products.Rows) {
        // Classification 1 is what the sales split counts as services; those rows carry no stock
        // value here.
        if (p.Clasificacion == 1) continue;
        // Each product is rounded once and that same value goes to the total and to its category,
        // so the department rows add up to the final inventory exactly.
        const Currency value = (p.Existencia * ProductCost(p, cost_kind)).RoundTo(4);
        final_value += value;
        by_department[p.Categoria] += value;
      }
    }
    // Open receivables and payables of the active period; with the
    // re-expression a foreign row's balance at its currency's factor now.
    const std::map<std::string, Currency> factors = b.Flag(Dll_SinExistencia) ? Factors(b) : std::map<std::string, Currency>{};
    // One walk serves both ledgers, whose fields differ only in the prefix: "FCC_" with
    // "SALDODOCUMENTO" gives FCC_SALDODOCUMENTO. The prefix must therefore belong to the table
    // named. A ledger that does not open counts as 0.
    const auto open_balance = [&](const char* name, const char* prefix) {
      Currency balance;
      nuxtor::TNUXTORTable ledger;
      if (!OpenPeriodTable(ledger, b, name)) return balance;
      const std::string p = prefix;
      for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        if (!RowVisible(ledger, (p + "VISIBLE").c_str())) continue;
        if (!TLedgerSource::Debit(ledger.FieldByName((p + "TIPOTRANSACCION").c_str())->AsInteger())) continue;
        Currency saldo = Field(ledger, (p + "SALDODOCUMENTO").c_str());
        // Settled documents and negative balances are left out, so the sum is of what is still
        // owed and not a net of credits.
        if (saldo <= Currency()) continue;
        const std::string moneda = ledger.FindField((p + "MONEDA").c_str()) ? RowText(ledger, (p + "MONEDA").c_str()) : "";
        const auto factor = factors.find(moneda);
        // Without the re-expression the factor map is empty, the lookup never matches and the
        // stored balance stands. With it, a foreign balance of 200 at a factor of 40 counts as
        // 8000, whatever local balance is stored.
        if (factor != factors.end() && moneda != local) {
          const Currency ext = Field(ledger, (p + "SALDOMONEDAEXT").c_str());
          // A row with no foreign balance keeps its stored local one instead of dropping to 0.
          if (ext > Currency()) saldo = (ext * factor->second).RoundTo(4);
        }
        balance += saldo;
      }
      return balance;
    };
    const Currency receivables = open_balance("Scuentasxcobrar", "FCC_");
    const Currency payables = open_balance("Scuentasxpagar", "FCP_");
    // Expenses: the account lines of the period's processed payment orders
    // under the expense group (none with "@").
    std::map<std::string, Currency> expenses;
    const std::string group = b.Text(Dll_FiltroOrden);
    if (!group.empty() && group != "@") {
      // Serves as a set of order numbers; only the presence of a key is tested. It must be filled
      // before the account lines are read, because their status and date are judged through the
      // order they belong to.
      std::map<int32_t, bool> orders;
      try {
        nuxtor::TNUXTORTable t;
        OpenReportMaster(t, b, "SOrdenesPago");
        for (t.First(); !t.Eof(); t.Next())
          if (t.FieldByName("FOP_STATUS")->AsInteger() == 1 && InReportDays(dates, RowDay(t, "FOP_FECHA")) &&
              t.FindField("BASE_AUTOINCREMENT"))
            orders[t.FieldByName("BASE_AUTOINCREMENT")->AsInteger()] = true;
        nuxtor::TNUXTORTable lines;
        OpenReportMaster(lines, b, "SOrdenPagoCuentas");
        for (lines.First(); !lines.Eof(); lines.Next()) {
          if (lines.FieldByName("FE_TIPOOPERACION")->AsInteger() != 0) continue;
          if (!orders.count(lines.FieldByName("FE_OPERACIONAUTOINC")->AsInteger())) continue;
          const std::string account = RowText(lines, "FE_CODECUENTA");
          // Keeps accounts that begin with the group's code: group "51" takes "51" and "5101" but
          // not "6151".
          if (account.rfind(group, 0) != 0) continue;
          expenses[account] += Field(lines, "FE_MONTO");
        }
      } catch (const std::exception&) {
        // No payment orders: no expenses.
      }
    }
    Currency total_expenses;
    for (const auto& [account, amount] : expenses) total_expenses += amount;
    // Banks: each account's balance of the running totals.
    std::vector<std::pair<std::string, Currency>> banks;
    // The digit is tested here only; when it is off the list stays empty and the loop that prints
    // the banks adds no rows.
    if (DigitOn(status, 6)) {
      try {
        nuxtor::TNUXTORTable fixed;
        OpenReportMaster(fixed, b, "SFixed" + b.Text(Dll_PREFIXINVENTARIO));
        for (fixed.First(); !fixed.Eof(); fixed.Next())
          if (RowText(fixed, "FX_TIPO") == "6") banks.emplace_back(RowText(fixed, "FX_CODIGO"), Field(fixed, "FX_SALDO"));
      } catch (const std::exception&) {
        // No running totals: no banks.
      }
    }
    // A summary of zeros is still the period's summary: it always prints.

    table.Columns = {{"Concepto", TReportColumnKind::Text, 40}, {"Monto", TReportColumnKind::Amount, 16}};
    // Levels and columns are set before the first row because AddRow rejects a row whose sizes do
    // not match them.
    table.GroupLevels = {"Sección"};
    // Footers and summary are off since the amounts overlap: gross, tax and net sales in one
    // column would be added together.
    table.GroupFooters = false;
    table.Summary = false;
    // The section name is the group key itself. Rows of one section must be added one after
    // another, or ReportLines would open a second header with the same name.
    const auto row = [&](const char* section, const char*, const std::string& caption, Currency value) {
      table.AddRow({{section, {}}}, {{caption, {}}, {{}, value}});
    };
    // Taxes and freight stay out of the profit: gross sales of 1000 less 50 of discounts and 600
    // of cost leave 350.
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
    if (DigitOn(status, 3))
      for (const auto& [department, value] : by_department) row("Inventario", "", "  " + department, value);
    if (DigitOn(status, 10)) {
      row("Ventas por tipo", "", "Productos", sold_products);
      row("Ventas por tipo", "", "Servicios", sold_services);
    }
    // Uses find, so a kind with no documents in transit prints as 0 without being added to the
    // map.
    const auto in_transit = [&](int32_t kind) {
      const auto found = transit.find(kind);
      return found == transit.end() ? Currency() : found->second;
    };
    if (DigitOn(status, 2)) row("En tránsito", "", "Apartados", in_transit(14));
    if (DigitOn(status, 8)) row("En tránsito", "", "Notas de entrega", in_transit(13));
    if (DigitOn(status, 9)) {
      row("En tránsito", "", "Notas de entrega de proveedores", in_transit(8));
      row("En tránsito", "", "Ordenes de compra", in_transit(5));
    }
    if (DigitOn(status, 4)) row("Comisiones", "4", "Comisiones", commissions);
    row("Cuentas", "5", "Cuentas por cobrar", receivables);
    row("Cuentas", "5", "Cuentas por pagar", payables);
    // With a group chosen the total prints even when it is 0; digit 5 adds the lines per account
    // before it.
    if (!expenses.empty() || (!group.empty() && group != "@")) {
      if (DigitOn(status, 5))
        for (const auto& [account, amount] : expenses) row("Gastos", "", account, amount);
      row("Gastos", "", "Gastos del período", total_expenses);
    }
    for (const auto& [bank, balance] : banks) row("Bancos", "", bank, balance);
    // Commissions are also added up when only digit 10 is on, so digit 4 is tested again here to
    // deduct them only when their row is printed. A profit of 350 less 20 of commissions and 100
    // of expenses gives 230.
    row("Resultado", "6", "Resultado", profit - (DigitOn(status, 4) ? commissions : Currency()) - total_expenses);
    return table;
  }
};

}  // namespace

void RegisterResumenReports() {
  // The report is found by library and code together; the factory makes a new object at each call.
  RegisterReportContent(kLibrary, 10, [] { return std::make_unique<TResumenOperacionesReport>(); });
}
