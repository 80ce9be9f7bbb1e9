// The record browser's services for its leaves' detail menus: the record
// detail window, the statistics of the current row, text messages and the
// master record in its layout.
#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/detalle_info_form.h"
#include "core/browser/info_form.h"
#include "core/browser/master_record_display.h"
#include "core/browser/statistics_window.h"
#include "core/under_construction.h"

namespace {
constexpr int kVisualizarForma = 1500;
constexpr int kConsultasSubsystem = 16;
}  // namespace

// ToolMenu must already exist when this is called. An empty menu gives false.
bool TKelvoInfoForm::SearchInDetalle(int tag) const {
  const QList<QAction*> items = ToolMenu->actions();
  return std::any_of(items.begin(), items.end(), [tag](QAction* item) { return ComponentTag(item) == tag; });
}

// Lays the labels out from top to bottom in the table's field order, not in AllowField's order. A
// field gets a label only if OkVisible accepts it and AllowField has an entry with its name.
bool TKelvoInfoForm::CreateEditComponent() {
  if (KelvoDetalleInfoForm == nullptr || AllowField == nullptr || TableSource == nullptr) return false;
  TKelvoDetalleInfoForm& detail = *KelvoDetalleInfoForm;
  detail.ClearLabels();
  // The captions are measured in the detail window's own font and before the first label is made,
  // because all labels are given the same width. Entries that end up without a label count too.
  const QFontMetrics metrics(detail.font());
  int widest = 0;
  for (const TNewControl& entry : *AllowField) widest = std::max(widest, metrics.horizontalAdvance(Q(entry.InfoName)));
  const nuxtor::TFields& fields = TableSource->Fields();
  const std::string primary = fields.Count() > 0 ? fields[0]->FieldName() : std::string();
  int y = 10;
  for (int i = 0; i < fields.Count(); ++i) {
    if (!OkVisible(rows_, i, primary)) continue;
    const std::string& name = fields[i]->FieldName();
    for (const TNewControl& entry : *AllowField) {
      if (entry.NameCampo != name) continue;
      const std::string text = SinPuntos(entry.InfoName) + " : " + rows_.DetailText(*TableSource, i);
      QLabel* label = detail.AddLabel(Q(text), 15, y, widest + 2);
      // The next label starts below the real height of this one: a label 20 high at y 10 puts the
      // next at 38.
      y += label->height() + 8;
    }
  }
  // Without a screen to ask, 600 serves as the available height.
  const QScreen* screen = detail.screen() != nullptr ? detail.screen() : QGuiApplication::primaryScreen();
  detail.FitHeight(y + 8, screen != nullptr ? screen->availableGeometry().height() : 600);
  return true;
}

// The figures are cleared first, so each early return below leaves zeros and not those of the row
// shown before.
void TKelvoInfoForm::LoadDataEstadistica() {
  ViewEstadistic.Clear();
  if (FixedTable == nullptr || TableSource == nullptr || !FixedTable->Active()) return;
  nuxtor::TField* code = TableSource->FindField(_FixedFieldName);
  if (code == nullptr) return;
  const std::string key = code->AsString();
  TTableStateGuard guard(*FixedTable);
  FixedTable->Refresh();
  // FindKey compares its values with the fields of the current index, so the index is settled
  // before the lookup by _IndexFixed and then the code.
  if (FixedTable->IndexName() != "") FixedTable->SetIndexName("");
  if (!FixedTable->FindKey({nuxtor::Variant(_IndexFixed), nuxtor::Variant(key)})) return;
  // The view handed to FromBlob points into this vector, so it has to stay alive until that call
  // returns.
  const std::vector<uint8_t> bytes = FixedTable->FieldByName("FX_ESTADISTICA")->AsBytes();
  ViewEstadistic = TStatisticsRecord::FromBlob(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ncomp is the number of the last column, not a count: 2 asks TitModule for titles 0, 1 and 2.
// Without an installed statistics window nothing is loaded and ViewEstadistic keeps its contents.
void TKelvoInfoForm::ShowEstadisticas(int ncomp, bool hide_decimal) {
  if (!StatisticsWindow()) {
    OpcionEnConstruccion(kConsultasSubsystem);
    return;
  }
  TStatisticsRequest request;
  request.caption = "ESTADISTICAS " + SourceTitle;
  request.title = SourceTitle;
  request.currency = AssignMonedaLocal();
  request.hide_decimals = hide_decimal;
  request.editable = false;
  request.last_column = ncomp;
  // Has to run before the columns are copied out, since it refills ViewEstadistic for the current
  // row.
  LoadDataEstadistica();
  request.values = ViewEstadistic.CopyColumnsOut(ncomp);
  for (int k = 0; k <= ncomp; ++k) request.column_titles.push_back(TitModule(k));
  StatisticsWindow()(this, request);
}

// The letter selects the field family: 'C' reads FC_MSGTEXTO1 to FC_MSGTEXTO5. Absent fields and
// blank phones are skipped. With no TableSource the loop does not run and the user gets the
// message about missing phones.
std::string TKelvoInfoForm::OkMensajeria(char letter) {
  if (!Settings().AllowMensajes) {
    MessageDlg("Operación no disponible.", mtInformation, mbOK);
    return {};
  }
  std::string phones;
  for (int n = 1; n <= 5 && TableSource != nullptr; ++n) {
    const std::string name = std::string("F") + letter + "_MSGTEXTO" + std::to_string(n);
    nuxtor::TField* field = TableSource->FindField(name);
    if (field == nullptr) continue;
    const std::string phone = field->AsString();
    if (Q(phone).trimmed().isEmpty()) continue;
    const std::string title = FindTitleInfo(name, 2);
    // The first five bytes of the title are dropped and the rest is cut to 40. The size test keeps
    // substr from throwing on a shorter title; such a phone gets an empty caption and is listed as
    // "@phone".
    const std::string caption = title.size() > 5 ? Utf8Left(title.substr(5), 40) : std::string();
    phones += caption + "@" + phone + "\t";
  }
  if (phones.empty()) MessageDlg("No existen teléfonos asignados para el servicio.", mtInformation, mbOK);
  return phones;
}

void TKelvoInfoForm::EnviarMensajesDeTexto(const std::string& phones) {
  if (phones.empty()) return;
  std::string code;
  // Returns the origin and also fills code, so it must run before the properties are inserted.
  const int origin = GetOrigenMensaje(code);
  TWindowRequest request;
  request.ClassName = "TqzMensajesEnviosForm";
  request.Subsystem = kConsultasSubsystem;
  request.Caption = QStringLiteral("Mensajeria de Texto");
  request.Properties.insert(QStringLiteral("TelefonosOrigen"), Q(phones));
  request.Properties.insert(QStringLiteral("SourceCode"), Q(code));
  request.Properties.insert(QStringLiteral("OrigenMsg"), origin);
  request.Owner = this;
  ShowRegisteredWindow(request);
}

void TKelvoInfoForm::LoadVisualizarForma(TKelvoInfoForm& target) {
  QAction* item = target.ToolMenu->addAction(QStringLiteral("Visualizar Forma"));
  SetComponentTag(item, kVisualizarForma);
  // The item belongs to the target's menu, but the handler runs on this browser. Passing this as
  // context ends the connection if this browser is destroyed before the target.
  connect(item, &QAction::triggered, this, [this, item] { ItemsButtonClick(item); });
}

void TKelvoInfoForm::LoadFichaMaestra(char kind, const std::string& code) { ShowMasterRecord(this, kind, code); }
