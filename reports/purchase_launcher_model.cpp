/*
 * Keeps the state of the purchase launcher and its rules apart from any widget. The constructor
 * derives captions, visible boxes and first ticks from the context, mostly by mode; later changes
 * come through setters that ignore a choice whose control is disabled or not offered. Some setters
 * also adjust other boxes, so the window has to read the states again after a change. Fill finally
 * copies the state into the snapshot that FillPurchaseBlock turns into report fields.
 */
#include "reports/purchase_launcher_model.h"

#include "core/kelvo_library.h"

namespace {

using O = TPurchaseOption;
using K = TPurchaseKind;

// Dots and colons go first, then the blanks they leave at the end, so "Flete :" becomes "Flete"
// and fits inside a longer caption. Dots in the middle of the text are dropped as well.
std::string WithoutDots(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != '.' && c != ':') out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Removes blanks only, not tabs. A text of nothing but blanks becomes empty, which the
// constructor's tests on the tax titles count on.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

struct TModeEntry {
  const char* Caption;
  int Help;
};
// Indexed by mode. Caption and HelpContext test for 0 to 5 and use entry 0 otherwise, so a new
// entry needs both tests widened.
constexpr TModeEntry kModes[] = {{"&General de Compras", 45250},      {"&Productos Comprados", 45750},
                                 {"&Compras diarias", 45500},         {"&Transacciones de Compras", 46000},
                                 {"&Libro de Compras I.V.A.", 46250}, {"Compras x Proveedor", 45250}};

}  // namespace

// The order of the steps matters: general defaults, then the changes of the mode, then the removal
// of what the browser and tables do not offer. The body reads c_, because the parameter has been
// moved from.
TPurchaseLauncherModel::TPurchaseLauncherModel(TPurchaseLauncherContext context) : c_(std::move(context)) {
  const int m = c_.Mode;
  const auto plain = [](const std::string& caption) { return Trimmed(SinAmpersand(caption, false)); };
  // Must follow the order of TPurchaseKind, which is the index into this array.
  kind_captions_ = {plain(c_.MenuOrdenesCompra), plain(c_.MenuCompras), plain(c_.MenuNotasProveedor),
                    plain(c_.MenuDevoluciones), plain(c_.MenuOrdenServicio)};
  const auto kind = [this](K k, bool shown) {
    kinds_shown_[static_cast<std::size_t>(k)] = shown;
    kinds_checked_[static_cast<std::size_t>(k)] = shown;
  };
  // Purchases and returns always; the commitments only in mode 3, ticked
  // there; a hidden box is unticked.
  kind(K::Purchases, true);
  kind(K::Returns, true);
  // The context's counters default to 1, which keeps the box hidden; from 2 on it is shown and
  // ticked in mode 3.
  kind(K::Orders, m == 3 && c_.NoOrdenCompra > 1);
  kind(K::ServiceOrders, m == 3 && c_.NoOrdenServicio > 1);
  kind(K::DeliveryNotes, m == 3);
  if (!KindsVisible()) kinds_checked_.fill(false);

  At(O::DetallarItems).Caption = "Detallar Items ";
  At(O::Costos).Caption = "Incluir costos de los items detallado";
  At(O::Fletes).Caption = "Incluir " + WithoutDots(c_.NameFleteCompra);
  At(O::Seriales).Caption = "Detallar Seriales";
  At(O::Existencias).Caption = "Detallar " + WithoutDots(c_.NameExistencia) + " disponible";
  At(O::NameProveedor).Caption = "Detallar Nombre de " + plain(c_.MenuProveedores);
  At(O::DescuentoParcial).Caption = "Detallar descuentos parciales";
  At(O::OtrosPagos).Caption = "Detallar otras formas de pago";
  for (const O option : {O::Costos, O::Fletes, O::DescuentoParcial}) At(option).Checked = true;
  // Serials depend on the item detail; SetOption enables this box when DetallarItems is ticked.
  At(O::Seriales).Enabled = false;
  for (const O option : {O::DetallarItems, O::Costos, O::Fletes, O::Seriales}) At(option).Visible = true;

  switch (m) {
    case 0:
      At(O::NameProveedor).Visible = true;
      At(O::DescuentoParcial).Visible = true;
      break;
    case 1:
      condiciones_visible_ = false;
      // Mode 1 reuses the freight box for grouping, and it starts unticked. Its tick still reaches
      // the snapshot as Fletes.
      At(O::Fletes).Caption = "Agrupados por " + plain(c_.MenuCategorias);
      At(O::Fletes).Checked = false;
      At(O::Existencias).Visible = true;
      break;
    case 2:
      condiciones_visible_ = false;
      // Has to run before the lines below: afterwards it would hide OtrosPagos again.
      // DetallarItems and Fletes are then replaced whole, to stand for the cheque and card
      // details.
      for (TSalesOptionState& option : options_) option.Visible = false;
      At(O::DetallarItems) = {"Incluir detalle de los Cheques y Tarjetas de Débito", true, true, false};
      At(O::Fletes) = {"Incluir detalle de las tarjetas de crédito", true, true, false};
      At(O::Costos).Checked = true;
      At(O::OtrosPagos).Visible = c_.HasPaymentForms;
      break;
    case 3:
      condiciones_visible_ = false;
      // Read from the kinds set above, so it must stay after them. Tránsito can be ticked only
      // when this is true.
      transito_enabled_ = KindShown(K::Orders) || KindShown(K::DeliveryNotes) || KindShown(K::ServiceOrders);
      At(O::NameProveedor).Visible = true;
      At(O::Costos).Checked = false;
      At(O::Fletes).Checked = false;
      break;
    case 4:
      for (TSalesOptionState& option : options_) option.Visible = false;
      At(O::Costos).Checked = false;
      // The freight counts in the book when a tax charged on it is active.
      At(O::Fletes).Checked = (c_.FleteSCompras1 && c_.Impuesto1) || (c_.FleteSCompras2 && c_.Impuesto2);
      retenciones_ = false;
      break;
    default:
      break;
  }
  // What the product browser and the tables offer.
  if (!c_.ProductCosts) At(O::Costos).Visible = false;
  // These removals come after the switch because a mode may just have shown the box, as mode 1
  // does with Existencias. Only Visible changes; the tick stays as it was.
  if (!c_.HasSerials) At(O::Seriales).Visible = false;
  if (!c_.ProductStock) At(O::Existencias).Visible = false;

  // The VAT panel.
  const std::string nit = plain(c_.TitleNit), rif = plain(c_.TitleRif);
  if (m == 4) {
    fiscal_items_ = {nit, rif};
    // The user chooses between the two titles only when both have text. With the second alone, the
    // index moves to 1 so that Fill sends a title and not an empty text.
    fiscales_offered_ = !nit.empty() && !rif.empty();
    if (nit.empty() && !rif.empty()) fiscal_ = 1;
    base_reducida_ = c_.ModoIva == "1" || c_.ModoIva == "2";
    const int second = c_.Impuesto2 ? 1 : 0;
    // The panel is left out when there is nothing to choose: at most one active tax, no pair of
    // titles and no stored formats. The tax index is then 1 if the second tax is active, otherwise
    // 0.
    if ((!c_.Impuesto1 || !c_.Impuesto2) && !fiscales_offered_ && c_.Formats.empty()) {
      impuesto_ = second;
    } else {
      vat_panel_ = true;
      // The choice of tax needs both taxes and no reduced base. With both taxes active and ModoIva
      // "1" it is hidden and the index is fixed at 1.
      impuestos_visible_ = c_.Impuesto1 && c_.Impuesto2 && !base_reducida_;
      if (!impuestos_visible_ || base_reducida_) impuesto_ = second;
    }
  }
}

