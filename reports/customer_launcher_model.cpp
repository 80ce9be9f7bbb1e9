/*
 * Holds the rules of the report launcher: which options a mode and side offer, how they lock each
 * other, and which report code results. A table indexed by mode supplies menu entries and help
 * contexts. The constructor shows the options and then adapts their captions to the mode; later
 * changes go through SetOption, ChooseTipo and SetActivarMonedas, which keep dependent states in
 * step. BeforeRun must come before ReportCode, because it can clear ticks that the code is
 * computed from.
 */
#include "reports/customer_launcher_model.h"

#include "core/kelvo_library.h"

namespace {

struct TModeEntry {
  const char* Clientes;
  int ClientesHelp;
  const char* Proveedores;
  int ProveedoresHelp;
};

// The position of a row is its mode, so rows cannot be moved or left out. An empty caption means
// that side has no menu entry for the mode.
constexpr TModeEntry kModes[] = {
    {"&General de Clientes", 24500, "&General de Proveedores", 43750},
    {"&Estado de cuenta", 24750, "&Estado de Cuentas",
     44000},
    {"&Cuentas por cobrar", 25000, "&Cuentas por pagar", 44250},
    {"&Análisis de Vencimientos", 25250, "&Análisis de Vencimientos", 44500},
    {"", 25250, "", 44500},
    {"&Relación de cobros", 25500, "&Relación de Pagos ", 44750},
    {"Re&tención de Impuestos", 25750, "Re&tenciones en la fuente", 45000},
    {"Etiquetas de &Clientes", 26000, "", 0},
    {"", 0, "Re&lación de Facturas", 44750},
};

// The upper bound must follow the size of kModes. Callers turn the null result into an empty text
// or 0.
const TModeEntry* Entry(int mode) { return mode >= 0 && mode <= 8 ? &kModes[mode] : nullptr; }

// The design caption of the dialog, kept by mode 4.
constexpr const char* kDesignCaption = "Reportes de Clientes";

}  // namespace

int CustomerReportCode(int mode, int tipo, bool pagos, bool alone) {
  // The parts add up: mode 3 with pagos gives 4, mode 0 with alone gives 20, and mode 6 gives 16,
  // 36 or 46 for tipo 1, 3 or 4. Tipo 0 and 2 add nothing, and pagos counts in mode 3 only.
  int code = mode;
  if (pagos && mode == 3) code += 1;
  if (tipo == 1) code += 10;
  if (alone) code += 20;
  if (tipo == 3) code += 30;
  if (tipo == 4) code += 40;
  return code;
}

std::string CustomerMenuEntry(int mode, bool clientes) {
  const TModeEntry* e = Entry(mode);
  return e == nullptr ? std::string() : std::string(clientes ? e->Clientes : e->Proveedores);
}

std::string CustomerMenuObject(int mode, bool clientes) {
  const TModeEntry* e = Entry(mode);
  // Mode 4 stops here on both sides, as do mode 7 for suppliers and mode 8 for customers.
  // CustomerHelpContext has no such test and still returns 25250 or 44500 for mode 4.
  if (e == nullptr || *(clientes ? e->Clientes : e->Proveedores) == 0) return {};
  return (clientes ? "RepClientes_" : "RepProveedores_") + std::to_string(mode);
}

int CustomerHelpContext(int mode, bool clientes) {
  const TModeEntry* e = Entry(mode);
  return e == nullptr ? 0 : (clientes ? e->ClientesHelp : e->ProveedoresHelp);
}

