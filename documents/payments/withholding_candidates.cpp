/*
 * Works out which withholdings can apply to a document and hands the ticked ones to the voucher
 * set. LoadRetencionesFromFile joins each withholding type with its detail row for
 * AplicarFileRetenciones and computes base, percentage and amount; MarcarRetenciones ticks
 * candidates, and AplicarRetencionesMarcadas writes them out as voucher entries.
 * RealBaseRetencion, FactorRetencion and AplicarFileRetenciones must be set before loading,
 * because the results are stored in Items and not recomputed. WithholdingNumbering separately
 * draws the next number of a withholding type.
 */
#include "documents/payments/withholding_candidates.h"

#include <optional>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/numbering_service.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/whole_number.h"
#include "engine/dataset/fields.h"

using nuxtor::TNUXTORTable;

namespace {

Currency Redondeo(Currency value) { return TruncDecimalAllow(true, value, 0, true); }


// Returns no result, so callers check Active() on the table before they use it.
void OpenCompanyTable(TKelvoDataModules& modules, TNUXTORTable& table, const std::string& name) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules.SistemaFiles;
  sf.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
}

}  // namespace

// Decodes brackets of 16 bytes: first unit at 0, last unit at 4, amount at 8, so the third bracket
// starts at byte 32. A short field is padded with zeros and a long one is cut, so the reads stay
// inside the image.
TTablaRetencion ReadTablaRetencion(std::span<const uint8_t> bytes) {
  std::array<uint8_t, kTablaRetencionBytes> image{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
  TTablaRetencion table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t offset = i * 16;
    table[i].UnidadIni = nuxtor::ReadI32(image, offset);
    table[i].UnidadFin = nuxtor::ReadI32(image, offset + 4);
    table[i].MtoRetencion = ReadDoubleAmount(image, offset + 8, "RegTablaRetencion");
  }
  return table;
}

std::vector<uint8_t> WriteTablaRetencion(const TTablaRetencion& table) {
  std::vector<uint8_t> image(kTablaRetencionBytes, 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t offset = i * 16;
    nuxtor::WriteI32(image, offset, table[i].UnidadIni);
    nuxtor::WriteI32(image, offset + 4, table[i].UnidadFin);
    WriteDoubleAmount(image, offset + 8, table[i].MtoRetencion);
  }
  return image;
}

WithholdingCandidates::WithholdingCandidates(TKelvoDataModules& modules) : modules_(modules) {
  OpenCompanyTable(modules_, tipos_, "STipoRetencion");
  OpenCompanyTable(modules_, detalle_, "STipoRetencionDetalle");
  OpenCompanyTable(modules_, sistema_, "SSistema");
  OpenCompanyTable(modules_, clasificacion_, "Sclasificacion");
  // The tax unit is read once, from the first row. With the table closed or empty it keeps its
  // initial value.
  if (sistema_.Active()) {
    sistema_.First();
    if (!sistema_.Eof()) UnidadTributaria = sistema_.FieldByName("UNIDAD_TRIBUTARIA")->AsCurrency();
  }
}

WithholdingCandidates::~WithholdingCandidates() {
  for (TNUXTORTable* table : {&tipos_, &detalle_, &sistema_, &clasificacion_}) table->Close();
}

// Returns true when the type table has at least one row, and false when it is closed or no file is
// selected.
bool WithholdingCandidates::NoExistenRetencionesGeneradas() {
  if (AplicarFileRetenciones < 0 || !tipos_.Active()) return false;
  tipos_.Refresh();
  tipos_.First();
  return !tipos_.Eof();
}

// Turns a document amount into local currency. A factor of 0 means no conversion; with factor 36,
// a base of 100 becomes 3600.
Currency WithholdingCandidates::BaseLocal(Currency base) const {
  return FactorRetencion == Currency() ? base : base * FactorRetencion;
}

