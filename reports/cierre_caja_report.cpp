/*
 * Lays out the cash count's cut as a banded A4 document and runs it into prepared pages. The
 * constructor builds the fixed skeleton with placeholder labels, and later steps look those labels
 * up by name to fill, move or hide them. Prepare first places the currency totals in the layout,
 * then builds a runner from it, hooks the callbacks that feed the three lists and runs it. Three
 * counters local to Prepare tie those callbacks together: each row moves its list's counter on,
 * and the spacer bands read it. The public options have to be set before Prepare, which is when
 * they are read.
 */
#include "reports/cierre_caja_report.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

// Positions and sizes are in 96ths of an inch, which is how 10 mm comes to 37.8 (10 / 25.4 × 96).
constexpr double kMargin = 37.8;  // 10 mm
constexpr double kWidth = 718;
constexpr double kRow = 19;
// The distance between block tops as first laid out. A block without amounts gives back exactly
// this much footer height in PrepareBandaTotales.
constexpr double kBlock = 170;
// The position here is the currency index used with ArrayCorte, Total and GetMoneda, so the order
// cannot change on its own.
const char* const kBlocks[3] = {"Bol", "Dol", "Pes"};
const char* const kFilas[6] = {"Apertura :", "Entradas :", "Salidas :", "Movimientos :", "Cambio (Vuelto) :",
                               "Totales :"};

// Builds the key shared by the constructor and PrepareBandaTotales: block 0, row 0 with "LTit"
// gives "LTitBol0". Row 0 is the block's heading, and rows 1 to 6 follow kFilas.
QString Name(const char* prefix, int block, int row) {
  return QString::fromLatin1(prefix) + QString::fromLatin1(kBlocks[block]) + QString::number(row);
}

LayoutComponent Right(LayoutComponent c) {
  c.Alignment = TextAlignment::Right;
  return c;
}

LayoutComponent Underline(const QString& name, double left, double top, double width) {
  LayoutComponent rule;
  rule.Class = ComponentClass::Shape;
  rule.Shape = ShapeKind::HorizontalLine;
  rule.Name = name;
  rule.Left = left;
  rule.Top = top;
  rule.Width = width;
  rule.Height = 2;
  return rule;
}

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

}  // namespace

