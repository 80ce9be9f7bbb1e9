/*
 * Builds a history report in code and prints it: the constructor lays out bands of named, mostly
 * empty labels, and Prepare fills them and runs the report. The data is pulled line by line. The
 * runner asks NeedData whether a record is left, the before-print handler turns the record at
 * IQuery into cell texts, and the after-print handler counts it and moves the query on. When the
 * open queries run out, a closed period is opened into the same ReportQuery array. PrintHistorico
 * copies the view's settings into the form and owns the life of the queries.
 */
#include "inquiry/history/print_historico.h"

#include <QHeaderView>
#include <QPrinter>

#include "core/data/data_modules.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/display_historico_form.h"
#include "printing/windows/report_library.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

constexpr const char* kTitulo = "Histórico de Inventario";
// Both the constructor and AssignTitulos start stacking the filter lines here, so the height built
// and the height later removed agree.
constexpr double kFiltersTop = 90;
constexpr double kTitlesHeight = 16;
// The seven filter lines, top to bottom.
constexpr const char* kFilterLabels[7] = {"Label_Producto", "Label_Date",    "Label_Cliente", "Label_Proveedor",
                                          "Label_Vendedor", "Label_CtoCosto", "Label_Usuario"};


}  // namespace

// Labels are found again by name, so the names given here, with their column index where they have
// one, must match those AssignTitulos and Prepare look up; these lookups expect a hit.
TKelvoPrintHistoricoForm::TKelvoPrintHistoricoForm(THistoryCursor& cursor, THistoryRows& rows,
                                                   const TextMeasurer& measurer)
    : cursor_(cursor), rows_(rows), measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.LastPageFooter = false;
  layout_.FileName = "Historico";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  // The height starts at 0 because it depends on how tall the filter labels turn out; it is set
  // once they are stacked.
  title_band_ = band("BandaTitulo", BandType::Title, 0);
  AddCompanyHeading(layout_, title_band_, 450);
  layout_.AddComponent(title_band_, ReportLabel("LabelTitulo", kTitulo, 0, 72, 450, 10, true));
  layout_.AddComponent(title_band_, ReportSysData("LabelFecha", "Fecha : ", SysDataKind::Date, 520, 0, 178));
  layout_.AddComponent(title_band_, ReportSysData("LabelHora", "Hora : ", SysDataKind::Time, 520, 16, 178));
  layout_.AddComponent(title_band_, ReportSysData("LabelPagina", "Pág : ", SysDataKind::PageNumber, 520, 32, 178));
  double top = kFiltersTop;
  for (const char* name : kFilterLabels) {
    const LayoutComponent label = ReportLabel(name, {}, 0, top, 700, 9);
    layout_.AddComponent(title_band_, label);
    top += label.Height + 2;
  }
  const double titles_top = top + 2;
  layout_.Bands[static_cast<std::size_t>(title_band_)].Height = titles_top + kTitlesHeight + 4;
  // The sub-titles sit at 20 and are allowed kTitlesHeight, 16, which leaves 2 of the 38 free.
  const int header = band("BandaEncabezado", BandType::PageHeader, kTitlesHeight + 22);
  layout_.AddComponent(header, ReportLabel("LabelEncabezado", kTitulo, 0, 0, 450, 9, true));
  layout_.AddComponent(header, ReportSysData("LabelPaginaEnc", "Pág : ", SysDataKind::PageNumber, 520, 0, 178));
  detail_band_ = band("BandaDetalle", BandType::SubDetail, kTitlesHeight);
  // A set of labels is made for each possible column, at width 0; AssignTitulos places the ones in
  // use and hides the rest.
  for (int i = 0; i < THistoryColumns::kColumnCount; ++i) {
    LayoutComponent title = ReportLabel(QStringLiteral("Title%1").arg(i), {}, 0, titles_top, 0, 8, true);
    title.Frame = QStringLiteral("B");
    layout_.AddComponent(title_band_, title);
    LayoutComponent sub = ReportLabel(QStringLiteral("SubTitle%1").arg(i), {}, 0, 20, 0, 8, true);
    sub.Frame = QStringLiteral("B");
    layout_.AddComponent(header, sub);
    layout_.AddComponent(detail_band_, ReportLabel(QStringLiteral("Detalle%1").arg(i), {}, 0, 1, 0, 8));
  }
  auto rule = [this](int band_index, const char* name) {
    LayoutComponent line;
    line.Class = ComponentClass::Shape;
    line.Shape = ShapeKind::HorizontalLine;
    line.Name = name;
    line.Width = 700;
    line.Height = 2;
    layout_.AddComponent(band_index, line);
  };
  const int summary = band("BandaSumario", BandType::Summary, 22);
  rule(summary, "LineaSumario");
  layout_.AddComponent(summary, ReportLabel("TotalSumario", "Total Registros :", 0, 4, 300, 9, true));
  const int footer = band("BandaPiePagina", BandType::PageFooter, 22);
  rule(footer, "LineaPie");
  layout_.AddComponent(footer, ReportLabel("TotalPie", "Total Registros :", 0, 4, 300, 9, true));
}