// The opposite direction of BaseLocal. Testing for 0 first also avoids a division by zero.
Currency WithholdingCandidates::ConvertSustraendo(Currency value) const {
  if (FactorRetencion == Currency()) return value;
  return Redondeo(value / FactorRetencion);
}

// Type 0 is a fixed amount and type 1 a number of tax units: with a unit of 9 and no factor, 3
// units give 27. Other types subtract nothing.
Currency WithholdingCandidates::SustraendoNodo(const TNodosRetencion& node) const {
  if (node.TipoSustraendo == 0) return ConvertSustraendo(node.Sustraendo);
  if (node.TipoSustraendo == 1) return ConvertSustraendo(UnidadTributaria * node.Sustraendo);
  return Currency();
}

// A fixed percentage wins over the table. Otherwise the local base is counted in tax units and the
// first matching bracket, both ends included, gives the percentage: base 1000 with unit 10 is 100
// units, so of the brackets 0-100 and 100-200 the first is used. No match gives 0.
Currency WithholdingCandidates::BuscarPorcentaje(Currency percent, Currency base, const TTablaRetencion& table) const {
  if (percent != Currency()) return percent;
  const Currency units =
      UnidadTributaria == Currency() ? Currency() : Redondeo(BaseLocal(base) / UnidadTributaria);
  for (const RegTablaRetencion& bracket : table) {
    if (Currency::FromInteger(bracket.UnidadIni) <= units && units <= Currency::FromInteger(bracket.UnidadFin))
      return bracket.MtoRetencion;
  }
  return Currency();
}

Currency WithholdingCandidates::CalcularNodoRetencion(const TNodosRetencion& node) const {
  Currency r;
  // The base must exceed the minimum; being equal to it is not enough. The comparison is in local
  // currency, while the amount stays in the document's currency. A base of 1000 at 3 percent with
  // a subtrahend of 10 gives 30 - 10 = 20, and a negative result becomes 0.
  if (!(node.MontoMayorA > Currency() && node.MontoMayorA >= BaseLocal(node.BaseRetencion)))
    r = Currency::MulDiv(node.BaseRetencion, node.PorcRetencion, Currency::FromInteger(100));
  if (node.Sustraendo > Currency()) r -= SustraendoNodo(node);
  return Redondeo(r < Currency() ? Currency() : r);
}

// Accepts a detail row with a positive percentage or at least one positive bracket. The table is
// decoded only when there is no percentage, and stays zeroed otherwise.
bool WithholdingCandidates::OkParametrosRetencion(TNUXTORTable& detalle, TTablaRetencion& table) const {
  table = TTablaRetencion{};
  if (detalle.FieldByName("FRETD_PORCENTAJE")->AsCurrency() > Currency()) return true;
  table = ReadTablaRetencion(detalle.FieldByName("FRETD_TABLARETENCION")->AsBytes());
  for (const RegTablaRetencion& bracket : table)
    if (bracket.MtoRetencion > Currency()) return true;
  return false;
}