// Reads no figure from `count`, so the amounts that print are those it holds when Prepare or
// PrepareBandaTotales runs. The component names given here are keys: the other methods use what
// FindComponent answers without checking it, so a renamed label must be renamed there too.
TKelvoReporteNewCierreForm::TKelvoReporteNewCierreForm(const TCashCount& count, const TextMeasurer& measurer)
    : count_(count), measurer_(measurer) {
  layout_.Page.Paper = PaperSize::A4;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = kMargin;
  layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.LastPageFooter = true;
  layout_.FileName = "CierreCaja";
  // Adds a band and answers its index. `master` names the band that a child, group header or group
  // footer belongs to, and is empty for the bands that stand alone.
  auto band = [this](const char* name, BandType type, double height, const char* master = "") {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, QString::fromLatin1(master), {}});
  };
  const int title = band("TitleBand", BandType::Title, 136);
  const struct {
    const char* name;
    double top;
    double size;
    bool bold;
  } heading[] = {{"CompanyName", 0, 12, true},      {"Direccion1Company", 22, 9, false},
                 {"Direccion2Company", 38, 9, false}, {"TelefonosCompany", 54, 9, false},
                 {"Label_Rif", 70, 9, false},         {"TitReporte", 88, 11, true}};
  for (const auto& h : heading) layout_.AddComponent(title, ReportLabel(h.name, {}, 0, h.top, 500, h.size, h.bold));
  // The X title is the default; QuickRepBeforePrint replaces it for a Z cut.
  layout_.FindComponent("TitReporte")->Caption = QStringLiteral("Corte de Caja (X)");

  main_band_ = band("MainBanda", BandType::SubDetail, 17);
  layout_.AddComponent(main_band_, ReportLabel("Label01Titulo", {}, 0, 1, 250, 9));
  layout_.AddComponent(main_band_, ReportLabel("Label01Data", {}, 250, 1, 300, 9));
  band("ChildBand1", BandType::Child, 12, "MainBanda");

  detalle_band_ = band("BandaDetalle", BandType::SubDetail, 17);
  const int header_detalle = band("HeaderDetalle", BandType::GroupHeader, 24, "BandaDetalle");
  layout_.AddComponent(header_detalle, ReportLabel("TitFormasPago", "Formas de Pago", 0, 2, 250, 9, true));
  layout_.AddComponent(header_detalle, Right(ReportLabel("TitMontos", "Montos", 250, 2, 150, 9, true)));
  layout_.AddComponent(header_detalle, Underline("ShapeFormasPago", 0, 20, 250));
  layout_.AddComponent(header_detalle, Underline("ShapeMontos", 250, 20, 150));
  layout_.AddComponent(detalle_band_, ReportLabel("Label02Titulo", {}, 0, 1, 250, 9));
  layout_.AddComponent(detalle_band_, Right(ReportLabel("Label02Data", {}, 250, 1, 150, 9)));
  band("ChildBand2", BandType::Child, 12, "BandaDetalle");
  const int footer_detalle = band("FooterDetalle", BandType::GroupFooter, kFooterDetalleHeight, "BandaDetalle");
  // Lays out all three blocks in full, at tops 4, 174 and 344, whatever the count holds. Taking
  // out the empty ones is left to PrepareBandaTotales.
  for (int b = 0; b < 3; ++b) {
    const double top = 4 + b * kBlock;
    layout_.AddComponent(footer_detalle, ReportLabel(Name("LTit", b, 0), {}, 0, top, 300, 9, true));
    layout_.AddComponent(footer_detalle, Underline(Name("LShape", b, 0), 0, top + 17, 300));
    for (int r = 1; r <= 6; ++r) {
      const double row_top = top + 6 + r * kRow;
      layout_.AddComponent(footer_detalle, ReportLabel(Name("LTit", b, r), kFilas[r - 1], 0, row_top, 150, 9, r == 6));
      layout_.AddComponent(footer_detalle, Right(ReportLabel(Name("LTot", b, r), {}, 150, row_top, 150, 9, r == 6)));
    }
  }
  band("ChildBand3", BandType::Child, 12, "FooterDetalle");

  manejo_band_ = band("BandaManejo", BandType::SubDetail, 17);
  const int header_manejo = band("HeaderManejo", BandType::GroupHeader, 24, "BandaManejo");
  layout_.AddComponent(header_manejo, ReportLabel("TitManejo", "Manejo de Caja", 0, 2, 250, 9, true));
  layout_.AddComponent(header_manejo, Right(ReportLabel("TitMontosManejo", "Montos", 250, 2, 150, 9, true)));
  layout_.AddComponent(header_manejo, Underline("ShapeManejo", 0, 20, 250));
  layout_.AddComponent(header_manejo, Underline("ShapeMontosManejo", 250, 20, 150));
  layout_.AddComponent(manejo_band_, ReportLabel("Label01Manejo", {}, 0, 1, 250, 9));
  layout_.AddComponent(manejo_band_, Right(ReportLabel("Label02Manejo", {}, 250, 1, 150, 9)));
  // The height has room for three total lines, at 6, 26 and 46. It stays the same when some of
  // them are hidden.
  const int footer_manejo = band("FooterManejo", BandType::GroupFooter, 70, "BandaManejo");
  for (int c = 0; c < 3; ++c) {
    const QString n = QString::number(c);
    layout_.AddComponent(footer_manejo, ReportLabel("LTotalManejoTit" + n, {}, 0, 6 + c * 20, 250, 9, true));
    layout_.AddComponent(footer_manejo, Right(ReportLabel("LTotalManejoTot" + n, {}, 250, 6 + c * 20, 150, 9, true)));
  }
}

// The format pads to 18 characters. The padding is trimmed because the label is right-aligned and
// does the placing itself.
std::string TKelvoReporteNewCierreForm::Amount(Currency value) const {
  return Trimmed(Format("%18." + std::to_string(count_.Context().DecimalAllowMto) + "N", {value}));
}

// A line whose Descripcion is exactly "1" or "2" gets that currency's GetMoneda text in front of
// its title. Any other value, including an empty one, leaves the title as it is.
std::string TKelvoReporteNewCierreForm::RowTitle(const TNodoListaArqueo& line) const {
  if (line.Descripcion == "1" || line.Descripcion == "2") {
    return count_.GetMoneda(line.Descripcion[0] - '0', 3) + line.Titulo;
  }
  return line.Titulo;
}

