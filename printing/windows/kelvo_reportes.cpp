/*
 * Lays out one record as captions and values, in the order of the table's fields. The constructor
 * sets up the bands and components; Lineas turns the controls' current contents into lines;
 * Prepare feeds these to a ReportRunner, whose callbacks fill the same detail band again for each
 * line. Registros and F_TableReport must be set before Prepare, or the report has no lines.
 * Component names tie the constructor to the callbacks, so a rename has to be made in both.
 */
#include "printing/windows/kelvo_reportes.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/report_library.h"
#include "printing/report/report_runner.h"

namespace {

constexpr double kWidth = 698;  // A4 less the margins
constexpr double kCaptionWidth = 200;
constexpr double kLineHeight = 17;

// A field type not listed here is left out of the report without an error.
bool PrintableType(nuxtor::TFieldType type) {
  using namespace nuxtor;
  switch (type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftMemo:
      return true;
    default:
      return false;
  }
}

bool SameName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The value of one control as the screen shows it; false: no line.
bool ValueOf(const TNewControl& control, TRegistroLinea& line) {
  const TControlAccess* access = control.Access;
  if (access == nullptr) return false;
  switch (control._Tipo) {
    case kControlText: case kControlNumber: case kControlDate: case kControlItems: case kControlLookup:
      line.Valor = access->Text();
      return true;
    case kControlRadio: {
      // Nothing chosen, or an index beyond Items, still gives a line, with an empty value.
      const int chosen = access->ItemIndex();
      line.Valor = chosen >= 0 && chosen < static_cast<int>(control.Items.size())
                       ? control.Items[static_cast<std::size_t>(chosen)] : std::string();
      return true;
    }
    case kControlMemo:
      // The memo's lines up to the first empty one; none, no line.
      for (const std::string& text : access->Lines()) {
        if (text.empty()) break;
        line.Memo.push_back(text);
      }
      return !line.Memo.empty();
    case kControlCheck:
      line.Valor = access->Checked() ? "Si" : "No";
      return true;
    default:
      return false;
  }
}

}  // namespace