TKelvoPrintHistoricoForm::~TKelvoPrintHistoricoForm() = default;

// Meant to run once per layout: the band height is reduced and the landscape shift added to
// whatever they hold, so a second call would apply both again.
double TKelvoPrintHistoricoForm::AssignTitulos() {
  auto menu = [](const char* name) { return MenuCaption(name); };
  const std::string fecha = DateToStr(RFechaDesde) + " al " + DateToStr(RFechaHasta);
  // The order matches kFilterLabels, and the same index goes to Describe, so a line added or moved
  // here has to change in all three places.
  const std::string lines[7][2] = {
      {menu("Menu_Inventario"), RNameProducto},
      {"Fecha ", fecha},
      {menu("Menu_Clientes"), RRFilterCliente},
      {menu("Menu_Proveedores"), RRFilterProveedor},
      {menu("Menu_Vendedores"), RRFilterVendedor},
      {"Centro de Costo  ", RRNameCentroCosto},
      {"Usuario  ", RRFilterUsuario},
  };
  double top = kFiltersTop;
  double removed = 0;
  for (int i = 0; i < 7; ++i) {
    LayoutComponent& label = *layout_.FindComponent(kFilterLabels[i]);
    std::string value = lines[i][1];
    if (Describe && (i == 2 || i == 3 || i == 4 || i == 6) && !value.empty()) value = Describe(i, value);
    if (value.empty()) {
      label.Caption.clear();
      label.Transparent = true;
      removed += label.Height + 2;
      continue;
    }
    label.Caption = Q(lines[i][0] + ": " + value);
    label.Top = top;
    top += label.Height + 2;
  }
  // The column titles move up; the band shrinks by what the empty lines took.
  double left = 0;
  for (int i = 0; i < THistoryColumns::kColumnCount; ++i) {
    LayoutComponent& title = *layout_.FindComponent(QStringLiteral("Title%1").arg(i));
    LayoutComponent& sub = *layout_.FindComponent(QStringLiteral("SubTitle%1").arg(i));
    LayoutComponent& detail = *layout_.FindComponent(QStringLiteral("Detalle%1").arg(i));
    title.Top = top + 2;
    if (i < static_cast<int>(Columns.size())) {
      const THistoryColumn& column = Columns[static_cast<std::size_t>(i)];
      for (LayoutComponent* c : {&title, &sub, &detail}) {
        c->Font.Name = Q(SourceFontName);
        c->Font.Size = SourceFontSize;
        c->Left = left;
        c->Width = column.Width;
        c->Visible = true;
      }
      title.Caption = sub.Caption = Q(column.Title);
      // Columns stand side by side with a gap of 2: widths 100 and 60 give lefts 0 and 102, and
      // left ends at 164, which becomes the length of both rules.
      left += column.Width + 2;
    } else {
      for (LayoutComponent* c : {&title, &sub, &detail}) {
        c->Caption.clear();
        c->Transparent = true;
        c->Visible = false;
      }
    }
  }
  // Each empty line was counted with its gap of 2, which is just what the column titles moved up,
  // so the space below them stays as built.
  for (auto& band : layout_.Bands)
    if (band.Name == "BandaTitulo") band.Height -= removed;
  for (const char* name : {"LineaSumario", "LineaPie"}) layout_.FindComponent(name)->Width = left;
  // Landscape pages have the page number further right.
  if (Orientation == 1)
    for (const char* name : {"LabelFecha", "LabelHora", "LabelPagina", "LabelPaginaEnc"}) layout_.FindComponent(name)->Left += 250;
  return removed;
}

