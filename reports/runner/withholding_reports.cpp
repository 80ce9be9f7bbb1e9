// Codes 6, 16, 36 and 46: the withholding vouchers by party, of the
// period by kind, the suppliers' month ledger, and the suppliers' income-
// tax file (XML) with its listing. A withholding of 0 is not a voucher.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QXmlStreamWriter>
#include <algorithm>
#include <map>

#include "printing/export.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/ledger_source.h"
#include "reports/runner/report_library_runner.h"

namespace {

using namespace dll_block;
using K = TReportColumnKind;

// Gives the amounts in the XML file two decimals and a point: 1234.5 becomes "1234.50".
std::string Plain(Currency value) { return value.RoundTo(2).ToFixedString(2, '.'); }

// One class serves four reports, and code_ selects the differences. Select gathers the parties,
// reads their rows, filters and sorts them for each code; code 36 then branches off to Ledger, and
// code 46 also writes a file through WriteXml.
class TWithholdingReport : public TReportContent {
 public:
  explicit TWithholdingReport(int code) : code_(code) {}

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_TitleCliente, Dll_FilterCliente};
  }

  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    const TReportBlock& b = r.Block;
    std::vector<std::string> options;
    // The fourth digit narrows the listing to one class of withholding; a value other than 1 or 2
    // adds no line.
    const char kind = b.Digit(Dll_StatusOperaciones, 4);
    if (kind == '1') options.push_back("Retenciones Ordinarias");
    // The tax's configured title is printed, with "I.V.A." in its place when the title is blank.
    if (kind == '2') options.push_back("Retenciones de " + (b.Text(Dll_TituloImpuesto1).empty() ? std::string("I.V.A.")
                                                                                                  : b.Text(Dll_TituloImpuesto1)));
    if (!b.Flag(Dll_SinExistencia) && b.DigitOn(Dll_Operaciones, 13)) options.push_back("Utilizar Fecha Libro");
    return TLedgerSource(b).SheetLines(options);
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    TLedgerSource s(b);
    const std::vector<TLedgerParty> parties = s.Parties(progress);
    // A cancelled run returns an empty table, so a partial set of parties or rows is not reported.
    if (progress.Cancelled()) return {};
    std::optional<TReportDates> dates = r.Dates;
    if (code_ == 46 && dates) {
      // The month of Desde.
      const QDate first = QDate::fromJulianDay(dates->Desde);
      // The period is widened to a full month and the given Hasta is ignored: a Desde of 15 March
      // gives 1 to 31 March. WriteXml later receives the same dates.
      dates->Desde = QDate(first.year(), first.month(), 1).toJulianDay();
      dates->Hasta = QDate(first.year(), first.month(), first.daysInMonth()).toJulianDay();
    }
    std::vector<TLedgerRow> rows = s.Rows(parties, true, TLedgerDate::Emission, dates, false, progress);
    if (progress.Cancelled()) return {};
    // Code 46 also drops rows that are not ordinary withholdings, so neither its listing nor its
    // file contains them.
    std::erase_if(rows, [&](const TLedgerRow& row) { return !s.WithholdingKept(row) || (code_ == 46 && !row.Ordinary); });
    // The map holds pointers into parties, which must stay unchanged while it is in use. The
    // look-ups with at() throw if a row names a party outside that list.
    std::map<std::string, const TLedgerParty*> index;
    // Records each party's place in the list, so code 6 follows the order of the list and not that
    // of the codes.
    std::map<std::string, std::size_t> order;
    for (std::size_t i = 0; i < parties.size(); ++i) {
      index[parties[i].Code] = &parties[i];
      order[parties[i].Code] = i;
    }
    const bool book = !s.Clientes() && b.DigitOn(Dll_Operaciones, 13);
    // The book date counts only for suppliers, with the option on and a date present; otherwise
    // the emission date does. Sorting and printing share this choice, so the dates shown agree
    // with the order.
    const auto day = [book](const TLedgerRow& row) { return book && row.Book > 0 ? row.Book : row.Emission; };
    std::stable_sort(rows.begin(), rows.end(), [&](const TLedgerRow& x, const TLedgerRow& y) {
      // Code 6 sorts by party and code 16 by withholding kind before the day; codes 36 and 46 go
      // by day alone. Unique settles rows of the same day, so the order is repeatable.
      if (code_ == 6 && order[x.Party] != order[y.Party]) return order[x.Party] < order[y.Party];
      if (code_ == 16 && x.Withholding != y.Withholding) return x.Withholding < y.Withholding;
      return std::pair{day(x), x.Unique} < std::pair{day(y), y.Unique};
    });

    TReportTable table;
    if (code_ == 36) return Ledger(s, rows, index, day);
    table.Columns = {{"Fecha", K::Text, 10},        {"Comprobante", K::Text, 14}, {"Documento", K::Text, 12},
                     {"Tipo", K::Text, 20},         {"Base", K::Amount, 14},      {"%", K::Percent, 7},
                     {"Retenido", K::Amount, 14},   {"Sustraendo", K::Amount, 12}};
    // The party column goes in at position 1, and the cells below are extended at the same
    // position; the two must stay in step.
    if (code_ != 6) table.Columns.insert(table.Columns.begin() + 1, {s.Clientes() ? "Cliente" : "Proveedor", K::Text, 24});
    table.GroupLevels = {code_ == 6 ? (s.Clientes() ? "Cliente" : "Proveedor") : "Tipo de Retención"};
    std::map<std::string, Currency> per_kind;
    for (const TLedgerRow& row : rows) {
      const TLedgerParty& p = *index.at(row.Party);
      const std::string name = s.WithholdingName(row.Withholding);
      // Joins code and name, "001" and "Servicios" giving "001 Servicios". When the name equals
      // the code it is shown once, and an empty code shows a dash.
      const std::string kind = row.Withholding.empty() ? std::string("—")
                               : name == row.Withholding ? name
                                                         : row.Withholding + " " + name;
      std::vector<TReportCell> cells = {{LedgerDayText(day(row)), {}}, {row.Number, {}}, {row.Number2, {}},
                                        {kind, {}},                   {{}, row.Base},   {{}, row.Rate},
                                        {{}, row.Withheld},           {{}, row.Subtrahend}};
      if (code_ != 6) cells.insert(cells.begin() + 1, TReportCell{p.Code + " " + p.Name, {}});
      const TReportGroupKey key = code_ == 6 ? TReportGroupKey{p.Code, p.Name}
                                             : TReportGroupKey{row.Withholding.empty() ? "—" : row.Withholding,
                                                               name == row.Withholding ? "" : name};
      table.AddRow({key}, std::move(cells));
      // The sums are collected by the displayed text, and a kind met for the first time starts
      // from zero.
      per_kind[kind] += row.Withheld;
    }
    if (code_ == 6 && !rows.empty()) {
      for (const auto& [kind, withheld] : per_kind) {
        std::vector<TReportCell> note(table.Columns.size());
        // Positions 3 and 6 are the kind and the withheld amount, which holds only without the
        // party column, as in code 6.
        note[3].Text = kind;
        note[6].Value = withheld;
        TReportRow& sum = table.AddRow({{"Totales", "por tipo de retención"}}, std::move(note));
        // These amounts repeat what the detail rows already contain, so the row is marked as
        // neither summed nor detail.
        sum.Summed = sum.Detail = false;
      }
    }
    if (code_ == 46 && !rows.empty()) {
      const std::string path = WriteXml(b, s, rows, index, dates);
      std::vector<TReportCell> note(table.Columns.size());
      // With the party column in place, position 4 is the kind column, a text one. The row appears
      // on failure as well, so the user learns that no file was made.
      note[4].Text = path.empty() ? "El archivo no pudo ser creado" : "Archivo generado: " + path;
      TReportRow& file = table.AddRow({{"Archivo", ""}}, std::move(note));
      file.Summed = file.Detail = false;
    }
    return table;
  }

 private:
  // Day is a template parameter because Select passes a lambda, whose type has no name.
  template <typename Day>
  TReportTable Ledger(const TLedgerSource& s, const std::vector<TLedgerRow>& rows,
                      const std::map<std::string, const TLedgerParty*>& index, Day day) {
    TReportTable table;
    table.Columns = {{"Fecha", K::Text, 10},     {"R.I.F.", K::Text, 14},      {"Nombre", K::Text, 24},
                     {"Documento", K::Text, 12}, {"Control", K::Text, 12},     {"Monto", K::Amount, 14},
                     {"Base", K::Amount, 14},    {"%", K::Percent, 7},         {"Retenido", K::Amount, 14},
                     {"Sustraendo", K::Amount, 12}, {"Acumulado", K::Text, 14}};
    table.GroupLevels = {"Mes"};
    Currency accumulated;
    for (const TLedgerRow& row : rows) {
      const TLedgerParty& p = *index.at(row.Party);
      const QDate date = QDate::fromJulianDay(day(row));
      const std::string month = date.toString(QStringLiteral("MM/yyyy")).toStdString();
      // The running total is not reset at a new month: 100 in March and 50 in April show 100 and
      // 150. It goes into a text column, already formatted.
      accumulated += row.Withheld;
      table.AddRow({{month, ""}},
                   {{LedgerDayText(day(row)), {}}, {p.Rif, {}}, {p.Name, {}}, {row.Number2, {}},
                    {row.Control, {}}, {{}, row.Amount}, {{}, row.Base}, {{}, row.Rate},
                    {{}, row.Withheld}, {{}, row.Subtrahend}, {s.Money(accumulated), {}}});
    }
    return table;
  }

  // Returns the path of the file, or an empty text when it could not be written, which Select
  // turns into a message.
  std::string WriteXml(const TReportBlock& b, const TLedgerSource& s, const std::vector<TLedgerRow>& rows,
                       const std::map<std::string, const TLedgerParty*>& index,
                       const std::optional<TReportDates>& dates) {
    // The document is completed in memory first, so the file is written in one step from finished
    // content.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("RelacionRetencionesISLR"));
    QString rif = QString::fromStdString(b.Text(Dll_RIF));
    // Dashes are removed from the agent's number here and from each party's below: "J-123-4"
    // becomes "J1234".
    rif.remove(u'-');
    xml.writeAttribute(QStringLiteral("RifAgente"), rif);
    // Without a period the current month is declared. March 2024 is written as "202403".
    const QDate month = dates ? QDate::fromJulianDay(dates->Desde) : QDate::currentDate();
    xml.writeAttribute(QStringLiteral("Periodo"), month.toString(QStringLiteral("yyyyMM")));
    for (const TLedgerRow& row : rows) {
      const TLedgerParty& p = *index.at(row.Party);
      xml.writeStartElement(QStringLiteral("DetalleRetencion"));
      QString retenido = QString::fromStdString(p.Rif);
      retenido.remove(u'-');
      xml.writeTextElement(QStringLiteral("RifRetenido"), retenido);
      xml.writeTextElement(QStringLiteral("NumeroFactura"), QString::fromStdString(row.Number2));
      xml.writeTextElement(QStringLiteral("NumeroControl"), QString::fromStdString(row.Control));
      // Takes the emission date even when the listing shows the book date.
      xml.writeTextElement(QStringLiteral("FechaOperacion"), QString::fromStdString(LedgerDayText(row.Emission)));
      xml.writeTextElement(QStringLiteral("CodigoConcepto"), QString::fromStdString(row.Withholding));
      xml.writeTextElement(QStringLiteral("MontoOperacion"), QString::fromStdString(Plain(row.Base)));
      xml.writeTextElement(QStringLiteral("PorcentajeRetencion"), QString::fromStdString(Plain(row.Rate)));
      xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    (void)s;
    // Where the program's own exports of this report go, always ".Xml".
    const QString path = ReportExportPath(b.Text(Dll_DATABASEPATH), b.Text(Dll_REPORTPATH),
                                          b.Text(Dll_FileNameExport) + ".Xml", 4);
    return WriteFileReplacing(path, bytes) ? path.toStdString() : std::string();
  }

  int code_;
};

}  // namespace

// The class is local to this source, so other code obtains the report through this function. The
// code is passed on without a check.
std::unique_ptr<TReportContent> MakeWithholdingReport(int code) { return std::make_unique<TWithholdingReport>(code); }
