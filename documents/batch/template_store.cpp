/*
 * Reads and writes sales templates through keyed access on table cursors, so the methods depend on
 * the index, range and row that the step before them left. TTemplateTables looks up products,
 * presentations and lots in the company's tables, while TTemplateStore holds the header and line
 * tables open for its lifetime. Saving, deleting and recalculating are each split into a public
 * method that catches and a Work method that holds the transaction. Recalculate gets its figures
 * from TTemplatePrices, which asks the given source for product data.
 */
#include "documents/batch/template_store.h"

#include <algorithm>
#include <set>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

void OpenData(TSistemaFiles& sistema, TNUXTORTable& table, const std::string& file) {
  const TKelvoSettings& s = Settings();
  sistema.Openfiles(table, file + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
}

Currency Cur(TNUXTORTable& t, const char* name) { return t.FieldByName(name)->AsCurrency(); }

// PriceSetImage takes the set by value and recomputes the totals on that copy, so the caller's set
// stays as it was. A level with price 100 and taxes 16 and 0 is stored with total 116, whatever
// total it came with.
void SetCostos(TNUXTORTable& t, const char* name, const TPriceSet& set) {
  t.FieldByName(name)->SetAsBytes(PriceSetImage(set));
}

TPriceSet Costos(TNUXTORTable& t, const char* name) { return PriceSetFromImage(t.FieldByName(name)->AsBytes()); }

TTemplateHeader ReadHeader(TNUXTORTable& t) {
  TTemplateHeader h;
  h.Codigo = t.FieldByName("FPV_CODIGO")->AsString();
  h.Descripcion = t.FieldByName("FPV_DESCRIPCION")->AsString();
  h.DescripcionDetallada = t.FieldByName("FPV_DESCRIPCIONDETALLADA")->AsString();
  h.Status = t.FieldByName("FPV_STATUS")->AsBoolean();
  // A null date reads as 0, which OfferedOn takes as no limit; WriteHeader turns 0 back into null.
  h.FechaInicio = t.FieldByName("FPV_FECHAINICIO")->IsNull() ? 0 : t.FieldByName("FPV_FECHAINICIO")->AsDateTime();
  h.FechaFinal = t.FieldByName("FPV_FECHAFINAL")->IsNull() ? 0 : t.FieldByName("FPV_FECHAFINAL")->AsDateTime();
  h.Comision = Cur(t, "FPV_COMISION");
  h.ComisionPorcent = t.FieldByName("FPV_COMISIONPORCENT")->AsBoolean();
  h.TipoUpdate = t.FieldByName("FPV_TIPOUPDATE")->AsInteger();
  h.Costos = Costos(t, "FPV_COSTOS");
  return h;
}

void WriteLine(TNUXTORTable& t, const std::string& code, const TTemplateLine& line) {
  t.FieldByName("FPD_CODIGO")->SetAsString(code);
  t.FieldByName("FDP_CODEPRODUCTO")->SetAsString(line.Codigo);
  t.FieldByName("FDP_CANTIDAD")->SetAsCurrency(line.Cantidad);
  t.FieldByName("FDP_CODEPRESENTA")->SetAsString(line.CodePresenta);
  t.FieldByName("FDP_ORIGENAUTO")->SetAsInteger(line.OrigenAutoInc);
  t.FieldByName("FDP_FACTORPRESENTA")->SetAsCurrency(Currency());
  SetCostos(t, "FDP_COSTOS", line.CostoProducto.Precios);
}

}  // namespace

// --- Current product data ---

std::optional<TTemplateProduct> TTemplateTables::Product(const std::string& code) {
  TNUXTORTable& items = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(items);
  items.SetIndexName("");
  if (!items.FindKey({Variant(code)})) return std::nullopt;
  TTemplateProduct p;
  p.Codigo = code;
  p.Descripcion = items.FieldByName("FI_DESCRIPCION")->AsString();
  p.Manejo = items.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  p.Decimales = items.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  p.Capacidad = Cur(items, "FI_CAPACIDAD");
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard fixed_guard(fixed);
  fixed.SetIndexName("");
  // A product without this fixed row is still returned, with a default cost record; nullopt is
  // kept for a code missing from the inventory.
  if (fixed.FindKey({Variant("B"), Variant(code)})) {
    p.Costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(p.Costos);
  }
  return p;
}

