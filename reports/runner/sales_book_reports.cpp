#include "reports/runner/sales_book_reports.h"

#include <stdexcept>

#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/vat_book.h"
#include "printing/vat_book_tables.h"
#include "reports/runner/report_queries.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"
#include "reports/runner/vat_book_selection.h"

namespace {

using namespace dll_block;

// One row of the book, its amounts as the book computes them.
struct TBookRow {
  TDateTime Date = 0;
  bool Document = false;  // a sales document (else a receivable entry)
  int Kind = 0;           // FTI_TIPO or FCC_TIPOTRANSACCION
  std::string KindText, Number, Control, Affected, Name, Identification, Voucher;
  Currency Total, Exempt, Base, Tax, Withheld;
};

// The book's filters from the sales block, or the purchase block (the
// supplier, warehouse, user, cost centre, classification and currency).
TVatBookSelectionOptions BookOptions(const TReportRequest& r, bool purchases) {
  const TReportBlock& b = r.Block;
  TVatBookSelectionOptions o;
  o.Prefix = b.Text(Dll_PREFIXHISTORICO);
  TVatBookFilters& f = o.Filters;
  f.Desde = SalesDay(r.Dates->Desde);
  f.Hasta = SalesDay(r.Dates->Hasta);
  f.Usuario = TrimmedText(b.Text(Dll_FilterCodeMarca));
  f.Deposito = TrimmedText(b.Text(Dll_FilterDepositoCode));
  f.Centro = TrimmedText(b.Text(Dll_Field0));
  if (!TrimmedText(b.Text(Dll_Clasificacion)).empty()) f.Clasificacion = b.Integer(Dll_CodeClasificacion);
  f.Moneda = b.Integer(Dll_FilterCodeMoneda);
  if (purchases) {
    o.Side = TVatBookSide::Compras;
    f.Cliente = TrimmedText(b.Text(Dll_FilterProveedor));
    o.RetencionDesde = f.Desde;
    o.RetencionHasta = f.Hasta;
    return o;
  }
  f.Cliente = TrimmedText(b.Text(Dll_FilterCliente));
  f.Vendedor = TrimmedText(b.Text(Dll_FilterVendedor));
  f.Zona = TrimmedText(b.Text(Dll_FilterMarca));
  const std::string serie = TrimmedText(b.Text(Dll_TitleField1));
  if (!serie.empty() && serie != "Todas") {
    f.Serie = TVatBookFilters::TSerie::Una;
    f.SerieText = serie;
  }
  return o;
}

// The book's rows; false when the user stopped the selection. The
// purchase book annexes the vouchers of other periods with q13.
bool ReadBook(const TReportRequest& r, TReportProgress& progress, std::vector<TBookRow>& out,
              bool purchases = false) {
  std::unique_ptr<TReportQueries> queries = CreateReportQueries();
  if (!queries)
    throw std::runtime_error(purchases ? "El libro de compras no puede leerse sin los datos de la empresa"
                                       : "El libro de ventas no puede leerse sin los datos de la empresa");
  TVatBookSelectionOptions options = BookOptions(r, purchases);
  options.Progress = [&progress](int percent) { return progress.Step(percent, 100); };
  TVatBookSelection selection(*queries);
  if (!selection.Run(options)) return false;

  const TReportBlock& b = r.Block;
  nuxtor::TNUXTORTable documents, entries, customers;
  OpenReportHistory(documents, b, "SOperacionInv");
  OpenReportHistory(entries, b, purchases ? "Scuentasxpagar" : "Scuentasxcobrar");
  OpenReportMaster(customers, b, purchases ? "Sproveedor" : "Sclientes");
  TVatBookTables source(&documents, &entries, &customers, purchases ? "FCP" : "FCC");
  TVatBook book(purchases ? 25 : 26, TVatBookSettings{}, &source);
  book.ListaLibros = std::move(selection.Rows);
  if (purchases && b.DigitOn(Dll_StatusOperaciones, 13) &&
      book.LoadRetencionesOtroPeriodo(selection.Retenciones(), 'P', QString(), true, options.Filters.Desde,
                                      options.Filters.Hasta)) {
    book.GetRealValorRetencion();
    book.InsertRetencionAsItem();
  }
  book.InitNodosIVA();
  const int ident = b.Byte(Dll_IndexName);
  // Hint "0": both taxes, every customer.
  LayoutComponent both;
  both.Hint = QStringLiteral("0");
  const auto column = [&book, &both](int kind) {
    Currency amount;
    LayoutComponent component = both;
    book.ColumnaCorresponde(book.Letter(), kind, amount, component);
    return amount;
  };
  const auto value = [&book, purchases](int variable) {
    return purchases ? book.GetVariableIvaCompras(variable) : book.GetVariableIvaVentas(variable);
  };
  const auto number = [&value](int variable) { return TVatBook::TextNumber(value(variable)); };
  const auto text = [&value](int variable) { return value(variable).toStdString(); };
  for (std::size_t i = 0; i < book.ListaLibros.size(); ++i) {
    if (!progress.Step(static_cast<int64_t>(i), static_cast<int64_t>(book.ListaLibros.size()))) return false;
    book.SelectRow(i);
    const TNodoLibro& node = book.ListaLibros[i];
    TBookRow row;
    row.Date = node.FechaOperacion;
    row.Document = node.OrigenFile == 1;
    row.Kind = node.TipoDctoOrigen.toInt();
    row.KindText = text(4);
    row.Number = text(5);
    row.Control = text(8);
    row.Affected = text(9);
    row.Name = text(2);
    if (row.Name.empty()) row.Name = book.MasterText(purchases ? "FP_DESCRIPCION" : "FC_DESCRIPCION").toStdString();
    if (ident == 0 || ident == 1) row.Identification = text(ident == 1 ? 0 : 1);
    row.Voucher = node.NRetencionIVA.toStdString();
    row.Total = number(10);
    row.Exempt = number(11);
    row.Base = column(14);
    row.Tax = column(16);
    row.Withheld = column(17);
    out.push_back(std::move(row));
  }
  return true;
}

class TSalesBookReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    return TSalesDocumentSource::FilterLines(request.Block, false);
  }
};