// Closes up the payments footer and the movement totals so that hidden lines leave no gaps. It may
// be called again after the figures change: visibility is set both ways, and the starting tops and
// the footer height do not build on the previous call.
void TKelvoReporteNewCierreForm::PrepareBandaTotales() {
  LayoutDocument& doc = layout_;
  // The first block's heading is a stable starting point: it is either left alone when hidden or
  // put back at this same top.
  double top = doc.FindComponent("LTitBol0")->Top;
  double reduction = 0;
  for (int b = 0; b < 3; ++b) {
    std::array<Currency, 7> amounts{};
    bool any = false;
    for (int r = 1; r <= 5; ++r) {
      amounts[r] = count_.ArrayCorte()[b][r - 1];
      // The test is on the five separate figures and not on the total, so a block whose entries
      // and outgoings cancel out still prints.
      any |= amounts[r] != Currency();
    }
    amounts[6] = count_.Total(b);
    LayoutComponent* title = doc.FindComponent(Name("LTit", b, 0));
    LayoutComponent* shape = doc.FindComponent(Name("LShape", b, 0));
    title->Caption = Q("Resumen " + (b == 0 ? count_.Context().MonedaLocal : count_.GetMoneda(b, 2)));
    if (!any) {
      title->Visible = shape->Visible = false;
      for (int r = 1; r <= 6; ++r) {
        doc.FindComponent(Name("LTit", b, r))->Visible = false;
        doc.FindComponent(Name("LTot", b, r))->Visible = false;
      }
      // A hidden block does not move `top`, so the next block with amounts takes its place.
      reduction += kBlock;
      continue;
    }
    title->Visible = shape->Visible = true;
    title->Top = top;
    shape->Top = top + 17;
    top += kRow;
    for (int r = 1; r <= 6; ++r) {
      LayoutComponent* row_title = doc.FindComponent(Name("LTit", b, r));
      LayoutComponent* row_amount = doc.FindComponent(Name("LTot", b, r));
      // The totals row stays even at zero, so a block that prints always ends with its total.
      if (r == 6 || amounts[r] != Currency()) {
        row_title->Visible = row_amount->Visible = true;
        row_title->Top = row_amount->Top = top;
        row_amount->Caption = Q(Trimmed(count_.FormatMonto(amounts[r])));
        top += kRow;
      } else {
        row_title->Visible = row_amount->Visible = false;
        reduction += kRow;
      }
    }
    top += 5;
  }
  // Worked from the constant and not from the current height, or a second call would shrink the
  // band twice. With two figures in the first block and none in the others, three rows (57) and
  // two blocks (340) go, leaving 530 - 397 = 133; the last row then starts at 61.
  doc.Bands[doc.FindBand("FooterDetalle")].Height = kFooterDetalleHeight - reduction;

  std::array<Currency, 3> totals{};
  for (const TNodoListaArqueo& line : count_.Manejo()) {
    // The first character of Descripcion picks the currency, and an empty text counts as local
    // currency. Characters other than '0' to '2' fall outside the range test below and are added
    // to no total.
    const int c = line.Descripcion.empty() ? 0 : line.Descripcion[0] - '0';
    if (c >= 0 && c < 3) totals[c] += line.Valor;
  }
  double manejo_top = doc.FindComponent("LTotalManejoTit0")->Top;
  for (int c = 0; c < 3; ++c) {
    LayoutComponent* title = doc.FindComponent("LTotalManejoTit" + QString::number(c));
    LayoutComponent* amount = doc.FindComponent("LTotalManejoTot" + QString::number(c));
    // Movements that add up to zero hide the total as well, although their own rows still print.
    if (totals[c] == Currency()) {
      title->Visible = amount->Visible = false;
      continue;
    }
    title->Visible = amount->Visible = true;
    title->Caption = Q("Total " + (c == 0 ? count_.Context().MonedaLocal : count_.GetMoneda(c, 3)));
    // These totals print with two decimals whatever DecimalAllowMto says, unlike the rows above
    // them, which go through Amount.
    amount->Caption = Q(Trimmed(Format("%18.2N", {totals[c]})));
    title->Top = amount->Top = manejo_top;
    manejo_top += amount->Height + 2;
  }
}