namespace {

TTemplatePresentation ReadPresentation(TNUXTORTable& offers, Currency capacidad) {
  TTemplatePresentation p;
  p.Code = offers.FieldByName("FO_CODE")->AsInteger();
  p.Descripcion = offers.FieldByName("FO_DESCRIPCION")->AsString();
  // With a discharge of 6 and a capacity of 12, an offer of kind 0 gives 6 units and another kind
  // gives 0.5.
  p.Unidades = PresentationUnits(Cur(offers, "FO_UNDDESCARGA"), offers.FieldByName("FO_TIPOOFERTA")->AsInteger(),
                                 capacidad);
  p.PrecioDesc = Cur(offers, "FO_PRECIODESC");
  p.MtoImpuesto1 = Cur(offers, "FO_MTOIMPUESTO1");
  p.MtoImpuesto2 = Cur(offers, "FO_MTOIMPUESTO2");
  return p;
}

TTemplateLot ReadLot(TNUXTORTable& lots) {
  TTemplateLot l;
  l.Lote = lots.FieldByName("FL_LOTE")->AsString();
  l.Random = lots.FieldByName("FL_RANDOM")->AsInteger();
  l.Costo = Cur(lots, "FL_COSTO");
  l.PrecioSinImpuesto = Cur(lots, "FL_PRECIOSINIMPUESTO");
  l.MtoImpuesto1 = Cur(lots, "FL_MONTOIMPUESTO1");
  l.MtoImpuesto2 = Cur(lots, "FL_MONTOIMPUESTO2");
  l.PrecioImportado = Cur(lots, "FL_PRECIOIMPORTADO");
  return l;
}

}  // namespace

std::optional<TTemplatePresentation> TTemplateTables::Presentation(const std::string& product,
                                                                   const std::string& code) {
  int32_t number = 0;
  // The code comes from a text field that can also hold a lot or a size, so one that is empty, not
  // a number or too big for an int means no presentation rather than an error.
  try {
    number = std::stoi(code);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The capacity is needed for the units. A product that is gone counts as capacity 0, which gives
  // 0 units for an offer whose kind is not 0.
  const auto item = Product(product);
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TTableStateGuard guard(offers);
  offers.SetIndexName("");
  // Found by key alone: status and price type are not checked, so a stored line still resolves a
  // presentation that Presentations no longer lists.
  if (!offers.FindKey({Variant(number), Variant(product)})) return std::nullopt;
  return ReadPresentation(offers, item ? item->Capacidad : Currency());
}

std::optional<TTemplateLot> TTemplateTables::Lot(const std::string& product, const std::string& lot, int32_t random) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TTableStateGuard guard(lots);
  lots.SetIndexName("");
  // Product, lot text and random number must match together. Unlike Lots, this lookup ignores
  // status and visibility.
  if (!lots.FindKey({Variant(product), Variant(lot), Variant(random)})) return std::nullopt;
  return ReadLot(lots);
}

std::vector<TTemplatePresentation> TTemplateTables::Presentations(const TTemplateProduct& product) {
  std::vector<TTemplatePresentation> out;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  TTableStateGuard guard(offers);
  offers.SetIndexName("FO_KEYLOAD");
  offers.SetRange({Variant(product.Codigo)}, {Variant(product.Codigo)});
  for (offers.First(); !offers.Eof(); offers.Next())
    if (offers.FieldByName("FO_STATUS")->AsBoolean() && offers.FieldByName("FO_TIPOPRECIO")->AsInteger() == 1)
      out.push_back(ReadPresentation(offers, product.Capacidad));
  offers.CancelRange();
  return out;
}