bool WithholdingCandidates::LoadRetencionesFromFile(const WithholdingVoucherSet& entries) {
  if (!tipos_.Active() || !detalle_.Active()) return false;
  bool found = false;
  tipos_.Refresh();
  for (tipos_.First(); !tipos_.Eof(); tipos_.Next()) {
    const std::optional<int32_t> code = WholeNumber(tipos_.FieldByName("FRET_CODIGO")->AsString());
    if (!code) continue;
    if (!detalle_.FindKey({nuxtor::Variant(tipos_.FieldByName("FRET_CODIGO")->AsString()),
                           nuxtor::Variant(AplicarFileRetenciones)}))
      continue;
    TNodosRetencion node;
    if (!OkParametrosRetencion(detalle_, node.Tabla)) continue;
    node.AutoCodigo = *code;
    node.Descripcion = tipos_.FieldByName("FRET_DESCRIPCION")->AsString();
    node.CtaRetVentas = tipos_.FieldByName("FRET_CTAVTAS")->AsString();
    node.CtaRetCompras = tipos_.FieldByName("FRET_CTACOMPRAS")->AsString();
    node.NoCorrelativo = tipos_.FieldByName("FRET_CORRELATIVO")->AsInteger();
    node.CheckNumeroCXC = tipos_.FieldByName("FRET_ACTIVARCORRELATIVO")->AsBoolean();
    node.CheckNumeroCXP = tipos_.FieldByName("FRET_ACTIVARCORRELATIVOCXP")->AsBoolean();
    node.PorcentBase = detalle_.FieldByName("FRETD_BASE")->AsCurrency();
    node.MontoMayorA = detalle_.FieldByName("FRETD_MAYORQUE")->AsCurrency();
    node.Sustraendo = detalle_.FieldByName("FRETD_SUSTRAENDO")->AsCurrency();
    node.TipoSustraendo = static_cast<uint8_t>(detalle_.FieldByName("FRETD_TIPOSUSTRAENDO")->AsInteger());
    node.CodeClasifica = WholeNumber(detalle_.FieldByName("FRETD_CODECLASIFICA")->AsString()).value_or(0);
    node.Referencia = detalle_.FieldByName("FRETD_REFERENCIA")->AsString();
    const Currency cien = Currency::FromInteger(100);
    // Within 0.00001 of 100 percent the base is taken as it is. Otherwise it is scaled: 75 percent
    // of 1000 gives 750. The order below matters, as the percentage is looked up from this base
    // and the amount needs both.
    const Currency gap = node.PorcentBase > cien ? node.PorcentBase - cien : cien - node.PorcentBase;
    node.BaseRetencion = gap > Curr("0.00001") ? Currency::MulDiv(RealBaseRetencion, node.PorcentBase, cien)
                                               : RealBaseRetencion;
    node.PorcRetencion =
        BuscarPorcentaje(detalle_.FieldByName("FRETD_PORCENTAJE")->AsCurrency(), node.BaseRetencion, node.Tabla);
    node.MontoRetenido = CalcularNodoRetencion(node);
    // The old candidates are dropped only when the first new one is ready. If nothing is found
    // they remain, but Enabled becomes false.
    if (!found) Items.clear();
    found = true;
    bool checked = false;
    for (const RegistroRetencion& entry : entries.SourceArray) checked = checked || entry.RAutoIncRetencion == *code;
    Items.push_back({std::move(node), checked});
  }
  Enabled = found;
  return found;
}

void WithholdingCandidates::MarcarRetenciones(const std::string& code) {
  if (!Enabled || code.empty()) return;
  // Compares as text, so "007" does not match code 7. It only adds ticks and never removes one.
  for (TItem& item : Items)
    if (std::to_string(item.Node.AutoCodigo) == code) item.Checked = true;
}

Currency WithholdingCandidates::CheckTotal() const {
  Currency total;
  for (const TItem& item : Items)
    if (item.Checked) total += item.Node.MontoRetenido;
  return total;
}

