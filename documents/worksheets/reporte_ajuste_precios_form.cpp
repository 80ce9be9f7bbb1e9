/*
 * Prints the working table's rows with their price levels in columns that depend on which levels
 * have a name. The constructor creates the components for every level, and Prepare then places,
 * scales or hides them before it builds the runner. During the run one handler steps through the
 * table and another turns the current record into captions, so the table's cursor is the state
 * they share. AfterScroll is asked after each row read and can stop the job.
 */
#include "documents/worksheets/reporte_ajuste_precios_form.h"

#include <vector>

#include "core/cost_record.h"
#include "core/pascal_format.h"
#include "core/kelvo_library.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"

namespace {

constexpr double kMargin = 37.8;  // 10 mm in 1/96 inch
// In designed units, like the description's left edge below; both are multiplied by kScale before
// they reach the page.
constexpr int kCodeWidth = 150;
constexpr int kDescriptionLeft = kCodeWidth + kPriceReportGap;
// The page header uses the first prefix and the title band the second; Prepare gives both the same
// texts.
const char* const kTitles[] = {"Title", "SubTitle"};
// The columns are designed on a line wider than the page's: they print
// scaled to the 980 units between the margins of a landscape Letter page.
constexpr double kDesignedLine = kDescriptionLeft + kPriceReportDescriptionWidth +
                                 kPriceLevels * (kPriceReportGap + kPriceReportPriceWidth);
// Landscape Letter is 1056 units wide; less two margins of 37.8 that leaves 980.4, taken as 980. A
// position or width that misses this factor would not line up with the other columns.
constexpr double kScale = 980.0 / kDesignedLine;

}  // namespace

// Column components are numbered after their prefix: 0 is the code, 1 the description, and price
// level i is i + 2, so level 0 of the detail line is "DbField2". Prepare finds them by these
// names.
TKelvoReporteAjustePreciosForm::TKelvoReporteAjustePreciosForm(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::Letter;
  layout_.Page.Landscape = true;
  layout_.Page.LeftMargin = layout_.Page.RightMargin = layout_.Page.TopMargin = layout_.Page.BottomMargin = kMargin;
  layout_.FileName = "AjustePrecios";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  // The designed places; Prepare moves the columns once the levels are known.
  auto columns = [this](int into, const QString& prefix, double top, bool bold) {
    // The code column gets its final width here because Prepare moves only the description and the
    // prices.
    layout_.AddComponent(into, ReportLabel(prefix + "0", {}, 0, top, kCodeWidth * kScale, 9, bold));
    layout_.AddComponent(into, ReportLabel(prefix + "1", {}, kDescriptionLeft, top, kPriceReportDescriptionWidth, 9, bold));
    for (int i = 0; i < kPriceLevels; ++i) {
      LayoutComponent c = ReportLabel(prefix + QString::number(i + 2), {}, 0, top, kPriceReportPriceWidth, 9, bold);
      // Right alignment keeps the decimals of a column under each other, since its amounts share
      // one number of decimals.
      c.Alignment = TextAlignment::Right;
      layout_.AddComponent(into, c);
    }
  };
  const int title = band("TitleBand1", BandType::Title, 150);
  AddCompanyHeading(layout_, title, 700);
  layout_.AddComponent(title, ReportLabel("QRLabelFecha", "Fecha :", 760, 0, 60));
  layout_.AddComponent(title, ReportLabel("LabelFecha", {}, 820, 0, 160));
  layout_.AddComponent(title, ReportSysData("QRSysHora", "Hora : ", SysDataKind::Time, 760, 18, 220));
  layout_.AddComponent(title, ReportSysData("QRSysPag", "Pág : ", SysDataKind::PageNumber, 760, 36, 220));
  layout_.AddComponent(title, ReportLabel("TitReporte", {}, 0, 90, 700, 12, true));
  columns(title, kTitles[1], 126, true);

  const int header = band("PageHeaderBand1", BandType::PageHeader, 48);
  layout_.AddComponent(header, ReportSysData("QRSysPagina", "Pág : ", SysDataKind::PageNumber, 760, 0, 220));
  layout_.AddComponent(header, ReportLabel("QRLabelFecha2", "Fecha :", 0, 0, 60));
  layout_.AddComponent(header, ReportLabel("LabelFecha2", {}, 60, 0, 160));
  columns(header, kTitles[0], 24, true);

  detail_band_ = band("DetailBand1", BandType::SubDetail, 20);
  columns(detail_band_, "DbField", 3, false);

  const int summary = band("SummaryBand1", BandType::Summary, 30);
  layout_.AddComponent(summary, ReportLabel("QRLabelTotal", "Total Items :", 760, 8, 110, 9, true));
  layout_.AddComponent(summary, ReportLabel("LabelTotal", {}, 870, 8, 100, 9, true));
  const int footer = band("PageFooterBand1", BandType::PageFooter, 22);
  layout_.AddComponent(footer, ReportLabel("QRLabelTotalPie", "Total Items :", 760, 4, 110));
  layout_.AddComponent(footer, ReportLabel("LabelTotalPie", {}, 870, 4, 100));
  layout_.LastPageFooter = true;
}

