/*
 * Keeps the state of a payment entry form: the kinds of payment on offer, the accepted lines, and
 * one row where a line is typed or edited. ActivePricesDisponibles fills Kinds from a built-in
 * table and the stored forms of payment, and lines and the row refer to a kind by its position in
 * that list, so Kinds must be built before lines are rebuilt or accepted. ActiveItems takes the
 * typed row through OkTransaccion and OkFormaExtra, and only then writes a line. FormasDePago
 * copies the lines to fixed slots for storage, and RebuildLines turns such slots back into lines.
 */
#include "documents/payments/classic_payment_model.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "engine/dataset/fields.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Entries of the system message table.
constexpr int kMaximoTransacciones = 46;
constexpr int kMontoSuperaTotal = 64;
constexpr int kMonedaDelBanco = 66;

// A kind of payment that needs no stored record. Behaviour is copied to TipoValida, the same field
// that PG_ORIGENPAGO fills for stored kinds.
struct TBuiltInKind {
  int32_t Code;
  const char* Name;
  uint8_t Behaviour;
  int Character;  // position in InitStringPrices; -1 always offered
};

// Advances (6) and layaway deposits (7) are never offered: their lines come
// from the caller and the advances panel.
constexpr TBuiltInKind kBuiltInKinds[] = {
    {0, "Efectivo", 0, 0},       {1, "Cheque", 1, 1},      {2, "Tarjeta Débito", 1, 2},
    {3, "Tarjeta Crédito", 2, 3}, {4, "Retenciones", 0, 4}, {8, "Transferencias", 1, -1},
};

// Leaves value untouched when the text is not a whole number, so callers set their own default
// first.
bool WholeNumber(const std::string& text, int32_t& value) {
  const std::optional<int32_t> number = ::WholeNumber(std::string_view(text));
  if (number) value = *number;
  return number.has_value();
}

// The position (from 1) of the document kind in a form of payment's
// per-document text; 0 when the kind is not one of them.
int DocumentPosition(bool compras, TOpInventario kind) {
  // Purchases are looked up in a text of their own (PG_STRINGCOMPRAS), where only positions 3 and
  // 4 are used. On the sales side a purchase document gets 0, which hides the kinds that depend on
  // that text.
  if (compras) {
    if (kind == _Compras) return 3;
    if (kind == _DevCompras) return 4;
    return 0;
  }
  switch (kind) {
    case _Presupuestos: return 1;
    case _Pedidos: return 2;
    case _Ventas: return 3;
    case _DevVentas: return 4;
    case _NEntregaClientes: return 5;
    case _Apartados: return 6;
    default: return 0;
  }
}

}  // namespace

// ---- Look-ups.

bool TPaymentLookup::Locate(const std::string& value) {
  if (!Table.Active() || value.empty()) return false;
  try {
    // A hit moves the table's cursor to the row found, and FieldOf then reads from that row.
    return Table.Locate(LookupField, Variant(value));
  } catch (const std::exception&) {
    return false;  // a text that cannot be a value of the field names no row
  }
}

// Gives an empty text when the list is empty, the value is blank or not found, or the table lacks
// the field. It moves the cursor, so the user's choice is kept in Selected and not in the table
// position.
std::string TPaymentLookup::FieldOf(const std::string& value, const std::string& field) {
  if (Empty || !Locate(value)) return {};
  nuxtor::TField* f = Table.FindField(field);
  return f == nullptr ? std::string() : f->AsString();
}

// The empty result for a table without rows is what InitLookUp turns into the Empty flag.
std::string TPaymentLookup::SelectFirst() {
  if (!Table.Active()) return {};
  Table.First();
  Selected = Table.Eof() ? std::string() : Table.FieldByName(LookupField)->AsString();
  return Selected;
}

// ---- Creation.

ClassicPaymentModel::ClassicPaymentModel(TKelvoDataModules& modules, uint8_t origen_modulo)
    : OrigenModulo(origen_modulo), modules_(modules) {
  LabelInteres = std::string("0") + FormatSettings().DecimalSeparator + "00";
  OpenTables();
  // OrigenModulo decides what a "bank" is here: for 0 the rows of SInstitucion, keyed by
  // FIF_CODIGO, otherwise the active accounts of Sbancos, keyed by FB_NOCUENTA. The field names
  // must be set before InitLookUp, because SelectFirst reads LookupField.
  if (OrigenModulo == 0) {
    Bancos.LookupField = Bancos.CodeField = "FIF_CODIGO";
    Bancos.NameField = "FIF_DESCRIPCION";
    Bancos.Columns = {"FIF_DESCRIPCION\t40", "FIF_TELEFONOSCONFORMACION\t40"};
    InitLookUp(Bancos, "SInstitucion", "");
  } else {
    Bancos.LookupField = Bancos.CodeField = "FB_NOCUENTA";
    Bancos.NameField = "FB_DESCRIPCION";
    Bancos.Columns = {"FB_DESCRIPCION\t40", "FB_NOCUENTA\t40"};
    InitLookUp(Bancos, "Sbancos", "(FB_STATUS = True)");
  }
  Tarjetas.LookupField = Tarjetas.CodeField = "FTJ_CODIGO";
  Tarjetas.NameField = "FTJ_DESCRIPCION";
  Tarjetas.Columns = {"FTJ_DESCRIPCION\t40"};
  InitLookUp(Tarjetas, "Starjetas", "(FTJ_STATUS = True)");
  Clasificaciones.LookupField = Clasificaciones.CodeField = "FCL_CODIGO";
  Clasificaciones.NameField = "FCL_NOMBRE";
  Clasificaciones.Columns = {"FCL_NOMBRE\t40"};
  InitLookUp(Clasificaciones, "Sclasificacion", "");
}

