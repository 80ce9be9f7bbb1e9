/*
 * Lays a selected report table out on Letter pages and formats its figures. MakeReportSheet first
 * turns the block into plain texts and decimal counts. BuildReportLayout then measures the columns
 * and builds the bands with mostly empty components, and PrepareReportPages fills these by name
 * and runs the document, feeding it one line at a time. Because components are looked up by name,
 * the names used in building and in filling have to stay the same. ReportDataLines writes the same
 * table as tab-separated text through the same CellText, so its figures match the printed ones.
 */
#include "reports/runner/report_layout.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "engine/storage/currency.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

using namespace dll_block;

// Layout positions are in 1/96 inch, so portrait is 816 wide and landscape 1056. Margins arrive in
// inches and are multiplied by this before use.
constexpr double kUnitsPerInch = 96;
constexpr double kPortraitWidth = 8.5 * kUnitsPerInch;
constexpr double kLandscapeWidth = 11 * kUnitsPerInch;
constexpr double kCellGap = 6;  // between two columns
constexpr double kGroupIndent = 8;

QString Q(const std::string& text) { return QString::fromStdString(text); }

LayoutFont FontOf(const TReportPageSetup& setup, double size, bool bold) {
  LayoutFont font;
  font.Name = Q(setup.FontName);
  font.Size = size;
  if (bold) font.Style = QStringLiteral("B");
  return font;
}

LayoutComponent Label(const QString& name, const LayoutFont& font, double left, double top, double width,
                      double height, TextAlignment alignment = TextAlignment::Left) {
  LayoutComponent c;
  c.Name = name;
  c.Font = font;
  c.Left = left;
  c.Top = top;
  // Callers subtract gaps from column widths that may have been scaled down, so a width could
  // otherwise reach zero or below.
  c.Width = std::max(width, 1.0);
  c.Height = height;
  c.Alignment = alignment;
  return c;
}

// The column edges on the body's width: the columns' natural widths (their
// characters or title, whichever is wider), landscape when portrait is too
// narrow, all narrowed alike when even landscape is.
struct TColumnPlan {
  // Left and Width run parallel to the table's columns; Body is the room between the margins.
  std::vector<double> Left, Width;
  bool Landscape = false;
  double Body = 0;
};

// Margins of half an inch on each side leave a body of 720 in portrait and 960 in landscape.
// Columns that add up to 800 turn the page and keep their widths; columns that add up to 1200 turn
// it too and are then scaled by 0.8.
TColumnPlan PlanColumns(const TReportTable& table, const TReportPageSetup& setup, const LayoutFont& font,
                        const LayoutFont& header, const TextMeasurer& measurer) {
  TColumnPlan plan;
  std::vector<double> natural;
  double total = 0;
  // A column's character count is measured in widths of "0" in the detail font, so a text of wider
  // letters can still exceed its column and is cut when printed.
  const double digit = measurer.TextWidth(font, QStringLiteral("0"));
  for (const TReportColumn& column : table.Columns) {
    const double width = std::max(digit * std::max(column.Characters, 1),
                                  measurer.TextWidth(header, Q(column.Title))) + kCellGap;
    natural.push_back(width);
    total += width;
  }
  const double margins = (setup.LeftMargin + setup.RightMargin) * kUnitsPerInch;
  plan.Body = kPortraitWidth - margins;
  if (total > plan.Body) {
    plan.Landscape = true;
    plan.Body = kLandscapeWidth - margins;
  }
  // Columns are only ever narrowed: when they need less than the body, the rest stays blank on the
  // right.
  const double scale = total > plan.Body ? plan.Body / total : 1.0;
  double left = 0;
  for (const double width : natural) {
    plan.Left.push_back(left);
    plan.Width.push_back(width * scale);
    left += width * scale;
  }
  return plan;
}

// The longest start of `text` that fits `width` in `font`: a cell never
// runs into the next column.
QString CutToWidth(const TextMeasurer& measurer, const LayoutFont& font, const QString& text, double width) {
  if (measurer.TextWidth(font, text) <= width) return text;
  // Binary search in which the first `fits` characters are taken to fit and the first `over` are
  // known not to. It ends when the two are neighbours, and gives an empty text when not even one
  // character fits. It relies on the width growing with the length.
  qsizetype fits = 0, over = text.size();
  while (over - fits > 1) {
    const qsizetype middle = (fits + over) / 2;
    if (measurer.TextWidth(font, text.left(middle)) <= width) fits = middle;
    else over = middle;
  }
  return text.left(fits);
}