// Works in two stages: the columns are settled in layout_ first, then a runner is built on it and
// given the handlers. The level names are read from the settings again on every call, so a renamed
// level shows in the next Prepare.
PreparedPages TKelvoReporteAjustePreciosForm::Prepare() {
  const TKelvoSettings& s = Settings();
  AlinearTitulos(logo_done_, layout_);
  std::array<bool, kPriceLevels> named{};
  // A level takes part when its name in the settings is not empty.
  for (int i = 0; i < kPriceLevels; ++i) named[i] = !s.PreciosInv[i].empty();
  Columns = DistribuyeEspacio(named, kDescriptionLeft);
  // The same places go to both title lines and the detail line, which keeps each title above its
  // prices.
  for (const char* prefix : {"Title", "SubTitle", "DbField"}) {
    LayoutComponent& description = *layout_.FindComponent(prefix + QStringLiteral("1"));
    description.Left = Columns.DescriptionLeft * kScale;
    description.Width = Columns.DescriptionWidth * kScale;
    for (int i = 0; i < kPriceLevels; ++i) {
      LayoutComponent& price = *layout_.FindComponent(prefix + QString::number(i + 2));
      price.Visible = Columns.Active[i];
      price.Left = Columns.PriceLeft[i] * kScale;
      // The floor of 1 unit keeps a level that was given no width from having a zero-width
      // component.
      price.Width = std::max(1.0, Columns.PriceWidth[i] * kScale);
    }
  }
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  auto set = [&doc](const QString& name, const std::string& text) { doc.FindComponent(name)->Caption = Q(text); };
  // With DecimalAllowMto at 2 this is "%16.2N": thousands separators and two decimals, padded to
  // 16 characters. TrimI is applied to the result before it is printed.
  const std::string number_format = "%16." + std::to_string(s.DecimalAllowMto) + "N";
  // The handlers hold these by reference, which works because they run inside the Run call at the
  // end of this method.
  bool first = true, has_row = false, stopped = false;
  // Restarts the count and the reading position for the run, then fills the texts that do not
  // depend on a row.
  runner.BeforePrint = [&](ReportRunner&) {
    TotalItems = 0;
    first = true;
    stopped = false;
    FillCompanyHeading(doc);
    set("LabelFecha", s.FechaSistema);
    set("LabelFecha2", s.FechaSistema);
    set("TitReporte", ReportTitle);
    const std::string given[] = {Title0, Title1};
    for (const char* prefix : kTitles) {
      for (int i = 0; i < 2; ++i) set(prefix + QString::number(i), given[i]);
      // At most 21 characters of the name follow a leading space. Starting at position 0 is valid
      // for an empty name too, so unnamed levels need no test.
      for (int i = 0; i < kPriceLevels; ++i) set(prefix + QString::number(i + 2), " " + s.PreciosInv[i].substr(0, 21));
    }
    set("LabelTotal", "0");
    set("LabelTotalPie", "0");
  };
  // Each table row is offered to the band, with no filter. Without a data set the report has no
  // detail lines.
  runner.SetNeedData(detail_band_, [&](bool& more) {
    has_row = false;
    if (DataSet != nullptr) {
      if (first) {
        first = false;
        DataSet->First();
      } else {
        DataSet->Next();
      }
      has_row = !DataSet->Eof();
      // The hook sees only existing rows. On a stop has_row is taken back, so the row just read is
      // not printed.
      if (has_row && AfterScroll && !AfterScroll(DataSet->RecNo(), DataSet->RecordCount())) {
        stopped = true;
        has_row = false;
        runner.Cancel();
      }
    }
    more = has_row;
  });
  runner.SetBandBeforePrint(detail_band_, [&](LayoutBand&, bool& print) {
    print = has_row;
    if (!print) return;
    nuxtor::TNUXTORTable& row = *DataSet;
    // The reference replaces the code only for order 2 with HReferencia false.
    const bool reference = IndexSort == 2 && !HReferencia;
    set("DbField0", row.FieldByName(reference ? "FA_REFERENCIA" : "FA_CODIGO")->AsString());
    set("DbField1", row.FieldByName("FA_DESCRIPCION")->AsString());
    nuxtor::TField& image = *row.FieldByName("FA_PRECIOS");
    // A null field is passed on as an empty byte vector instead of being read.
    const RegCostos costos = CostosFromImage(image.IsNull() ? std::vector<uint8_t>() : image.AsBytes());
    // Either condition alone restricts the row; PriceReportPrints then decides level by level.
    const bool level_one_only =
        row.FieldByName("FA_MANEJOINVENTARIO")->AsInteger() == 1 || row.FieldByName("FA_PRESENTACION")->AsBoolean();
    // Every level is written, even as an empty text, because a caption left alone would still show
    // the previous row's price.
    for (int i = 0; i < kPriceLevels; ++i) {
      const std::string text =
          PriceReportPrints(i, level_one_only)
              ? TrimI(Format(number_format, {PriceReportAmount(costos.Precios[i], ImpConImpuesto).ToDouble()}), false, '\0')
              : std::string();
      set("DbField" + QString::number(i + 2), text);
    }
    // Counts printed rows; both total captions are brought up to date with each one.
    ++TotalItems;
    set("LabelTotal", std::to_string(TotalItems));
    set("LabelTotalPie", std::to_string(TotalItems));
  });
  return runner.Run(ReportRunner::Mode::Print);
}
