/*
 * Runs the state behind a payment entry screen: it turns the station's settings and the payment
 * tables into buttons grouped by currency, collects payment lines from them, and then settles the
 * balance or the change. LocalRecord, set by InitPanelesPago, feeds the conversions and the button
 * building, so it must be set before LoadFormasPago. Slot picks the group: 0 is the local
 * currency, 1 and 2 are the record's two other currencies, held at index Slot - 1. Each line keeps
 * its local value in MontoPago, and the totals add up only that. Siguiente, or Incluir during the
 * change step, validates the payment and raises OkPagos once the user confirms.
 */
#include "documents/payments/new_payment_model.h"

#include <tuple>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "engine/dataset/fields.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr const char* kCambioNoAutorizado = "Transacción No Válida. Cambio no autorizado";

Currency Redondeo(Currency value) { return TruncDecimalAllow(true, value, 0, true); }
// Lets balance and change come from the same two numbers: with 100 due and 120 paid, 120 - 100
// gives a change of 20, while 100 - 120 gives a balance of 0 rather than -20.
Currency NoNegativo(Currency value) { return value < Currency() ? Currency() : value; }

// The caption of the main menu's layaway entry without its accelerator.
std::string CaptionApartados() {
  for (const TMenuItemDef& item : AdminMenuItems()) {
    // The null test has to come first, because building a string_view from a null pointer is
    // undefined behaviour.
    if (item.Name != nullptr && std::string_view(item.Name) == "Menu_Apartados") {
      std::string caption = item.Caption;
      if (const std::size_t amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
      return caption;
    }
  }
  return "Apartados";
}

std::string General(Currency value) { return FloatToStr(value.ToDouble()); }

// Opens the table, filters it and selects its first row. Empty starts as true, so a table that
// fails to open is reported as having nothing to choose; it turns false only when SelectFirst
// returns something.
void OpenLookUp(TKelvoDataModules& modules, TPaymentLookup& lookup, const std::string& table,
                const std::string& filter) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules.SistemaFiles;
  sf.Openfiles(lookup.Table, table + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  lookup.Empty = true;
  lookup.Selected.clear();
  if (!lookup.Table.Active()) return;
  lookup.Table.SetFilter(filter);
  lookup.Table.SetFiltered(true);
  lookup.Empty = lookup.SelectFirst().empty();
}

}  // namespace

NewPaymentModel::NewPaymentModel(TKelvoDataModules& modules) : modules_(modules) { OpenTables(); }

// Closes the tables opened at construction and also those opened later: the two lookups by
// InitLookUps, cuentas_ and clasificacion_ on first use. A new table member has to be added to
// this list.
NewPaymentModel::~NewPaymentModel() {
  for (TNUXTORTable* table :
       {&formas_, &users_flag_, &monedas_, &sistema_, &operaciones_, &cuentas_, &clasificacion_, &Bancos.Table,
        &Tarjetas.Table}) {
    table->Close();
  }
}