// Level "Departamento" with key "01" and description "Ropa" gives "Departamento: 01 Ropa". The
// line's Level indexes both the row's groups and the table's level names, so the two must have the
// same order.
std::string GroupHeaderText(const TReportTable& table, const TReportLine& line) {
  const TReportGroupKey& key = line.Row->Groups[static_cast<std::size_t>(line.Level)];
  std::string text = table.GroupLevels[static_cast<std::size_t>(line.Level)] + ": " + key.Key;
  if (!key.Description.empty()) text += " " + key.Description;
  return text;
}

std::string FooterText(const TReportTable& table, const TReportLine& line) {
  std::string text;
  // The grand total belongs to no group, so the line's row and level are read only for a group
  // footer, which comes out as "Total 01 Ropa  Registros: 12".
  if (line.LineKind == TReportLine::Kind::Summary) {
    text = "Total general";
  } else {
    const TReportGroupKey& key = line.Row->Groups[static_cast<std::size_t>(line.Level)];
    text = "Total " + (key.Description.empty() ? key.Key : key.Key + " " + key.Description);
  }
  (void)table;
  return text + "  Registros: " + std::to_string(line.Count);
}

}  // namespace

// The result is the number that ReadReportPageSetup takes. Two libraries have two numbers each:
// QZDLL02.DLL gives 20 for codes 80 to 82 and 2 for the others, while QZDLL06.DLL decides by a
// flag of the block and not by the code. A name not listed gives 0.
int MarginsFileNumber(std::string_view library, int32_t code, const TReportBlock& block) {
  const std::string name = AnsiUpperCase(library);
  if (name == "QZDLL01.DLL") return 1;
  if (name == "QZDLL02.DLL") return code >= 80 && code <= 82 ? 20 : 2;
  if (name == "QZDLL03.DLL") return 5;
  if (name == "QZDLL04.DLL") return 6;
  if (name == "QZDLL05.DLL") return 7;
  if (name == "QZDLL06.DLL") return block.Flag(Dll_SinExistencia) ? 3 : 4;
  if (name == "QZDLL09.DLL") return 8;
  if (name == "QZDLL10.DLL") return 9;
  return 0;
}

TReportPageSetup ReadReportPageSetup(const std::string& folder, int number) {
  return TReportPageSetup(ReadReportMargins(folder, number));
}

// Copies what the pages need out of the block, so laying out works from the sheet without reading
// the block again.
TReportSheet MakeReportSheet(const TReportBlock& b, std::vector<std::string> parameters,
                             const std::optional<TReportDates>& dates, const QDateTime& now) {
  TReportSheet sheet;
  sheet.Company = b.Text(Dll_Nombre_Empresa);
  sheet.Address1 = b.Text(Dll_Direccion);
  sheet.Address2 = b.Text(Dll_Direccion2);
  sheet.Phones = b.Text(Dll_Telefonos);
  // The company's window captions its NIT with the first fiscal caption
  // and its RIF with the second ("N.I.T." and "R.I.F." out of the box):
  // each number prints after its own.
  const std::string nit_caption = Q(b.Text(Dll_IdentFiscal1)).trimmed().toStdString();
  const std::string rif_caption = Q(b.Text(Dll_IdentFiscal2)).trimmed().toStdString();
  const std::string rif = b.Text(Dll_RIF);
  const std::string nit = b.Text(Dll_NIT);
  // An empty number drops its caption as well, and an empty caption falls back to the fixed one.
  // With both numbers present the line reads "R.I.F. 123   N.I.T. 456"; the three spaces are added
  // only when something stands before them.
  if (!rif.empty()) sheet.FiscalLine = (rif_caption.empty() ? "R.I.F." : rif_caption) + " " + rif;
  if (!nit.empty()) {
    if (!sheet.FiscalLine.empty()) sheet.FiscalLine += "   ";
    sheet.FiscalLine += (nit_caption.empty() ? "N.I.T." : nit_caption) + " " + nit;
  }
  sheet.Title = b.Text(Dll_TitleReport);
  const std::string time = now.time().toString(QStringLiteral("hh:mm:ss")).toStdString();
  const std::string user = b.Text(Dll_ActiveUserName);
  // The date is the block's own text while the time comes from `now`; the courtesy line below
  // takes both from `now`, so the two dates can differ.
  sheet.Emitido = "Emitido: " + b.Text(Dll_FechaSistema) + " " + time;
  sheet.Usuario = "Usuario: " + user;
  sheet.Parameters = std::move(parameters);
  if (dates) sheet.Dates = "Desde " + dates->DesdeText + " Hasta " + dates->HastaText;
  if (b.Flag(Dll_EsCortesia)) {
    sheet.Courtesy = "Impreso el " + now.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString() + " " + time +
                     " por " + user;
  }
  sheet.BoldHeaders = b.Flag(Dll_EncabezadoStyle);
  // The block can hold any integer here: 7 becomes 4 and -1 becomes 0, the same bounds
  // FormatReportNumber applies.
  sheet.AmountDecimals = std::clamp(b.Integer(Dll_DecimalAllowMto), 0, 4);
  sheet.QuantityDecimals = std::clamp(b.Integer(Dll_DecimalAllowCtd), 0, 4);
  return sheet;
}