TCustomerLauncherModel::TCustomerLauncherModel(TCustomerLauncherContext context) : c_(std::move(context)) {
  // A mode outside the table leaves the entry empty. The parameter has been moved from, so the
  // constructor reads c_ from here on.
  if (c_.MenuEntry.empty()) c_.MenuEntry = CustomerMenuEntry(c_.Mode, c_.Clientes);
  const int m = c_.Mode;
  const bool C = c_.Clientes;
  const bool authorised = C && c_.HasAuthorised && c_.AuthorisedDetail;
  const std::string name = c_.NameAutorizados;
  const std::string clientes_upper = SinAmpersand(c_.MenuClientes, true);
  std::string clientes_plain = clientes_upper;
  while (!clientes_plain.empty() && clientes_plain.back() == ' ') clientes_plain.pop_back();

  if (m != 7 && authorised) Show(TCustomerOption::Autorizados, "Detallar " + name);
  // Modes 1 to 5 show this box without looking for charge records; in 1, 2, 3 and 5 the switch
  // below turns it into the separate-page option.
  if ((m >= 1 && m <= 5) || (C && c_.HasCharges && c_.ChargesDetail))
    Show(TCustomerOption::CargosAutomaticos, "Detallar Cargos Automáticos");
  if ((m >= 1 && m <= 5) || (C && c_.HasAgreements && c_.AgreementsDetail))
    Show(TCustomerOption::Convenios, "Detallar Convenios Especiales de Precios y Descuentos");
  if (m == 3) Show(TCustomerOption::Pagos, "Desglosar los pagos");
  if (m == 3) Show(TCustomerOption::Consolida, "Consolidar todos los " + SideCaption());
  if (C && m == 0 && authorised)
    Show(TCustomerOption::AutorizadosAlone, "Elaborar reporte de " + name + " sin detallar " + clientes_plain);
  if (m == 1) Show(TCustomerOption::SaldoAnterior, "Calcular Saldo Anterior");
  if (C && m == 3 && c_.HasCharges) {
    Show(TCustomerOption::Cargos, "Incluir cargos Automáticos Vencidos");
    // Matches the tick that Pagos gets below in mode 3: this box is available only while Pagos and
    // Consolida are both unticked, and the constructor does not call UpdateCargos.
    At(TCustomerOption::Cargos).Enabled = false;
  }
  if (m >= 1 && m <= 3) Show(TCustomerOption::Header, "Imprimir encabezado sólo primera página");

  // Per-mode captions.
  const std::string page = "Imprimir cada " + SideCaption() + " en una página aparte.";
  TCustomerOptionState& cargos = At(TCustomerOption::CargosAutomaticos);
  TCustomerOptionState& convenios = At(TCustomerOption::Convenios);
  // Has to follow the Show calls, which would overwrite these captions. Setting a caption does not
  // make a box visible: for suppliers in mode 6 the first box gets the page text but stays hidden.
  switch (m) {
    case 1:
    case 2:
      cargos.Caption = page;
      convenios.Caption = "Incluir el detalle completo del documento";
      break;
    case 3:
      cargos.Caption = page;
      convenios.Caption = "Incluir el detalle del documento";
      At(TCustomerOption::Pagos).Caption = "Incluir detalle de los movimientos";
      At(TCustomerOption::Pagos).Checked = true;
      break;
    case 5:
    case 6:
    case 8:
      if (m != 8) cargos.Caption = page;
      convenios.Caption = C ? "Incluir el detalle completo del documento" : "Incluir el detalle del documento";
      if (m == 8) {
        cargos.Caption = page;
        if (!C) cargos.Visible = convenios.Visible = false;
      }
      break;
    case 7:
      cargos.Visible = convenios.Visible = false;
      break;
    default: break;
  }
  // Mode 6 starts on the first print type; in other modes tipo_ stays -1.
  if (m == 6) tipo_ = 0;
}

std::string TCustomerLauncherModel::SideCaption() const {
  std::string caption = SinAmpersand(c_.Clientes ? c_.MenuClientes : c_.MenuProveedores, false);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  // Exactly one blank is put back, however many the menu caption had, so the text can stand
  // directly before further words, as in the separate-page caption.
  return caption + " ";
}

std::string TCustomerLauncherModel::Caption() const {
  // The table has no text for mode 4, so any MenuEntry is ignored there.
  if (c_.Mode == 4) return kDesignCaption;
  // SinAmpersand adds the one blank; a menu entry's own blank stays.
  return SinAmpersand(c_.MenuEntry, c_.Mode != 7);
}

void TCustomerLauncherModel::Show(TCustomerOption option, const std::string& caption) {
  TCustomerOptionState& state = At(option);
  state.Visible = true;
  state.Caption = caption;
}

const TCustomerOptionState& TCustomerLauncherModel::Option(TCustomerOption option) const {
  return options_[static_cast<int>(option)];
}

void TCustomerLauncherModel::UpdateCargos() {
  TCustomerOptionState& cargos = At(TCustomerOption::Cargos);
  // Disabling also removes the tick, and enabling again does not bring it back.
  cargos.Enabled = !Option(TCustomerOption::Pagos).Checked && !Option(TCustomerOption::Consolida).Checked;
  if (!cargos.Enabled) cargos.Checked = false;
}