// A query that was not created, is not open or is at its end counts the same, so callers can test
// a slot without knowing its state.
bool TKelvoPrintHistoricoForm::Exhausted(int index) const {
  const auto& query = ReportQuery[static_cast<std::size_t>(index)];
  return query == nullptr || !query->Active() || query->Eof();
}

// Stops at 2 even when that last query is exhausted too, so IQuery stays a valid index and callers
// must still ask Exhausted.
void TKelvoPrintHistoricoForm::AdvanceQuery() {
  while (IQuery < 2 && Exhausted(IQuery)) ++IQuery;
}

// Two ranges overlap when each starts no later than the other ends: a period of 1 to 31 March
// meets a range of 15 February to 10 March. Without an overlap the first closed period is opened
// instead, if there is one.
void TKelvoPrintHistoricoForm::ActivarQuery() {
  const TKelvoSettings& s = Settings();
  const TDateTime inicio = StrToDate(s.FechaInitPeriodo);
  const TDateTime fin = StrToDate(s.FechaFinPeriodo);
  // The current period whenever it overlaps the range, as the view reads it.
  if (inicio <= RFechaHasta && fin >= RFechaDesde) {
    cursor_.EjecutarQuery(ActivePathReport, PrefijoReport, ReportQuery, RFechaDesde, inicio, RFechaHasta, fin, false);
  } else {
    if (!cursor_.FileList) cursor_.LoadPeriodosHistorico();
    if (!cursor_.FileList->empty()) {
      ActivarQueryHistoricoReport(0);
      // Period 0 is open now, so the next closed period to open is 1. When the current period was
      // read, the index stays at 0 and the list is taken from its first entry.
      IndexRHistorico = 1;
    }
  }
  AdvanceQuery();
}

// The index must lie within a loaded FileList. Path and prefix change together with the queries,
// because Prepare hands the prefix on with each record when it builds the row.
void TKelvoPrintHistoricoForm::ActivarQueryHistoricoReport(int index) {
  IndexRHistorico = index;
  const TNodoHistorico& node = cursor_.FileList->at(static_cast<std::size_t>(index));
  ActivePathReport = node.DataPathL;
  PrefijoReport = "HIST_";
  cursor_.EjecutarQuery(ActivePathReport, PrefijoReport, ReportQuery, RFechaDesde, node.FechaI, RFechaHasta,
                        node.FechaF, false);
}

// Answers false once the list has no further period. The list is loaded here on first need, which
// arises when the current period was read first and no list was there yet.
bool TKelvoPrintHistoricoForm::ActivandoArchivosHistoricosReport() {
  IQuery = 0;
  for (;;) {
    if (!cursor_.FileList) {
      cursor_.LoadPeriodosHistorico();
      if (cursor_.FileList->empty()) return false;
      ActivarQueryHistoricoReport(0);
    } else if (IndexRHistorico < static_cast<int>(cursor_.FileList->size())) {
      ActivarQueryHistoricoReport(IndexRHistorico);
    } else {
      return false;
    }
    AdvanceQuery();
    // Raised after the opening, since ActivarQueryHistoricoReport sets the index to the period it
    // opens.
    ++IndexRHistorico;
    if (!Exhausted(IQuery)) return true;
  }
}

