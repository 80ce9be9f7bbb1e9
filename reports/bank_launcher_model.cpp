/*
 * Decides what the bank launcher offers and keeps what the clerk chose. The constructor derives
 * captions, visible groups and starting values from the mode and the context; later calls change
 * only the choices. Order, grouping and range depend on each other: the order decides whether a
 * range box gets a code or a description, and a change of grouping empties the range. RunRefusal
 * is meant to be asked before a run, and ReportCode then tells which report it is.
 */
#include "reports/bank_launcher_model.h"

#include "core/kelvo_library.h"

namespace {

// Without "&" and without the blank SinAmpersand appends.
std::string Plain(const std::string& caption) {
  std::string text = SinAmpersand(caption, false);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string OrDefault(const std::string& title, const char* fallback) { return title.empty() ? fallback : title; }

}  // namespace

TBankLauncherModel::TBankLauncherModel(TBankLauncherContext context) : c_(std::move(context)) {
  const int m = c_.Mode;
  std::string menu = c_.MenuCaption;
  while (!menu.empty() && menu.back() == ' ') menu.pop_back();
  // Trailing blanks are removed first, so the caption ends in just the one that SinAmpersand
  // appends.
  caption_ = SinAmpersand(menu, true);
  activos_visible_ = !c_.TitleStatus.empty() && m != 4;
  orden_codigo_ = OrDefault(c_.KeyCodeBanco, "&No. Cuenta");
  orden_nombre_ = OrDefault(c_.KeyDescBanco, "&Descripción");
  if (m >= 1) {
    // Shown for every mode from 1 up, then adjusted below for modes 2 and 3, so this block has to
    // run before those.
    conceptos_.Visible = detalle_.Visible = true;
    filter_ = std::make_unique<TBankFilterModel>();
    filter_->FechaDesde = c_.PeriodStart;
    filter_->FechaHasta = c_.PeriodEnd;
  }
  if (m == 1 || m == 4) expresar_caption_ = "Expresar todos los montos en moneda local";
  if (m == 2) conceptos_.Visible = detalle_.Visible = false;
  if (m == 3) {
    conceptos_.Caption = "Detallar Transacciones";
    detalle_.Caption = "Agrupar por Categoria";
    detalle_.Checked = true;
    orden_codigo_ = OrDefault(c_.KeyCodeConcepto, "&Código");
    orden_nombre_ = OrDefault(c_.KeyDescConcepto, "&Descripción");
    FechaDesde = c_.PeriodStart;
    FechaHasta = c_.PeriodEnd;
    categoria_visible_ = !c_.TitleCategoria.empty();
    tipo_visible_ = !c_.TitleTipo.empty();
    tipo_enabled_ = !c_.TiposConcepto.empty();
    // Concepts come from the accounting chart when it is installed and the bank does not keep its
    // own.
    ok_integracion_ = !c_.ConceptosDelBanco && c_.ChartExists;
    if (ok_integracion_) {
      detalle_.Visible = false;
      // Hiding the box is not enough: its tick, set above, would still reach the report block as a
      // "1".
      detalle_.Checked = false;
      categoria_visible_ = tipo_visible_ = false;
    }
  }
}

int TBankLauncherModel::HelpContext() const {
  switch (c_.Mode) {
    case 0: return 53250;
    case 2: return 53750;
    case 3: return 54000;
    default: return 53500;
  }
}

std::string TBankLauncherModel::ExportName() const { return TrimI(caption_, true, '\0'); }

std::vector<std::string> TBankLauncherModel::Tipos() const {
  std::vector<std::string> items = c_.TiposConcepto;
  // Added only when there are types, so the list is either empty or ends in an entry that is not a
  // type; FillBankBlock relies on this.
  if (tipo_enabled_) items.push_back("<Todas>");
  return items;
}

std::string TBankLauncherModel::DesdeLabel() const {
  return c_.Mode == 4 ? Plain(c_.MenuBancos) + " :" : "Desde   :";
}

std::string TBankLauncherModel::HastaLabel() const { return c_.Mode == 4 ? "Conciliación :" : "Hasta    :"; }

std::string TBankLauncherModel::GroupingItem(int index) const {
  return Plain(index == 0 ? c_.MenuBancos : c_.MenuBeneficiarios);
}

std::string TBankLauncherModel::ProveedoresLabel() const { return Plain(c_.MenuProveedores) + " :"; }

void TBankLauncherModel::ChooseOrder(int button) {
  // The date order exists only in mode 1; elsewhere the request is ignored and the earlier order
  // stays.
  if (button == 2 && !FechaOrderVisible()) return;
  order_ = button;
}

// The old range holds keys of the other table, so it is emptied. Both order captions switch to the
// titles of the new one.
void TBankLauncherModel::SetGrouping(int index) {
  grouping_ = index;
  desde_.clear();
  hasta_.clear();
  orden_codigo_ = OrDefault(index == 0 ? c_.KeyCodeBanco : c_.KeyCodeBeneficiario, "&Código");
  orden_nombre_ = OrDefault(index == 0 ? c_.KeyDescBanco : c_.KeyDescBeneficiario, "&Descripción");
  // Untitled accounts keep the constructor's caption instead of the general "&Código".
  if (index == 0 && c_.KeyCodeBanco.empty()) orden_codigo_ = "&No. Cuenta";
}

TBankRange TBankLauncherModel::RangeTable(int tag) const {
  // In mode 3 both boxes use the same table, so the tag is not looked at.
  if (c_.Mode == 3) return ok_integracion_ ? TBankRange::CuentasContables : TBankRange::Conceptos;
  // Mode 4 pairs a bank in the first box with one of its reconciliations in the second; the
  // grouping has no effect there.
  if (c_.Mode == 4 && tag == 1) return TBankRange::Conciliaciones;
  return grouping_ == 1 && c_.Mode != 4 ? TBankRange::Beneficiarios : TBankRange::Bancos;
}

void TBankLauncherModel::RangeChosen(int tag, const std::string& code, const std::string& description) {
  if (code.empty()) return;
  // Ordering by description shows the record's description; a record not
  // found (no description) leaves the box as it was.
  std::string text = code;
  if (order_ == 1) {
    if (description.empty()) return;
    text = description;
  }
  if (tag == 1) {
    hasta_ = text;
    return;
  }
  desde_ = text;
  // The reconciliation belonged to the bank chosen before, so text and number go together.
  // RunRefusal then stops the run until another one is chosen.
  if (c_.Mode == 4) {
    hasta_.clear();
    actual_concilia_ = 0;
  } else if (hasta_.empty()) {
    // Picking "0102" with an empty upper box gives the range "0102" to "0102". Picking "0103"
    // afterwards changes only the lower box.
    hasta_ = desde_;
  }
}

void TBankLauncherModel::ConciliacionChosen(const std::string& text, int number) {
  hasta_ = text;
  actual_concilia_ = number;
}

void TBankLauncherModel::Preset(const std::string& key_origen, const std::string& key_origen_benef) {
  desde_.clear();
  hasta_.clear();
  if (key_origen.empty() && key_origen_benef.empty()) return;
  // SetGrouping empties both boxes, so it must run before they are filled below.
  if (!key_origen_benef.empty() && GroupingVisible()) SetGrouping(1);
  // One of the two keys is normally empty, so the sum is the one given: "" and "P01" make "P01" in
  // both boxes.
  desde_ = hasta_ = key_origen + key_origen_benef;
}

void TBankLauncherModel::SetActivarMonedas(bool on) {
  activar_monedas_ = on;
  // With currencies off SetExpresar ignores the clerk, so the option is put back to its starting
  // value here.
  if (!on) expresar_ = true;
}

std::optional<std::string> TBankLauncherModel::RunRefusal() const {
  // Only mode 4 can be refused: it needs both the bank and the reconciliation. The other modes may
  // run with an empty range.
  if (c_.Mode == 4 && (desde_.empty() || hasta_.empty())) return std::string(kSinConciliacion);
  return std::nullopt;
}
