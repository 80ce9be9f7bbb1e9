/*
 * Keeps the state of a report launcher's boxes and applies the rules by which one choice enables,
 * unticks or hides another. The constructor sets captions, visibility and first ticks from the
 * mode; afterwards the setters change that state, and most of them ignore a call on something
 * disabled. Some options mean different things in different modes, so the same option can carry
 * another caption and other side effects. ReportCode finally turns the mode, the format and the
 * fiscal tick into the number of the report.
 */
#include "reports/sales_launcher_model.h"

#include "core/kelvo_library.h"

namespace {

using O = TSalesOption;

bool In(int mode, std::initializer_list<int> modes) {
  for (const int m : modes)
    if (m == mode) return true;
  return false;
}

std::string WithoutDots(std::string text) {
  std::string out;
  for (const char c : text)
    if (c != '.') out += c;
  return out;
}

}  // namespace

// Later steps override earlier ones: general captions and ticks come first, then what the mode
// shows and renames, then the ticks it takes back. Moving the mode's part up would lose its
// captions.
TSalesLauncherModel::TSalesLauncherModel(TSalesLauncherContext context) : c_(std::move(context)) {
  const int m = c_.Mode;
  const std::pair<O, const char*> captions[] = {
      {O::ItemDetail, "Detallar Items "},
      {O::Costs, "Incluir costos de la operación"},
      {O::Freight, ""},
      {O::Serials, "Detallar Seriales"},
      {O::OtherPayments, "Detallar otras formas de pago"},
      {O::Parts, "Detallar Partes de Compuestos"},
      {O::Stock, ""},
      {O::Discounts, "Detallar descuentos "},
      {O::PartialDiscounts, "Detallar descuentos parciales"},
      {O::CustomerName, ""},
      {O::PaymentForm, "Detallar forma de pago"},
      {O::DueDate, "Detallar Fecha de  Vencimiento "},
      {O::DaySales, "Detallar Ventas del día"},
      {O::ProductsSold, "Detallar productos Vendidos"},
      {O::Deposits, "Detallar depósitos bancarios "},
      {O::Fiscal, "Activar  Reporte fiscal de Venta"},
      {O::ToDeliver, "Detallar cantidades x Entregar"},
      {O::Categories, "Detallar categorias"}};
  for (const auto& [option, caption] : captions) At(option).Caption = caption;
  At(O::Freight).Caption = "Incluir " + WithoutDots(c_.NameFleteVenta);
  At(O::Stock).Caption = "Detallar " + WithoutDots(c_.NameExistencia) + " disponible";
  At(O::CustomerName).Caption = "Detallar Nombre de " + SinAmpersand(c_.Clientes, false);
  while (!At(O::CustomerName).Caption.empty() && At(O::CustomerName).Caption.back() == ' ')
    At(O::CustomerName).Caption.pop_back();
  // These ticks are set whether or not the box is shown, and some are withdrawn below by mode.
  // Mode 0 keeps all four, while mode 3 keeps only the two discounts.
  for (const O option : {O::Costs, O::Freight, O::Discounts, O::PartialDiscounts}) At(option).Checked = true;

  // Which boxes each mode shows, under which caption.
  if (In(m, {0, 1, 3})) Show(O::ItemDetail);
  if (In(m, {0, 1, 2, 3}) && c_.ProductCosts) Show(O::Costs);
  if (In(m, {0, 3})) Show(O::Freight);
  if (In(m, {0, 1, 3}) && c_.HasSerials) Show(O::Serials);
  if (In(m, {0, 1, 3}) && c_.HasComposites) Show(O::Parts);
  if (m == 1 && c_.ProductStock) Show(O::Stock);
  if (In(m, {0, 3})) {
    for (const O option : {O::Discounts, O::PartialDiscounts, O::CustomerName, O::DueDate}) Show(option);
  }
  if (m == 0) Show(O::PaymentForm);
  if (m == 1) {
    // In mode 1 this option stands for grouping by department, not freight. It therefore starts
    // unticked below, and Categories stays disabled until SetOption sees it ticked.
    Show(O::Freight, "Agrupados por " + SinAmpersand(c_.Departamentos, false));
    Show(O::ToDeliver);
    Show(O::Categories);
    At(O::Categories).Enabled = false;
  }
  if (m == 2) {
    Show(O::ItemDetail, "Incluir detalle de los Cheques y Tarjetas de Débito");
    Show(O::Freight, "Incluir detalle de las tarjetas de crédito");
    Show(O::DueDate, "Detallar recibos de caja emitidos.");
    if (c_.HasPaymentForms) Show(O::OtherPayments);
    for (const O option : {O::DaySales, O::ProductsSold, O::Deposits, O::Fiscal}) Show(option);
    // The end date has no use until Fiscal is ticked, and SetOption shows it then.
    fecha_hasta_visible_ = false;
  }
  if (In(m, {1, 2, 3})) At(O::Freight).Checked = false;
  if (In(m, {2, 3, 4, 7})) At(O::Costs).Checked = false;
  // Neither mode shows the freight box, so here the tick just carries the setting.
  if (In(m, {4, 7})) At(O::Freight).Checked = c_.FreightTaxed;

  // The document kinds: invoices and returns always; layaways with their
  // counter; the other kinds in mode 3 with theirs. Modes 2, 4, 7 and 8
  // show none.
  const bool group = !In(m, {2, 4, 7, 8});
  // A kind that is shown also starts ticked, and a hidden one is unticked, so it can't slip into
  // the report. The counters must be above 1: NoApartado 1 hides layaways, 2 shows them.
  const auto kind = [this, group](TSalesKind k, bool shown) {
    kinds_shown_[static_cast<int>(k)] = group && shown;
    kinds_checked_[static_cast<int>(k)] = group && shown;
  };
  kind(TSalesKind::Invoices, true);
  kind(TSalesKind::Returns, true);
  kind(TSalesKind::Layaways, c_.NoApartado > 1);
  kind(TSalesKind::Quotes, m == 3 && c_.NoPresupuesto > 1);
  kind(TSalesKind::BatchInvoices, m == 3 && c_.NoFacturaLote > 1);
  kind(TSalesKind::DeliveryNotes, m == 3 && c_.NoNotaEntrega > 1);
  kind(TSalesKind::Orders, m == 3 && c_.NoPedido > 1);
}