void NewPaymentModel::OpenTables() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  sf.Openfiles(formas_, "SFormasPago" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(users_flag_, "SUsersFlag" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(monedas_, "Smoneda" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(sistema_, "SSistema" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(operaciones_, HistoryFile("SOperacionInv"), HistoryFolder(), HistoryDatabase(sf.qzDataBaseIII), true);
}

// ActivadoCxP decides which table stands behind Bancos, so it must be set before this call. The
// code and name fields change with the table, and BancoSeleccionado reads through them without
// knowing which table is open.
void NewPaymentModel::InitLookUps() {
  if (ActivadoCxP) {
    Bancos.LookupField = Bancos.CodeField = "FB_NOCUENTA";
    Bancos.NameField = "FB_DESCRIPCION";
    Bancos.Columns = {"FB_DESCRIPCION\t40", "FB_NOCUENTA\t40"};
    OpenLookUp(modules_, Bancos, "Sbancos", "(FB_STATUS = True) AND (FB_MONEDA='1') ");
  } else {
    Bancos.LookupField = Bancos.CodeField = "FIF_CODIGO";
    Bancos.NameField = "FIF_DESCRIPCION";
    Bancos.Columns = {"FIF_DESCRIPCION\t40", "FIF_TELEFONOSCONFORMACION\t40"};
    OpenLookUp(modules_, Bancos, "SInstitucion", "");
  }
  Tarjetas.LookupField = Tarjetas.CodeField = "FTJ_CODIGO";
  Tarjetas.NameField = "FTJ_DESCRIPCION";
  Tarjetas.Columns = {"FTJ_DESCRIPCION\t40"};
  OpenLookUp(modules_, Tarjetas, "Starjetas", "(FTJ_STATUS = True) AND (FTJ_MONEDA='1') ");
}

// Fills the record's currency slots from the two settings in the SSistema row. If either table is
// closed or SSistema has no row, the record is left as it came.
void NewPaymentModel::LlenarMonedasPago(TPagosFormRecord& record) {
  if (!sistema_.Active() || !monedas_.Active()) return;
  sistema_.Refresh();
  sistema_.First();
  if (sistema_.Eof()) return;
  std::size_t slot = 0;
  for (const char* setting : {"UTILIZA_FACTOR", "UTILIZA_FACTOR2"}) {
    const std::string code = TrimI(sistema_.FieldByName(setting)->AsString(), false, '\0');
    // A blank or unknown code does not use up a slot, so the currencies close up: with
    // UTILIZA_FACTOR blank and UTILIZA_FACTOR2 valid, the second currency lands in slot 0.
    if (code.empty() || !monedas_.FindKey({Variant(code)})) continue;
    record.CodeMonedaPago[slot] = code;
    record.MonedaCaption[slot] = monedas_.FieldByName("FM_DESCRIPCION")->AsString();
    record.MonedaSimbolo[slot] = monedas_.FieldByName("FM_SIMBOLO")->AsString();
    record.MonedaFactor[slot] = monedas_.FieldByName("FM_FACTOR")->AsCurrency();
    record.MonedaTipo[slot] = static_cast<uint8_t>(monedas_.FieldByName("FM_TIPO")->AsInteger());
    ++slot;
  }
}

// ---- Set-up ---------------------------------------------------------------

void NewPaymentModel::FormCreate() {
  PanelUpVisible = false;
  Lines.clear();
  // -1 stands for no selection; AddLine moves it to 0 when the first line arrives.
  SelectedLine = -1;
  DeleteEnabled = false;
  PanelGridVisible = true;
  Pagina = TabMonedas;
}

// Positions beyond the end of the mask count as hidden, so "101" shows buttons 0 and 2 and hides
// the rest.
void NewPaymentModel::BuildPanelBotones(const std::string& mask) {
  for (std::size_t i = 0; i < BotonesVisibles.size(); ++i) BotonesVisibles[i] = i < mask.size() && mask[i] == '1';
}

bool NewPaymentModel::InitPanelesPago(bool adelantos_activado, const TPagosFormRecord& record,
                                      Currency saldo_apartados) {
  // The copy comes before MostrarMontos because ConvertFactor takes its factors from LocalRecord,
  // not from the record passed in.
  LocalRecord = record;
  adelantos_activado_ = adelantos_activado;
  saldo_apartados_ = saldo_apartados;
  MostrarMontos(record.MontoOperacion);
  CaptionMonedas = {"F2-" + Settings().MonedaLocal, "F3-" + record.MonedaCaption[0], "F4-" + record.MonedaCaption[1]};
  // This is only half of the decision: InitFormasPago later hides the button again if the group
  // has no payment kinds, but never shows one that was hidden here.
  PesoVisible = !record.MonedaCaption[1].empty();
  DetalleEnabled = record.ActiveExtras;
  LabelTotalDocumentos = LabelBolivares;
  return true;
}

// The zero passed as factor makes ConvertFactor fall back on the factor stored for the slot.
void NewPaymentModel::MostrarMontos(Currency monto) {
  LabelBolivares = FormatMonto(monto);
  L_Dolares = FormatMonto(ConvertFactor(0, monto, Currency()));
  L_Pesos = FormatMonto(ConvertFactor(1, monto, Currency()));
}

void NewPaymentModel::LoadFormasPago(Currency apartados) {
  Pagina = TabMonedas;
  InitFormasPago(apartados);
}

// While Counter is at most 12 the button gets a function key in its caption and its key index as
// hint: at Counter 5 that is "F5-" and "3". Later buttons keep the plain caption and get no hint.
// Height grows by 30 a button but stops before passing 270.
void NewPaymentModel::AddBoton(TGrupoPago& group, const std::string& caption, int32_t tag, int32_t origin) {
  TBotonPago button;
  button.Caption = caption;
  button.Tag = tag;
  button.HelpContext = origin;
  if (group.Counter <= 12) {
    button.Caption = "F" + std::to_string(group.Counter) + "-" + caption;
    button.Hint = std::to_string(group.Counter - 2);
    ++group.Counter;
  }
  if (group.Height + 30 <= 270) group.Height += 30;
  group.Buttons.push_back(std::move(button));
}

void NewPaymentModel::InitFormasPago(Currency apartados) {
  // Every group starts afresh, so loading again does not double the buttons. The order of the
  // AddBoton calls below fixes the function keys: a kind the station does not allow moves the
  // following ones up by one.
  for (TGrupoPago& group : Grupos) group = TGrupoPago{};
  const RegNodoEstacion& station = RegEstacion;
  TGrupoPago& nacional = Grupos[kNacional];
  if (station.AllowEfectivoVar) AddBoton(nacional, "Efectivo", 0, 0);
  if (station.AllowChequesVar) AddBoton(nacional, "Cheques", 1, 0);
  if (station.AllowTarjetaDebitoVar) AddBoton(nacional, "T.Débito", 2, 0);
  if (station.AllowTarjetaCreditoVar) AddBoton(nacional, "T.Crédito", 3, 0);
  AddBoton(nacional, "Transferencia", 8, 0);
  if (ActivarAdelantos) AddBoton(nacional, "Adelantos", 6, 0);
  AddBoton(nacional, "Retenciones", 4, 0);
  const std::array<std::string, 2>& codes = LocalRecord.CodeMonedaPago;
  for (std::size_t slot = 0; slot < 2; ++slot) {
    // A foreign group offers advances only when its currency is the client's, so MonedaCliente and
    // ActivarAdelantos must be set before the kinds are loaded.
    if (ActivarAdelantos && !codes[slot].empty() && MonedaCliente == codes[slot])
      AddBoton(Grupos[slot + 1], "Adelantos", 6, 0);
  }
  if (formas_.Active()) {
    formas_.Refresh();
    for (formas_.First(); !formas_.Eof(); formas_.Next()) {
      const std::optional<int32_t> code = WholeNumber(formas_.FieldByName("PG_CODE")->AsString());
      if (!code) continue;
      if (formas_.FieldByName("PG_MONEDAMODO")->AsInteger() == 4) continue;
      const int32_t origin = formas_.FieldByName("PG_ORIGENPAGO")->AsInteger();
      const std::string moneda = formas_.FieldByName("PG_MONEDA")->AsString();
      const bool known = moneda == Settings().CodigoMonedaLocal || (!codes[0].empty() && moneda == codes[0]) ||
                         (!codes[1].empty() && moneda == codes[1]);
      // Only kinds of origin 3 are tied to a currency, so only they are dropped when theirs is
      // neither the local one nor in a slot.
      if (origin == 3 && !known) continue;
      if (!formas_.FieldByName("PG_PUNTOVENTA")->AsBoolean()) continue;
      // For a kind without PG_USUARIO, a matching row in users_flag_ for the active user hides it.
      // With that table closed nothing is hidden on this ground.
      if (!formas_.FieldByName("PG_USUARIO")->AsBoolean() && users_flag_.Active() &&
          users_flag_.FindKey({Variant(Settings().ActiveUser), Variant("1"), Variant(std::to_string(*code))}))
        continue;
      // Kinds go to the local group by default; only origin 3 with the currency of a slot moves to
      // that slot's group. HelpContext 1 marks the button as coming from the table, which later
      // code uses to tell it from the built-in kinds.
      TGrupoPago* group = &nacional;
      if (origin == 3 && !codes[0].empty() && moneda == codes[0]) group = &Grupos[kDolar];
      if (origin == 3 && !codes[1].empty() && moneda == codes[1]) group = &Grupos[kPeso];
      AddBoton(*group, formas_.FieldByName("PG_DESCRIPCION")->AsString(), *code, 1);
    }
  }
  // 16 buttons still fit in one column; the 17th brings in the second.
  for (TGrupoPago& group : Grupos) group.Columns = group.Buttons.size() > 16 ? 2 : 1;
  BuildNodoApartados(apartados);
  DolarVisible = !Grupos[kDolar].Buttons.empty();
  PesoVisible = PesoVisible && !Grupos[kPeso].Buttons.empty();
}

void NewPaymentModel::AddLine(const TNodoLocalPago& line) {
  Lines.push_back(line);
  // Lines cannot be deleted during the change step, since GlobalCambio was worked out from them
  // when that step began.
  DeleteEnabled = !ActiveCambio;
  if (SelectedLine < 0) SelectedLine = 0;
}

void NewPaymentModel::BuildNodoApartados(Currency monto) {
  // A zero or negative amount adds no line, so callers can pass the layaway amount without testing
  // it first.
  if (monto <= Currency()) return;
  TNodoLocalPago line;
  line.CodePago = "7";
  line.MonedaName = Settings().MonedaLocal;
  line.MonedaPago = Settings().CodigoMonedaLocal;
  line.MontoPago = monto;
  line.DetallePago = "Abono " + CaptionApartados();
  AddLine(line);
  ActivePaginaDiferencia();
}

void NewPaymentModel::BuildNodosInicio(const std::string& moneda, uint8_t /*reservado*/, Currency monto_iva,
                                       TPorcentajeRetencion porcentaje) {
  if (monto_iva <= Currency()) return;
  TNodoLocalPago line;
  line.CodePago = "4";
  line.MonedaName = Settings().MonedaLocal;
  line.MonedaPago = Settings().CodigoMonedaLocal;
  // The line is a percentage of the tax: 160 of I.V.A. at 75 gives 160 * 75 / 100 = 120.
  const Currency monto = Redondeo(Currency::MulDiv(monto_iva, porcentaje.Valor, Currency::FromInteger(100)));
  line.MontoPago = monto;
  line.DetallePago = "Retención de I.V.A. (" + General(porcentaje.Valor) + "%)";
  if (moneda != Settings().CodigoMonedaLocal) {
    for (std::size_t slot = 0; slot < 2; ++slot) {
      if (LocalRecord.CodeMonedaPago[slot].empty() || moneda != LocalRecord.CodeMonedaPago[slot]) continue;
      line.MonedaName = LocalRecord.MonedaCaption[slot];
      line.MonedaPago = LocalRecord.CodeMonedaPago[slot];
      line.TipoFactor = LocalRecord.MonedaTipo[slot];
      line.FactorPago = LocalRecord.MonedaFactor[slot];
      // The withheld amount is already in the document's currency, so it is kept here as it is and
      // MontoPago gets its local value: 120 at factor 36 and type 0 is stored as 120 and 4320.
      line.MontoDivisa = monto;
      line.MontoPago = ConvertMonto(monto, line.TipoFactor, line.FactorPago);
      break;
    }
  }
  AddLine(line);
  // Refreshes the total labels only; unlike ActivePaginaDiferencia it does not touch the page or
  // the buttons.
  PutTotales(0);
}

// Turns the payments stored with an operation back into lines. Nothing is added if the operation
// is not found or its FTI_VTANAPAGO is not 1.
void NewPaymentModel::RebuildLasFormasDePago(int32_t auto_increment) {
  if (!operaciones_.Active()) return;
  const std::string index = operaciones_.IndexName();
  operaciones_.SetIndexName("");
  const bool found = operaciones_.FindKey({Variant(auto_increment)});
  AFormadePago pagos{};
  const bool paid_here = found && operaciones_.FieldByName("FTI_VTANAPAGO")->AsInteger() == 1;
  if (paid_here) pagos = DecodeFormasdePago(operaciones_.FieldByName("FTI_FORMADEPAGO")->AsBytes());
  // The payment bytes are read while the found record is still current; then the former index goes
  // back before the early return, so both outcomes leave operaciones_ with the index it had.
  operaciones_.SetIndexName(index);
  if (!paid_here) return;
  for (const RegFormadePago& pago : pagos) {
    if (pago.MontoPago <= Currency()) continue;
    TNodoLocalPago line;
    line.OrigenPago = pago.OrigenPago;
    line.CodePago = std::to_string(pago.TipoPago);
    line.MonedaPago = pago.CodeMoneda.str();
    line.MonedaName = Settings().MonedaLocal;
    if (!line.MonedaPago.empty() && line.MonedaPago != Settings().CodigoMonedaLocal && monedas_.Active() &&
        monedas_.FindKey({Variant(line.MonedaPago)})) {
      line.MonedaName = monedas_.FieldByName("FM_DESCRIPCION")->AsString();
      line.TipoFactor = static_cast<uint8_t>(monedas_.FieldByName("FM_TIPO")->AsInteger());
    }
    line.MontoPago = pago.MontoPago;
    // The stored record carries the line's foreign amount in MontoBsViejos and its factor in
    // BaseRetencion, whatever those names suggest. A stored factor of 0 is read as 1.
    line.MontoDivisa = pago.MontoBsViejos;
    line.DetallePago = pago.Detalle.str();
    line.CodeBanco = pago.BancoTarjeta.str();
    line.FactorPago = pago.BaseRetencion == Currency() ? Currency::FromInteger(1) : pago.BaseRetencion;
    // For a kind from the table, its own PG_MONEDATIPO replaces the type just taken from the
    // currency. FormaPagoRow leaves formas_ on the row that the next line reads.
    if (line.OrigenPago == 1 && FormaPagoRow(pago.TipoPago))
      line.TipoFactor = static_cast<uint8_t>(formas_.FieldByName("PG_MONEDATIPO")->AsInteger());
    AddLine(line);
  }
  ActivePaginaDiferencia();
}

// ---- Conversions ----------------------------------------------------------

Currency NewPaymentModel::ConvertMonto(Currency monto, uint8_t tipo, Currency factor) const {
  // Goes from a slot's currency to the local one. Type 0 multiplies, so 10 at factor 36 gives 360;
  // type 1 divides, so 100 at factor 4 gives 25. A zero divisor or any other type yields 0.
  if (tipo == 0) return Redondeo(monto * factor);
  if (tipo == 1) return factor == Currency() ? Currency() : Redondeo(monto / factor);
  return Currency();
}

// The opposite of ConvertMonto, from local to the slot's currency: type 0 divides, so 360 at
// factor 36 gives 10, and type 1 multiplies. A factor of zero or less means the slot's own. index
// is 0 or 1, one less than Slot.
Currency NewPaymentModel::ConvertFactor(int index, Currency monto, Currency factor) const {
  const std::size_t slot = static_cast<std::size_t>(index);
  const Currency f = factor > Currency() ? factor : LocalRecord.MonedaFactor[slot];
  const uint8_t tipo = LocalRecord.MonedaTipo[slot];
  if (tipo == 0) return f == Currency() ? Currency() : Redondeo(monto / f);
  if (tipo == 1) return Redondeo(monto * f);
  return Currency();
}

Currency NewPaymentModel::ConvertirMontoCancelado(bool reverso, const TPagosFormRecord& record,
                                                  Currency monto) const {
  if (record.MonedaOrigenFact.empty()) return monto;
  int slot = -1;
  if (record.MonedaOrigenFact == record.CodeMonedaPago[0]) {
    slot = 0;
  } else if (record.MonedaOrigenFact == record.CodeMonedaPago[1]) {
    slot = 1;
  }
  // A currency that matches neither slot leaves the amount unconverted, the same as an empty one.
  if (slot < 0) return monto;
  uint8_t kind = record.MonedaTipo[static_cast<std::size_t>(slot)];
  // Swapping the type turns ConvertMonto round: for a type 0 currency at factor 36, 360 is then
  // divided and gives 10, where without reverso 10 would be multiplied into 360.
  if (reverso) kind = kind == 0 ? 1 : 0;
  return ConvertMonto(monto, kind, record.MonedaFactor[static_cast<std::size_t>(slot)]);
}

// Also moves formas_ to the row it finds. Callers read the fields straight after it, so no other
// search on formas_ may come in between. The key is the code written as text.
bool NewPaymentModel::FormaPagoRow(int32_t code) {
  return formas_.Active() && formas_.FindKey({Variant(std::to_string(code))});
}

// Gives the factor for the pressed button, which a kind from the table may change. With a default
// of 36 and a PG_MONEDAFACTOR of 2, mode 1 gives 2, mode 2 gives 38 and mode 3 gives 34. It
// depends on the button still being down, so read it before the buttons are released.
Currency NewPaymentModel::GetFactorPrivado(Currency default_factor) {
  const TBotonPago* button = BotonActivo();
  if (Grupos[kNacional].Visible || button == nullptr || button->HelpContext != 1 || !FormaPagoRow(button->Tag))
    return default_factor;
  const Currency factor = formas_.FieldByName("PG_MONEDAFACTOR")->AsCurrency();
  switch (formas_.FieldByName("PG_MONEDAMODO")->AsInteger()) {
    case 1: return factor;
    case 2: return default_factor + factor;
    case 3: return default_factor - factor;
    default: return default_factor;
  }
}

// ---- Lines ------------------------------------------------------------------

std::string NewPaymentModel::FormatMonto(Currency value) {
  return TrimI(Format("%18." + std::to_string(Settings().DecimalAllowMto) + "N", {value}), false, '\0');
}

// The last text joins document number and detail with a comma only when both are present, so
// neither stands beside a stray separator.
std::array<std::string, 5> NewPaymentModel::LineTexts(const TNodoLocalPago& line) {
  std::string detail = line.NoDocumento;
  if (!line.NoDocumento.empty() && !line.DetallePago.empty()) detail += ",";
  detail += line.DetallePago;
  return {FormatMonto(line.MontoPago), FormatMonto(line.MontoDivisa), line.MonedaName,
          TrimI(Format("%18.4N", {line.FactorPago}), false, '\0'), detail};
}

// Each call rewrites the three total labels; mode only chooses the result: 1 the balance, 2 the
// change, anything else the amount paid. At most one of balance and change is above zero.
Currency NewPaymentModel::PutTotales(int mode) {
  Currency paid;
  for (const TNodoLocalPago& line : Lines) paid += line.MontoPago;
  const Currency total = LocalRecord.MontoOperacion;
  const Currency change = NoNegativo(paid - total);
  const Currency balance = NoNegativo(total - paid);
  LabelCancelado = FormatMonto(paid);
  LabelCambio = FormatMonto(change);
  LabelSaldo = FormatMonto(balance);
  if (mode == 1) return Redondeo(balance);
  if (mode == 2) return Redondeo(change);
  return paid;
}

// Returns what is left to pay, or to give back during the change step, in the currency of Slot.
// For a foreign slot, total and paid are converted separately and then subtracted: 3600 due and
// 720 paid at factor 36, type 0, leave 100 - 20 = 80. use_factor lets the pressed kind's own
// factor apply to the total.
Currency NewPaymentModel::GetResto(bool use_factor) {
  if (ActiveCambio) return Slot == 0 ? GlobalCambio : ConvertFactor(Slot - 1, GlobalCambio, Currency());
  Currency paid;
  for (const TNodoLocalPago& line : Lines) paid += line.MontoPago;
  const Currency total = LocalRecord.MontoOperacion;
  if (Slot == 0) return NoNegativo(total - paid);
  const int index = Slot - 1;
  const Currency own = use_factor ? ConvertFactor(index, total, GetFactorPrivado(LocalRecord.MonedaFactor[static_cast<std::size_t>(index)]))
                                  : ConvertFactor(index, total, Currency());
  return NoNegativo(own - ConvertFactor(index, paid, Currency()));
}

// At most one button of the group is down, because ClickPagoBolivares releases all of them before
// pressing one. The pointer leads into the group's vector, so it is no longer valid once
// InitFormasPago rebuilds the groups.
const TBotonPago* NewPaymentModel::BotonActivo() const {
  for (const TBotonPago& button : Grupos[static_cast<std::size_t>(Slot)].Buttons)
    if (button.Down) return &button;
  return nullptr;
}

std::string NewPaymentModel::MonedaActiva() const {
  return Slot == 0 ? Settings().CodigoMonedaLocal : LocalRecord.CodeMonedaPago[static_cast<std::size_t>(Slot - 1)];
}

Currency NewPaymentModel::TypedMonto() const {
  Currency value;
  // Text that is not a number counts as 0, which OkFormaPago then turns down as an amount.
  if (!TryStrToCurr(Convert_Mask(MontoText, 0), value)) return Currency();
  return value;
}

void NewPaymentModel::ResetGrupo() {
  for (TBotonPago& button : GrupoActivo().Buttons) button.Down = false;
  BancoVisible = TarjetasVisible = DocumentoVisible = DetalleVisible = false;
  MontoText = FormatMonto(GetResto(false));
}

void NewPaymentModel::ActivePago(int slot) {
  for (TGrupoPago& group : Grupos) {
    for (TBotonPago& button : group.Buttons) button.Down = false;
    group.Visible = false;
  }
  BancoVisible = TarjetasVisible = DocumentoVisible = DetalleVisible = false;
  PanelDownVisible = false;
  // Slot has to change before GetResto runs, since the remaining amount is converted for the group
  // that Slot names.
  Slot = slot;
  Grupos[static_cast<std::size_t>(slot)].Visible = true;
  GrupoCaption = slot == 0 ? Settings().MonedaLocal : LocalRecord.MonedaCaption[static_cast<std::size_t>(slot - 1)];
  Pagina = TabBolivares;
  MontoText = FormatMonto(GetResto(false));
  // During the change step the amount cannot be edited, so the change is given back whole in one
  // kind.
  MontoEditable = !ActiveCambio;
  IncluirEnabled = false;
  PutTotales(0);
}

void NewPaymentModel::ClickPagoBolivares(int index) {
  TGrupoPago& group = GrupoActivo();
  if (index < 0 || index >= static_cast<int>(group.Buttons.size())) return;
  for (TBotonPago& b : group.Buttons) b.Down = false;
  TBotonPago& button = group.Buttons[static_cast<std::size_t>(index)];
  button.Down = true;
  NoDocumento.clear();
  Detalle.clear();
  BancoVisible = TarjetasVisible = DocumentoVisible = DetalleVisible = false;
  MontoText = FormatMonto(GetResto(false));
  IncluirEnabled = true;
  // Kinds from the table are handled before the switch because a PG_CODE may equal a built-in tag
  // and would then fall into the wrong case.
  if (button.HelpContext == 1) {
    const int32_t origin = FormaPagoRow(button.Tag) ? formas_.FieldByName("PG_ORIGENPAGO")->AsInteger() : 0;
    BancoVisible = origin == 1;
    TarjetasVisible = origin == 2;
    DocumentoVisible = origin == 1 || origin == 2;
    DetalleVisible = true;
    // The amount is worked out again now that the button is down, because GetResto(true) looks up
    // the factor of the pressed kind.
    MontoText = FormatMonto(GetResto(true));
    return;
  }
  switch (button.Tag) {
    case 1:
    case 2:
    case 8:
      BancoVisible = DocumentoVisible = DetalleVisible = true;
      break;
    case 3:
      TarjetasVisible = DocumentoVisible = DetalleVisible = true;
      break;
    // The withholding is refused as change and for clients that do not withhold. When
    // ExternalMtoRetencion is above zero it replaces the remaining amount as the proposal.
    case 4:
      if (ActiveCambio) {
        button.Down = false;
        IncluirEnabled = false;
        MessageDlg("Operación no válida.", mtWarning, mbOK);
      } else if (!ClienteEspecialIVA) {
        MessageDlg("El Cliente no maneja retenciones.", mtWarning, mbOK);
        ResetGrupo();
      } else if (ExternalMtoRetencion > Currency()) {
        MontoText = FormatMonto(ExternalMtoRetencion);
      }
      break;
    // The button stays down only if the client has advances to show, as AplicarAdelantos later
    // needs it to build the line. During the change step no list is opened.
    case 6:
      if (!ActiveCambio) {
        const bool found = ActivandoAdelantosDisponibles(MonedaActiva());
        button.Down = found;
        IncluirEnabled = found;
      }
      break;
    default:
      break;
  }
}

bool NewPaymentModel::OkFormaPago(Currency monto) {
  std::string message;
  if (monto <= Currency()) message = "Monto no Válido.";
  // A full list overrides the message about the amount, since correcting the amount would not
  // help.
  if (Lines.size() >= kMaxLineas) message = "Ya no se aceptan más formas de pago.";
  const TBotonPago* button = BotonActivo();
  // HelpContext 0 with tag 4 is the built-in withholding. A payment takes only one, so the
  // existing lines are searched for it.
  if (message.empty() && button != nullptr && button->HelpContext == 0 && button->Tag == 4) {
    if (CompareNumber(monto, ExternalMontoIVA, 2)) {
      message = "Monto Incorrecto para la retención";
      MontoText = FormatMonto(ExternalMtoRetencion);
    } else {
      for (const TNodoLocalPago& line : Lines)
        if (line.OrigenPago == 0 && line.CodePago == "4") message = "Ya existe una retención como forma de pago";
    }
  }
  if (!message.empty()) {
    MessageDlg(message, mtConfirmation, mbOK);
    return false;
  }
  // A foreign amount at a factor of 0 would be worth nothing: the
  // customer's money would vanish from the payment.
  if (Slot > 0 && GetFactorPrivado(LocalRecord.MonedaFactor[static_cast<std::size_t>(Slot - 1)]) == Currency()) {
    MessageDlg("Factor de cambio no válido.", mtWarning, mbOK);
    return false;
  }
  return true;
}

// Returns the code and name chosen in whichever lookup is showing, banks before cards. With
// neither showing, or nothing selected, both come back empty.
std::pair<std::string, std::string> NewPaymentModel::BancoSeleccionado() {
  TPaymentLookup* lookup = BancoVisible ? &Bancos : TarjetasVisible ? &Tarjetas : nullptr;
  if (lookup == nullptr || lookup->Selected.empty()) return {};
  return {lookup->FieldOf(lookup->Selected, lookup->CodeField), lookup->FieldOf(lookup->Selected, lookup->NameField)};
}

// monto is in the currency of Slot. For a foreign slot it is kept in MontoDivisa and MontoPago
// gets the local value: 10 at factor 36, type 0, gives 10 and 360.
void NewPaymentModel::IncluirFormaPago(Currency monto) {
  const TBotonPago* button = BotonActivo();
  if (button == nullptr) return;
  TNodoLocalPago line;
  line.OrigenPago = static_cast<uint8_t>(button->HelpContext);
  line.CodePago = std::to_string(button->Tag);
  line.MonedaName = Settings().MonedaLocal;
  line.MonedaPago = Settings().CodigoMonedaLocal;
  line.MontoPago = monto;
  line.NoDocumento = NoDocumento;
  line.DetallePago = Detalle;
  std::tie(line.CodeBanco, line.NameBanco) = BancoSeleccionado();
  if (Slot > 0) {
    const std::size_t k = static_cast<std::size_t>(Slot - 1);
    line.MonedaName = LocalRecord.MonedaCaption[k];
    line.MonedaPago = LocalRecord.CodeMonedaPago[k];
    line.TipoFactor = LocalRecord.MonedaTipo[k];
    line.FactorPago = GetFactorPrivado(LocalRecord.MonedaFactor[k]);
    line.MontoDivisa = monto;
    line.MontoPago = ConvertMonto(monto, line.TipoFactor, line.FactorPago);
  }
  AddLine(line);
  // Runs last because it releases the buttons, and GetFactorPrivado above needs the pressed one to
  // find its factor.
  ActivePaginaDiferencia();
}

void NewPaymentModel::ActivePaginaDiferencia() {
  for (TBotonPago& button : GrupoActivo().Buttons) button.Down = false;
  BancoVisible = TarjetasVisible = DocumentoVisible = DetalleVisible = false;
  MontoText = FormatMonto(GetResto(false));
  IncluirEnabled = false;
  // Once the rounded balance is zero the screen returns to the currency page. Otherwise it stays
  // on the same group, with the remaining amount proposed for the next kind.
  if (PutTotales(1) == Currency()) {
    Pagina = TabMonedas;
    PanelDownVisible = true;
  }
}

void NewPaymentModel::Incluir() {
  const TBotonPago* button = BotonActivo();
  if (button == nullptr) return;  // a refused withholding leaves no kind
  const Currency monto = TypedMonto();
  if (!ActiveCambio) {
    if (OkFormaPago(monto)) IncluirFormaPago(monto);
    return;
  }
  // During the change step no line is added; the chosen kind becomes the change record instead. It
  // is built in a local variable, so the refusal of a zero factor leaves NodoVuelto as it was.
  RegNodoVuelto nodo;
  if (Slot == 0) {
    nodo.CodeMoneda = Settings().CodigoMonedaLocal;
    nodo.SimbolMoneda = Settings().SimboloMonedaLocal;
    nodo.FactorVuelto = 1;
  } else {
    const std::size_t k = static_cast<std::size_t>(Slot - 1);
    nodo.CodeMoneda = LocalRecord.CodeMonedaPago[k];
    nodo.SimbolMoneda = LocalRecord.MonedaSimbolo[k];
    nodo.FactorTipo = LocalRecord.MonedaTipo[k];
    nodo.FactorVuelto = LocalRecord.MonedaFactor[k].ToDouble();
    if (LocalRecord.MonedaFactor[k] == Currency()) {
      MessageDlg("Factor de cambio no válido.", mtWarning, mbOK);
      return;
    }
  }
  nodo.MontoVuelto = monto;
  nodo.OrigenVuelto = static_cast<uint8_t>(button->HelpContext);
  nodo.CodeVuelto = std::to_string(button->Tag);
  nodo.BancoVuelto = BancoSeleccionado().first;
  nodo.BancoDocumento = NoDocumento;
  nodo.BancoDetalle = Detalle;
  // Stored before the confirmation, so GetMontoVuelto already returns this change when OkPagos
  // turns true.
  NodoVuelto = nodo;
  if (OkAplicarPago()) ProcesarPagoOperacion();
}

void NewPaymentModel::Eliminar() {
  if (SelectedLine >= 0 && SelectedLine < static_cast<int32_t>(Lines.size())) {
    const TNodoLocalPago& line = Lines[static_cast<std::size_t>(SelectedLine)];
    if (MessageDlg("Eliminar Pago x un Monto de <" + FormatMonto(line.MontoPago) + ">.", mtConfirmation,
                   mbYes | mbNo) == mrYes) {
      Lines.erase(Lines.begin() + SelectedLine);
      // Keeps the selection inside the list: deleting the last of three lines moves it from 2 to
      // 1, and deleting the only line leaves -1.
      if (SelectedLine >= static_cast<int32_t>(Lines.size())) SelectedLine = static_cast<int32_t>(Lines.size()) - 1;
      DeleteEnabled = !Lines.empty();
    }
  }
  MontoText = FormatMonto(GetResto(false));
  PutTotales(0);
}

// ---- Advances ---------------------------------------------------------------

bool NewPaymentModel::ActivandoAdelantosDisponibles(const std::string& moneda) {
  std::vector<TRegNodoAdelantos>& list = ListaActiva();
  list.clear();
  // The prefix picks the payables or receivables fields and must match the table in cuentas_. That
  // table is opened once and kept, so ActivadoCxP has to be set before the first call and stay the
  // same afterwards.
  const std::string p = ActivadoCxP ? "FCP" : "FCC";
  const TKelvoSettings& s = Settings();
  if (!cuentas_.Active()) {
    TSistemaFiles& sf = modules_.SistemaFiles;
    sf.Openfiles(cuentas_, HistoryFile(ActivadoCxP ? "Scuentasxpagar" : "Scuentasxcobrar"), HistoryFolder(),
                 HistoryDatabase(sf.qzDataBaseIII), true);
  }
  if (cuentas_.Active()) {
    const std::string index = cuentas_.IndexName();
    try {
      cuentas_.Refresh();
      cuentas_.SetIndexName(p + "_KEYTIPO");
      // Both ends of the range are equal, which leaves just this client's rows of type 6.
      cuentas_.SetRange({Variant(KeyCliente), Variant(int32_t{6})}, {Variant(KeyCliente), Variant(int32_t{6})});
      for (cuentas_.First(); !cuentas_.Eof(); cuentas_.Next()) {
        const std::string row_moneda = cuentas_.FieldByName(p + "_MONEDA")->AsString();
        const bool local = row_moneda == s.CodigoMonedaLocal;
        const Currency saldo =
            cuentas_.FieldByName(p + (local ? "_SALDODOCUMENTO" : "_SALDOMONEDAEXT"))->AsCurrency();
        // The balance is read from the local or the foreign field according to the row's own
        // currency, and rows with nothing left, or in a currency other than the one asked for, are
        // passed over.
        if (Redondeo(saldo) <= Currency() || row_moneda != moneda) continue;
        if (!KeyCodeAutorizado.empty() && cuentas_.FieldByName(p + "_CODAUTORIZADO")->AsString() != KeyCodeAutorizado)
          continue;
        const bool local_currency = moneda == s.CodigoMonedaLocal;
        TRegNodoAdelantos entry;
        entry.AutoIncrement = cuentas_.FieldByName(p + "_CODIGOUNICO")->AsInteger();
        entry.Documento = cuentas_.FieldByName(p + "_NUMERO")->AsString();
        entry.Fecha = cuentas_.FieldByName(p + "_FECHAEMISION")->AsFloat();
        entry.Descripcion = cuentas_.FieldByName(p + "_DESCRIPCIONMOV")->AsString();
        entry.CodigoMoneda = row_moneda;
        entry.MontoOperacion =
            cuentas_.FieldByName(p + (local_currency ? "_MONTODOCUMENTO" : "_MONTOMONEDAEXT"))->AsCurrency();
        entry.SaldoOperacion =
            cuentas_.FieldByName(p + (local_currency ? "_SALDODOCUMENTO" : "_SALDOMONEDAEXT"))->AsCurrency();
        list.push_back(entry);
      }
    } catch (...) {
      // Range and index are put back here as well as on the normal path, so a failed read does not
      // leave cuentas_ narrowed to one client.
      cuentas_.CancelRange();
      cuentas_.SetIndexName(index);
      throw;
    }
    cuentas_.CancelRange();
    cuentas_.SetIndexName(index);
  }
  if (list.empty()) {
    UsersMessage(kArchivoSinInformacion);
    ResetGrupo();
    return false;
  }
  Currency saldo;
  for (const TRegNodoAdelantos& entry : list) saldo += entry.SaldoOperacion;
  Pagina = Slot == 0 ? TabAdelantos : TabAdelantosDolar;
  // Both panels stay hidden while the advances are listed; Salir brings them back.
  PanelGridVisible = false;
  PanelDownVisible = false;
  LabelSaldoAdelantos = "Saldo en Adelantos :" + Format("%18.2N", {saldo});
  LabelMontoCanceladoAdelantos = "Monto Cancelado    :" + Format("%18.2N", {TypedMonto()});
  LabelMontoMarcado = "Monto Marcado      :" + Format("%18.2N", {Currency()});
  return true;
}

// The list follows Slot, and each list holds a single currency, so the balances can be added
// without conversion.
Currency NewPaymentModel::SumaMarcados() const {
  const std::vector<TRegNodoAdelantos>& list = Slot == 0 ? ListaAdelantos : ListaAdelantoDolar;
  Currency sum;
  for (const TRegNodoAdelantos& entry : list)
    if (entry.OkMarcado) sum += entry.SaldoOperacion;
  return sum;
}

void NewPaymentModel::MarcarAdelanto(int index, bool marked) {
  std::vector<TRegNodoAdelantos>& list = ListaActiva();
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list[static_cast<std::size_t>(index)].OkMarcado = marked;
  LabelMontoMarcado = "Monto Marcado      :" + Format("%18.2N", {SumaMarcados()});
}

void NewPaymentModel::AplicarAdelantos() {
  const std::string moneda = MonedaActiva();
  for (const TNodoLocalPago& line : Lines) {
    // One advance line is allowed for each currency, so an existing one in another currency does
    // not block this one.
    if (line.OrigenPago == 0 && line.CodePago == "6" && line.MonedaPago == moneda) {
      MessageDlg("Ya existen pagos Adelantados Aplicados.", mtConfirmation, mbOK);
      return;
    }
  }
  Currency sum = SumaMarcados();
  if (sum <= Currency()) return;
  const Currency typed = TypedMonto();
  // An advance covers no more than the amount typed: with 150 and 100 marked and 200 typed, the
  // line is for 200.
  if (sum > typed) sum = typed;
  IncluirFormaPago(sum);
  Salir();
}

void NewPaymentModel::Salir() {
  Pagina = TabMonedas;
  PanelGridVisible = true;
  PanelDownVisible = true;
}

// ---- Finishing and change -----------------------------------------------------

void NewPaymentModel::Siguiente() {
  if (ActiveCambio) return;
  // Change is handled as a step of its own only where the station allows it. Otherwise the payment
  // is validated at once, and OkAplicarPago decides whether the change is acceptable.
  if (PutTotales(2) > Currency() && RegEstacion.AllowGestionCambio) {
    PrepareTabCambio(0);
    return;
  }
  if (OkAplicarPago()) ProcesarPagoOperacion();
}

bool NewPaymentModel::OkAplicarPago() {
  const RegNodoEstacion& station = RegEstacion;
  const Currency balance = PutTotales(1);
  const Currency change = PutTotales(2);
  std::string message;
  const Currency maximo = Currency::FromDouble(station.MaximoVueltoAllow);
  Currency cash;
  bool other = false;
  // Splits the built-in kinds into cash, code "0", and the rest. Kinds from the table count as
  // neither, so they play no part in the last test below.
  for (const TNodoLocalPago& line : Lines) {
    if (line.OrigenPago != 0) continue;
    if (line.CodePago == "0") {
      cash += line.MontoPago;
    } else {
      other = true;
    }
  }
  // The first test that applies sets the message, so a missing payment is reported before any
  // problem with credit.
  if (balance > Currency() && !station.AllowCreditos) {
    message = "Indique la forma de pago.";
  } else if (balance > Currency() && !AllowSobregiros && !EsUnaDevolucion && LimiteCredito >= Currency() &&
             CompareNumber(SaldoPendiente + balance, LimiteCredito, 2)) {
    message = "Transacción no autorizada.";
  } else if (change > Currency() && !station.AllowVuelto) {
    message = kCambioNoAutorizado;
  } else if (maximo > Currency() && change > maximo) {
    message = kCambioNoAutorizado;
  } else if (change > Currency() && !station.Allow_NoMonetario && cash < change && other) {
    message = kCambioNoAutorizado;
  }
  if (message.empty()) return true;
  MessageDlg(message, mtError, mbOK);
  return false;
}

// Only raises the flag; the document itself is not processed here. Answering no leaves everything
// as it is.
void NewPaymentModel::ProcesarPagoOperacion() {
  if (MessageDlg("Procesar el documento, confirme su selección", mtConfirmation, mbYes | mbNo) == mrYes)
    OkPagos = true;
}

void NewPaymentModel::PrepareTabCambio(int mode) {
  if (mode == 0) {
    // The change is fixed at this moment, and GetResto offers it in each currency until the step
    // ends.
    GlobalCambio = PutTotales(2);
    PanelGridVisible = false;
    PanelUpVisible = true;
    ActiveCambio = true;
    LabelTotalDocumentos.clear();
    MostrarMontos(GlobalCambio);
    SiguienteEnabled = false;
    DetalleEnabled = false;
    DeleteEnabled = false;
    IncluirEnabled = false;
    Pagina = TabMonedas;
    PanelDownVisible = true;
    return;
  }
  PanelGridVisible = true;
  PanelUpVisible = false;
  // Has to be off before ResetGrupo below, or GetResto would still propose the change instead of
  // the remaining balance.
  ActiveCambio = false;
  // Only the amounts return: the currency buttons keep what the kinds
  // decided (a currency without kinds stays hidden).
  MostrarMontos(LocalRecord.MontoOperacion);
  LabelTotalDocumentos = LabelBolivares;
  SiguienteEnabled = true;
  DetalleEnabled = LocalRecord.ActiveExtras;
  DeleteEnabled = ListEnabled();
  ResetGrupo();
  NodoVuelto.CodeMoneda.clear();
  NodoVuelto.SimbolMoneda.clear();
  NodoVuelto.MontoVuelto = Currency();
  NodoVuelto.OrigenVuelto = 0;
  NodoVuelto.CodeVuelto.clear();
  Pagina = TabMonedas;
  PanelDownVisible = true;
}

// Returns true when it ended a change step, and false when there was none to leave, so the caller
// can tell the two apart.
bool NewPaymentModel::Cancelar() {
  if (!ActiveCambio) return false;
  PrepareTabCambio(1);
  return true;
}

// The same tag means a currency on the first page and a button position on the second. The else
// keeps one key press from opening a group and also pressing a button in it.
void NewPaymentModel::FunctionKey(int tag) {
  if (Pagina == TabMonedas) {
    if (tag == 0) ActivePago(0);
    if (tag == 1 && DolarVisible) ActivePago(1);
    if (tag == 2 && PesoVisible) ActivePago(2);
  } else if (Pagina == TabBolivares && tag < static_cast<int>(GrupoActivo().Buttons.size())) {
    ClickPagoBolivares(tag);
  }
}

// ---- Read back -------------------------------------------------------------------

Currency NewPaymentModel::GetMontoVuelto(RegNodoVuelto& nodo) const {
  nodo = NodoVuelto;
  return NodoVuelto.MontoVuelto;
}

// Expresses one of the PutTotales figures, chosen by mode, in the currency of the invoice: a
// balance of 360 at factor 36, type 0, comes back as 10. The total labels are refreshed on the
// way.
Currency NewPaymentModel::ConvertirMonedaOperacion(int mode) {
  return ConvertirMontoCancelado(true, LocalRecord, PutTotales(mode));
}

std::string NewPaymentModel::GetMtoAdelanto() const {
  std::string text;
  for (const TNodoLocalPago& line : Lines) {
    // The text is replaced rather than extended, so with advances in both foreign currencies the
    // later line is the one returned. A line of type 0, factor 36 and amount 10 gives these three
    // values, each followed by a tab.
    if (line.OrigenPago == 0 && line.CodePago == "6" && line.MonedaPago != Settings().CodigoMonedaLocal)
      text = std::to_string(line.TipoFactor) + "\t" + General(line.FactorPago) + "\t" + General(line.MontoDivisa) +
             "\t";
  }
  return text;
}

// Returns an empty name for a code that is not a whole number, a table that cannot be opened or a
// code not found. The table is opened on the first valid request and stays open until the
// destructor.
std::string NewPaymentModel::GetClasificacioName(const std::string& code) {
  const std::optional<int32_t> number = WholeNumber(code);
  if (!number) return {};
  if (!clasificacion_.Active()) {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& sf = modules_.SistemaFiles;
    sf.Openfiles(clasificacion_, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  }
  if (!clasificacion_.Active() || !clasificacion_.FindKey({Variant(*number)})) return {};
  return clasificacion_.FieldByName("FCL_NOMBRE")->AsString();
}
