#include "documents/purchases/print_solicitud_form.h"

#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "documents/purchases/supplier_list_text.h"
#include "inquiry/report_library.h"
#include "printing/report/report_runner.h"

namespace {

constexpr double kMm10 = 96.0 / 25.4 * 10;  // 10 mm in layout units
constexpr double kFila = 16;

std::string Cifra(Currency value, int decimals) {
  std::string text = Format("%18." + std::to_string(decimals) + "N", {value});
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// A silver column title with navy text; restyled when bold headers are off.
LayoutComponent Titulo(const char* name, const char* caption, double left, double top, double width) {
  LayoutComponent c = ReportLabel(name, caption, left, top, width, 8, true);
  c.Transparent = false;
  c.Color = QStringLiteral("#C0C0C0");
  c.Font.Color = QStringLiteral("#000080");
  if (!Settings().EncabezadoStyle) {  // white, black text, a line under it
    c.Color = QStringLiteral("#FFFFFF");
    c.Transparent = true;
    c.Font.Color = QStringLiteral("#000000");
    c.Frame = QStringLiteral("B");
  }
  return c;
}

}  // namespace

TPrintSolicitudForm::TPrintSolicitudForm(const OrderProposal& proposal, const TextMeasurer& measurer)
    : proposal_(proposal), measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.LeftMargin = layout_.Page.TopMargin = layout_.Page.RightMargin = layout_.Page.BottomMargin = kMm10;
  layout_.Font.Name = QStringLiteral("Arial");
  layout_.Font.Size = 8;
  layout_.FileName = QStringLiteral("Reporte preliminar de Ordenes de compra");
  auto band = [this](const char* name, BandType type, double height, const char* master = "") {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, master, {}});
  };
  struct TColumna {
    const char* Nombre;
    const char* Texto;
    double Left, Width;
  };
  const TColumna columnas[] = {{"Col0", " Descripción", 0, 420},
                               {"Col1", " Dias Entrega", 420, 100},
                               {"Col2", " No. Items", 520, 90},
                               {"Col3", " Costo", 610, 110}};
  const int title = band("BandaTitulo", BandType::Title, 130);
  AddCompanyHeading(layout_, title, 480);
  layout_.AddComponent(title, ReportLabel("FechaTitulo", {}, 560, 0, 160));
  layout_.AddComponent(title, ReportSysData("HoraTitulo", "Hora : ", SysDataKind::Time, 560, 14, 160));
  layout_.AddComponent(title, ReportSysData("PagTitulo", "Pág : ", SysDataKind::PageNumber, 560, 28, 160));
  layout_.AddComponent(title, ReportLabel("TitReporte", {}, 0, 84, 720, 11, true));
  for (const TColumna& c : columnas)
    layout_.AddComponent(title, Titulo((std::string("T") + c.Nombre).c_str(), c.Texto, c.Left, 110, c.Width));
  const int header = band("BandaEncabezado", BandType::PageHeader, 44);
  layout_.AddComponent(header, ReportLabel("SubTitReporte", {}, 0, 0, 480, 9, true));
  layout_.AddComponent(header, ReportLabel("FechaPagina", {}, 560, 0, 160));
  layout_.AddComponent(header, ReportSysData("PagPagina", "Pág : ", SysDataKind::PageNumber, 560, 12, 160));
  for (const TColumna& c : columnas)
    layout_.AddComponent(header, Titulo((std::string("H") + c.Nombre).c_str(), c.Texto, c.Left, 26, c.Width));
  // The line titles again at the top of every page after the first (a
  // line moved to a new page cannot show its own).
  const int subtitulos = band("BandaSubTitulos", BandType::ColumnHeader, kFila + 2);
  grupo_ = band("BandaProveedores", BandType::SubDetail, kFila);
  const double campos[][2] = {{0, 420}, {420, 100}, {520, 90}, {610, 110}};
  for (int i = 0; i < 4; ++i) {
    LayoutComponent f = ReportLabel(QStringLiteral("EditField%1").arg(i), {}, campos[i][0], 1, campos[i][1], 8, true);
    if (i > 0) f.Alignment = TextAlignment::Right;
    layout_.AddComponent(grupo_, f);
  }
  lineas_ = band("BandaProductos", BandType::SubDetail, 2 * kFila, "BandaProveedores");
  const TColumna sub[] = {{"SubTitle0", " Descripción", 20, 360},
                          {"SubTitle1", " Dias Entrega", 380, 80},
                          {"SubTitle2", " Cantidad", 460, 80},
                          {"SubTitle3", " Costo Unitario", 540, 90},
                          {"SubTitle4", " Costo Total", 630, 90}};
  for (int i = 0; i < 5; ++i) {
    layout_.AddComponent(subtitulos, Titulo((std::string("P") + sub[i].Nombre).c_str(), sub[i].Texto, sub[i].Left, 0,
                                            sub[i].Width));
    layout_.AddComponent(lineas_, Titulo(sub[i].Nombre, sub[i].Texto, sub[i].Left, 0, sub[i].Width));
    LayoutComponent f = ReportLabel(QStringLiteral("SubField%1").arg(i), {}, sub[i].Left, 18, sub[i].Width, 8);
    if (i > 0) f.Alignment = TextAlignment::Right;
    layout_.AddComponent(lineas_, f);
  }
  const int summary = band("BandaTotal", BandType::Summary, 24);
  LayoutComponent line;
  line.Class = ComponentClass::Shape;
  line.Name = QStringLiteral("LineaTotal");
  line.Shape = ShapeKind::HorizontalLine;
  line.Width = 720;
  line.Height = 2;
  layout_.AddComponent(summary, line);
  LayoutComponent total = ReportLabel("LabTot2", {}, 520, 6, 200, 8, true);
  total.Alignment = TextAlignment::Right;
  layout_.AddComponent(summary, total);
  const int footer = band("BandaContinua", BandType::PageFooter, 18);
  layout_.AddComponent(footer, ReportLabel("LabelContinua", "Continua ...", 620, 2, 100));
}