class TIslandBook : public TSalesBookReport {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    std::vector<TBookRow> rows;
    if (!ReadBook(request, progress, rows)) return table;
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},        {"Identificación", TReportColumnKind::Text, 14},
                     {"Nombre", TReportColumnKind::Text, 30},       {"Número", TReportColumnKind::Text, 10},
                     {"Nro. Control", TReportColumnKind::Text, 10}, {"Total", TReportColumnKind::Amount, 13},
                     {"Ventas sin impuesto", TReportColumnKind::Amount, 13},
                     {"Base imponible", TReportColumnKind::Amount, 13},
                     {"Impuesto", TReportColumnKind::Amount, 12},   {"Retenido", TReportColumnKind::Amount, 12},
                     {"Comprobante", TReportColumnKind::Text, 14}};
    for (const TBookRow& r : rows) {
      table.AddRow({}, {{SalesDateText(r.Date), {}},
                        {r.Identification, {}},
                        {r.Name, {}},
                        {r.Number, {}},
                        {r.Control, {}},
                        {{}, r.Total},
                        {{}, r.Exempt},
                        {{}, r.Base},
                        {{}, r.Tax},
                        {{}, r.Withheld},
                        {r.Voucher, {}}});
    }
    return table;
  }
};

class TDailyBook : public TSalesBookReport {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    std::vector<TBookRow> rows;
    if (!ReadBook(request, progress, rows)) return table;
    const bool whole_names = request.Block.DigitOn(Dll_StatusOperaciones, 25);
    table.GroupLevels = {"Día"};
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},     {"Tipo", TReportColumnKind::Text, 6},
                     {"Desde", TReportColumnKind::Text, 10},     {"Hasta", TReportColumnKind::Text, 10},
                     {"Cantidad", TReportColumnKind::Quantity, 8}, {"Cliente", TReportColumnKind::Text, 30},
                     {"Total", TReportColumnKind::Amount, 13},   {"Exento", TReportColumnKind::Amount, 13},
                     {"Base imponible", TReportColumnKind::Amount, 13},
                     {"Impuesto", TReportColumnKind::Amount, 12}, {"Retenido", TReportColumnKind::Amount, 12}};
    // Invoices of one day and kind are summed into one row; returns and
    // receivable entries print one row each, with the customer.
    struct TDay {
      TBookRow Sum;
      std::string First, Last;
      int Count = 0;
      std::string Customer;
    };
    std::vector<TDay> days;
    for (const TBookRow& r : rows) {
      const bool summed = r.Document && r.Kind != 12;
      if (summed && !days.empty() && days.back().Count > 0 && days.back().Customer.empty() &&
          SalesDateText(days.back().Sum.Date) == SalesDateText(r.Date) && days.back().Sum.Kind == r.Kind) {
        TDay& d = days.back();
        d.Last = r.Number;
        ++d.Count;
        d.Sum.Total += r.Total;
        d.Sum.Exempt += r.Exempt;
        d.Sum.Base += r.Base;
        d.Sum.Tax += r.Tax;
        d.Sum.Withheld += r.Withheld;
        continue;
      }
      TDay d;
      d.Sum = r;
      d.First = d.Last = r.Number;
      d.Count = 1;
      if (!summed) {
        d.Customer = r.Name.empty() ? " " : r.Name;
        if (!whole_names && d.Customer.size() > 30) d.Customer = Utf8Left(d.Customer, 30);
      }
      days.push_back(std::move(d));
    }
    for (const TDay& d : days) {
      const std::string day = SalesDateText(d.Sum.Date);
      table.AddRow({{day, {}}}, {{day, {}},
                                 {d.Sum.KindText, {}},
                                 {d.First, {}},
                                 {d.Last, {}},
                                 {{}, Currency::FromInteger(d.Count)},
                                 {TrimmedText(d.Customer), {}},
                                 {{}, d.Sum.Total},
                                 {{}, d.Sum.Exempt},
                                 {{}, d.Sum.Base},
                                 {{}, d.Sum.Tax},
                                 {{}, d.Sum.Withheld}});
    }
    return table;
  }
};