void TKelvoPrintHistoricoForm::NeedData(bool& more) {
  AdvanceQuery();
  // The order matters: the right side replaces the open queries, so it may run only when they have
  // no record left.
  more = !Exhausted(IQuery) || (ActivandoArchivosHistoricosReport() && !Exhausted(IQuery));
}

PreparedPages TKelvoPrintHistoricoForm::Prepare() {
  layout_.Page.Landscape = Orientation == 1;
  // Titles, widths and band heights are settled before the runner is made from the layout; from
  // then on the handlers write to the document the runner gives out.
  AssignTitulos();
  AlinearTitulos(ImageInit, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // The handlers hold this, total and doc by reference, so they must not be used after Prepare
  // returns; Run has finished by then.
  auto set = [&doc](const QString& name, const QString& text) { doc.FindComponent(name)->Caption = text; };
  // Resets everything that tracks the reading position, so a run starts at the first record with a
  // count of 0.
  runner.BeforePrint = [this, &set](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    IQuery = 0;
    TotalRecord = 0;
    IndexRHistorico = 0;
    ActivePathReport = s.DATAPATH;
    PrefijoReport.clear();
    set("Nombre_Empresa", Q(s.Nombre_Empresa));
    set("Direccion01", Q(s.Direccion01));
    set("Direccion02", Q(s.Direccion02));
    set("Telefonos", Q(s.Telefonos));
    rows_.PrepareFormats();
    ActivarQuery();
  };
  const QString total = QStringLiteral("Total Registros : ");
  // A new page's footer opens with the count so far; the after-print handler then raises it with
  // each line, so it shows a running total.
  runner.OnStartPage = [this, &set, &total](ReportRunner&) {
    set("TotalPie", total + QString::number(TotalRecord));
  };
  runner.SetNeedData(detail_band_, [this](bool& more) { NeedData(more); });
  runner.SetBandBeforePrint(detail_band_, [this, &doc](LayoutBand&, bool&) {
    // Relies on NeedData having left IQuery on a query with a current record.
    TQueryRecordSource record(*ReportQuery[static_cast<std::size_t>(IQuery)]);
    rows_.ConstructNodoOperaciones(PrefijoReport, record, NodoReporte);
    // GetFieldToPrint reads the row through this pointer. The rows object is shared with the view,
    // so the pointer is cleared after the cells are filled instead of being left on the report's
    // own row.
    rows_.NodoDisplay = &NodoReporte;
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      bool numeric = false;
      LayoutComponent& cell = *doc.FindComponent(QStringLiteral("Detalle%1").arg(i));
      cell.Caption = Q(rows_.GetFieldToPrint(Columns[i].Id, numeric));
      cell.Alignment = numeric ? TextAlignment::Right : TextAlignment::Left;
    }
    rows_.NodoDisplay = nullptr;
  });
  runner.SetBandAfterPrint(detail_band_, [this, &set, &total](LayoutBand&, bool printed) {
    // A band that was not printed is not counted and its record stays current. The query moves on
    // only here, after the cells have been read from it.
    if (!printed) return;
    ++TotalRecord;
    ReportQuery[static_cast<std::size_t>(IQuery)]->Next();
    set("TotalSumario", total + QString::number(TotalRecord));
    set("TotalPie", total + QString::number(TotalRecord));
  });
  return runner.Run(ReportRunner::Mode::Print);
}

