/*
 * Walks the stored shift files by station folder, month folder and cut file, and turns their
 * records into rows of sales figures. Select splits each file into cuts and the movements that
 * follow them, then hands both to Add, which sums them into one row and hangs unsummed notes under
 * it. The digits of Dll_StatusOperaciones steer the run: 1 the grouping, 2 and 4 the notes, 3 a
 * row per cut. Add writes the group keys that Select's closing sort reads, so both must agree on
 * which group values count. Registration ties the class to its library name and code.
 */
#include "reports/resumen_z_report.h"

#include <QDate>
#include <algorithm>
#include <map>

#include "core/path_mapper.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/shift_file.h"

namespace {

using namespace dll_block;

// --- Code 9: the point-of-sale summary ("Resumen Z") ---

class TResumenZReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    static const char* const kGroups[4] = {"Sin Agrupar", "Turnos", "Punto de Venta", "Usuario"};
    // The digit character becomes a number; only 1 to 3 name a grouping. Any other value prints no
    // line here and adds no group level in Select.
    const int group = b.Digit(Dll_StatusOperaciones, 1) - '0';
    if (group > 0 && group < 4) lines.push_back(std::string("Agrupado por: ") + kGroups[group]);
    std::vector<std::string> options;
    if (DigitOn(b.Text(Dll_StatusOperaciones), 3)) options.push_back("Detallar Cortes X");
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    // With no dates there is no range to search, so the table goes back without columns or rows.
    if (!request.Dates) return table;
    const TReportDates& dates = *request.Dates;
    const int group = b.Digit(Dll_StatusOperaciones, 1) - '0';
    const bool each_cut = DigitOn(b.Text(Dll_StatusOperaciones), 3);
    const std::string root = ReportStoredFolder(b.Text(Dll_DATABASEPATH), b.Text(Dll_DATAPATH)) + "CORTEZ\\";
    const QDate from = QDate::fromJulianDay(dates.Desde), to = QDate::fromJulianDay(dates.Hasta);
    // Months become YYYYMM numbers that compare correctly across a year's end: 15/12/2023 to
    // 10/01/2024 gives 202312 and 202401. Whole month folders outside the range are then skipped
    // before a file in them is read.
    const int first_month = from.year() * 100 + from.month(), last_month = to.year() * 100 + to.month();
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},      {"Estación", TReportColumnKind::Text, 10},
                     {"Turno", TReportColumnKind::Text, 12},      {"Usuario", TReportColumnKind::Text, 16},
                     {"Facturas", TReportColumnKind::Quantity, 8}, {"Bruto", TReportColumnKind::Amount, 12},
                     {"Descuentos", TReportColumnKind::Amount, 12}, {"Impuesto", TReportColumnKind::Amount, 12},
                     {"Neto", TReportColumnKind::Amount, 12},     {"Efectivo", TReportColumnKind::Amount, 12},
                     {"Cheques", TReportColumnKind::Amount, 12},  {"Débito", TReportColumnKind::Amount, 12},
                     {"Crédito", TReportColumnKind::Amount, 12},  {"Transferencias", TReportColumnKind::Amount, 12},
                     {"Otras formas", TReportColumnKind::Amount, 12}, {"Vuelto", TReportColumnKind::Amount, 12}};
    static const char* const kLevels[4] = {"", "Turno", "Estación", "Usuario"};
    if (group > 0 && group < 4) table.GroupLevels = {kLevels[group]};
    int64_t done = 0;
    for (const std::string& station : FindFiles(root, "*CORTECAJA*", true)) {
      for (const std::string& month : FindFiles(root + station, "*", true)) {
        // Six leading digits are required before std::stoi, which would throw on a name such as
        // "backup". Text after them is ignored, so "202401-b" counts as 202401.
        if (month.size() < 6 || month.substr(0, 6).find_first_not_of("0123456789") != std::string::npos) continue;
        const int yyyymm = std::stoi(month.substr(0, 6));
        if (yyyymm < first_month || yyyymm > last_month) continue;
        for (const std::string& cut : FindFiles(root + station + "\\" + month, "*", false)) {
          // The count runs across all stations. A false answer ends the walk at once, and the rows
          // added so far go back unsorted.
          if (!progress.Step(++done, -1)) return table;
          // The vectors below hold pointers into these records, so they are valid only within this
          // pass of the loop; Add copies the values it needs into the table.
          const TShiftContents contents = TShiftFile::ReadFile(root + station + "\\" + month + "\\" + cut);
          // Each cut of the days with the drawer movements entered after it.
          std::vector<const RegTurnosVentas*> cuts;
          std::vector<std::vector<const RegTurnosVentas*>> movements;
          bool counted = false;
          for (const TShiftRecord& r : contents.Records) {
            // A type 0 record opens a cut and later records belong to it until the next one. The
            // flag keeps the last cut's verdict, so the sequence cut in range, movement, cut out
            // of range, movement yields one cut with one movement. Records ahead of the first cut
            // are dropped.
            if (r.Data.TipoRecord == 0) {
              counted = InReportDays(dates, DayOf(r.Data.FechaInicio));
              if (counted) {
                cuts.push_back(&r.Data);
                // One list is added per accepted cut, which keeps movements[i] paired with cuts[i]
                // and gives back() an element whenever counted is true.
                movements.emplace_back();
              }
            } else if (counted) {
              movements.back().push_back(&r.Data);
            }
          }
          if (cuts.empty()) continue;
          if (each_cut) {
            for (std::size_t i = 0; i < cuts.size(); ++i) Add(table, b, group, {cuts[i]}, movements[i]);
          } else {
            std::vector<const RegTurnosVentas*> all;
            for (const auto& m : movements) all.insert(all.end(), m.begin(), m.end());
            Add(table, b, group, cuts, all);
          }
        }
      }
    }
    // Rows of one group together, in the group's order.
    if (!table.GroupLevels.empty())
      std::stable_sort(table.Rows.begin(), table.Rows.end(),
                       [](const TReportRow& x, const TReportRow& y) { return x.Groups[0].Key < y.Groups[0].Key; });
    return table;
  }

 private:
  // Day 0 is 30/12/1899 and the cast drops the time of day: 45292.75 becomes 45292, which is
  // 01/01/2024.
  static int64_t DayOf(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<int64_t>(value)).toJulianDay(); }

  static void Add(TReportTable& table, const TReportBlock& b, int group, const std::vector<const RegTurnosVentas*>& cuts,
                  const std::vector<const RegTurnosVentas*>& movements) {
    // Needs at least one cut; Select skips files without any. When several cuts share a row, the
    // first supplies the date, station, shift, user and group key.
    const RegTurnosVentas& first = *cuts.front();
    Currency facturas, bruto, descuentos, impuesto, efectivo, cheques, debito, credito, transfer, otras, vuelto;
    for (const RegTurnosVentas* c : cuts) {
      facturas += Currency::FromInteger(c->NFacturas);
      bruto += c->MontoBruto;
      descuentos += c->MontoDescuentos;
      impuesto += c->MontoImpuesto1 + c->MontoImpuesto2;
      efectivo += c->MontoEfectivo;
      cheques += c->MontoCheques;
      debito += c->MontoTDebito;
      credito += c->MontoTCredito;
      transfer += c->MtoTransfer;
      for (const RegOtrosPagos& p : c->ArrayOtrosPagos) otras += p.MontoPagoBolivares;
      for (const RegOtrosPagos& p : c->NodoVueltos) vuelto += p.MontoPagoBolivares;
    }
    const std::string date = DayText(DayOf(first.FechaInicio));
    // The row and its notes carry the same keys, so the stable sort in Select leaves the notes
    // directly under their row.
    std::vector<TReportGroupKey> keys;
    if (group == 1) keys.push_back({first.NameTurno, {}});
    if (group == 2) keys.push_back({first.MachineName, {}});
    if (group == 3) keys.push_back({first.MachineUsersName, {}});
    // The cells follow the order of the sixteen columns in Select. Net is computed here: 100.00
    // gross less 10.00 discount plus 14.40 tax gives 104.40.
    table.AddRow(keys,
                 {{date, {}}, {first.MachineName, {}}, {first.NameTurno, {}}, {first.MachineUsersName, {}},
                  {{}, facturas}, {{}, bruto}, {{}, descuentos}, {{}, impuesto},
                  {{}, bruto - descuentos + impuesto}, {{}, efectivo}, {{}, cheques}, {{}, debito},
                  {{}, credito}, {{}, transfer}, {{}, otras}, {{}, vuelto}});
    // Notes under the row, out of the sums: the movements (digit 2) in
    // the cash column, the other forms by code (digit 4) in theirs.
    const auto note = [&](const std::string& text, std::size_t column, Currency amount) {
      // The size must match the column count in Select. The text goes under "Usuario" (3), the
      // amount under "Efectivo" (9) or "Otras formas" (14).
      std::vector<TReportCell> cells(16);
      cells[3].Text = text;
      cells[column].Value = amount;
      table.AddRow(keys, std::move(cells)).Summed = false;
    };
    if (DigitOn(b.Text(Dll_StatusOperaciones), 2))
      for (const RegTurnosVentas* m : movements) note("  Movimiento: " + m->DetalleVale[0], 9, m->MontoApertura[0]);
    if (DigitOn(b.Text(Dll_StatusOperaciones), 4)) {
      // The map merges equal codes over all cuts of the row and orders the notes by code: 5.00 and
      // 7.00 under one code give a single note of 12.00. Payments without a code get no note but
      // remain in the row's "Otras formas", so the notes can add up to less.
      std::map<std::string, Currency> forms;
      for (const RegTurnosVentas* c : cuts)
        for (const RegOtrosPagos& p : c->ArrayOtrosPagos)
          if (!p.CodePago.empty() && p.MontoPagoBolivares != Currency()) forms[p.CodePago] += p.MontoPagoBolivares;
      for (const auto& [code, amount] : forms) note("  Forma " + code, 14, amount);
    }
  }
};

}  // namespace

void RegisterResumenZReport() {
  RegisterReportContent("QZDLL25.DLL", 9, [] { return std::make_unique<TResumenZReport>(); });
}