std::string FormatReportNumber(Currency value, int decimals) {
  const TFormatSettings& format = FormatSettings();
  std::string plain = value.ToFixedString(std::clamp(decimals, 0, 4), format.DecimalSeparator);
  // The sign is taken off before grouping so that only digits are counted, and put back at the
  // end. With comma and point as separators and two decimals, -1234567.5 becomes "1234567.50",
  // then "1,234,567" and ".50", then "-1,234,567.50".
  const bool negative = !plain.empty() && plain[0] == '-';
  if (negative) plain.erase(0, 1);
  // Without decimals there is no separator to find: the whole text is then the integer part and
  // the fraction stays empty.
  const std::size_t point = plain.find(format.DecimalSeparator);
  std::string whole = plain.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : plain.substr(point);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever the digits still to come are a multiple of three: for 1234567
    // that is before the 2 and before the 5. The test on i keeps 123456 from starting with one.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += format.ThousandSeparator;
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + fraction;
}

std::string CellText(const TReportColumn& column, const TReportCell& cell, const TReportSheet& sheet) {
  // A number cell given a text prints it ("—" for a stock that is not kept).
  if (column.Kind != TReportColumnKind::Text && !cell.Text.empty()) return cell.Text;
  // Amounts and quantities follow the sheet's decimals, while percentages always show two and
  // integers none.
  switch (column.Kind) {
    case TReportColumnKind::Text: return cell.Text;
    case TReportColumnKind::Amount: return FormatReportNumber(cell.Value, sheet.AmountDecimals);
    case TReportColumnKind::Quantity: return FormatReportNumber(cell.Value, sheet.QuantityDecimals);
    case TReportColumnKind::Percent: return FormatReportNumber(cell.Value, 2);
    case TReportColumnKind::Integer: return FormatReportNumber(cell.Value, 0);
    case TReportColumnKind::UnitAmount: return FormatReportNumber(cell.Value, sheet.AmountDecimals);
    case TReportColumnKind::UnitQuantity: return FormatReportNumber(cell.Value, sheet.QuantityDecimals);
  }
  return {};
}