std::string TPurchaseLauncherModel::Caption() const {
  const int m = c_.Mode >= 0 && c_.Mode <= 5 ? c_.Mode : 0;
  return SinAmpersand(kModes[m].Caption, false);
}

int TPurchaseLauncherModel::HelpContext() const { return kModes[c_.Mode >= 0 && c_.Mode <= 5 ? c_.Mode : 0].Help; }

const TSalesOptionState& TPurchaseLauncherModel::Option(TPurchaseOption option) const {
  return options_[static_cast<std::size_t>(option)];
}

std::vector<std::string> TPurchaseLauncherModel::VisibleOptions() const {
  std::vector<std::string> captions;
  for (const TSalesOptionState& option : options_)
    if (option.Visible) captions.push_back(option.Caption);
  return captions;
}

// A disabled box keeps its state. Unticking the items disables the serials but leaves their tick,
// which FillPurchaseBlock ignores while the items are off.
void TPurchaseLauncherModel::SetOption(TPurchaseOption option, bool checked) {
  TSalesOptionState& state = At(option);
  if (!state.Enabled) return;
  state.Checked = checked;
  if (option == O::DetallarItems && c_.Mode != 2) At(O::Seriales).Enabled = checked;
  if (option == O::Fletes && c_.Mode == 1) {  // "Agrupados por"
    // Grouping in mode 1 excludes the detail boxes, so they are unticked and locked. Removing the
    // grouping unlocks them without restoring the ticks; serials stay disabled until the items are
    // ticked again.
    for (const O locked : {O::DetallarItems, O::Seriales, O::Existencias}) {
      At(locked).Enabled = !checked;
      if (checked) At(locked).Checked = false;
    }
    if (!checked) At(O::Seriales).Enabled = At(O::DetallarItems).Checked;
  }
}

void TPurchaseLauncherModel::SetKind(TPurchaseKind kind, bool checked) {
  if (KindShown(kind)) kinds_checked_[static_cast<std::size_t>(kind)] = checked;
}

void TPurchaseLauncherModel::MarkAll(bool checked) {
  for (std::size_t k = 0; k < kinds_checked_.size(); ++k) kinds_checked_[k] = kinds_shown_[k] && checked;
}

