/*
 * Builds the VAT books of sales and purchases as report tables and, for the layout variant, as
 * printed pages too. ReadBook is the common path: filters are taken from the request block, a
 * selection collects the rows, and a TVatBook positioned on each row computes its amounts. The
 * island and daily reports turn those rows straight into columns, the daily one after merging
 * neighbours. The layout report keeps the selection and its open tables between Select and
 * Prepare, because printing runs the book again over them. Select therefore has to come before
 * Prepare on the same object.
 */
#include "reports/runner/sales_book_reports.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/format_json.h"
#include "printing/print_job.h"
#include "printing/report/prepared_pages.h"
#include "printing/vat_book.h"
#include "printing/vat_book_job.h"
#include "printing/vat_book_tables.h"
#include "reports/runner/book_layouts.h"
#include "reports/runner/report_queries.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"
#include "reports/runner/vat_book_selection.h"

namespace {

using namespace dll_block;

// One row of the book, its amounts as the book computes them.
struct TBookRow {
  // Defaults describe an empty row. The daily report reads Document and Kind together to decide on
  // merging: a sales document of kind 12 stays a row of its own, and so does an entry with
  // Document false, whatever its Kind.
  TDateTime Date = 0;
  bool Document = false;  // a sales document (else a receivable entry)
  int Kind = 0;           // FTI_TIPO or FCC_TIPOTRANSACCION
  std::string KindText, Number, Control, Affected, Name, Identification, Voucher;
  Currency Total, Exempt, Base, Tax, Withheld;
};

// The book's filters from the sales block, or the purchase block (the
// supplier, warehouse, user, cost centre, classification and currency).
TVatBookSelectionOptions BookOptions(const TReportRequest& r, bool purchases) {
  // The request's Dates must be set before this runs, since both ends of the period are read
  // through it without a check.
  const TReportBlock& b = r.Block;
  TVatBookSelectionOptions o;
  o.Prefix = b.Text(Dll_PREFIXHISTORICO);
  TVatBookFilters& f = o.Filters;
  f.Desde = SalesDay(r.Dates->Desde);
  f.Hasta = SalesDay(r.Dates->Hasta);
  f.Usuario = TrimmedText(b.Text(Dll_FilterCodeMarca));
  f.Deposito = TrimmedText(b.Text(Dll_FilterDepositoCode));
  f.Centro = TrimmedText(b.Text(Dll_Field0));
  // The number is taken only when the classification text is filled. An empty text leaves the
  // option at its default, while a filled text with number 0 still filters by 0, so the two cases
  // stay distinct.
  if (!TrimmedText(b.Text(Dll_Clasificacion)).empty()) f.Clasificacion = b.Integer(Dll_CodeClasificacion);
  f.Moneda = b.Integer(Dll_FilterCodeMoneda);
  // Purchases return early, so seller, zone and series keep their defaults. The withholding range
  // is set to the same period as the documents.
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
  // Both an empty series and the word "Todas" mean no series filter. Other text, for example "B",
  // selects that one series; the comparison is exact, including upper and lower case.
  if (!serie.empty() && serie != "Todas") {
    f.Serie = TVatBookFilters::TSerie::Una;
    f.SerieText = serie;
  }
  return o;
}

// What a book keeps open from its selection to its print (members in the
// order they must go: the tables' reader before the tables, the selection
// before its queries).
struct TBookData {
  // Source is given the addresses of the three tables in this struct, so a filled TBookData must
  // stay where it is. TLayoutBook holds it through a pointer for that reason, and ReadBook fills
  // it in place.
  bool Purchases = false;
  std::unique_ptr<TReportQueries> Queries;
  std::unique_ptr<TVatBookSelection> Selection;
  nuxtor::TNUXTORTable Documents, Entries, Parties;
  // C++ destroys members from the last to the first, so Source goes before the tables it reads,
  // and Selection goes before the Queries it was built on. Moving these declarations changes that
  // order.
  std::unique_ptr<TVatBookTables> Source;
  // A copy taken before the book adds annex rows to its own list. A later print starts from these
  // rows and asks the job to load the annex itself, so the annex is not entered twice.
  std::vector<TNodoLibro> Rows;  // as selected
  TDateTime Desde = 0, Hasta = 0;
  bool Annex = false;  // purchases: the vouchers of other periods (q13)
  TVatBookSettings Settings;  // the note abbreviations of the block
};

// The book's rows; false when the user stopped the selection. The
// purchase book annexes the vouchers of other periods with q13. `data`
// keeps the selection and its tables for a print after.
bool ReadBook(const TReportRequest& r, TReportProgress& progress, std::vector<TBookRow>& out,
              bool purchases = false, TBookData* kept = nullptr) {
  // Without `kept` everything lives in the local struct and is closed on return. With it the
  // caller owns the open tables and the selection, also when the function returns false halfway.
  TBookData own;
  TBookData& data = kept ? *kept : own;
  data.Purchases = purchases;
  data.Queries = CreateReportQueries();
  if (!data.Queries)
    throw std::runtime_error(purchases ? "El libro de compras no puede leerse sin los datos de la empresa"
                                       : "El libro de ventas no puede leerse sin los datos de la empresa");
  TVatBookSelectionOptions options = BookOptions(r, purchases);
  // The callback hands the user's stop back to the selection: Step returning false makes Run end
  // with false. Progress counts up to 100 here and starts again over the rows in the loop below.
  options.Progress = [&progress](int percent) { return progress.Step(percent, 100); };
  data.Selection = std::make_unique<TVatBookSelection>(*data.Queries);
  TVatBookSelection& selection = *data.Selection;
  if (!selection.Run(options)) return false;

  const TReportBlock& b = r.Block;
  // The history tables are opened by base name with the block, and the party table is the supplier
  // or customer master. All three must be open before Source is built over them and before the
  // book asks for the first value.
  OpenReportHistory(data.Documents, b, "SOperacionInv");
  OpenReportHistory(data.Entries, b, purchases ? "Scuentasxpagar" : "Scuentasxcobrar");
  OpenReportMaster(data.Parties, b, purchases ? "Sproveedor" : "Sclientes");
  data.Source = std::make_unique<TVatBookTables>(&data.Documents, &data.Entries, &data.Parties,
                                                 purchases ? "FCP" : "FCC");
  // This copy has to precede the move of selection.Rows into the book below, which leaves the
  // selection's own list unusable.
  data.Rows = selection.Rows;
  data.Desde = options.Filters.Desde;
  data.Hasta = options.Filters.Hasta;
  // Digit 13 counts for purchases only, so a sales request with that digit on gets no annex from
  // here.
  data.Annex = purchases && b.DigitOn(Dll_StatusOperaciones, 13);
  if (purchases) {
    data.Settings.AbreND = QString::fromStdString(TrimmedText(b.Text(Dll_Field5)));
    data.Settings.AbreNC = QString::fromStdString(TrimmedText(b.Text(Dll_Field7)));
  }
  TVatBook book(purchases ? 25 : 26, TVatBookSettings{}, data.Source.get());
  // The book takes over the selected rows. The selection object itself must stay alive, because
  // its Retenciones are still read for the annex and again by a later print.
  book.ListaLibros = std::move(selection.Rows);
  if (data.Annex && book.LoadRetencionesOtroPeriodo(selection.Retenciones(), 'P', QString(), true,
                                                    options.Filters.Desde, options.Filters.Hasta)) {
    // Reached only when the annex is on and the load reported success. The real withheld values
    // are worked out first, then the vouchers are inserted as items, so they pass through the row
    // loop like the selected rows.
    book.GetRealValorRetencion();
    book.InsertRetencionAsItem();
  }
  // Runs after the annex insertion, when the list has its final rows, and before the first row is
  // selected.
  book.InitNodosIVA();
  const int ident = b.Byte(Dll_IndexName);
  // Hint "0": both taxes, every customer.
  LayoutComponent both;
  both.Hint = QStringLiteral("0");
  // Works on a copy of `both` for each call, so whatever the book changes in the component does
  // not reach the next column. The amount starts as a default Currency and is what the book leaves
  // in it.
  const auto column = [&book, &both](int kind) {
    Currency amount;
    LayoutComponent component = both;
    book.ColumnaCorresponde(book.Letter(), kind, amount, component);
    return amount;
  };
  const auto value = [&book, purchases](int variable) {
    // Both sides share the variable numbers used below; only the function that answers them
    // differs. The answers are text, which `number` converts to an amount and `text` to a standard
    // string.
    return purchases ? book.GetVariableIvaCompras(variable) : book.GetVariableIvaVentas(variable);
  };
  const auto number = [&value](int variable) { return TVatBook::TextNumber(value(variable)); };
  const auto text = [&value](int variable) { return value(variable).toStdString(); };
  for (std::size_t i = 0; i < book.ListaLibros.size(); ++i) {
    // A stop here leaves `out` partly filled. The callers drop those rows and return a table
    // without columns, so a partial book is not shown.
    if (!progress.Step(static_cast<int64_t>(i), static_cast<int64_t>(book.ListaLibros.size()))) return false;
    // The value and column calls take no row argument and answer for the selected row. This must
    // come before them in every pass, or a row would get the amounts of the one before.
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
    // The party's master description fills in when the book gives no name. It is read from the
    // supplier or the customer field according to the side.
    if (row.Name.empty()) row.Name = book.MasterText(purchases ? "FP_DESCRIPCION" : "FC_DESCRIPCION").toStdString();
    // The index byte picks which identification is printed: 1 asks for variable 0 and 0 asks for
    // variable 1, so the numbers are crossed. With another value the column stays empty.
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
  // Names the two block fields that hold the start and end of the period; the three reports here
  // share them.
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
    // A stopped read returns the table with no columns and no rows.
    if (!ReadBook(request, progress, rows)) return table;
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},        {"Identificación", TReportColumnKind::Text, 14},
                     {"Nombre", TReportColumnKind::Text, 30},       {"Número", TReportColumnKind::Text, 10},
                     {"Nro. Control", TReportColumnKind::Text, 10}, {"Total", TReportColumnKind::Amount, 13},
                     {"Ventas sin impuesto", TReportColumnKind::Amount, 13},
                     {"Base imponible", TReportColumnKind::Amount, 13},
                     {"Impuesto", TReportColumnKind::Amount, 12},   {"Retenido", TReportColumnKind::Amount, 12},
                     {"Comprobante", TReportColumnKind::Text, 14}};
    for (const TBookRow& r : rows) {
      // Cells follow the order of Columns above, so a column added there needs its cell at the
      // same place here. Text cells fill the first member and leave the amount empty; amount cells
      // do the reverse. The empty first argument means no group.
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
    // With digit 25 on, customer names are kept whole; otherwise those over 30 bytes are shortened
    // while the rows are built.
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
      // Sum starts as a copy of the first row, so its date, kind and kind text stand for the whole
      // range. An empty Customer marks a row that may take more invoices.
      TBookRow Sum;
      std::string First, Last;
      int Count = 0;
      std::string Customer;
    };
    std::vector<TDay> days;
    for (const TBookRow& r : rows) {
      const bool summed = r.Document && r.Kind != 12;
      // Only the last row is compared, so just neighbours merge. Invoices 101 and 102, a return,
      // then 103 of the same day and kind give three rows: 101 to 102 with count 2, the return,
      // and 103 alone with count 1.
      if (summed && !days.empty() && days.back().Count > 0 && days.back().Customer.empty() &&
          SalesDateText(days.back().Sum.Date) == SalesDateText(r.Date) && days.back().Sum.Kind == r.Kind) {
        TDay& d = days.back();
        // Last follows the order of reading and is not the highest number: rows 101, 103, 102
        // would show from 101 to 102. First stays as the row was opened.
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
        // A nameless return or entry gets one blank, because an empty Customer would mark it as a
        // summed row and let the next invoice be added to it. The blank is trimmed off again when
        // the cell is made.
        d.Customer = r.Name.empty() ? " " : r.Name;
        if (!whole_names && d.Customer.size() > 30) d.Customer = Utf8Left(d.Customer, 30);
      }
      days.push_back(std::move(d));
    }
    for (const TDay& d : days) {
      const std::string day = SalesDateText(d.Sum.Date);
      // The day is both the group key and the first cell, so the kinds of one date fall under the
      // same group.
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

// The book's pages through the shipped layout: the layout kept in the
// company's temporary folder (a format entry names its file relative to
// the layout root), an in-memory format entry from its settings JSON, and
// VatBookJob printing to a sink that keeps the pages. A failed print was
// said by the job and counts as stopped.
PreparedPages PrintBookLayout(TBookData& data, bool purchases, const TextMeasurer& measurer) {
  const std::vector<TInstallFile>& files = purchases ? ShippedPurchaseBookLayout() : ShippedSalesBookLayout();
  const std::string layout_name = purchases ? "LibroCompras.SPR" : "LibroVentas.SPR";
  const std::string json_name = purchases ? "LibroCompras.format.json" : "LibroVentas.format.json";
  const auto file = [&files](const std::string& name) -> const std::string& {
    // The name must match StoredPath exactly. A missing file ends the print with an exception that
    // names it.
    for (const TInstallFile& f : files)
      if (f.StoredPath == name) return f.Bytes;
    throw std::runtime_error("Falta el formato del libro: " + name);
  };
  const TKelvoSettings& s = Settings();
  // The two settings are joined as they stand, so DATABASEPATH must already end in a separator.
  const QString folder = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.TMPPATH));
  QDir().mkpath(folder);
  // Replaced whole and only when it differs: another station of a shared
  // company may be reading it.
  const QString path = QDir(folder).filePath(QString::fromStdString(layout_name));
  const QByteArray bytes = QByteArray::fromStdString(file(layout_name));
  QFile current(path);
  // When the file cannot be opened the right side is not evaluated and the layout is written. A
  // file with equal bytes is left untouched.
  if (!current.open(QIODevice::ReadOnly) || current.readAll() != bytes) {
    // Closed before the replacement, since Windows does not let a file be replaced while this
    // handle holds it open.
    current.close();
    // QSaveFile writes beside the target and puts the new file in place on commit. A failed or
    // short write leaves the old layout as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      throw std::runtime_error("No se puede escribir el archivo " + path.toStdString());
  }
  // From the layout root up to the database folder, then down to the
  // temporary folder.
  std::string up;
  // One step up is added for each folder in the path, skipping "." and empty parts. A setting of
  // ".\Uno\Dos\" gives "..\..\", to which the temporary path and the file name are then added.
  for (const QString& part : QString::fromStdString(s.REPORTCONFIGPATH).split(u'\\', Qt::SkipEmptyParts)) {
    if (part != QStringLiteral(".")) up += "..\\";
  }
  RegLoadFormatos format;
  format.FileName = up + s.TMPPATH + layout_name;
  format.DataFile = ConfigPrintFromJson(QByteArray::fromStdString(file(json_name)));
  // Set after the JSON is loaded, because that assignment replaces the whole of DataFile.
  format.DataFile.NCopias = 1;
  format.DataFile.UsePredeterminada = true;
  format.DataFile.SalidaADisco = false;