ClassicPaymentModel::~ClassicPaymentModel() {
  for (TNUXTORTable* table : {&formas_, &users_flag_, &pago_flag_, &monedas_, &sistema_, &Bancos.Table,
                              &Tarjetas.Table, &Clasificaciones.Table}) {
    table->Close();
  }
}

void ClassicPaymentModel::OpenTables() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  sf.Openfiles(formas_, "SFormasPago" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(users_flag_, "SUsersFlag" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(pago_flag_, "SFormasPagoFlag" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(monedas_, "Smoneda" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(sistema_, "SSistema" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
}

void ClassicPaymentModel::InitLookUp(TPaymentLookup& lookup, const std::string& table, const std::string& filter) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.Openfiles(lookup.Table, table + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  // Starts as empty, so a table that does not open leaves a look-up that is disabled in the entry
  // row and answers blanks.
  lookup.Empty = true;
  lookup.Selected.clear();
  if (!lookup.Table.Active()) return;
  if (!filter.empty()) {
    // The filter has to be on before SelectFirst, otherwise the first selection could be a row the
    // filter hides.
    lookup.Table.SetFilter(filter);
    lookup.Table.SetFiltered(true);
  }
  lookup.Empty = lookup.SelectFirst().empty();
}

// Settings are read from the first row of SSistema. The result is null when the table is closed,
// has no rows or lacks the field; the two typed readers below turn that into zero.
nuxtor::TField* ClassicPaymentModel::SettingField(const char* field) {
  if (!sistema_.Active()) return nullptr;
  sistema_.First();
  return sistema_.Eof() ? nullptr : sistema_.FindField(field);
}

Currency ClassicPaymentModel::SettingCurrency(const char* field) {
  nuxtor::TField* f = SettingField(field);
  return f == nullptr ? Currency() : f->AsCurrency();
}

int32_t ClassicPaymentModel::SettingInteger(const char* field) {
  nuxtor::TField* f = SettingField(field);
  return f == nullptr ? 0 : f->AsInteger();
}

// ---- Kinds.

void ClassicPaymentModel::ActivePricesDisponibles() {
  // The list is rebuilt from nothing, so positions held by existing lines stay right only if the
  // same kinds are offered again in the same order.
  Kinds.clear();
  for (const TBuiltInKind& k : kBuiltInKinds) {
    // A text shorter than the position counts as not offered. With InitStringPrices "10110",
    // Efectivo, Tarjeta Débito and Tarjeta Crédito pass, Cheque and Retenciones do not, and
    // Transferencias passes because its position is -1.
    const bool offered = k.Character < 0 || (static_cast<std::size_t>(k.Character) < InitStringPrices.size() &&
                                             InitStringPrices[static_cast<std::size_t>(k.Character)] == '1');
    if (!offered) continue;
    TNodoTipoPago node;
    node.OrigenPago = 0;
    node.TipoValida = k.Behaviour;
    node.Code = k.Code;
    node.Nombre = k.Name;
    AddNodoPago(node);
  }
  if (formas_.Active()) {
    formas_.Refresh();
    const int position = DocumentPosition(FromCompras, SourceDocument);
    for (formas_.First(); !formas_.Eof(); formas_.Next()) {
      const std::string code_text = formas_.FieldByName("PG_CODE")->AsString();
      int32_t code = 0;
      if (!WholeNumber(code_text, code)) continue;  // lines store the code as a number
      const int32_t origin = formas_.FieldByName("PG_ORIGENPAGO")->AsInteger();
      // Once a second currency is set, a currency kind is offered only when it is in that
      // currency. The codes are compared as text.
      if (origin == 3 && MonedaDos > 0 && formas_.FieldByName("PG_MONEDA")->AsString() != std::to_string(MonedaDos))
        continue;
      if (formas_.FieldByName("PG_MONEDAMODO")->AsInteger() == 4) continue;
      // PG_TRANSACCIONES opens the kind to all documents. Otherwise the character at the
      // document's position must be '1': for _Ventas (position 3) "0010" passes, while "1100" and
      // the too short "11" do not.
      if (!formas_.FieldByName("PG_TRANSACCIONES")->AsBoolean()) {
        const std::string text = formas_.FieldByName(FromCompras ? "PG_STRINGCOMPRAS" : "PG_STRINGVENTAS")->AsString();
        if (position == 0 || text.size() < static_cast<std::size_t>(position) ||
            text[static_cast<std::size_t>(position - 1)] != '1')
          continue;
      }
      // A row found here excludes the kind for the active user. PG_USUARIO skips the test, and so
      // does a flag table that is not open. The key takes the code as stored text, not the parsed
      // number.
      if (!formas_.FieldByName("PG_USUARIO")->AsBoolean() && users_flag_.Active() &&
          users_flag_.FindKey({Variant(Settings().ActiveUser), Variant("1"), Variant(code_text)}))
        continue;
      TNodoTipoPago node;
      node.OrigenPago = 1;
      node.TipoValida = static_cast<uint8_t>(origin);
      node.Code = code;
      node.Nombre = formas_.FieldByName("PG_DESCRIPCION")->AsString();
      node.MtoMinimo = formas_.FieldByName("PG_MINIMO")->AsCurrency();
      node.MtoMaximo = formas_.FieldByName("PG_MAXIMO")->AsCurrency();
      node.SeVerifica = formas_.FieldByName("PG_UNICO")->AsBoolean();
      node.NeedClave = formas_.FieldByName("PG_CLAVEAUTORIZA")->AsBoolean();
      if (origin == 3) {
        // BuildNodoDivisas: the kind's own currency and factor.
        node.CodeMoneda = formas_.FieldByName("PG_MONEDA")->AsString();
        node.OperadorMoneda = static_cast<uint8_t>(formas_.FieldByName("PG_MONEDATIPO")->AsInteger());
        node.MonedaModo = static_cast<int16_t>(formas_.FieldByName("PG_MONEDAMODO")->AsInteger());
        const Currency own = formas_.FieldByName("PG_MONEDAFACTOR")->AsCurrency();
        Currency currency_factor;
        int32_t currency_code = 0;
        // If the currency code is not a number or has no row in Smoneda, currency_factor stays at
        // zero, and only mode 1 gives a factor that does not depend on it.
        if (monedas_.Active() && WholeNumber(node.CodeMoneda, currency_code) &&
            monedas_.FindKey({Variant(currency_code)}))
          currency_factor = monedas_.FieldByName("FM_FACTOR")->AsCurrency();
        // With a currency factor of 36.50 and an own factor of 0.50, mode 1 gives 0.50, mode 2
        // gives 37.00, mode 3 gives 36.00 and any other mode 36.50.
        switch (node.MonedaModo) {
          case 1: node.MonedaFactor = own; break;
          case 2: node.MonedaFactor = currency_factor + own; break;
          case 3: node.MonedaFactor = currency_factor - own; break;
          default: node.MonedaFactor = currency_factor; break;
        }
      }
      AddNodoPago(node);
    }
  }
  // -1 marks that there is nothing to choose; OkTransaccion refuses to accept a line in that
  // state.
  Row.KindIndex = Kinds.empty() ? -1 : 0;
}

// Last filter for built-in and stored kinds alike; false means the kind was left out. The
// exclusion key joins origin and code, so the built-in credit card is looked up as "0-3" and a
// stored kind with code 3 as "1-3".
bool ClassicPaymentModel::AddNodoPago(const TNodoTipoPago& node) {
  // OkValidandoCliente: the customer's exclusions (sales side only).
  if (OrigenModulo == 0 && users_flag_.Active() &&
      users_flag_.FindKey({Variant("CLT" + ClienteOrigen), Variant("3"),
                           Variant(std::to_string(node.OrigenPago) + "-" + std::to_string(node.Code))}))
    return false;
  // OkDescuentoIVA: only electronic payments earn the tax reduction.
  if (AplicarDctoIVA) {
    // Of the built-in kinds this drops cash (0) and cheques (1). Stored kinds are dropped when
    // their TipoValida is 0.
    const bool electronic = node.OrigenPago == 0
                                ? (node.Code == 2 || node.Code == 3 || node.Code == 4 || node.Code == 8)
                                : node.TipoValida != 0;
    if (!electronic) return false;
  }
  Kinds.push_back(node);
  return true;
}

// Puts built-in and stored kinds on one scale, that of the built-in codes: a stored bank kind
// gives 1, a stored card kind 3, and a stored currency kind 50 or, without currency_case, 0. A
// position outside the list also gives 0, the code of cash.
int32_t ClassicPaymentModel::GetActivePago(int32_t index, bool currency_case) const {
  if (index < 0 || index >= static_cast<int32_t>(Kinds.size())) return 0;
  const TNodoTipoPago& k = Kinds[static_cast<std::size_t>(index)];
  if (k.OrigenPago == 0) return k.Code;
  switch (k.TipoValida) {
    case 1: return 1;
    case 2: return 3;
    case 3: return currency_case ? 50 : 0;
    default: return 0;
  }
}

// Tells whether the kind needs a bank (bank_case) or a card. The built-in debit card, code 2,
// belongs to the bank side; only code 3 is a card among the built-in kinds.
bool ClassicPaymentModel::TransaccionManejaCheques(int32_t index, bool bank_case) const {
  if (index < 0 || index >= static_cast<int32_t>(Kinds.size())) return false;
  const TNodoTipoPago& k = Kinds[static_cast<std::size_t>(index)];
  if (k.OrigenPago == 0) return bank_case ? (k.Code == 1 || k.Code == 2 || k.Code == 8) : k.Code == 3;
  return k.TipoValida == (bank_case ? 1 : 2);
}

// -1 stands for a stored kind, whose own code could equal a built-in one and must not be mistaken
// for it. ResultIndex follows the same rule, starting from a position in Kinds.
int32_t ClassicPaymentModel::ReverseIndex(const TRegMontoCancelado& line) {
  return line.OrigenPago == 0 ? line.Tipo : -1;
}

int32_t ClassicPaymentModel::ResultIndex(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(Kinds.size())) return -1;
  const TNodoTipoPago& k = Kinds[static_cast<std::size_t>(index)];
  return k.OrigenPago == 0 ? k.Code : -1;
}

bool ClassicPaymentModel::IsCurrencyKind(int32_t index) const { return GetActivePago(index, true) == 50; }

bool ClassicPaymentModel::ExistenDivisas() const {
  for (int32_t i = 0; i < static_cast<int32_t>(Kinds.size()); ++i)
    if (IsCurrencyKind(i)) return true;
  return false;
}

// Falls back to 0 when the code is not offered, so a result of 0 does not prove that a match was
// found.
int32_t ClassicPaymentModel::GetRealIndex(int32_t code) const {
  for (std::size_t i = 0; i < Kinds.size(); ++i)
    if (Kinds[i].OrigenPago == 0 && Kinds[i].Code == code) return static_cast<int32_t>(i);
  return 0;
}

// Finds the position and name for a stored payment. Without a match the code itself comes back and
// name is left alone: an advance (origin 0, code 6) gets index 6 and an empty name, which
// LineTexts shows as "Adelanto". Financing, code 5, gets its name here because it is not in the
// built-in table.
int32_t ClassicPaymentModel::GetRealIndexDevoluciones(uint8_t origin, int32_t code, std::string& name) const {
  for (std::size_t i = 0; i < Kinds.size(); ++i) {
    if (Kinds[i].OrigenPago == origin && Kinds[i].Code == code) {
      name = Kinds[i].Nombre;
      return static_cast<int32_t>(i);
    }
  }
  if (origin == 0 && code == 5) {
    name = "Financiamiento";
    return 5;
  }
  return code;
}

// A stored kind is judged by its position in Kinds, a built-in one by its code in kind. Kinds that
// use no look-up, such as cash, give an empty text.
std::string ClassicPaymentModel::GetDescripcion(uint8_t origin, int32_t index, const std::string& code,
                                                int32_t kind) {
  TPaymentLookup* lookup = nullptr;
  if (origin == 1) {
    if (index >= 0 && index < static_cast<int32_t>(Kinds.size())) {
      const uint8_t behaviour = Kinds[static_cast<std::size_t>(index)].TipoValida;
      if (behaviour == 1) lookup = &Bancos;
      if (behaviour == 2) lookup = &Tarjetas;
    }
  } else if (kind == 1 || kind == 2 || kind == 8) {
    lookup = &Bancos;
  } else if (kind == 3) {
    lookup = &Tarjetas;
  } else if (kind == 4) {
    lookup = &Clasificaciones;
  }
  return lookup == nullptr ? std::string() : lookup->FieldOf(code, lookup->NameField);
}

// ---- Preparing.

void ClassicPaymentModel::InicializarMontoCancelado() {
  // Must come first: the later steps work with Kinds and with the Row.KindIndex it resets.
  ActivePricesDisponibles();
  FactorText = CurrToStr(SourceFactor);
  TitleText = EtiquetaProveedor + " : " + ProveedorCaption;
  LabelTotal = TotalText();
  RetencionesVisible = SourceDocument == _Compras || SourceDocument == _DevCompras || SourceDocument == _Ventas ||
                       SourceDocument == _DevVentas;
  OtraCuentaVisible = SourceDocument == _Compras;
  // An existing withholding line is updated and not added again, so preparing the form twice does
  // not double the tax withheld.
  if (ActivarRetencionIVA) {
    if (NodoRetencionIVA() != nullptr) UpdateMontoRetencion();
    else InsertNodoRetenciones();
  }
  if (SourceDocument == _DevCompras) AdelantosCaption = "&Nota Débito";
  else if (SourceDocument == _DevVentas) AdelantosCaption = "&Nota Crédito";
  else AdelantosCaption = "A&delantos";
  // clamp needs an upper bound that is not below 0, so ItemCount has to be at least 1 even with no
  // lines.
  ItemIndex = std::clamp(ItemIndex, 0, ItemCount() - 1);
  // Only the entry row is filled with the amount still to pay; a line being edited keeps what was
  // typed.
  if (Row.Tag == 1) {
    Row.MontoText = GetRest().ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
    EditTipoChange(Row.KindIndex);
  }
  UpdateStatusCancelado();
}

void ClassicPaymentModel::ClearMontoCancelado(bool disable) {
  Lines.clear();
  ItemIndex = 0;
  // The lines are already gone at this point, so the panel proposes the whole total again.
  if (disable) DisablePanel();
  UpdateStatusCancelado();
}

// ---- Lines and the entry row.

TRegMontoCancelado* ClassicPaymentModel::LineAt(int32_t item) const {
  // Null for any position outside the lines. The pointer is only borrowed from the list, so it
  // must not be used after that line is erased.
  if (item < 0 || item >= static_cast<int32_t>(Lines.size())) return nullptr;
  return Lines[static_cast<std::size_t>(item)].get();
}

TRegMontoCancelado* ClassicPaymentModel::EditedLine() const {
  for (const auto& line : Lines)
    if (line->IsModify) return line.get();
  return nullptr;
}

bool ClassicPaymentModel::HasFinanciamiento() const {
  return std::any_of(Lines.begin(), Lines.end(),
                     [](const auto& line) { return line->OrigenPago == 0 && line->Tipo == 5; });
}

// Gives the four column texts: amount, name, bank or card, and detail. It is not a pure read: an
// unnamed line with index 6 is also marked NoAlterar, which stops EditarLinea from opening it.
std::array<std::string, 4> ClassicPaymentModel::LineTexts(TRegMontoCancelado& line) const {
  std::array<std::string, 4> texts;
  texts[0] = FormatMonto(LineValue(line), true);
  texts[1] = line.NamePago;
  if (line.NamePago.empty() && line.IndexComboPago == 6) {
    texts[1] = "Adelanto";
    line.NoAlterar = true;
  }
  const bool withholding = line.OrigenPago == 0 && line.Tipo == 4;
  if (withholding || TransaccionManejaCheques(line.IndexComboPago, true) ||
      TransaccionManejaCheques(line.IndexComboPago, false))
    texts[2] = line.DescripBanco;
  texts[3] = line.CodeDetalle;
  // Shows the amount as typed when it differs from the amount that counts. A foreign payment of 20
  // converted to 730 and without a reference shows the 20 here.
  if (line.OrigenPago == 1 && line.CodeDetalle.empty() && line.Monto != line.MontoBsViejos)
    texts[3] = "Monto : " + FormatMonto(line.MontoBsViejos, true);
  return texts;
}

void ClassicPaymentModel::ActivePanel(int32_t item) {
  Row.Tag = IsEntryRow(item) ? 1 : 0;
  if (const TRegMontoCancelado* line = LineAt(item); line != nullptr && Row.Tag == 0) {
    // Prefers the amount as typed, so a currency line is edited in its own currency and not in the
    // converted amount.
    const Currency shown = line->MontoBsViejos > Currency() ? line->MontoBsViejos : line->Monto;
    Row.MontoText = shown.ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator) +
                    (line->PorcentMonto ? "%" : "");
    Row.KindIndex = line->IndexComboPago;
    if (Row.KindIndex < 0 || Row.KindIndex >= static_cast<int32_t>(Kinds.size())) Row.KindIndex = 0;
    const int32_t code = ReverseIndex(*line);
    const int32_t behaviour = GetActivePago(Row.KindIndex);
    // The two tests use different scales: code is the built-in code, or negative for a stored
    // kind, and only then does behaviour decide, where 1 means bank and 3 means card.
    if (code == 1 || code == 2 || code == 8 || (code < 0 && behaviour == 1)) Bancos.Selected = line->CodeBanco;
    if (code == 3 || (code < 0 && behaviour == 3)) Tarjetas.Selected = line->CodeBanco;
    if (code == 4) Clasificaciones.Selected = line->CodeBanco;
    Row.Detalle = line->CodeDetalle;
    EditTipoChange(Row.KindIndex);
    Row.DetalleGirosEnabled = code == 5;
  } else {
    EditTipoChange(Row.KindIndex);
  }
  Row.Visible = true;
  CheckStatusBotones();
}

// Sets up the third column for the chosen kind. It starts from a fresh TThirdColumn, so nothing of
// the previous kind's look-up or caption stays behind. ActiveItems later reads these flags to know
// which look-up the line takes its code from.
void ClassicPaymentModel::EditTipoChange(int32_t index) {
  TThirdColumn third;
  switch (GetActivePago(index, true)) {
    case 1:
    case 2:
    case 8: third.BancoEnabled = !Bancos.Empty; break;
    case 3:
      third.BancoVisible = false;
      third.TarjetasVisible = true;
      third.TarjetasEnabled = !Tarjetas.Empty;
      break;
    case 4:
      third.BancoVisible = false;
      third.ClasificacionVisible = true;
      third.ClasificacionEnabled = !Clasificaciones.Empty;
      third.Caption = Settings().NameClasificacion;
      break;
    default: break;
  }
  Row.Third = third;
  // Only the built-in cheque qualifies: ResultIndex gives -1 for stored kinds, even those that
  // work with a bank.
  Row.ChequeEnabled = ResultIndex(index) == 1 && !Bancos.Empty;
}

void ClassicPaymentModel::Escape() {
  if (Row.Tag == 1) {
    DeleteSelection();
  } else {
    // Dropping the flag is enough to abandon an edit, because the typed values live in Row and
    // reach the line only through ActiveItems.
    if (TRegMontoCancelado* line = EditedLine()) line->IsModify = false;
    DisablePanel();
  }
  CheckStatusBotones();
}

// Resets the entry row to the amount still to pay and the first kind; it removes no line.
void ClassicPaymentModel::DeleteSelection() {
  Row.MontoText = GetRest().ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
  Row.KindIndex = Kinds.empty() ? -1 : 0;
  Row.Detalle.clear();
  EditTipoChange(Row.KindIndex);
}

void ClassicPaymentModel::DisablePanel() {
  // A hidden panel is left as it is, including its Tag and amount.
  if (!Row.Visible) return;
  Row.Visible = false;
  Row.KindIndex = Kinds.empty() ? -1 : 0;
  Row.Detalle.clear();
  // The flags are cleared before the rest is worked out, so a line whose edit was given up counts
  // as paid again.
  for (const auto& line : Lines) line->IsModify = false;
  Currency rest = GetTotalOperacion(false, 0);
  for (const auto& line : Lines) rest -= LineValue(*line);
  // Never proposes a negative amount: a total of 100 with lines of 60 and 50 gives 0, not -10.
  if (rest < Currency()) rest = Currency();
  Row.MontoText = rest.ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
  Row.Tag = 1;
  EditTipoChange(Row.KindIndex);
  Row.DetalleGirosEnabled = false;
  Row.ChequeEnabled = false;
}

bool ClassicPaymentModel::EditarLinea() {
  // Closes an edit still open on another line, and clears its flag, before this one starts.
  DisablePanel();
  TRegMontoCancelado* line = LineAt(ItemIndex);
  if (line != nullptr) {
    // While there is financing no line can be edited, not just the financing line. The panel stays
    // closed on refusal.
    if (HasFinanciamiento() || line->NoAlterar) return false;
    line->IsModify = true;
  }
  ActivePanel(ItemIndex);
  return true;
}

void ClassicPaymentModel::B_Borrar010Click() {
  if (IsEntryRow(ItemIndex)) {
    DeleteSelection();
  } else if (TRegMontoCancelado* line = LineAt(ItemIndex)) {
    // Has to be read before the erase below, after which line may point to a destroyed object.
    const bool financing = line->OrigenPago == 0 && line->Tipo == 5;
    if (HasFinanciamiento() && !financing) {
      MessageDlg("Debe borrar primero el financiamiento", mtInformation, mbOK);
    } else if (line->NoBorrar) {
      // kept
    } else if (line->EsNodoIVA) {
      // The tax withholding line is emptied but stays in the list.
      line->Monto = line->MontoBsViejos = line->MontoBaseRet = line->MontoPorcent = Currency();
    } else {
      Lines.erase(Lines.begin() + ItemIndex);
      // Selects the line before the erased one, or the first position when there is none.
      ItemIndex = std::max(0, ItemIndex - 1);
      if (financing) {
        LabelInteres = std::string("0") + FormatSettings().DecimalSeparator + "00";
        if (DisposeFinanciamiento) DisposeFinanciamiento();
      }
    }
  }
  CheckStatusBotones();
}

void ClassicPaymentModel::CheckStatusBotones() {
  const TRegMontoCancelado* line = LineAt(ItemIndex);
  // The entry row has no line and passes the last test; B_Borrar010Click then resets the row and
  // deletes nothing.
  BorrarEnabled = ItemCount() > 1 && !Row.Visible && AllowBorrar && (line == nullptr || !line->NoBorrar);
  UpdateStatusCancelado();
}

std::string ClassicPaymentModel::InsertClasificacion(const std::string& name) {
  TNUXTORTable& table = Clasificaciones.Table;
  if (!table.Active() || name.empty()) return {};
  try {
    table.Append();
    table.FieldByName("FCL_NOMBRE")->SetAsString(name);
    table.Post();
  } catch (const std::exception&) {
    // Leaves the insert state after a failed Post, so the half-filled row does not stay pending in
    // the table.
    if (table.State() != nuxtor::dsBrowse) table.Cancel();
    return {};
  }
  Clasificaciones.Empty = false;
  // The code is not set here; it is read back from the current row after Post.
  Clasificaciones.Selected = table.FieldByName("FCL_CODIGO")->AsString();
  return Clasificaciones.Selected;
}

// ---- Accepting a line.

bool ClassicPaymentModel::TypedIsPercent() const { return Row.MontoText.find('%') != std::string::npos; }

// Text that is not a number gives zero, which OkTransaccion refuses. For a percentage this is the
// figure before the sign, not the money it stands for.
Currency ClassicPaymentModel::TypedAmount() const {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(Row.MontoText, 0), value)) return Currency();
  return value;
}