// An empty caption keeps the current one. Enabled isn't changed, so a box can be shown and still
// be disabled.
void TSalesLauncherModel::Show(TSalesOption option, const std::string& caption) {
  At(option).Visible = true;
  if (!caption.empty()) At(option).Caption = caption;
}

// Unlocking only enables the box again; a tick removed by the lock doesn't come back.
void TSalesLauncherModel::Lock(TSalesOption option, bool locked) {
  At(option).Enabled = !locked;
  if (locked) At(option).Checked = false;
}

const TSalesOptionState& TSalesLauncherModel::Option(TSalesOption option) const {
  return options_[static_cast<int>(option)];
}

std::vector<std::string> TSalesLauncherModel::VisibleOptions() const {
  std::vector<std::string> captions;
  for (const TSalesOptionState& option : options_)
    if (option.Visible) captions.push_back(option.Caption);
  return captions;
}

bool TSalesLauncherModel::KindShown(TSalesKind kind) const { return kinds_shown_[static_cast<int>(kind)]; }
bool TSalesLauncherModel::KindChecked(TSalesKind kind) const { return kinds_checked_[static_cast<int>(kind)]; }

// A call on a disabled option does nothing, not even its side effects. Dependent boxes are changed
// directly rather than through this method, so their own rules don't run in turn and each case has
// to name every box it affects.
void TSalesLauncherModel::SetOption(TSalesOption option, bool checked) {
  TSalesOptionState& state = At(option);
  if (!state.Enabled) return;
  state.Checked = checked;
  switch (option) {
    case O::ItemDetail:
      // In mode 2 this option is the detail of cheques and debit cards, which has no bearing on
      // serials and parts. Elsewhere the two are only disabled and keep their ticks.
      if (c_.Mode != 2) {
        At(O::Serials).Enabled = checked;
        At(O::Parts).Enabled = checked;
      }
      break;
    case O::PaymentForm:
      for (const O locked : {O::Freight, O::Discounts, O::PartialDiscounts}) Lock(locked, checked);
      break;
    case O::Freight:
      if (c_.Mode == 1) {  // the grouping by department
        for (const O locked : {O::ItemDetail, O::Serials, O::Parts, O::Stock}) Lock(locked, checked);
        // Categories goes the opposite way to the boxes above: it is usable only while the
        // grouping is on, and loses its tick when the grouping ends.
        At(O::Categories).Enabled = checked;
        if (!checked) At(O::Categories).Checked = false;
      }
      break;
    case O::Fiscal:
      // Unlike Lock, this leaves the ticks alone, so the earlier choices are there again when
      // Fiscal is unticked. Until then they still read as ticked to anyone who looks at Checked
      // alone.
      for (const O locked : {O::Costs, O::Freight, O::DueDate, O::ItemDetail, O::DaySales, O::ProductsSold,
                             O::Deposits, O::OtherPayments})
        At(locked).Enabled = !checked;
      currency_group_enabled_ = !checked;
      fecha_hasta_visible_ = checked;
      if (checked) factor_referencia_ = false;
      break;
    default:
      break;
  }
}