  PreparedPages captured;
  TVatBookRequest request;
  request.Kind = purchases ? 25 : 26;
  // The request carries plain pointers to the local format, to the tables' reader and to the
  // withholdings. They must outlive the job, which they do because it finishes inside this
  // function.
  request.Format = &format;
  request.Source = data.Source.get();
  // Copied and not moved, so data.Rows remains whole and Prepare can print the same selection
  // again.
  request.Rows = data.Rows;
  request.Retenciones = data.Annex ? &data.Selection->Retenciones() : nullptr;
  request.LoadRetenciones = data.Annex;
  request.Desde = data.Desde;
  request.Hasta = data.Hasta;
  request.Settings = data.Settings;
  // The job gets the caller's measurer, and its sink copies the pages into `captured`. A second
  // delivery would replace the first, not add to it.
  request.Prepare = [&captured, &measurer](TPrintJob& job) {
    job.Measurer = &measurer;
    job.PrintSink = [&captured](const PreparedPages& pages, const QString&, const QString&, int) { captured = pages; };
  };
  if (!VatBookJob(std::move(request)).Printed) captured.Cancelled = true;
  return captured;
}

// Code 4 of both libraries ("Libro de Ventas I.V.A.", "Libro de Compras
// I.V.A." with "<Por Defecto>"): the rows of the stored-format book, the
// sheet first, then the book's pages through the shipped layout compiled
// into the program (VatBookJob on an in-memory format entry). The selected
// table (the layout's columns through the book's arithmetic) gives the
// data-only text and the check that there are rows.
class TLayoutBook : public TSalesBookReport {
 public:
  explicit TLayoutBook(bool purchases) : purchases_(purchases) {}

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    // Sales use the common lines. Purchases ask for the filter lines of their side and add the
    // annex option when digit 13 is on, the same digit that ReadBook checks.
    if (!purchases_) return TSalesBookReport::SheetLines(request);
    std::vector<std::string> lines = TSalesDocumentSource::FilterLines(request.Block, false, TDocumentSide::Compras);
    if (request.Block.DigitOn(Dll_StatusOperaciones, 13))
      lines.push_back("Opciones: Incluir anexo de retenciones de documentos de otros períodos");
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    std::vector<TBookRow> rows;
    // A new Select drops the previous selection and its open tables before reading again, so
    // Prepare prints the latest one.
    data_ = std::make_unique<TBookData>();
    if (!ReadBook(request, progress, rows, purchases_, data_.get())) return table;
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
      // The running number counts the rows as listed, annex vouchers included, and begins at 1.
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