// Expects a TipoValida value, where a card is 2, and not a result of GetActivePago, where it is 3.
std::string ClassicPaymentModel::SelectedBankOrCard(int32_t behaviour) {
  if (behaviour == 1) return Bancos.FieldOf(Bancos.Selected, Bancos.CodeField);
  if (behaviour == 2) return Tarjetas.FieldOf(Tarjetas.Selected, "FTJ_CODIGO");
  return {};
}

// Checks the typed amount against the totals and the currencies without changing any line.
// OkFormaExtra and ActiveItems index Kinds with Row.KindIndex unchecked, so they depend on the
// range test made here.
bool ClassicPaymentModel::OkTransaccion() {
  const Currency typed = TypedAmount();
  if (typed <= Currency() || Row.KindIndex < 0 || Row.KindIndex >= static_cast<int32_t>(Kinds.size()))
    return false;
  const TNodoTipoPago& kind = Kinds[static_cast<std::size_t>(Row.KindIndex)];
  Currency paid;
  // The line being edited is left out because the new amount will replace it.
  for (const auto& line : Lines)
    if (!line->IsModify) paid += LineValue(*line);
  Currency amount = typed;
  if (IsCurrencyKind(Row.KindIndex)) {
    if (VerificarFactor(kind) == Currency()) {
      MessageDlg("Factor de cambio no válido.", mtWarning, mbOK);
      return false;
    }
    amount = RealMontoEfectivo(Row.KindIndex, typed);
  } else if (TypedIsPercent()) {
    // The probe lets LineBase choose the base as it would for a real line of this kind. With a
    // base of 200 and "15%" typed, the amount is 200 * 15 / 100 = 30.
    TRegMontoCancelado probe;
    probe.OrigenPago = kind.OrigenPago;
    probe.Tipo = kind.Code;
    if (const TRegMontoCancelado* edited = EditedLine()) probe.EsNodoIVA = edited->EsNodoIVA;
    amount = TruncDecimalAllow(true, Currency::MulDiv(LineBase(probe), typed, Currency::FromInteger(100)), 0, true);
  }
  // The value-added-tax withholding cannot take more than the tax itself.
  if (const TRegMontoCancelado* edited = EditedLine(); edited != nullptr && edited->EsNodoIVA &&
                                                      amount > IvaBaseRetencion) {
    MessageDlg("Monto Incorrecto para la retención", mtWarning, mbOK);
    return false;
  }
  // AllowVuelto switches this check off, but not the one for the note below.
  if (CompareNumber(GetTotalOperacion(false, 0), paid + amount, 4) && !AllowVuelto) {
    UsersMessage(kMontoSuperaTotal);
    return false;
  }
  // The note of a return settles documents with what the payment leaves.
  if (const Currency nota = NotaAsignada(); nota > Currency() && GetTotalOperacion(false, 0) < nota + paid + amount) {
    MessageDlg("El monto supera el total de la transacción. Revise la operación.", mtWarning, mbOK);
    return false;
  }
  // The bank's or card's currency must be the payment currency.
  const std::string payment_currency =
      EsImportada ? std::to_string(GroupMoneda == 0 ? MonedaUno : MonedaDos) : Settings().CodigoMonedaLocal;
  // Only the accounts loaded for OrigenModulo 1 are checked. An account without a currency is
  // refused too, unless the payment currency itself is blank.
  if (TransaccionManejaCheques(Row.KindIndex, true) && OrigenModulo == 1 && !Bancos.Empty) {
    const std::string currency = Bancos.FieldOf(Bancos.Selected, "FB_MONEDA");
    if (!payment_currency.empty() && currency != payment_currency) {
      UsersMessage(kMonedaDelBanco);
      return false;
    }
  }
  if (TransaccionManejaCheques(Row.KindIndex, false) && !Tarjetas.Empty) {
    const std::string currency = Tarjetas.FieldOf(Tarjetas.Selected, "FTJ_MONEDA");
    // For an imported document the card's currency must match even when one side is blank;
    // otherwise blanks skip the check.
    const bool checked = EsImportada || (!currency.empty() && !payment_currency.empty());
    if (checked && currency != payment_currency) {
      UsersMessage(kMonedaDelBanco);
      return false;
    }
  }
  return true;
}