std::vector<TTemplateLot> TTemplateTables::Lots(const std::string& product) {
  std::vector<TTemplateLot> out;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TTableStateGuard guard(lots);
  lots.SetIndexName("FL_KEYLOAD");
  lots.SetRange({Variant(3), Variant(product)}, {Variant(3), Variant(product)});
  for (lots.First(); !lots.Eof(); lots.Next())
    if (lots.FieldByName("FL_STATUS")->AsBoolean() && lots.FieldByName("FL_VISIBLE")->AsBoolean())
      out.push_back(ReadLot(lots));
  lots.CancelRange();
  return out;
}

// --- The template tables ---

TTemplateStore::TTemplateStore(TKelvoDataModules& modules) : modules_(modules) {
  OpenData(modules_.SistemaFiles, plantilla_, "SPlantillaVentas");
  OpenData(modules_.SistemaFiles, detalle_, "SPlantillaVentasDetalle");
}

TTemplateStore::~TTemplateStore() {
  if (detalle_.Active()) detalle_.Close();
  if (plantilla_.Active()) plantilla_.Close();
}

int32_t TTemplateStore::Count() {
  plantilla_.Refresh();
  return plantilla_.RecordCount();
}

// Besides answering, a hit leaves plantilla_ on the template's row under the primary index. Header
// reads that row, and SaveWork and RecalculateWork edit it, so nothing may move the cursor between
// the call and that use.
bool TTemplateStore::Exists(const std::string& code) {
  plantilla_.SetIndexName("");
  plantilla_.Refresh();
  return plantilla_.FindKey({Variant(code)});
}

std::vector<TTemplateHeader> TTemplateStore::List() {
  std::vector<TTemplateHeader> out;
  plantilla_.SetIndexName("");
  plantilla_.Refresh();
  for (plantilla_.First(); !plantilla_.Eof(); plantilla_.Next()) out.push_back(ReadHeader(plantilla_));
  return out;
}

bool OfferedOn(const TTemplateHeader& h, TDateTime date) {
  // Both limits are compared as whole days and are inclusive: a template is still offered at 18:00
  // on its last day, even if the limit was stored as midnight.
  const TDateTime day = DateOf(date);
  return h.Status && (h.FechaInicio == 0 || DateOf(h.FechaInicio) <= day) &&
         (h.FechaFinal == 0 || DateOf(h.FechaFinal) >= day);
}

std::vector<std::string> TTemplateStore::WithProduct(const std::string& product, const std::function<bool()>& go_on) {
  std::vector<std::string> out;
  TTableStateGuard guard(detalle_);
  detalle_.CancelRange();
  detalle_.SetIndexName("FDP_KEYPRODUCTO");
  detalle_.Refresh();
  detalle_.SetRange({Variant(product)}, {Variant(product)});
  for (detalle_.First(); !detalle_.Eof(); detalle_.Next()) {
    const std::string code = detalle_.FieldByName("FPD_CODIGO")->AsString();
    // Compares with the last code added, so adjacent rows of one template give its code once: rows
    // A, A, B give A, B.
    if (out.empty() || out.back() != code) out.push_back(code);
    // Asked after the row has been recorded, so a stop still keeps the current template. An empty
    // function lets the search run to the end.
    if (go_on && !go_on()) break;
  }
  detalle_.CancelRange();
  return out;
}

bool TTemplateStore::AnyOfferedOn(TDateTime date) {
  plantilla_.SetIndexName("");
  plantilla_.Refresh();
  for (plantilla_.First(); !plantilla_.Eof(); plantilla_.Next())
    if (OfferedOn(ReadHeader(plantilla_), date)) return true;
  return false;
}

std::optional<TTemplateHeader> TTemplateStore::Header(const std::string& code) {
  if (!Exists(code)) return std::nullopt;
  return ReadHeader(plantilla_);
}

// Limits detalle_ to one template through the leading field of its key (template code, then
// FPD_AUTO). The range stays on until the caller cancels it, as Lines and DeleteWork do when
// finished.
void TTemplateStore::RangeOn(const std::string& code) {
  detalle_.SetIndexName("");
  detalle_.Refresh();
  detalle_.SetRange({Variant(code)}, {Variant(code)});
}

