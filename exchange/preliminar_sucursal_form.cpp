/*
 * Lays out and runs a letter-size report that lists items with their quantity and whether they
 * exist at the branch. The constructor builds the bands once; Prepare fills them from Titulo and
 * Items through callbacks that the runner calls, and Preview shows the resulting pages. The
 * component names given in the constructor are the keys Prepare uses to set captions, so both must
 * change together.
 */
#include "exchange/preliminar_sucursal_form.h"

#include "core/qt_text.h"
#include "core/settings.h"
#include "exchange/exchange_text.h"
#include "printing/windows/report_library.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"

namespace {

// Description, quantity and status on the 740-unit line between 10 mm margins.
constexpr double kColumns[3][2] = {{0, 460}, {460, 120}, {580, 160}};
constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch
const char* const kHeadings[3] = {" Descripción", " Cantidad", " Status"};

}  // namespace

std::string CantidadPreliminar(Currency quantity) { return FormatExistencia(false, Currency(), quantity); }

TKelvoPreliminarSucursalForm::TKelvoPreliminarSucursalForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = false;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "PreliminarSucursal";
  layout_.FirstPageHeader = true;
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("TitleBand1", BandType::Title, 120);
  AddCompanyHeading(layout_, title, 500);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", 560, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, 620, 0, 120));
  layout_.AddComponent(title, ReportLabel("QRLabelTitulo", {}, 0, 90, 740, 12, true));

  // The headings and the page number on every page.
  const int header = band("PageHeaderBand1", BandType::PageHeader, 40);
  layout_.AddComponent(header, ReportSysData("QRSysPag", "Página ", SysDataKind::PageOfCount, 560, 0, 180));
  for (int i = 0; i < 3; ++i) {
    LayoutComponent c = ReportLabel("Title" + QString::number(i), QString::fromUtf8(kHeadings[i]), kColumns[i][0], 20,
                                    kColumns[i][1], 9, true);
    c.Frame = "B";
    layout_.AddComponent(header, c);
  }

  detail_band_ = band("StringBand1", BandType::SubDetail, 20);
  const char* const fields[] = {"EditDescripcion", "EditCantidad", "EditStatus"};
  for (int i = 0; i < 3; ++i) {
    // Each cell is inset within its column. The quantity starts at 462 and is 114 wide, ending at
    // 576, so its right-aligned text stays clear of the status column at 580.
    LayoutComponent c = ReportLabel(fields[i], {}, kColumns[i][0] + 2, 3, kColumns[i][1] - 6);
    if (i == 1) c.Alignment = TextAlignment::Right;
    layout_.AddComponent(detail_band_, c);
  }
}

PreparedPages TKelvoPreliminarSucursalForm::Prepare() {
  AlinearTitulos(logo_done_, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  // The component found is used without a test, so each name passed must exist in the layout.
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  std::size_t next = 0;
  bool has_row = false;
  // Resets the position, so each run starts again from the first item.
  runner.BeforePrint = [&](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    next = 0;
    has_row = false;
    FillCompanyHeading(doc);
    set("LabelFecha", s.FechaSistema);
    set("QRLabelTitulo", Titulo);
  };
  // Only tells whether an item is left; the position advances when the band prints. With two
  // items, next is 0, then 1, and at 2 the answer is false and the detail ends.
  runner.SetNeedData(detail_band_, [&](bool& more) {
    has_row = next < Items.size();
    more = has_row;
  });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool& print) {
    // With no items the detail band is suppressed, and Items is not indexed past its end.
    print = has_row;
    if (!print) return;
    const TPreliminarItem& item = Items[next++];
    set("EditDescripcion", item.Codigo + "-" + item.Descripcion);
    set("EditCantidad", CantidadPreliminar(item.Cantidad));
    set("EditStatus", item.Existe ? "Existe" : "No existe en la sucursal");
  });
  return runner.Run(ReportRunner::Mode::Print);
}

bool TKelvoPreliminarSucursalForm::Preview() {
  const QString title = Q(Titulo);
  // Printing prepares the pages afresh from the current Titulo and Items. The callback captures
  // this object, which must therefore live as long as the callback can be called.
  return ShowPreview(Prepare(), title, true, [this, title] {
    TPrinterCatalogue::Shared().PrintPages(Prepare(), QString(), title, 1, 0, 0);
  });
}