// Tells whether a reference is still free, both in SFormasPagoFlag and among the lines on the
// form. The key joins module, kind, bank and reference, so the same number from another bank is
// accepted.
bool ClassicPaymentModel::CanIncludeTransaccion(const TNodoTipoPago& kind, const std::string& reference,
                                                const std::string& bank) {
  int32_t module = 0;
  // Maps documents to the module number used in the key. Sales and layaways share 0, so a
  // reference used in one is also taken for the other.
  if (OrigenModulo == 1) module = SourceDocument == _Compras ? 1 : SourceDocument;
  else module = (SourceDocument == _Ventas || SourceDocument == _Apartados) ? 0 : SourceDocument;
  if (pago_flag_.Active() &&
      pago_flag_.FindKey({Variant(module), Variant(std::to_string(kind.Code)), Variant(int32_t{kind.TipoValida}),
                          Variant(bank), Variant(reference)}))
    return false;
  for (const auto& line : Lines) {
    // Skipping the line being edited keeps it from clashing with its own reference.
    if (line->IsModify || line->OrigenPago != 1) continue;
    if (line->IndexComboPago == Row.KindIndex && line->CodeDetalle == reference && line->CodeBanco == bank)
      return false;
  }
  return true;
}

// Applies the limits and checks of stored kinds; built-in kinds pass at once.
bool ClassicPaymentModel::OkFormaExtra() {
  const TNodoTipoPago& kind = Kinds[static_cast<std::size_t>(Row.KindIndex)];
  if (kind.OrigenPago != 1) return true;
  // GetOtrosMaximos: the lines of the same kind code not being edited, in
  // the amounts they were typed in.
  Currency sum = TypedAmount();
  for (const auto& line : Lines) {
    if (line->IsModify || line->OrigenPago != 1 || line->Tipo != kind.Code) continue;
    // A MontoBaseRet above zero marks a converted line, since ActiveItems keeps the factor there.
    // The limits are in the typed currency: with a maximum of 100, an earlier 60 and a typed 50
    // add up to 110 and are refused.
    sum += line->MontoBaseRet > Currency() ? line->MontoBsViejos : LineValue(*line);
  }
  const std::string reference = Row.Detalle;
  std::string message;
  // A limit of zero means no limit. Only the first failure is reported, and the password is asked
  // last, once all else has passed; without a password callback the kind is refused.
  if (kind.MtoMinimo > Currency() && sum < kind.MtoMinimo) {
    message = "Monto minimo autorizado es de " + CurrToStr(kind.MtoMinimo);
  } else if (kind.MtoMaximo > Currency() && sum > kind.MtoMaximo) {
    message = "Monto máximo autorizado es de " + CurrToStr(kind.MtoMaximo);
  } else if (kind.SeVerifica && TrimI(reference, false, '\0').empty()) {
    message = "Indique referencia del documento.";
  } else if (kind.SeVerifica && !CanIncludeTransaccion(kind, reference, SelectedBankOrCard(kind.TipoValida))) {
    message = "Documento " + reference + " ya ha sido incluido.";
  } else if (kind.NeedClave && !(MasterPassWordTransaction && MasterPassWordTransaction("Acceso restringido"))) {
    message = "Acceso no autorizado.";
  }
  if (message.empty()) return true;
  MessageDlg(message, mtInformation, mbOK);
  return false;
}