void TPurchaseLauncherModel::ChooseCondicion(int index) {
  if (CondicionesEnabled() && index >= 0 && index <= 2) condicion_ = index;
}

// The caller must pass 0 to 3: StatusEnabled can refuse only 0, and the array access has no range
// check.
void TPurchaseLauncherModel::SetStatus(int i, bool checked) {
  if (StatusEnabled(i)) status_[static_cast<std::size_t>(i)] = checked;
}

void TPurchaseLauncherModel::SetActivarMonedas(bool on) {
  if (ActivarMonedasEnabled()) activar_monedas_ = on;
}

void TPurchaseLauncherModel::SetMonedaLocal(bool on) {
  if (MonedaLocalEnabled()) moneda_local_ = on;
}

// Re-expressing and the currency detail exclude each other. While this is on, SetActivarMonedas
// does nothing; turning it off does not bring the currencies back. Currencies locked by
// LockActivarMonedas stay on.
void TPurchaseLauncherModel::SetReexpresar(bool on) {
  if (!c_.FactorAplicar) return;
  reexpresar_ = on;
  if (on && !monedas_locked_) activar_monedas_ = false;
}

void TPurchaseLauncherModel::LockActivarMonedas() {
  activar_monedas_ = true;
  monedas_locked_ = true;
}

// Items, serials and the supplier's name need a report that lists each document. The serials line
// comes after the items are unticked, because it reads that tick. Going back to each document
// enables the items but restores no tick.
void TPurchaseLauncherModel::AlignWithFilter(bool each_document) {
  At(O::DetallarItems).Enabled = each_document;
  if (!each_document) {
    At(O::DetallarItems).Checked = false;
    At(O::Seriales).Checked = false;
  }
  At(O::Seriales).Enabled = each_document && At(O::DetallarItems).Checked;
  if (!(At(O::NameProveedor).Visible && each_document)) At(O::NameProveedor).Checked = false;
}

void TPurchaseLauncherModel::ChooseImpuesto(int index) {
  if (impuestos_visible_ && index >= 0 && index <= 1) impuesto_ = index;
}

std::array<std::string, 2> TPurchaseLauncherModel::ImpuestoItems() const {
  if (!vat_panel_) return {"I.V.A.", "I.V.A.2."};
  return {c_.TituloImpuesto1, c_.TituloImpuesto2};
}

void TPurchaseLauncherModel::ChooseFiscal(int index) {
  if (fiscales_offered_ && index >= 0 && index <= 1) fiscal_ = index;
}

std::vector<std::string> TPurchaseLauncherModel::FormatItems() const {
  std::vector<std::string> items{"<Por Defecto>"};
  items.insert(items.end(), c_.Formats.begin(), c_.Formats.end());
  return items;
}

// Index 0 is the default and 1 up to the number of formats are the stored ones, so the size itself
// is a valid index. A stored format in mode 4 disables the conditions and sets them to 2, both;
// returning to 0 leaves that value.
void TPurchaseLauncherModel::ChooseFormat(int index) {
  if (index < 0 || index > static_cast<int>(c_.Formats.size())) return;
  format_ = index;
  if (!CondicionesEnabled()) condicion_ = 2;
}

// Dates, user name, currency code, document and browser titles are not written here, so the caller
// has to supply them.
void TPurchaseLauncherModel::Fill(TPurchaseLauncherSnapshot& s) const {
  s.Mode = c_.Mode;
  s.KindCaptions = kind_captions_;
  s.KindChecked = kinds_checked_;
  s.Condicion = condicion_;
  s.StatusChecked = status_;
  // Outside mode 3 all four are off, which makes the status string of the block "0000" whatever is
  // ticked.
  for (int i = 0; i < 4; ++i) s.StatusEnabled[static_cast<std::size_t>(i)] = StatusVisible() && StatusEnabled(i);
  const auto on = [this](O option) { return Option(option).Checked; };
  s.Fletes = on(O::Fletes);
  s.DetallarItems = on(O::DetallarItems);
  s.Costos = on(O::Costos);
  s.Seriales = on(O::Seriales);
  s.Existencias = on(O::Existencias);
  s.ExistenciasEnabled = Option(O::Existencias).Enabled;
  s.NameProveedor = on(O::NameProveedor);
  s.DescuentoParcial = on(O::DescuentoParcial);
  s.OtrosPagos = on(O::OtrosPagos);
  s.Retenciones = retenciones_;
  s.CurrencyVisible = CurrencyVisible();
  s.ActivarMonedas = activar_monedas_;
  // Takes the method, not the field: with the currencies off it answers true whatever was last
  // ticked.
  s.MonedaLocal = MonedaLocal();
  s.FactorReferencia = reexpresar_;
  s.Impuesto = impuesto_;
  s.Orientacion = orientacion_;
  s.IncluirBaseReducida = base_reducida_;
  s.IdentFiscalIndex = fiscal_;
  s.IdentFiscalText = fiscal_items_[static_cast<std::size_t>(fiscal_)];
  s.User.Visible = UserVisible();
  s.ProductCosts = c_.ProductCosts;
}