void TSalesLauncherModel::SetActivarMonedas(bool on) {
  if (ActivarMonedasEnabled()) activar_monedas_ = on;
}

void TSalesLauncherModel::SetMonedaLocal(bool on) {
  if (MonedaLocalEnabled()) moneda_local_ = on;
}

// The reference factor and the currency choice exclude each other, except when the currencies were
// locked on: then both may hold. While Fiscal has the currency group disabled, the call is
// ignored.
void TSalesLauncherModel::SetFactorReferencia(bool on) {
  if (!currency_group_enabled_) return;
  factor_referencia_ = on;
  if (on && !monedas_locked_) activar_monedas_ = false;
}

// Sets the tick without asking whether the box is enabled. From then on the setters that would
// clear it as a side effect test the lock and leave it.
void TSalesLauncherModel::LockActivarMonedas() {
  activar_monedas_ = true;
  monedas_locked_ = true;
}

void TSalesLauncherModel::AlignWithFilter(bool each_document) {
  // Unticking the payment form by hand frees what it locked.
  if (!each_document && Option(O::PaymentForm).Checked) SetOption(O::PaymentForm, false);
  for (const O option : {O::ItemDetail, O::CustomerName, O::PaymentForm, O::DueDate}) {
    At(option).Enabled = each_document;
    if (!each_document) At(option).Checked = false;
  }
  if (!At(O::ItemDetail).Enabled) {
    // Serials and parts are details of the items, so their ticks go when item detail can't be
    // chosen.
    for (const O detail : {O::Serials, O::Parts}) At(detail).Checked = false;
  }
}

// The format is stored first because CondicionesEnabled reads it. A format without conditions puts
// the condition back to 2, so an earlier choice can't affect it unseen.
void TSalesLauncherModel::ChooseFormat(int index) {
  format_ = index;
  if (!CondicionesEnabled()) condicion_ = 2;
}

// Only mode 4 can disable the conditions: there, just the two named books take one, so the daily
// summary and the stored formats don't.
bool TSalesLauncherModel::CondicionesEnabled() const {
  return c_.Mode != 4 || format_ == kLibroPorDefecto || format_ == kLibroMargarita;
}

bool TSalesLauncherModel::CortesZOffered() const { return In(c_.Mode, {4, 7}) && c_.CortesZ; }

// A refused index leaves the earlier condition in place. Index 3 also switches the currencies off
// unless they are locked on.
void TSalesLauncherModel::ChooseCondicion(int index) {
  if (index == 3 && !CortesZOffered()) return;
  if (!CondicionesEnabled()) return;
  condicion_ = index;
  if (index == 3 && !monedas_locked_) activar_monedas_ = false;
}

// Mode 8 gives 14 before anything else is looked at. Fiscal is shown only in mode 2, so the
// addition turns 2 into 92; testing Visible keeps a tick on a hidden box from changing the code.
// In mode 4 a stored format gives -1, which callers must not take for a report number.
int TSalesLauncherModel::ReportCode() const {
  int code = c_.Mode;
  if (c_.Mode == 8) return 14;
  if (c_.Mode == 4) {
    switch (format_) {
      case kLibroPorDefecto: code = 4; break;
      case kLibroMargarita: code = 13; break;
      case kLibroResumenDiario: code = 15; break;
      default: return -1;  // a stored format: the program prints the book
    }
  }
  if (Option(O::Fiscal).Visible && Option(O::Fiscal).Checked) code += 90;
  return code;
}