bool ClassicPaymentModel::ActiveItems() {
  if (!OkTransaccion() || !OkFormaExtra()) return false;
  const bool is_new = Row.Tag == 1 || EditedLine() == nullptr;
  TRegMontoCancelado edited_copy;
  // A new line is filled in a local copy and joins the list only at the end, so the early returns
  // below leave the list unchanged. An edited line is written in place, which is why both checks
  // run first.
  TRegMontoCancelado& line = is_new ? edited_copy : *EditedLine();
  if (is_new) line = TRegMontoCancelado();
  const TNodoTipoPago& kind = Kinds[static_cast<std::size_t>(Row.KindIndex)];
  const Currency typed = TypedAmount();
  line.PorcentMonto = TypedIsPercent();
  line.Monto = typed;
  line.MontoBsViejos = typed;
  line.OrigenPago = kind.OrigenPago;
  line.Tipo = kind.Code;
  line.IndexComboPago = Row.KindIndex;
  line.NamePago = kind.Nombre;
  if (IsCurrencyKind(Row.KindIndex)) {
    // EsPagoEnDivisas: the foreign amount as typed, the amount converted.
    line.PorcentMonto = false;
    line.CodeBanco = kind.CodeMoneda;
    line.DescripBanco = "";
    // For currency lines this field holds the exchange factor and RetenXServicio the operator,
    // while CodeBanco holds the currency code.
    line.MontoBaseRet = VerificarFactor(kind);
    line.RetenXServicio = kind.OperadorMoneda;
    line.Monto = RealMontoEfectivo(Row.KindIndex, typed);
  } else {
    // The look-up is the one both visible and enabled in the row; if there is none, the code and
    // description are cleared.
    TPaymentLookup* lookup = nullptr;
    if (Row.Third.TarjetasVisible && Row.Third.TarjetasEnabled) lookup = &Tarjetas;
    else if (Row.Third.BancoVisible && Row.Third.BancoEnabled) lookup = &Bancos;
    else if (Row.Third.ClasificacionVisible && Row.Third.ClasificacionEnabled) lookup = &Clasificaciones;
    line.CodeBanco = lookup ? lookup->FieldOf(lookup->Selected, lookup->CodeField) : std::string();
    line.DescripBanco = lookup ? lookup->FieldOf(lookup->Selected, lookup->NameField) : std::string();
    // Removes the factor left by an edit from a currency kind to another one; otherwise
    // OkFormaExtra would still take the line for a converted one.
    if (!line.EsNodoIVA) line.MontoBaseRet = Currency();
  }
  line.CodeDetalle = Row.Detalle;
  line.IsModify = false;
  // Comes after the origin and the kind are set, the same fields OkTransaccion gives its probe
  // before calling LineBase.
  line.MontoPorcent = LineBase(line);
  if (line.EsNodoIVA) line.MontoBaseRet = IvaBaseRetencion;
  if (is_new) {
    if (ItemCount() >= 10) {
      UsersMessage(kMaximoTransacciones);
      return false;
    }
    if (ActiveImpresionCH && line.OrigenPago == 0 && line.Tipo == 1) {
      // A result of 2 from the cheque printing gives up the new line before it enters the list.
      if (ImprimirCheque && ImprimirCheque(line.Monto) == 2) return false;
    }
    // The reference was checked for duplicates, so the line can no longer be edited once added.
    if (kind.OrigenPago == 1 && kind.SeVerifica) line.NoAlterar = true;
    Lines.push_back(std::make_shared<TRegMontoCancelado>(line));
    ActiveVisor(line);
    // Moves to the position after the last line, ready for the next payment.
    ItemIndex = static_cast<int32_t>(Lines.size());
  }
  // Runs after the line is in the list, so the amount proposed next already takes it into account.
  DisablePanel();
  UpdateStatusCancelado();
  if (!is_new) CheckStatusBotones();
  return true;
}