std::vector<TStoredTemplateLine> TTemplateStore::Lines(const std::string& code) {
  std::vector<TStoredTemplateLine> out;
  RangeOn(code);
  for (detalle_.First(); !detalle_.Eof(); detalle_.Next()) {
    TStoredTemplateLine l;
    l.Producto = detalle_.FieldByName("FDP_CODEPRODUCTO")->AsString();
    l.Cantidad = Cur(detalle_, "FDP_CANTIDAD");
    l.CodePresenta = detalle_.FieldByName("FDP_CODEPRESENTA")->AsString();
    l.OrigenAuto = detalle_.FieldByName("FDP_ORIGENAUTO")->AsInteger();
    l.Costos = Costos(detalle_, "FDP_COSTOS");
    l.Auto = detalle_.FieldByName("FPD_AUTO")->AsInteger();
    out.push_back(l);
  }
  detalle_.CancelRange();
  return out;
}

void TTemplateStore::WriteHeader(const TTemplateHeader& h) {
  TNUXTORTable& t = plantilla_;
  t.FieldByName("FPV_CODIGO")->SetAsString(h.Codigo);
  t.FieldByName("FPV_DESCRIPCION")->SetAsString(h.Descripcion);
  t.FieldByName("FPV_DESCRIPCIONDETALLADA")->SetAsString(h.DescripcionDetallada);
  t.FieldByName("FPV_STATUS")->SetAsBoolean(h.Status);
  if (h.FechaInicio != 0)
    t.FieldByName("FPV_FECHAINICIO")->SetAsDateTime(h.FechaInicio);
  else
    t.FieldByName("FPV_FECHAINICIO")->Clear();
  if (h.FechaFinal != 0)
    t.FieldByName("FPV_FECHAFINAL")->SetAsDateTime(h.FechaFinal);
  else
    t.FieldByName("FPV_FECHAFINAL")->Clear();
  t.FieldByName("FPV_COMISION")->SetAsCurrency(h.Comision);
  t.FieldByName("FPV_COMISIONPORCENT")->SetAsBoolean(h.ComisionPorcent);
  t.FieldByName("FPV_TIPOUPDATE")->SetAsInteger(h.TipoUpdate);
  SetCostos(t, "FPV_COSTOS", h.Costos);
}

void TTemplateStore::CancelEdits() {
  // A failed post leaves its row in edit; the rollback has undone the rest.
  detalle_.Cancel();
  plantilla_.Cancel();
}

// The split from SaveWork matters: the transaction object lives there, so when something throws it
// is destroyed during unwinding, before CancelEdits runs here. The exception then goes on to the
// caller.
std::string TTemplateStore::Save(const TTemplateHeader& header, const std::vector<TTemplateLine>& lines,
                                 bool is_new) {
  try {
    return SaveWork(header, lines, is_new);
  } catch (...) {
    CancelEdits();
    throw;
  }
}

std::string TTemplateStore::SaveWork(const TTemplateHeader& header, const std::vector<TTemplateLine>& lines,
                                     bool is_new) {
  const bool exists = Exists(header.Codigo);
  if (is_new && exists) return "El código " + header.Codigo + " ya existe.";
  // The stored rows, noted before the transaction: what a kept line had.
  std::vector<TStoredTemplateLine> stored;
  if (!is_new) stored = Lines(header.Codigo);
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&plantilla_, &detalle_});
  // Exists left plantilla_ on the row to edit, and Lines has moved detalle_ alone. A header that
  // is not found is appended, whatever is_new says.
  if (exists) {
    plantilla_.Edit();
  } else {
    plantilla_.Append();
  }
  WriteHeader(header);
  plantilla_.Post();
  // Row numbers still used by the edited lines; a new line has 0 and is left out. With stored rows
  // 11, 12 and 13 and lines carrying 11, 13 and 0, row 12 is deleted, 11 and 13 are kept and one
  // row is appended.
  std::set<int32_t> kept;
  for (const TTemplateLine& line : lines)
    if (line.OldNodo != 0) kept.insert(line.OldNodo);
  detalle_.SetIndexName("");
  for (const TStoredTemplateLine& row : stored) {
    if (kept.count(row.Auto) != 0) continue;
    if (detalle_.FindKey({Variant(header.Codigo), Variant(row.Auto)})) detalle_.Delete();
  }
  for (const TTemplateLine& line : lines) {
    if (line.OldNodo != 0) {
      const auto it = std::find_if(stored.begin(), stored.end(),
                                   [&](const TStoredTemplateLine& r) { return r.Auto == line.OldNodo; });
      if (it != stored.end()) {
        // With the same quantity the row is not even posted, so its stored price set stays as it
        // is.
        if (it->Cantidad == line.Cantidad) continue;
        if (!detalle_.FindKey({Variant(header.Codigo), Variant(line.OldNodo)})) continue;
        detalle_.Edit();
        detalle_.FieldByName("FDP_CANTIDAD")->SetAsCurrency(line.Cantidad);
        detalle_.Post();
        continue;
      }
    }
    // Reached by new lines and by lines whose old number is not among the stored rows.
    detalle_.Append();
    WriteLine(detalle_, header.Codigo, line);
    detalle_.Post();
  }
  transaction.Commit();
  return {};
}