  PreparedPages Prepare(const TReportTable& table, const TReportSheet& sheet, const TReportPageSetup& setup,
                        const TextMeasurer& measurer, const QDateTime& now,
                        const std::function<bool()>& cancelled) override {
    PreparedPages pages = TReportContent::Prepare(table, sheet, setup, measurer, now, cancelled);
    // Without a selection, after a stop, or with no pages, the result of the base class is
    // returned as it is and the layout is not run.
    if (!data_ || pages.Cancelled || pages.Pages.empty()) return pages;
    // The base class has laid out the table as well. Those pages are dropped, since the same rows
    // come from the layout.
    pages.KeepPages(1);  // the parameter sheet
    PreparedPages book = PrintBookLayout(*data_, purchases_, measurer);
    // A failed or stopped layout marks the whole report as cancelled, so the sheet is not taken
    // for a finished book.
    if (book.Cancelled) {
      pages.Cancelled = true;
      return pages;
    }
    pages.Append(std::move(book));  // numbered as one report
    return pages;
  }

 private:
  bool purchases_;
  std::unique_ptr<TBookData> data_;
};

}  // namespace

// Each call gives a new object with its own state. The flag passed to TLayoutBook chooses
// purchases when true.
std::unique_ptr<TReportContent> MakePurchaseBookReport() { return std::make_unique<TLayoutBook>(true); }
std::unique_ptr<TReportContent> MakeSalesBookReport() { return std::make_unique<TLayoutBook>(false); }
std::unique_ptr<TReportContent> MakeSalesBookIslandReport() { return std::make_unique<TIslandBook>(); }
std::unique_ptr<TReportContent> MakeSalesBookDailyReport() { return std::make_unique<TDailyBook>(); }