// Builds the structure only: apart from the fixed captions and the column titles, the texts are
// left for PrepareReportPages. The band numbers it returns let the caller attach its handlers.
TReportLayout BuildReportLayout(const TReportTable& table, const TReportSheet& sheet, const TReportPageSetup& setup,
                                const TextMeasurer& measurer) {
  TReportLayout out;
  LayoutDocument& doc = out.Document;
  const LayoutFont detail = FontOf(setup, setup.FontSize, false);
  const LayoutFont bold = FontOf(setup, setup.FontSize, true);
  const LayoutFont heading = FontOf(setup, setup.FontSize + 2, true);
  // Chosen before the columns are planned, because a title has to be measured in the font it
  // prints in; bold titles can widen a column.
  const LayoutFont column_titles = sheet.BoldHeaders ? bold : detail;
  const TColumnPlan plan = PlanColumns(table, setup, detail, column_titles, measurer);

  doc.FileName = Q(sheet.Title);
  doc.Font = detail;
  doc.Page.Paper = PaperSize::Letter;
  doc.Page.Landscape = plan.Landscape;
  doc.Page.TopMargin = setup.TopMargin * kUnitsPerInch;
  doc.Page.LeftMargin = setup.LeftMargin * kUnitsPerInch;
  doc.Page.RightMargin = setup.RightMargin * kUnitsPerInch;
  doc.Page.BottomMargin = setup.BottomMargin * kUnitsPerInch;
  doc.LastPageFooter = true;
  // The measured height is rounded up and given one spare unit: 14.2 becomes 16.
  const double line = std::ceil(measurer.LineHeight(detail)) + 1;
  const double heading_line = std::ceil(measurer.LineHeight(heading)) + 1;
  const double body = plan.Body;

  // Pages after the sheet.
  const int header = doc.AddBand(LayoutBand{QStringLiteral("Encabezado"), BandType::PageHeader, 0,
                                            3 * heading_line + 4, false, {}, {}});
  // Company and page count share the first line at 70 and 30 percent of the body, so their boxes
  // do not overlap.
  doc.AddComponent(header, Label(QStringLiteral("CabEmpresa"), heading, 0, 0, body * 0.7, heading_line));
  LayoutComponent page = Label(QStringLiteral("CabPagina"), heading, body * 0.7, 0, body * 0.3, heading_line,
                               TextAlignment::Right);
  page.Class = ComponentClass::SysData;
  page.Data = SysDataKind::PageOfCount;
  page.Caption = QStringLiteral("Página ");
  doc.AddComponent(header, page);
  doc.AddComponent(header, Label(QStringLiteral("CabTitulo"), heading, 0, heading_line, body, heading_line));
  doc.AddComponent(header, Label(QStringLiteral("CabFechas"), heading, 0, 2 * heading_line, body, heading_line));

  // Page 1: the parameter sheet, a band of its own that the lines never
  // share a page with.
  out.SheetBand = doc.AddBand(LayoutBand{QStringLiteral("Hoja"), BandType::Detail, 0, 200, false, {}, {}});
  // PrepareReportPages fills Nombre_Empresa, Direccion01, Direccion02 and Telefonos, none of which
  // is added below, so this heading has to bring them.
  AddCompanyHeading(doc, out.SheetBand, body * 0.8);
  const double big = setup.FontSize + 4;
  doc.AddComponent(out.SheetBand, ReportLabel(QStringLiteral("Identificacion"), {}, 0, 72, body, 9));
  doc.AddComponent(out.SheetBand, ReportLabel(QStringLiteral("Titulo"), {}, 0, 96, body, big, true));
  doc.AddComponent(out.SheetBand, ReportLabel(QStringLiteral("Emitido"), {}, 0, 124, body, 9));
  doc.AddComponent(out.SheetBand, ReportLabel(QStringLiteral("Usuario"), {}, 0, 142, body, 9));
  doc.AddComponent(out.SheetBand,
                   ReportLabel(QStringLiteral("ParametrosTitulo"), QStringLiteral("Parámetros del reporte"), 0, 166,
                               body, 9, true));
  // The number and length of the parameter lines vary by run, so this is a memo that wraps and
  // stretches from its starting height of 9.
  LayoutComponent parameters = ReportLabel(QStringLiteral("Parametros"), {}, 0, 184, body, 9);
  parameters.Class = ComponentClass::Memo;
  parameters.AutoStretch = true;
  parameters.WordWrap = true;
  doc.AddComponent(out.SheetBand, parameters);

  out.ColumnHeaderBand =
      doc.AddBand(LayoutBand{QStringLiteral("Columnas"), BandType::ColumnHeader, 0, line + 3, false, {}, {}});
  for (std::size_t c = 0; c < table.Columns.size(); ++c) {
    LayoutComponent title =
        Label(QStringLiteral("Columna%1").arg(c), column_titles, plan.Left[c], 0, plan.Width[c] - 2, line,
              table.Columns[c].Numeric() ? TextAlignment::Right : TextAlignment::Left);
    // The limit works out as the column's width less the gap: a column of 60 has a title box of 58
    // and a text of at most 54. Detail texts are cut by the same sum.
    title.Caption = CutToWidth(measurer, column_titles, Q(table.Columns[c].Title), title.Width - kCellGap + 2);
    title.Frame = QStringLiteral("B");
    doc.AddComponent(out.ColumnHeaderBand, title);
  }

  // One band for every line kind: the line's kind shows the components it
  // uses and hides the others.
  out.LineBand = doc.AddBand(LayoutBand{QStringLiteral("Lineas"), BandType::SubDetail, 0, line, false, {}, {}});
  // The group caption, the total caption and the cells lie over each other on this band; the
  // handler in PrepareReportPages keeps those of other line kinds hidden.
  doc.AddComponent(out.LineBand, Label(QStringLiteral("Grupo"), bold, 0, 0, body, line));
  // Starting from the full body, a table without summed columns gives the footer caption the whole
  // width less 4. With the first summed column at 300 the caption gets 296, and it keeps at least
  // 40 when that column stands at the left edge.
  double first_sum = body;
  for (std::size_t c = 0; c < table.Columns.size(); ++c) {
    if (table.Columns[c].Summed()) {
      first_sum = std::min(first_sum, plan.Left[c]);
    }
  }
  // A footer's caption wraps in the room before the first summed column.
  LayoutComponent total = Label(QStringLiteral("Total"), bold, 0, 0, std::max(first_sum - 4, 40.0), line);
  total.WordWrap = true;
  total.AutoStretch = true;
  doc.AddComponent(out.LineBand, total);
  for (std::size_t c = 0; c < table.Columns.size(); ++c) {
    doc.AddComponent(out.LineBand,
                     Label(QStringLiteral("Celda%1").arg(c), detail, plan.Left[c], 0, plan.Width[c] - 2, line,
                           table.Columns[c].Numeric() ? TextAlignment::Right : TextAlignment::Left));
  }

  if (!sheet.Courtesy.empty()) {
    const int footer =
        doc.AddBand(LayoutBand{QStringLiteral("Pie"), BandType::PageFooter, 0, line + 2, false, {}, {}});
    doc.AddComponent(footer, Label(QStringLiteral("Cortesia"), detail, 0, 2, body, line));
  }
  return out;
}