void PrintHistorico(TKelvoDisplayHistoricoForm& view, TKelvoDataModules& modules) {
  QPrinter printer(QPrinter::HighResolution);
  if (!AskPrintDialog(printer, &view)) return;
  THistoryCursor& cursor = view.Cursor;
  // Noted before the report runs, because the report may load the list itself; a list that was
  // already there is kept for the view.
  const bool list_assigned = cursor.FileList.has_value();
  FontTextMeasurer measurer;
  TKelvoPrintHistoricoForm report(cursor, view.Rows, measurer);
  // Declared after the report and so destroyed before it, while the queries still exist; it also
  // runs if a later step throws.
  struct TDispose {
    THistoryCursor& cursor;
    TArrayQuery& queries;
    bool list_assigned;
    ~TDispose() {
      THistoryCursor::DisposeQuery(queries);
      if (!list_assigned) cursor.DisposeNodosHistorico(true);
    }
  } dispose{cursor, report.ReportQuery, list_assigned};
  THistoryCursor::CreateQueryArray(report.ReportQuery);
  // Stops at the shorter of the header and the column list. The id comes from the list, the width
  // and title from the header as it now stands.
  for (int i = 0; i < view.TitulosHeader->count() && i < static_cast<int>(view.Columns.Columns().size()); ++i) {
    THistoryColumn column = view.Columns.Columns()[static_cast<std::size_t>(i)];
    column.Width = view.TitulosHeader->sectionSize(i);
    column.Title = S(view.TitulosHeader->model()->headerData(i, Qt::Horizontal).toString());
    report.Columns.push_back(column);
  }
  report.SourceFontName = view.Columns.SourceFont;
  report.SourceFontSize = view.Columns.SizeFont;
  report.Orientation = view.Columns.RadioOrientation;
  report.RFechaDesde = cursor.RFilterDesde;
  report.RFechaHasta = cursor.RFilterHasta;
  report.RNameProducto = S(view.windowTitle());
  const THistoryQuery& filter = cursor.Filter;
  report.RRFilterCliente = filter.RFilterCliente;
  report.RRFilterProveedor = filter.RFilterProveedor;
  report.RRFilterVendedor = filter.RFilterVendedor;
  report.RRFilterUsuario = filter.RFilterUsuario;
  // Without a cost-centre filter the name is left empty, so AssignTitulos drops the line.
  report.RRNameCentroCosto = filter.RFilterCtoCosto.empty() ? std::string() : view.RNameCtoCosto;
  // The case numbers are the line indexes of AssignTitulos. With the table closed or the code not
  // found the description stays empty, so a party code C01 prints as "C01-".
  report.Describe = [&modules](int line, const std::string& code) {
    nuxtor::TNUXTORTable* table = nullptr;
    const char* field = "";
    switch (line) {
      case 2: table = &modules.ClientesFiles.FC_CLIENTE; field = "FC_DESCRIPCION"; break;
      case 3: table = &modules.ProveedoresFiles.FP_PROVEEDOR; field = "FP_DESCRIPCION"; break;
      case 4: table = &modules.ClientesFiles.FV_VENDEDORE; field = "FV_DESCRIPCION"; break;
      default: table = &modules.SistemaFiles.F_USUARIOS; field = "Descripcion"; break;
    }
    std::string description;
    if (table->Active()) {
      // The table belongs to the modules passed in, so the index it had is put back after the
      // search, whether or not the code was found.
      const std::string index = table->IndexName();
      table->SetIndexName(line == 6 ? "CODIGO" : "");
      if (table->FindKey({nuxtor::Variant(code)})) description = table->FieldByName(field)->AsString();
      table->SetIndexName(index);
    }
    // A user prints its description; a party its code and description.
    return line == 6 ? description : code + "-" + description;
  };
  const PreparedPages pages = report.Prepare();
  TPrinterCatalogue& catalogue = TPrinterCatalogue::Shared();
  const QString chosen = catalogue.Printers().contains(printer.printerName()) ? printer.printerName() : QString();
  catalogue.PrintPages(pages, chosen, QString::fromUtf8(kTitulo));
}