// Shows the payment on the customer display when there is one. Advances and layaway deposits get
// fixed names, as they are not in the built-in table.
void ClassicPaymentModel::ActiveVisor(const TRegMontoCancelado& line) {
  if (SourceModuleVisor == nullptr) return;
  std::string name = SinAcento(line.NamePago);
  if (line.OrigenPago == 0 && line.Tipo == 6) name = "Adelantos Aplicados";
  if (line.OrigenPago == 0 && line.Tipo == 7) name = "Apartados Aplicados";
  SourceModuleVisor->OutString(1, name);
  SourceModuleVisor->OutString(2, FormatMonto(LineValue(line)));
}

// ---- Storage.

AFormadePago ClassicPaymentModel::FormasDePago() const {
  AFormadePago pagos{};
  // Lines beyond the size of the array are not copied. Unused slots stay zeroed, and RebuildLines
  // skips them by their zero amount.
  for (std::size_t i = 0; i < Lines.size() && i < pagos.size(); ++i) {
    const TRegMontoCancelado& line = *Lines[i];
    RegFormadePago& p = pagos[i];
    p.TipoPago = line.Tipo;
    p.BancoTarjeta = line.CodeBanco.str();
    p.Detalle = line.CodeDetalle.str();
    p.CodeMoneda = line.CodeMonedaItem;
    p.OrigenPago = line.OrigenPago;
    p.CodeAutoRetencion = std::to_string(line.RandomPosTran);
    p.BaseRetencion = line.MontoBaseRet;
    p.RetencionIVA = line.EsNodoIVA;
    p.MontoBsViejos = line.MontoBsViejos;
    // Stores the resulting money and not the percentage: a line of 15% that is worth 30 comes back
    // from RebuildLines as an amount of 30.
    p.MontoPago = LineValue(line);
    p.NoEsEfectivo = line.No_EsEfectivo;
  }
  return pagos;
}