TKelvoReportes::TKelvoReportes(const TextMeasurer& measurer) : measurer_(measurer) {
  layout_.Page.Paper = PaperSize::A4;
  layout_.LastPageFooter = true;
  layout_.FileName = "Registro";
  auto band = [this](const char* name, BandType type, double height) {
    return layout_.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  const int title = band("TitleBand1", BandType::Title, 110);
  AddCompanyHeading(layout_, title, 500);
  layout_.AddComponent(title, ReportLabel("TitReporte", {}, 0, 84, kWidth, 12, true));
  const int header = band("PageHeaderBand1", BandType::PageHeader, 24);
  layout_.AddComponent(header, ReportLabel("LabelSubtitulo", {}, 0, 0, kWidth, 10, true));
  detail_band_ = band("DetailBand1", BandType::SubDetail, 24);
  layout_.AddComponent(detail_band_, ReportLabel("Etiqueta", {}, 0, 2, kCaptionWidth, 9, true));
  layout_.AddComponent(detail_band_, ReportLabel("NameField", {}, kCaptionWidth + 5, 2, kWidth - kCaptionWidth - 5));
  // Sits exactly over NameField: a line fills Valor or Memo, not both, so the two texts do not
  // collide. Both start at 205 and are 493 wide, which ends them at the right edge, 698.
  LayoutComponent memo = ReportLabel("MemoField", {}, kCaptionWidth + 5, 2, kWidth - kCaptionWidth - 5);
  memo.Class = ComponentClass::Memo;
  memo.Height = kLineHeight;
  layout_.AddComponent(detail_band_, memo);
  const int footer = band("PageFooterBand1", BandType::PageFooter, 20);
  layout_.AddComponent(footer, ReportSysData("LabelImpreso", " Impreso :", SysDataKind::Date, 0, 4, 300));
  LayoutComponent page = ReportSysData("LabelPagina", "Pág :", SysDataKind::PageNumber, 498, 4, 200);
  page.Alignment = TextAlignment::Right;
  layout_.AddComponent(footer, page);
}

// Checks first and collects afterwards, so a misnamed control raises the error before any line is
// made. Hidden fields, types that do not print and fields without a control are passed over. If
// two controls name the same field, the first one wins.
std::vector<TRegistroLinea> TKelvoReportes::Lineas() const {
  std::vector<TRegistroLinea> lines;
  if (Registros == nullptr || F_TableReport == nullptr) return lines;
  const nuxtor::TFields& fields = F_TableReport->Fields();
  // A control whose field the table lacks: the layout is broken.
  for (const TNewControl& control : *Registros) {
    if (control.NameCampo.empty() || control.Access == nullptr) continue;
    bool found = false;
    for (int i = 0; i < fields.Count() && !found; ++i) found = SameName(fields[i]->FieldName(), control.NameCampo);
    if (!found) throw ErrorMessages("Error en el nombre de los campos.");
  }
  for (int i = 0; i < fields.Count(); ++i) {
    const nuxtor::TField& field = *fields[i];
    if (!field.Visible() || !PrintableType(field.DataType())) continue;
    const auto control = std::find_if(Registros->begin(), Registros->end(), [&field](const TNewControl& c) {
      return c.Access != nullptr && SameName(c.NameCampo, field.FieldName());
    });
    if (control == Registros->end()) continue;
    TRegistroLinea line;
    std::string caption = control->InfoName;
    // Only a leading & is removed: "&Nombre" prints as "Nombre: ", while an & further on stays.
    if (!caption.empty() && caption.front() == '&') caption.erase(0, 1);
    line.Etiqueta = caption + ": ";
    if (ValueOf(*control, line)) lines.push_back(std::move(line));
  }
  return lines;
}

PreparedPages TKelvoReportes::Prepare() {
  const std::vector<TRegistroLinea> lines = Lineas();
  AlinearTitulos(ImageInit, layout_);
  ReportRunner runner(layout_, measurer_);
  LayoutDocument& doc = runner.Document();
  std::size_t next = 0;
  // Puts next back to the first line before printing. The callbacks hold lines and next by
  // reference, which works because Run finishes before Prepare returns.
  runner.BeforePrint = [this, &doc, &next](ReportRunner&) {
    const TKelvoSettings& s = Settings();
    next = 0;
    doc.FindComponent("Nombre_Empresa")->Caption = Q(s.Nombre_Empresa);
    doc.FindComponent("Direccion01")->Caption = Q(s.Direccion01);
    doc.FindComponent("Direccion02")->Caption = Q(s.Direccion02);
    doc.FindComponent("Telefonos")->Caption = Q(s.Telefonos);
    doc.FindComponent("TitReporte")->Caption = Q(TitReporte);
  };
  runner.OnStartPage = [this, &doc](ReportRunner&) { doc.FindComponent("LabelSubtitulo")->Caption = Q(TitReporte); };
  // Only answers whether a line is left; the band handler below is what moves next on. With three
  // lines it says yes at 0, 1 and 2 and no at 3, which keeps lines[next++] in range.
  runner.SetNeedData(detail_band_, [&lines, &next](bool& more) { more = next < lines.size(); });
  runner.SetBandBeforePrint(detail_band_, [&doc, &lines, &next](LayoutBand& band, bool&) {
    const TRegistroLinea& line = lines[next++];
    doc.FindComponent("Etiqueta")->Caption = Q(line.Etiqueta);
    doc.FindComponent("NameField")->Caption = Q(line.Valor);
    LayoutComponent& memo = *doc.FindComponent("MemoField");
    memo.Lines.clear();
    for (const std::string& text : line.Memo) memo.Lines << Q(text);
    // A plain value counts as one row, 17 high, and its band is 24, the same as a one-line memo's
    // 17 + 7. A memo of three lines makes the memo 51 and the band 58 high.
    const double rows = std::max<std::size_t>(1, line.Memo.size());
    memo.Height = rows * kLineHeight;
    band.Height = line.Memo.empty() ? 24 : rows * kLineHeight + 7;
  });
  return runner.Run(ReportRunner::Mode::Print);
}
