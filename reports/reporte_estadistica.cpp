/*
 * Builds the statistics report in two stages. The constructor lays out every band and component
 * once, with all period columns at left 0. Prepare then works on the runner's document:
 * QuickRepBeforePrint places the columns and fills the headings for the current Options, and the
 * band callbacks fill each row and the totals. Component names are the link between the stages,
 * since each later change looks its target up by name.
 */
#include "reports/reporte_estadistica.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/export.h"
#include "printing/report/report_runner.h"
#include "reports/runner/report_content.h"

namespace {

constexpr double kHeaderTop = 150;
// Headings in column order. The first twelve also stand in for empty PeriodNames; the last three
// are kept as they are.
const char* const kDesigned[15] = {"Enero",     "Febrero", "Marzo",     "Abril",    "Mayo",
                                   "Junio",     "Julio",   "Agosto",    "Septiembre", "Octubre",
                                   "Noviembre", "Diciembre", "Total",   "Promedio", " Actual"};

// The number in a component's name is the column's entry in kStatisticsSlots, the same number that
// picks its figure out of a row or the totals. Name and figure therefore stay matched whatever the
// order of the table.
QString Slot(const char* prefix, std::size_t column) {
  return QString::fromLatin1(prefix) + QString::number(kStatisticsSlots[column]);
}

LayoutComponent Right(LayoutComponent c) {
  c.Alignment = TextAlignment::Right;
  return c;
}

LayoutComponent Rule(const QString& name, double top, double width) {
  LayoutComponent rule;
  rule.Class = ComponentClass::Shape;
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Name = name;
  rule.Top = top;
  rule.Width = width;
  rule.Height = 2;
  return rule;
}

// Right-aligned labels: the padding of the format is not kept, so the
// data-only lines carry the bare figures.
std::string Amount(Currency value) { return TrimI(Format("%15.2N", {value}), false, '\0'); }

}  // namespace

TqzReporteEstadisticaForm::TqzReporteEstadisticaForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = true;
  // Margins are in 1/96 inch: letter landscape is 1056 wide, and 1056 less twice 24 gives
  // kLandscapeWidth, 1008.
  layout_.Page.LeftMargin = layout_.Page.RightMargin = 24;
  layout_.Page.TopMargin = layout_.Page.BottomMargin = 36;
  layout_.LastPageFooter = true;
  layout_.FileName = "RepEstad";
  // Returns the band's index, which AddComponent needs for everything placed on that band.
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  // Called for both the title and the page header. Each call needs its own names, because
  // FindComponent must be able to tell the two sets of headings apart.
  const auto headers = [this](int b, double top, const char* code, const char* prefix) {
    layout_.AddComponent(b, ReportLabel(code, {}, 0, top, 193, 8, true));
    // A period's name ("Septiembre 2026") wraps inside its column rather
    // than running into the next one.
    for (std::size_t c = 0; c < 15; ++c) {
      LayoutComponent period = Right(ReportLabel(Slot(prefix, c), kDesigned[c], 0, top, 53, 7));
      period.WordWrap = true;
      period.AutoStretch = true;
      layout_.AddComponent(b, period);
    }
  };
  const int title = band("BandaTitulo", BandType::Title, 175);
  layout_.AddComponent(title, ReportLabel("Nombre_Empresa", {}, 0, 0, 500, 12, true));
  layout_.AddComponent(title, ReportLabel("QRRif", {}, 0, 22, 500, 8));
  layout_.AddComponent(title, ReportLabel("Titulo", "Estadisticas de Venta", 0, 59, 400, 11, true));
  const struct {
    const char* caption;
    const char* name;
    double left, top;
  } pairs[] = {{"Desde          :", "Desde", 0, 80},        {"Hasta           :", "Hasta", 0, 98},
               {"Activo            :", "Activo", 0, 116},   {"Estadística  :", "Estadistica", 420, 80},
               {"Valor             :", "Valor", 420, 98},   {"Año               :", "Ano", 420, 116}};
  for (const auto& p : pairs) {
    // The caption's name is the value's name plus "Tit", which lets QuickRepBeforePrint hide or
    // move the two together. The value starts 92 to the right, just past the 90 wide caption.
    layout_.AddComponent(title, ReportLabel(QString(p.name) + "Tit", QString::fromUtf8(p.caption), p.left, p.top, 90, 8));
    layout_.AddComponent(title, ReportLabel(p.name, {}, p.left + 92, p.top, 300, 8));
  }
  layout_.AddComponent(title, ReportSysData("Fecha", "Fecha : ", SysDataKind::Date, 830, 0, 178));
  layout_.AddComponent(title, ReportSysData("Hora", "Hora : ", SysDataKind::Time, 830, 16, 178));
  layout_.AddComponent(title, ReportSysData("Pagina", "Pág : ", SysDataKind::PageNumber, 830, 32, 178));
  headers(title, kHeaderTop, "QRCodigo", "QRPeriodo");

  const int header = band("BandaCabecera", BandType::PageHeader, 40);
  layout_.AddComponent(header, ReportLabel("Titulo2", "Estadisticas de Venta", 0, 0, 400, 9, true));
  layout_.AddComponent(header, ReportSysData("Pagina2", "Pág : ", SysDataKind::PageNumber, 830, 0, 178));
  headers(header, 20, "QrCodigoCabecera", "QRPeriodoCab");

  // The index is kept in a member because Prepare attaches the row callbacks to this band.
  detail_band_ = band("BandaDetalle", BandType::SubDetail, 15);
  LayoutComponent code = ReportLabel("Codigo", {}, 0, 1, 193, 8);
  code.Transparent = false;
  layout_.AddComponent(detail_band_, code);
  for (std::size_t c = 0; c < 15; ++c) {
    LayoutComponent value = Right(ReportLabel(Slot("QrMes", c), {}, 0, 1, 53, 8));
    value.Transparent = false;
    layout_.AddComponent(detail_band_, value);
  }
  // Gives the page footer and the summary the same line of totals under different names, so that
  // each can be filled on its own.
  const auto totals = [this](int b, const char* rule, const char* count, const char* prefix) {
    layout_.AddComponent(b, Rule(rule, 0, kLandscapeWidth));
    layout_.AddComponent(b, ReportLabel(QString(count) + "Tit", "Total registro :", 0, 4, 90, 8, true));
    layout_.AddComponent(b, ReportLabel(count, {}, 92, 4, 100, 8, true));
    for (std::size_t c = 0; c < 15; ++c)
      layout_.AddComponent(b, Right(ReportLabel(Slot(prefix, c), {}, 0, 4, 53, 8, true)));
  };
  totals(band("QRBand3", BandType::PageFooter, 20), "RuleFooter", "CuentaRegistros", "QrSubTotal");
  totals(band("SummaryBand1", BandType::Summary, 20), "RuleSummary", "TotalRegistros", "Resultado");
}