void ClassicPaymentModel::RebuildLines(const AFormadePago& pagos) {
  std::vector<std::shared_ptr<TRegMontoCancelado>> rebuilt;
  for (std::size_t slot = 0; slot < 9; ++slot) {
    const RegFormadePago& p = pagos[slot];
    if (p.MontoPago <= Currency()) continue;
    auto line = std::make_shared<TRegMontoCancelado>();
    line->Tipo = p.TipoPago;
    line->OrigenPago = p.OrigenPago;
    line->CodeBanco = p.BancoTarjeta.str();
    line->CodeDetalle = p.Detalle.str();
    line->CodeMonedaItem = p.CodeMoneda.str();
    int32_t voucher = 0;
    // FormasDePago wrote this number as text; a text that is not a number leaves the line's
    // default.
    if (WholeNumber(p.CodeAutoRetencion.str(), voucher)) line->RandomPosTran = voucher;
    line->MontoBaseRet = p.BaseRetencion;
    line->EsNodoIVA = p.RetencionIVA;
    line->MontoBsViejos = p.MontoBsViejos;
    line->Monto = p.MontoPago;
    line->No_EsEfectivo = p.NoEsEfectivo;
    // Fills NamePago as well as the index, and GetDescripcion needs that index for stored kinds,
    // so the order of these two calls matters.
    line->IndexComboPago = GetRealIndexDevoluciones(p.OrigenPago, p.TipoPago, line->NamePago);
    line->DescripBanco = GetDescripcion(p.OrigenPago, line->IndexComboPago, line->CodeBanco, p.TipoPago);
    rebuilt.push_back(line);
  }
  // Stored payments go before the lines already present, in slot order, and nothing is cleared, so
  // calling this twice adds them twice.
  Lines.insert(Lines.begin(), rebuilt.begin(), rebuilt.end());
  UpdateStatusCancelado();
}

void ClassicPaymentModel::InsertTop(std::shared_ptr<TRegMontoCancelado> line) {
  Lines.insert(Lines.begin(), std::move(line));
  // The lines move down by one, so the index moves too and the same item stays selected, within
  // the last position.
  ItemIndex = std::min(ItemIndex + 1, ItemCount() - 1);
}

std::string ClassicPaymentModel::FormatMonto(Currency value, bool list) {
  // With two decimals this builds "%15.2N" for lists and "%20.2N" elsewhere.
  const std::string format = std::string(list ? "%15." : "%20.") + std::to_string(Settings().DecimalAllowMto) + "N";
  return TrimI(Format(format, {value}), false, '\0');
}