void TTemplateStore::Delete(const std::vector<std::string>& codes) {
  try {
    DeleteWork(codes);
  } catch (...) {
    CancelEdits();
    throw;
  }
}

void TTemplateStore::DeleteWork(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    if (!Exists(code)) continue;
    // The transaction is opened inside the loop, so a failure on the third code leaves the first
    // two deleted and the third as it was.
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&plantilla_, &detalle_});
    RangeOn(code);
    // Delete leaves the cursor on the following row, so the loop has no Next; adding one would
    // skip lines.
    detalle_.First();
    while (!detalle_.Eof()) detalle_.Delete();
    detalle_.CancelRange();
    plantilla_.SetIndexName("");
    if (plantilla_.FindKey({Variant(code)})) plantilla_.Delete();
    transaction.Commit();
  }
}

// The count is passed on by reference and grows after each commit. When a template throws, those
// already committed stay rewritten, but the caller gets the exception and not the count.
int32_t TTemplateStore::Recalculate(const std::vector<std::string>& codes, const TTemplatePrices& prices,
                                    ITemplatePriceSource& source) {
  int32_t rewritten = 0;
  try {
    RecalculateWork(codes, prices, source, rewritten);
  } catch (...) {
    CancelEdits();
    throw;
  }
  return rewritten;
}

void TTemplateStore::RecalculateWork(const std::vector<std::string>& codes, const TTemplatePrices& prices,
                                     ITemplatePriceSource& source, int32_t& rewritten) {
  for (const std::string& code : codes) {
    const auto header = Header(code);
    if (!header || header->TipoUpdate != 1) continue;
    const std::vector<TStoredTemplateLine> lines = Lines(code);
    const TPriceSet current = prices.LoadPreciosActuales(lines, source);
    // Totals are compared after cutting, so with two decimals 10.001 and 10.004 count as equal.
    // Agreement at template level ends the work for this code before its lines are compared.
    if (SameTotals(header->Costos, current)) continue;
    // The new line sets are worked out before anything is written.
    std::vector<std::pair<int32_t, TPriceSet>> changed;
    for (const TStoredTemplateLine& line : lines) {
      // A product that is gone gives no set, and its line keeps the stored one.
      const auto now = prices.LoadPreciosParte(line, source);
      if (now && !SameTotals(line.Costos, *now)) changed.emplace_back(line.Auto, *now);
    }
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&plantilla_, &detalle_});
    detalle_.SetIndexName("");
    for (const auto& [id, set] : changed) {
      if (!detalle_.FindKey({Variant(code), Variant(id)})) continue;
      detalle_.Edit();
      SetCostos(detalle_, "FDP_COSTOS", set);
      detalle_.Post();
    }
    // Exists is called for its side effect too: plantilla_ must be on the header row before Edit.
    // When the header is gone, the loop moves on without reaching Commit.
    if (!Exists(code)) continue;
    plantilla_.Edit();
    SetCostos(plantilla_, "FPV_COSTOS", current);
    plantilla_.Post();
    transaction.Commit();
    ++rewritten;
  }
}