// Fills the heading from the settings and fits it to the station's font options. It works on the
// document it is given, which in Prepare is the runner's, and leaves layout_ itself unnamed.
void TKelvoReporteNewCierreForm::QuickRepBeforePrint(LayoutDocument& doc) const {
  const TKelvoSettings& s = Settings();
  const char* const names[] = {"CompanyName", "Direccion1Company", "Direccion2Company", "TelefonosCompany",
                               "Label_Rif", "TitReporte"};
  for (const char* name : names) {
    LayoutComponent* label = doc.FindComponent(name);
    // SizeFuentesX is a floor: with 10, the 9-point lines grow to 10 while the company name stays
    // at 12. Zero changes nothing.
    label->Font.Size = std::max<double>(label->Font.Size, SizeFuentesX);
    if (!StringFont.empty()) label->Font.Name = Q(StringFont);
  }
  if (SinMargenes) {
    doc.Page.RightMargin = 5;
  } else {
    for (const char* name : {"Direccion1Company", "Direccion2Company", "TelefonosCompany"}) {
      doc.FindComponent(name)->Width = 700;
    }
    // Restacks the heading in the order of `names`, since larger fonts would overlap at the tops
    // set in the constructor. With the default sizes the name is 21.6 high, the next line starts
    // at 25.6, and the title runs from 106.4 to 126.2, inside the band's 136.
    double top = doc.FindComponent("CompanyName")->Top;
    for (const char* name : names) {
      LayoutComponent* label = doc.FindComponent(name);
      label->Height = label->Font.Size * 1.8;
      label->Top = top;
      top += label->Height + 4;
    }
  }
  doc.FindComponent("CompanyName")->Caption = Q(s.Nombre_Empresa);
  doc.FindComponent("Direccion1Company")->Caption = Q(s.Direccion01);
  doc.FindComponent("Direccion2Company")->Caption = Q(s.Direccion02);
  doc.FindComponent("TelefonosCompany")->Caption = Q(s.Telefonos);
  doc.FindComponent("Label_Rif")->Caption = Q(s.IdentFiscal2 + " : " + s.RIF);
  if (OmitirDetalle) doc.FindComponent("TitReporte")->Caption = QStringLiteral("Cierre de Caja (Z)");
}

// The callbacks hold references to the local counters and to `doc`, so they are valid only during
// this call. The runner is local too and ends with it.
PreparedPages TKelvoReporteNewCierreForm::Prepare() {
  // Has to come before the runner is built, because the totals are written to layout_ and
  // everything after this goes through runner.Document().
  PrepareBandaTotales();
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::size_t resumen = 0, detalle = 0, manejo = 0;
  const auto set = [&doc](const char* name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [&](ReportRunner&) {
    QuickRepBeforePrint(doc);
    // Starting the report again must start the lists again, or their rows would be taken as
    // already printed.
    resumen = detalle = manejo = 0;
  };
  // Each list prints a row at least, so that its header and footer print
  // even when it is empty.
  const auto need = [](std::size_t& index, std::size_t count) {
    // With three rows it answers true at 0, 1 and 2 and false at 3. With none it answers true once
    // at 0, and the band's own step to 1 then ends the list.
    return [&index, count](bool& more) { more = index < count || (count == 0 && index == 0); };
  };
  runner.SetNeedData(main_band_, need(resumen, count_.Resumen().size()));
  runner.SetNeedData(detalle_band_, need(detalle, count_.FormaPagos().size()));
  runner.SetNeedData(manejo_band_, need(manejo, count_.Manejo().size()));
  runner.SetBandBeforePrint(main_band_, [&](LayoutBand&, bool&) {
    // The counter moves here and not in the need-data callback, so by the time the spacer is asked
    // it already counts this row. On the single row of an empty list `any` is false and both
    // labels are blanked.
    const std::size_t i = resumen++;
    const bool any = i < count_.Resumen().size();
    set("Label01Titulo", any ? count_.Resumen()[i].Titulo : "");
    set("Label01Data", any ? count_.Resumen()[i].Descripcion : "");
  });
  runner.SetBandBeforePrint(detalle_band_, [&](LayoutBand&, bool&) {
    const std::size_t i = detalle++;
    const bool any = i < count_.FormaPagos().size();
    set("Label02Titulo", any ? RowTitle(count_.FormaPagos()[i]) : "");
    set("Label02Data", any ? Amount(count_.FormaPagos()[i].Valor) : "");
  });
  runner.SetBandBeforePrint(manejo_band_, [&](LayoutBand&, bool&) {
    const std::size_t i = manejo++;
    const bool any = i < count_.Manejo().size();
    set("Label01Manejo", any ? RowTitle(count_.Manejo()[i]) : "");
    set("Label02Manejo", any ? Amount(count_.Manejo()[i].Valor) : "");
  });
  // The spacers print after the last row of their list only.
  const auto last = [](std::size_t& index, std::size_t count) {
    // With three rows the counter reads 1, 2 and 3 after each, so the spacer prints at 3. An empty
    // list reads 1 against 0 and gets its spacer too.
    return [&index, count](LayoutBand&, bool& print) { print = index >= count; };
  };
  runner.SetBandBeforePrint(doc.FindBand("ChildBand1"), last(resumen, count_.Resumen().size()));
  runner.SetBandBeforePrint(doc.FindBand("ChildBand2"), last(detalle, count_.FormaPagos().size()));
  return runner.Run(ReportRunner::Mode::Print);
}