// The handlers set below capture the lines, the table, the sheet and the local variables by
// reference, so all of these must live until Run returns, as they do here. Changes to the
// document's structure, such as the logo, come before it is moved into the runner.
PreparedPages PrepareReportPages(const TReportTable& table, const TReportSheet& sheet,
                                 const TReportPageSetup& setup, const TextMeasurer& measurer, const QDateTime& now,
                                 const std::function<bool()>& cancelled) {
  TReportLayout built = BuildReportLayout(table, sheet, setup, measurer);
  if (!setup.HideLogo) {
    // The logo is the company's picture when it asks for one; a company
    // table that cannot be read leaves the heading without it.
    bool done = false;
    LayoutDocument& d = built.Document;
    try {
      AlinearTitulos(done, d);
    } catch (const std::exception&) {
    }
  }
  const std::vector<TReportLine> lines = ReportLines(table);
  ReportRunner runner(std::move(built.Document), measurer);
  runner.SetNow(now);
  // The layout was moved into the runner, so from here on the document is reached through the
  // runner; `built` is still good for its band numbers.
  LayoutDocument& doc = runner.Document();
  auto component = [&doc](const QString& name) { return doc.FindComponent(name); };
  // The component is used without asking whether it exists, so each name passed here must be one
  // the layout adds. Rename it in both places.
  auto set = [&component](const QString& name, const std::string& text) { component(name)->Caption = Q(text); };

  set(QStringLiteral("CabEmpresa"), sheet.Company);
  set(QStringLiteral("CabTitulo"), sheet.Title);
  set(QStringLiteral("CabFechas"), sheet.Dates);
  set(QStringLiteral("Nombre_Empresa"), sheet.Company);
  set(QStringLiteral("Direccion01"), sheet.Address1);
  set(QStringLiteral("Direccion02"), sheet.Address2);
  set(QStringLiteral("Telefonos"), sheet.Phones);
  set(QStringLiteral("Identificacion"), sheet.FiscalLine);
  set(QStringLiteral("Titulo"), sheet.Title);
  set(QStringLiteral("Emitido"), sheet.Emitido);
  set(QStringLiteral("Usuario"), sheet.Usuario);
  {
    QStringList parameters;
    for (const std::string& text : sheet.Parameters) parameters << Q(text);
    component(QStringLiteral("Parametros"))->Lines = parameters;
  }
  // The footer band is built only for a sheet with a courtesy text, so this component may be
  // absent.
  if (LayoutComponent* courtesy = component(QStringLiteral("Cortesia"))) courtesy->Caption = Q(sheet.Courtesy);

  // Page 1 is the parameter sheet, so column titles start on page 2.
  runner.SetBandBeforePrint(built.ColumnHeaderBand,
                            [&runner](LayoutBand&, bool& print) { print = runner.PageNumber() > 1; });

  LayoutComponent* group = component(QStringLiteral("Grupo"));
  LayoutComponent* total = component(QStringLiteral("Total"));
  std::vector<LayoutComponent*> cells;
  // Looked up once, in column order, so that the line handler can index cells and columns together
  // without searching by name for each line.
  for (std::size_t c = 0; c < table.Columns.size(); ++c) cells.push_back(component(QStringLiteral("Celda%1").arg(c)));

  std::size_t next = 0;
  // This only asks whether a line is left; the before-print handler takes the line and advances
  // `next`. The two have to alternate, and a table that yields no lines prints none.
  runner.SetNeedData(built.LineBand, [&next, &lines](bool& more) { more = next < lines.size(); });
  // The components' look changes only where the line's kind does.
  std::optional<TReportLine::Kind> shown;
  runner.SetBandBeforePrint(built.LineBand, [&](LayoutBand&, bool&) {
    // The first line opens page 2 and leaves the sheet alone on page 1; from then on the page
    // number is above 1 and the test fails.
    if (runner.PageNumber() == 1) runner.NewPage();
    const TReportLine& line = lines[next++];
    const bool is_header = line.LineKind == TReportLine::Kind::GroupHeader;
    const bool is_total = line.LineKind == TReportLine::Kind::GroupFooter || line.LineKind == TReportLine::Kind::Summary;
    const bool is_detail = line.LineKind == TReportLine::Kind::Detail;
    // `shown` starts empty and so differs from any kind, which makes the first line set the look.
    // A run of detail lines then skips this block.
    if (shown != line.LineKind) {
      shown = line.LineKind;
      group->Visible = is_header;
      total->Visible = is_total;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        LayoutComponent& cell = *cells[c];
        // On a total line only the summed columns show, in bold under a top rule, which leaves the
        // room to their left for the caption.
        cell.Visible = is_detail || (is_total && table.Columns[c].Summed());
        cell.Font.Style = is_detail ? QString() : QStringLiteral("B");
        cell.Frame = is_detail ? QString() : QStringLiteral("T");
      }
    }
    if (is_header) {
      // Each level moves the caption 8 units to the right: level 0 starts at the edge, level 2 at
      // 16.
      group->Left = kGroupIndent * line.Level;
      group->Caption = Q(GroupHeaderText(table, line));
    }
    if (is_total) total->Caption = Q(FooterText(table, line));
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const TReportColumn& column = table.Columns[c];
      if (is_detail) {
        // The cell's font was already set for this kind above, so a text is measured in the font
        // it prints in.
        const TReportCell& value = line.Row->Cells[c];
        // Texts stop short of the next column; figures keep every digit.
        cells[c]->Caption = column.Kind == TReportColumnKind::Text
                                ? CutToWidth(measurer, cells[c]->Font, Q(value.Text), cells[c]->Width - kCellGap + 2)
                                : Q(CellText(column, value, sheet));
      } else if (is_total && column.Summed()) {
        // The sum goes into a cell with an empty text, because CellText would print a text in
        // place of the value.
        cells[c]->Caption = Q(CellText(column, TReportCell{{}, line.Sums[c]}, sheet));
      }
    }
  });
  // An empty function means the run cannot be stopped from here, and calling it would throw. The
  // progress figure is ignored; each progress call only asks about the stop.
  if (cancelled) {
    runner.OnProgress = [&runner, &cancelled](int) {
      if (cancelled()) runner.Cancel();
    };
  }
  return runner.Run(ReportRunner::Mode::Preview);
}

// Writes the titles and then the detail rows, without group captions or totals. A tab follows each
// cell, the last one included, so two columns give two tabs before the line end.
QByteArray ReportDataLines(const TReportTable& table, const TReportSheet& sheet) {
  std::string out;
  for (const TReportColumn& column : table.Columns) out += column.Title + "\t";
  out += "\r\n";
  for (const TReportRow& row : table.Rows) {
    if (!row.Detail) continue;
    for (std::size_t c = 0; c < table.Columns.size(); ++c) out += CellText(table.Columns[c], row.Cells[c], sheet) + "\t";
    out += "\r\n";
  }
  // The text is gathered in UTF-8 and converted once at the end, so titles, texts and separators
  // all pass through the same conversion.
  return QByteArray::fromStdString(Utf8ToWin1252(out));
}