// Replaces the voucher entries with the ticked candidates that have an amount, packed from index 0
// and limited to kEntries.
void WithholdingCandidates::AplicarRetencionesMarcadas(WithholdingVoucherSet& vouchers, bool numero_enabled) const {
  vouchers.ClearEntries();
  int p = 0;
  for (const TItem& item : Items) {
    if (p >= WithholdingVoucherSet::kEntries) break;
    if (!item.Checked || item.Node.MontoRetenido <= Currency()) continue;
    const TNodosRetencion& node = item.Node;
    RegistroRetencion& entry = vouchers.SourceArray[static_cast<std::size_t>(p)];
    entry.RLoadFromFileCXC = node.CheckNumeroCXC;
    entry.RLoadFromFileCXP = node.CheckNumeroCXP;
    entry.RAutoIncRetencion = node.AutoCodigo;
    entry.RRetencionBase = node.BaseRetencion;
    entry.RCodClasReten = node.CodeClasifica;
    entry.RRetencionPorc = true;
    entry.RRetencionMontoPorc = node.PorcRetencion;
    entry.RRetencionSustraendo = SustraendoNodo(node);
    // Stores the amount before the subtrahend: a withheld 20 with a subtrahend of 10 is written as
    // 30, with the 10 kept in its own field.
    entry.RRetencion = node.MontoRetenido + entry.RRetencionSustraendo;
    entry.RRetencionReferencia = node.Referencia;
    entry.MarkAll = vouchers.Panel.CheckAll;
    entry.RManopla = numero_enabled;
    const std::string detail = (node.Referencia.empty() ? "" : node.Referencia + "-") + node.Descripcion;
    entry.RDetReten[0] = Utf8Left(detail, RegistroRetencion::kDetailLength);
    entry.RRetencionCtaCompra = node.CtaRetCompras;
    entry.RRetencionCtaVenta = node.CtaRetVentas;
    if (vouchers.NombreClasificacion) {
      if (const std::optional<std::string> name = vouchers.NombreClasificacion(node.CodeClasifica))
        entry.RDescripClasReten = *name;
    }
    // No page is added for the first entry; each later one gets its own before it is made active.
    if (p > 0) vouchers.AddPage();
    vouchers.ActivePage = p;
    vouchers.ActivarPaginaRetencion();
    vouchers.AnularEnabled = true;
    ++p;
  }
  if (p == 0) vouchers.ActivarPaginaRetencion();
  vouchers.TotalEnRetenciones();
}

std::string WithholdingCandidates::NombreClasificacion(int32_t code) {
  if (!clasificacion_.Active() || code <= 0) return {};
  if (!clasificacion_.Locate("FCL_CODIGO", nuxtor::Variant(code))) return {};
  return clasificacion_.FieldByName("FCL_NOMBRE")->AsString();
}

int32_t WithholdingCandidates::NumeroRetencionProveedor() {
  if (!sistema_.Active()) return 0;
  sistema_.Refresh();
  sistema_.First();
  return sistema_.Eof() ? 0 : sistema_.FieldByName("NO_RETENCIONPROVEEDOR")->AsInteger();
}

// Returns the default text when numbering is off or no number could be drawn. The suffix selects
// which counter column of the type's row is used.
std::string WithholdingNumbering::UpdateCorrelativoRetencion(bool active, std::string_view default_text,
                                                             const RegistroRetencion& entry, std::string_view suffix) {
  std::string number(default_text);
  if (!active) return number;
  TNUXTORTable& table = modules_.ProveedoresFiles.FP_RETENCIONESTIPO;
  // Open for this call only when the payables module has it closed.
  struct TOpenForCall {
    TNUXTORTable& Table;
    bool Opened = false;
    ~TOpenForCall() {
      if (Opened) Table.Close();
    }
  } open{table};
  if (!table.Active()) {
    OpenCompanyTable(modules_, table, "STipoRetencion");
    open.Opened = table.Active();
  }
  // Taken as copies before the order changes, because the guard below keeps references to them.
  // That guard is declared after the one that closes the table, so it is destroyed first and
  // restores the order while the table is still open.
  const std::string index_name = table.IndexName();
  const std::string index_fields = table.IndexFieldNames();
  // The remembered order comes back on every way out.
  struct TRestoreIndex {
    TNUXTORTable& Table;
    const std::string& Name;
    const std::string& Fields;
    ~TRestoreIndex() {
      if (!Table.Active() || Table.State() != nuxtor::dsBrowse) return;
      if (!Fields.empty()) {
        Table.SetIndexFieldNames(Fields);
      } else {
        Table.SetIndexName(Name);
      }
    }
  } restore{table, index_name, index_fields};
  table.SetIndexName("");
  const std::optional<int32_t> value = NumberingService::DrawFromRow(
      table, {nuxtor::Variant(std::to_string(entry.RAutoIncRetencion))}, "FRET_CORRELATIVO" + std::string(suffix));
  if (value) number = FormatNumeroDocumento(*value, Settings().LenDocument);
  return number;
}