// Adapts the runner's document to the current options and settings. The results of FindComponent
// are used without a test, so every name here must exist in the constructor's layout; rename a
// component in both places.
void TqzReporteEstadisticaForm::QuickRepBeforePrint(LayoutDocument& doc, const TStatisticsColumns& columns) const {
  const TKelvoSettings& s = Settings();
  const TStatisticsReportOptions& o = Options;
  const QString code_title = o.Codigo ? QStringLiteral("Código - Descripción") : QStringLiteral("Descripción");
  doc.Page.Landscape = !columns.Portrait;
  const double band = columns.Portrait ? kPortraitWidth : kLandscapeWidth;
  for (const char* name : {"QRCodigo", "QrCodigoCabecera"}) doc.FindComponent(name)->Caption = code_title;
  for (const char* name : {"QRCodigo", "QrCodigoCabecera", "Codigo"}) doc.FindComponent(name)->Width = columns.CodeWidth;
  for (std::size_t c = 0; c < 15; ++c) {
    // These five prefixes cover both headings, the figures and both totals lines, so one column
    // lines up through the whole page.
    for (const char* prefix : {"QRPeriodo", "QRPeriodoCab", "QrMes", "QrSubTotal", "Resultado"}) {
      LayoutComponent* label = doc.FindComponent(Slot(prefix, c));
      label->Visible = columns.Enabled[c];
      label->Left = columns.Left[c];
      label->Width = columns.Width[c];
    }
  }
  for (std::size_t p = 0; p < 12; ++p) {
    const QString name = o.PeriodNames[p].empty() ? QString::fromLatin1(kDesigned[p]) : Q(o.PeriodNames[p]);
    doc.FindComponent(Slot("QRPeriodo", p))->Caption = name;
    doc.FindComponent(Slot("QRPeriodoCab", p))->Caption = name;
  }
  for (const char* rule : {"RuleFooter", "RuleSummary"}) doc.FindComponent(rule)->Width = band;
  // These fields are 178 wide, so this puts their right edge on the band's edge: left 830 in
  // landscape and 590 in portrait.
  for (const char* name : {"Fecha", "Hora", "Pagina", "Pagina2"}) doc.FindComponent(name)->Left = band - 178;
  for (auto& b : doc.Bands) {
    if (b.Name != "BandaTitulo" && b.Name != "BandaCabecera") continue;
    for (LayoutComponent& label : b.Components) {
      // The prefix "QRPeriodo" also catches the "QRPeriodoCab" names. "QrCodigoCabecera" is listed
      // apart because its second letter is lower case and the comparison is case-sensitive.
      if (!label.Name.startsWith(QStringLiteral("QRPeriodo")) && !label.Name.startsWith(QStringLiteral("QRCodigo")) &&
          label.Name != QStringLiteral("QrCodigoCabecera"))
        continue;
      // With EncabezadoStyle the headings are opaque, unframed and dark blue; without it they are
      // transparent, black and carry the "B" frame.
      label.Transparent = !s.EncabezadoStyle;
      label.Frame = s.EncabezadoStyle ? QString() : QStringLiteral("B");
      label.Font.Color = s.EncabezadoStyle ? QStringLiteral("#000080") : QStringLiteral("#000000");
    }
  }
  const auto set = [&doc](const char* name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  set("Nombre_Empresa", s.Nombre_Empresa);
  set("QRRif", s.IdentFiscal1 + " " + s.NIT + "/" + s.IdentFiscal2 + " " + s.RIF);
  set("Desde", o.CodeDesde);
  set("Hasta", o.CodeHasta);
  set("Estadistica", o.Estadistica);
  set("Valor", o.Valor);
  set("Ano", o.Ano);
  set("Activo", o.Activo);
  // Without a "from" or "to" the title moves into the free lines.
  LayoutComponent* titulo = doc.FindComponent("Titulo");
  const bool desde = !o.CodeDesde.empty(), hasta = !o.CodeHasta.empty();
  for (const char* name : {"DesdeTit", "Desde"}) doc.FindComponent(name)->Visible = desde;
  for (const char* name : {"HastaTit", "Hasta"}) doc.FindComponent(name)->Visible = hasta;
  // The lines of the range stand at 80 and 98. With neither shown, the title drops from 59 to 98.
  // With one shown, the title goes to 78 and the remaining line sits below it: "Hasta" is already
  // at 98, and "Desde" is moved to 97.
  if (!desde && !hasta) {
    titulo->Top = 98;
  } else if (!desde || !hasta) {
    titulo->Top = 78;
    if (!hasta) {
      doc.FindComponent("DesdeTit")->Top = doc.FindComponent("Desde")->Top = 97;
    }
  }
}

// Binds the callbacks to local state and runs the report before returning, since they hold
// references to those locals. NumRegistros and DataLines are reset here and hold this run's
// results afterwards.
PreparedPages TqzReporteEstadisticaForm::Prepare(const std::vector<TStatisticsMaster>& rows,
                                                 const RecordSource& records) {
  TStatisticsColumns columns;
  // Enabled has to be set before Compute, which works out the column positions and the orientation
  // used by QuickRepBeforePrint.
  columns.Enabled = TStatisticsColumns::EnabledFor(Options.Desde, Options.Hasta, Options.Promedio, Options.Actual);
  columns.Compute(kLandscapeWidth, kPortraitWidth);
  TStatisticsRows figures(Options.Year, Options.Value, Options.Desde, Options.Hasta);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::size_t next = 0;
  bool progressing = true;
  NumRegistros = 0;
  DataLines.clear();
  const auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [&](ReportRunner&) { QuickRepBeforePrint(doc, columns); };
  runner.SetNeedData(detail_band_, [&](bool& more) {
    // Steps count from 1: the first of 20 rows reports 1 of 20. Once Step answers false,
    // progressing stays false, so the report ends with the rows already printed and Step is not
    // asked again.
    if (progressing && next < rows.size() && Progress != nullptr &&
        !Progress->Step(static_cast<int64_t>(next) + 1, static_cast<int64_t>(rows.size()))) {
      progressing = false;
    }
    more = progressing && next < rows.size();
  });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool&) {
    // Consumes the row that the data callback has just announced. next must advance only here, or
    // rows would be skipped or repeated.
    const TStatisticsMaster& master = rows[next++];
    set("Codigo", Options.Codigo ? master.Codigo + "-" + master.Descripcion : master.Descripcion);
    // A row yields 17 figures, of which the 15 named by kStatisticsSlots are printed.
    const std::array<Currency, 17> values = figures.Row(records(master));
    for (std::size_t c = 0; c < 15; ++c) set(Slot("QrMes", c), Amount(values[static_cast<std::size_t>(kStatisticsSlots[c])]));
  });
  runner.SetBandAfterPrint(detail_band_, [&](LayoutBand& band, bool printed) {
    // Totals, count and text lines grow only after a row has really printed. A totals band printed
    // before that does not include it.
    if (!printed) return;
    figures.AddLastRow();
    ++NumRegistros;
    if (ActiveFileTexto) DataLines += DataLine(band);
  });
  const auto totals = [&](const char* count, const char* prefix) {
    // count and prefix are captured by value because this function outlives the call that made it;
    // the figures are read by reference, so each band shows the totals at the moment it prints.
    return [&, count, prefix](LayoutBand&, bool&) {
      set(count, std::to_string(NumRegistros));
      for (std::size_t c = 0; c < 15; ++c)
        set(Slot(prefix, c), Amount(figures.Totals()[static_cast<std::size_t>(kStatisticsSlots[c])]));
    };
  };
  runner.SetBandBeforePrint(doc.FindBand("QRBand3"), totals("CuentaRegistros", "QrSubTotal"));
  runner.SetBandBeforePrint(doc.FindBand("SummaryBand1"), totals("TotalRegistros", "Resultado"));
  return runner.Run(ReportRunner::Mode::Print);
}