void TCustomerLauncherModel::SetOption(TCustomerOption option, bool checked) {
  TCustomerOptionState& state = At(option);
  // A disabled box refuses a tick but can still be cleared.
  if (!state.Enabled && checked) return;
  state.Checked = checked;
  switch (option) {
    case TCustomerOption::AutorizadosAlone:
      // The reset leaves both boxes unticked when they are enabled again. ChooseTipo writes the
      // same Enabled flags, but only in mode 6, while AutorizadosAlone is shown only in mode 0.
      for (const TCustomerOption other : {TCustomerOption::Autorizados, TCustomerOption::CargosAutomaticos}) {
        if (checked) At(other).Checked = false;
        At(other).Enabled = !checked;
      }
      break;
    case TCustomerOption::Pagos:
    case TCustomerOption::Consolida: UpdateCargos(); break;
    default: break;
  }
}

bool TCustomerLauncherModel::CurrencyGroupVisible() const {
  return c_.ManageMonedas && c_.Mode != 0 && c_.Mode != 7 && c_.Mode != 8;
}

void TCustomerLauncherModel::SetActivarMonedas(bool on) {
  activar_monedas_ = on;
  // ExpresarEnabled reads activar_monedas_, so the assignment must come first. Switching on leaves
  // expresar_ as it was.
  if (!ExpresarEnabled()) expresar_ = true;
}

std::vector<std::string> TCustomerLauncherModel::TipoItems() const {
  if (c_.Mode != 6) return {};
  std::string side = SideCaption();
  while (!side.empty() && side.back() == ' ') side.pop_back();
  // The positions are the tipo values that ChooseTipo, FormatoRetencion and CustomerReportCode
  // test. New items can only go at the end, after the two meant for suppliers.
  std::vector<std::string> items = {"Retenciones x " + side, "Retenciones del período", "Formato de Retención"};
  if (!c_.Clientes) {
    items.emplace_back("Libro Auxiliar de Retenciones");
    items.emplace_back("Formato XML de I.S.L.R.");
  }
  return items;
}

std::vector<std::string> TCustomerLauncherModel::RetencionItems() const {
  return {"Todas las Retenciones", "Retenciones Ordinarias", "Retenciones de " + c_.TituloImpuesto1};
}

bool TCustomerLauncherModel::RetencionRowVisible() const {
  // Customers get the row in mode 6 regardless of ContribuyenteEsp; suppliers need it set.
  return c_.Mode == 6 && (c_.Clientes || c_.ContribuyenteEsp);
}

bool TCustomerLauncherModel::RetencionRowsInRange() const {
  // In mode 6 the currency group shows whenever ManageMonedas is on, so this holds only for
  // suppliers with it off.
  return c_.Mode == 6 && !c_.Clientes && !CurrencyGroupVisible();
}

void TCustomerLauncherModel::ChooseTipo(int index) {
  if (c_.Mode != 6) return;
  tipo_ = index;
  // The period report clears and locks both options. Choosing another type unlocks them without
  // restoring the ticks.
  const bool period = index == 1;
  for (const TCustomerOption option : {TCustomerOption::Autorizados, TCustomerOption::CargosAutomaticos}) {
    At(option).Enabled = !period;
    if (period) At(option).Checked = false;
  }
}

// Index 4 is the XML format; ExportarEnabled turns off for it as well.
bool TCustomerLauncherModel::ImpresoraEnabled() const { return !c_.ForcePreview && !(c_.Mode == 6 && tipo_ == 4); }

// In mode 3 with Consolida and Pagos both ticked, ReportCode would give 4 before this call and
// gives 3 after it. Since Consolida stays ticked, UpdateCargos leaves Cargos disabled and
// unticked.
void TCustomerLauncherModel::BeforeRun() {
  if (!Option(TCustomerOption::Consolida).Checked) return;
  At(TCustomerOption::Pagos).Checked = false;
  At(TCustomerOption::Autorizados).Checked = false;
  UpdateCargos();
}

int TCustomerLauncherModel::ReportCode() const {
  return CustomerReportCode(c_.Mode, c_.Mode == 6 ? tipo_ : -1, Option(TCustomerOption::Pagos).Checked,
                            Option(TCustomerOption::AutorizadosAlone).Checked);
}