// Code 4 of the purchase library: the purchase book's rows in the columns
// of the shipped "LibroCompras" layout.
class TPurchaseBook : public TSalesBookReport {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    std::vector<std::string> lines = TSalesDocumentSource::FilterLines(request.Block, false, TDocumentSide::Compras);
    if (request.Block.DigitOn(Dll_StatusOperaciones, 13))
      lines.push_back("Opciones: Incluir anexo de retenciones de documentos de otros períodos");
    return lines;
  }
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    std::vector<TBookRow> rows;
    if (!ReadBook(request, progress, rows, true)) return table;
    table.Columns = {{"N°", TReportColumnKind::Text, 4},
                     {"Fecha", TReportColumnKind::Text, 10},
                     {"Identificación", TReportColumnKind::Text, 14},
                     {"Nombre o razón social", TReportColumnKind::Text, 30},
                     {"Tipo", TReportColumnKind::Text, 6},
                     {"Documento", TReportColumnKind::Text, 10},
                     {"Control", TReportColumnKind::Text, 10},
                     {"Afectado", TReportColumnKind::Text, 10},
                     {"Total", TReportColumnKind::Amount, 13},
                     {"Exento", TReportColumnKind::Amount, 13},
                     {"Base", TReportColumnKind::Amount, 13},
                     {"Impuesto", TReportColumnKind::Amount, 12},
                     {"Retenido", TReportColumnKind::Amount, 12},
                     {"Comprobante", TReportColumnKind::Text, 14}};
    int number = 0;
    for (const TBookRow& r : rows) {
      table.AddRow({}, {{std::to_string(++number), {}},
                        {SalesDateText(r.Date), {}},
                        {r.Identification, {}},
                        {r.Name, {}},
                        {r.KindText, {}},
                        {r.Number, {}},
                        {r.Control, {}},
                        {r.Affected, {}},
                        {{}, r.Total},
                        {{}, r.Exempt},
                        {{}, r.Base},
                        {{}, r.Tax},
                        {{}, r.Withheld},
                        {r.Voucher, {}}});
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakePurchaseBookReport() { return std::make_unique<TPurchaseBook>(); }
std::unique_ptr<TReportContent> MakeSalesBookIslandReport() { return std::make_unique<TIslandBook>(); }
std::unique_ptr<TReportContent> MakeSalesBookDailyReport() { return std::make_unique<TDailyBook>(); }