PreparedPages TPrintSolicitudForm::Prepare() {
  AlinearTitulos(logo_done_, *layout_.FindComponent("ImageLogo"), *layout_.FindComponent("Nombre_Empresa"),
                 *layout_.FindComponent("Direccion01"), layout_.FindComponent("Direccion02"),
                 layout_.FindComponent("Telefonos"));
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  const auto& resumen = proposal_.Resumen();
  const auto& lineas = proposal_.Lineas();
  std::size_t grupo = 0, detalle = 0;
  std::string actual;
  Currency total;
  bool titulos = true;
  int pagina = 0;
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    grupo = detalle = 0;
    pagina = 0;
    total = Currency();
    titulos = true;
    set("Nombre_Empresa", s.Nombre_Empresa);
    set("Direccion01", s.Direccion01);
    set("Direccion02", s.Direccion02);
    set("Telefonos", s.Telefonos);
    set("FechaTitulo", "Fecha : " + s.FechaSistema);
    set("FechaPagina", "Fecha : " + s.FechaSistema);
    std::string caption = MenuCaption("Menu_OrdenesCompra");
    if (!caption.empty() && caption.back() != ' ') caption += ' ';
    set("TitReporte", "Reporte preliminar de " + caption);
    set("SubTitReporte", "Reporte preliminar de " + caption);
  };
  runner.OnStartPage = [&](ReportRunner&) {
    ++pagina;
    for (int i = 0; i < 5; ++i) doc.FindComponent(QStringLiteral("PSubTitle%1").arg(i))->Visible = pagina > 1;
    titulos = false;  // the page's own titles stand above its first line
  };
  runner.SetNeedData(grupo_, [&](bool& more) { more = grupo < resumen.size(); });
  runner.SetBandBeforePrint(grupo_, [&](LayoutBand&, bool&) {
    const TResumenProveedor& r = resumen[grupo];
    titulos = true;
    actual = Sin187(r.NumeroProveedor);
    set("EditField0", FormatearString(r.NumeroProveedor, r.StringProveedores));
    set("EditField1", std::to_string(r.NDiasEntrega));
    set("EditField2", std::to_string(r.NAutoInc));
    set("EditField3", Cifra(r.Costo, Settings().DecimalAllowMto));
  });
  runner.SetBandAfterPrint(grupo_, [&](LayoutBand&, bool printed) {
    if (!printed) return;
    total += resumen[grupo].Costo;
    ++grupo;
    detalle = 0;
  });
  runner.SetNeedData(lineas_, [&](bool& more) { more = detalle < lineas.size(); });
  runner.SetBandBeforePrint(lineas_, [&](LayoutBand& band, bool& print) {
    const RRNodoSolicitudes& n = lineas[detalle];
    if (Sin187(n.NumeroProveedor) != actual) {
      print = false;
      return;
    }
    // The line titles under a group heading and at the top of a page.
    for (int i = 0; i < 5; ++i) {
      doc.FindComponent(QStringLiteral("SubTitle%1").arg(i))->Visible = titulos;
      doc.FindComponent(QStringLiteral("SubField%1").arg(i))->Top = titulos ? 18 : 1;
    }
    band.Height = titulos ? 2 * kFila : kFila;
    const TKelvoSettings& s = Settings();
    set("SubField0", FormatearString(n.Numero, n.Responsable + n.NTallaProducto));
    set("SubField1", std::to_string(n.NDiasEntrega));
    set("SubField2", Cifra(n.Cantidad, n.ManejaDecimales ? s.DecimalAllowCtd : 0));
    set("SubField3", Cifra(n.Costo, s.DecimalAllowMto));
    set("SubField4", Cifra(n.Costo * n.Cantidad, s.DecimalAllowMto));
  });
  runner.SetBandAfterPrint(lineas_, [&](LayoutBand&, bool printed) {
    if (printed) titulos = false;
    ++detalle;
  });
  const int summary = doc.FindBand(QStringLiteral("BandaTotal"));
  runner.SetBandBeforePrint(summary, [&](LayoutBand&, bool&) {
    set("LabTot2", Cifra(total, Settings().DecimalAllowMto));
  });
  return runner.Run(ReportRunner::Mode::Preview);
}
