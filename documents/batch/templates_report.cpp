/*
 * Builds, previews and prints the sales templates report. TemplateReportEntries turns template
 * codes into plain entries with their prices worked out; the form lays out the page once in its
 * constructor and fills it on each Prepare. The run pulls its data: the need-data callbacks
 * advance the current template and line, and the before-print callbacks copy them into captions.
 * The constructor and Prepare are therefore tied together by component names and column order.
 * Entries, ReportTitle and the Check options must be set before Prepare.
 */
#include "documents/batch/templates_report.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "documents/batch/template_levels.h"
#include "printing/windows/report_library.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"

namespace {

constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch
constexpr double kCode = 90, kDescription = 250, kStatus = 60, kPrice = 89, kGap = 2;

// "%16." + the amount decimals + "N", trimmed.
QString Money(Currency value) {
  // Format pads the number to 16 characters, so the padding is trimmed off and the right-aligned
  // label does the aligning.
  return Q(TrimI(Format("%16." + std::to_string(Settings().DecimalAllowMto) + "N", {value}), false, '\0'));
}

QString PlainNumber(Currency value) { return Q(value.ToPlainString()); }

}  // namespace

std::vector<TTemplateReportEntry> TemplateReportEntries(TTemplateStore& store, const std::vector<std::string>& codes,
                                                        const TTemplatePrices& prices, ITemplatePriceSource& source) {
  std::vector<TTemplateReportEntry> out;
  for (const std::string& code : codes) {
    const std::optional<TTemplateHeader> header = store.Header(code);
    // A code whose template is gone yields no entry, so the report's item count covers the
    // templates actually found.
    if (!header) continue;
    const bool manual = header->TipoUpdate == 1;
    const std::vector<TStoredTemplateLine> stored = store.Lines(code);
    TTemplateReportEntry entry;
    entry.Codigo = header->Codigo;
    entry.Descripcion = header->Descripcion;
    entry.Status = header->Status ? "Activa" : "Inactiva";
    // As the template list holds them.
    entry.Precios = manual ? header->Costos : prices.LoadPreciosActuales(stored, source);
    for (const TStoredTemplateLine& row : stored) {
      TTemplateReportLine line;
      line.Codigo = row.Producto;
      line.Cantidad = row.Cantidad;
      // A product that is gone leaves the line with its code and quantity but no description or
      // prices, even in a manual template that has a stored set.
      if (const std::optional<TTemplateProduct> product = source.Product(row.Producto)) {
        line.Descripcion = product->Descripcion;
        line.Precios = manual ? std::optional<TPriceSet>(row.Costos) : prices.LoadPreciosParte(row, source);
      }
      entry.Lineas.push_back(std::move(line));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

TqzPlantillaVentasReportForm::TqzPlantillaVentasReportForm(const TextMeasurer& measurer)
    : measurer_(measurer), levels_(NamedPriceLevels()) {
  // Levels without a name get no column. Of the six levels, four or more named ones put the report
  // on landscape, three or fewer on portrait.
  const int blanked = kPriceLevels - static_cast<int>(levels_.size());
  const double freed = blanked * (kPrice + kGap);
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = blanked < 3;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "Plantillas";
  const double width = layout_.Page.SheetWidth() - 2 * kMargin;
  // Fewer than three blanked: the description takes their room.
  const double description = kDescription + (blanked < 3 ? freed : 0);
  // On landscape the total width stays the same. Six columns give 90 + 250 + 60 + 5 * 91 + 89 =
  // 944; four free 182 for the description, and 90 + 432 + 60 + 3 * 91 + 89 is 944 again. Three
  // columns on portrait take 671. Prices start at the fourth entry, hence left[3 + i] below.
  std::vector<double> left;  // code, description, status, then the price columns
  left.push_back(0);
  left.push_back(kCode);
  left.push_back(kCode + description);
  for (size_t i = 0; i < levels_.size(); ++i) left.push_back(kCode + description + kStatus + i * (kPrice + kGap));
  const double right = left.back() + kPrice;

  auto band = [this](const char* name, BandType type, double height, const char* master = "") {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
  };
  auto money = [](LayoutComponent c) {
    c.Alignment = TextAlignment::Right;
    return c;
  };
  // Puts the same heading row into two bands, the title and the page header. The prefix keeps
  // their component names apart, because Prepare sets the captions by name.
  auto titles = [&](int into, const QString& prefix, double top) {
    const double widths[3] = {kCode, description, kStatus};
    for (int i = 0; i < 3; ++i) {
      LayoutComponent c = ReportLabel(prefix + QString::number(i), {}, left[i], top, widths[i] - kGap, 9, true);
      c.Frame = "B";
      layout_.AddComponent(into, c);
    }
    for (size_t i = 0; i < levels_.size(); ++i) {
      LayoutComponent c = money(ReportLabel(prefix + "P" + QString::number(i),
                                            Q(" " + PriceLevelName(levels_[i])), left[3 + i], top, kPrice, 9, true));
      c.Frame = "B";
      layout_.AddComponent(into, c);
    }
  };
  const int title = band("TitleBand1", BandType::Title, 150);
  // Leaves 190 on the right for the date and page labels, which start at width - 180.
  const double heading = std::min(530.0, width - 190);
  AddCompanyHeading(layout_, title, heading);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", width - 180, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, width - 120, 0, 120));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, width - 180, 18, 180));
  layout_.AddComponent(title, ReportLabel("LabelIdentFiscal", {}, 0, 72, heading));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", {}, 0, 92, width, 12, true));
  layout_.AddComponent(title, ReportLabel("QRLabelSubTitulo", {}, 0, 110, width));
  titles(title, "Title", 130);

  const int header = band("PageHeaderBand1", BandType::PageHeader, 40);
  layout_.AddComponent(header, ReportSysData("QRSysPagina", "Pág : ", SysDataKind::PageNumber, width - 180, 0, 180));
  titles(header, "TitleCopia", 18);

  template_band_ = band("DetailBand1", BandType::SubDetail, 20);
  layout_.AddComponent(template_band_, ReportLabel("EditCode", {}, left[0], 2, kCode - kGap, 9, true));
  layout_.AddComponent(template_band_, ReportLabel("EditDescripcion", {}, left[1], 2, description - kGap, 9, true));
  layout_.AddComponent(template_band_, ReportLabel("EditStatus", {}, left[2], 2, kStatus - kGap, 9, true));
  // Columns are numbered by position, not by price level: if levels 0, 2 and 5 are the named ones,
  // EditPrecio1 shows level 2. Prepare goes through levels_ to get from one to the other.
  for (size_t i = 0; i < levels_.size(); ++i)
    layout_.AddComponent(template_band_,
                         money(ReportLabel("EditPrecio" + QString::number(i), {}, left[3 + i], 2, kPrice, 9, true)));

  line_band_ = band("DetailLineas", BandType::SubDetail, 18, "DetailBand1");
  layout_.AddComponent(line_band_, ReportLabel("LineaCode", {}, left[0] + 8, 2, kCode - 8 - kGap));
  layout_.AddComponent(line_band_, ReportLabel("LineaDescripcion", {}, left[1], 2, description - kGap));
  layout_.AddComponent(line_band_, money(ReportLabel("LineaCantidad", {}, left[2], 2, kStatus - kGap)));
  for (size_t i = 0; i < levels_.size(); ++i)
    layout_.AddComponent(line_band_,
                         money(ReportLabel("LineaPrecio" + QString::number(i), {}, left[3 + i], 2, kPrice)));

  separator_band_ = band("SeparadorLineas", BandType::GroupFooter, 8, "DetailLineas");
  LayoutComponent rule;
  rule.Name = "LineaSeparador";
  rule.Class = ComponentClass::Shape;
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Left = 0;
  rule.Top = 3;
  rule.Width = right;
  rule.Height = 2;
  layout_.AddComponent(separator_band_, rule);

  const int summary = band("SummaryBand1", BandType::Summary, 26);
  layout_.AddComponent(summary, ReportLabel("LabelTotal", {}, 0, 6, 300, 9, true));
  const int footer = band("PageFooterBand1", BandType::PageFooter, 22);
  layout_.AddComponent(footer, ReportLabel("LabelTotalPie", {}, 0, 4, 300));
  layout_.LastPageFooter = true;
}

PreparedPages TqzPlantillaVentasReportForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // The component found is used directly, so each name must exist in the layout; a label renamed
  // in the constructor has to be renamed here too.
  auto set = [&doc](const QString& name, const QString& text) { doc.FindComponent(name)->Caption = text; };
  size_t next_entry = 0, next_line = 0;
  const TTemplateReportEntry* entry = nullptr;
  const TTemplateReportLine* line = nullptr;
  auto items = [this] { return QString::number(Printed) + " Items."; };
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    // Printed is a member and would carry over the count of an earlier run; PreviewTemplatesReport
    // prepares the same form again when the user prints.
    Printed = 0;
    next_entry = 0;
    set("Nombre_Empresa", Q(s.Nombre_Empresa));
    set("Direccion01", Q(s.Direccion01));
    set("Direccion02", Q(s.Direccion02));
    set("Telefonos", Q(s.Telefonos));
    set("LabelIdentFiscal", Q(s.IdentFiscal1 + " " + s.NIT + "/" + s.IdentFiscal2 + " " + s.RIF));
    set("LabelFecha", Q(s.FechaSistema));
    set("QRLabelTitulo", Q(ReportTitle));
    set("QRLabelSubTitulo", Q(ReportTitle));
    // Lines show their quantity under the templates' status column, so the title names both when
    // details are on.
    const QString status = CheckDetalle ? " St/Ctd" : " Status";
    for (const QString& prefix : {QStringLiteral("Title"), QStringLiteral("TitleCopia")}) {
      set(prefix + "0", "Código");
      set(prefix + "1", "Descripción");
      set(prefix + "2", status);
    }
    set("LabelTotal", items());
    set("LabelTotalPie", items());
  };
  runner.SetNeedData(template_band_, [&](bool& more) {
    // entry points into Entries, so that vector must not change during the run. Resetting
    // next_line makes each template's lines start from its first.
    entry = next_entry < Entries.size() ? &Entries[next_entry++] : nullptr;
    next_line = 0;
    more = entry != nullptr;
  });
  runner.SetBandBeforePrint(template_band_, [&](LayoutBand&, bool& print) {
    print = entry != nullptr;
    if (!print) return;
    // Printed still counts the templates before this one, so the first does not leave an empty
    // page ahead of it.
    if (CheckDetalle && CheckPagina && Printed > 0) runner.NewPage();
    set("EditCode", Q(entry->Codigo));
    set("EditDescripcion", Q(entry->Descripcion));
    set("EditStatus", Q(entry->Status));
    for (size_t i = 0; i < levels_.size(); ++i)
      set("EditPrecio" + QString::number(i), Money(entry->Precios[static_cast<size_t>(levels_[i])].TotalPrecio));
    // Counted when a template prints, not when it is read, and the captions follow at once so that
    // they hold the count so far.
    ++Printed;
    set("LabelTotal", items());
    set("LabelTotalPie", items());
  });
  runner.SetNeedData(line_band_, [&](bool& more) {
    // The index moves on as the row is taken, and a null line ends the template's details; with
    // CheckDetalle off that happens at once.
    line = CheckDetalle && entry != nullptr && next_line < entry->Lineas.size() ? &entry->Lineas[next_line++]
                                                                               : nullptr;
    more = line != nullptr;
  });
  runner.SetBandBeforePrint(line_band_, [&](LayoutBand&, bool& print) {
    print = line != nullptr;
    if (!print) return;
    set("LineaCode", Q(line->Codigo));
    set("LineaDescripcion", Q(line->Descripcion));
    set("LineaCantidad", PlainNumber(line->Cantidad));
    // The set is per unit, so a cell is the unit total times the quantity: 12.50 with 3 units
    // prints 37.50. A line without prices gets blank cells, which tells it from a price of zero.
    for (size_t i = 0; i < levels_.size(); ++i)
      set("LineaPrecio" + QString::number(i),
          line->Precios ? Money((*line->Precios)[static_cast<size_t>(levels_[i])].TotalPrecio * line->Cantidad)
                        : QString());
  });
  runner.SetBandBeforePrint(separator_band_, [&](LayoutBand&, bool& print) {
    print = CheckDetalle && entry != nullptr && !entry->Lineas.empty();
  });
  return runner.Run(ReportRunner::Mode::Print);
}

bool PreviewTemplatesReport(TqzPlantillaVentasReportForm& report) {
  const PreparedPages pages = report.Prepare();
  const QString title = Q(report.ReportTitle);
  // The print callback prepares the pages again instead of sending the previewed ones. It holds
  // the form by reference, so the form must outlive the callback, while the title is copied.
  return ShowPreview(pages, title, true, [&report, title] {
    TPrinterCatalogue::Shared().PrintPages(report.Prepare(), QString(), title, 1, 0, 0);
  });
}
