/*
 * Loads and saves a product's running-totals row, detecting changes by comparing whole-row images,
 * and keeps stock totals, composite costs and serial rows in step with it. LoadFixed hands out a
 * snapshot with the figures; the caller gives that snapshot back to SaveFixed, which compares it
 * with the row as it now stands before editing. The methods share the table cursors in `t_`, and
 * those that look up SFixed through FindFixed move its cursor, so the current row must not be
 * relied on across calls. Several writes are posted one by one, so undoing them together depends
 * on the caller's transaction.
 */
#include "masters/product_store.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/cursor/table_read_hold.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/price_calculator.h"
#include "masters/field_hint.h"

namespace {

Currency Divide(Currency a, Currency b) { return b == Currency() ? Currency() : a / b; }

std::vector<uint8_t> Blob(nuxtor::TNUXTORTable& table, const char* name) { return table.FieldByName(name)->AsBytes(); }

void SetAmount(nuxtor::TNUXTORTable& table, const char* name, Currency value) {
  table.FieldByName(name)->SetAsCurrency(value);
}

// Purchases per year; 0 on a company whose field is still the BLOB it was
// once declared as.
int32_t ComprasAno(nuxtor::TNUXTORTable& fixed) {
  nuxtor::TField* field = fixed.FieldByName("FX_COMPRASANO");
  return field->IsBlob() ? 0 : field->AsInteger();
}

}  // namespace

// Without the list, stock 10, average cost 5, capacity 4 and 2 detail units give base 50, unit 5,
// detail 1.25 and CostoInicialInv 52.50, while InventarioInicialCosto stays 50. With the list and
// no stock, the divisions give 0 and both results are the lines' total.
TInitialCost InitialCost(const TStockFigures& stock, Currency capacidad, bool list_enabled, Currency costo_promedio) {
  TInitialCost out;
  const Currency base = list_enabled ? stock.TotalCostoInv : stock.Existencia * costo_promedio;
  const Currency unit = Divide(base, stock.Existencia);
  const Currency detail = Divide(unit, capacidad);
  out.CostoInicialInv = stock.Detallada * detail + base;
  out.InventarioInicialCosto = base;
  return out;
}

// Each field is written as four length bytes, lowest first, then its content. The length is stored
// plus one, so 0 means null and 1 an empty text: "AB" becomes 3, 0, 0, 0, 'A', 'B'. FieldBytes
// undoes this layout, so the two must change together.
TFixedSnapshot TProductStore::Snapshot(nuxtor::TNUXTORTable& fixed) {
  TFixedSnapshot snapshot;
  snapshot.Found = true;
  // Room for the row with its statistics and cost record, grown once.
  snapshot.Bytes.reserve(16384);
  for (int i = 0; i < fixed.FieldCount(); ++i) {
    nuxtor::TField* field = fixed.Fields()[i];
    std::vector<uint8_t> bytes;
    // A BLOB is null when empty; it is read once (asking whether it is
    // null reads it whole too).
    bool null = false;
    if (field->IsBlob()) {
      bytes = field->AsBytes();
      null = bytes.empty();
    } else if (!(null = field->IsNull())) {
      const std::string text = field->AsString();
      bytes.assign(text.begin(), text.end());
    }
    // Each field's length first: two different rows never give the same
    // bytes by their fields running into each other.
    const uint32_t size = static_cast<uint32_t>(bytes.size()) + (null ? 0 : 1);
    for (int shift = 0; shift < 32; shift += 8) snapshot.Bytes.push_back(static_cast<uint8_t>(size >> shift));
    snapshot.Bytes.insert(snapshot.Bytes.end(), bytes.begin(), bytes.end());
  }
  return snapshot;
}

// Walks the lengths from the start, since fields have no fixed offset. An index past the last
// field, or an empty snapshot, gives no bytes, the same answer as a null field.
std::vector<uint8_t> TFixedSnapshot::FieldBytes(int index) const {
  std::size_t at = 0;
  for (int i = 0; at + 4 <= Bytes.size(); ++i) {
    uint32_t size = 0;
    for (int shift = 0, k = 0; shift < 32; shift += 8, ++k) size |= static_cast<uint32_t>(Bytes[at + k]) << shift;
    at += 4;
    const std::size_t length = size == 0 ? 0 : size - 1;
    if (i == index) {
      const auto first = Bytes.begin() + static_cast<std::ptrdiff_t>(at);
      return {first, first + static_cast<std::ptrdiff_t>(length)};
    }
    at += length;
  }
  return {};
}

// Leaves SFixed on the index chosen here and, when found, on the row; a caller that needs the
// former state back must hold a TTableStateGuard, as UpdateCostosCompuesto does.
bool TProductStore::FindFixed(const std::string& code) {
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  fixed.SetIndexName("");
  return fixed.FindKey({nuxtor::Variant(std::string(kFixedProductType)), nuxtor::Variant(code)});
}

void TProductStore::SeeOthersChanges(nuxtor::TNUXTORTable& table) {
  const nuxtor::TNUXTORSession* session = table.DBSession();
  // A table with no session is refreshed too, as nothing tells that its finds reread the header.
  if (session == nullptr || !session->StrictChangeDetection()) table.Refresh();
}

TFixedData TProductStore::LoadFixed(const std::string& code, bool skip_statistics) {
  TFixedData data;
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  SeeOthersChanges(fixed);
  // The find, the row's read and its BLOBs under one read lock of the
  // table: each takes and gives back its own otherwise.
  const nuxtor::TTableReadHold hold(fixed.Handle());
  if (!FindFixed(code)) return data;
  data.Snapshot = Snapshot(fixed);
  // The fields' positions, kept between loads (FieldByName walks the list).
  thread_local std::array<int, 11> hints = [] {
    std::array<int, 11> none;
    none.fill(-1);
    return none;
  }();
  const auto field = [&](std::string_view name, size_t slot) { return FieldAtOrFail(fixed, name, hints[slot]); };
  // A field found leaves its index in its slot.
  const auto loaded = [&](std::string_view name, size_t slot) {
    // The lookup must come first: until it has run once the slot holds -1, for which FieldBytes
    // gives no bytes.
    field(name, slot);
    return data.Snapshot.FieldBytes(hints[slot]);
  };
  if (!skip_statistics) {
    data.Statistics = loaded("FX_ESTADISTICA", 0);
    // Brings a null or short record to full size with zeros, and cuts a longer one.
    data.Statistics.resize(TStatisticsRecord::kSize, 0);
  }
  data.Costos = CostosFromImage(loaded("FX_COSTOS", 1));
  ReadFixedCostos(data.Costos);
  TStockFigures& s = data.Stock;
  s.Minima = field("FX_EXISTENCIAMINIMA", 2)->AsCurrency();
  s.Maxima = field("FX_EXISTENCIAMAXIMA", 3)->AsCurrency();
  // When skipped, these figures keep their starting values. SaveFixed writes nearly all of them,
  // so a save needs them from elsewhere.
  if (!skip_statistics) {
    // The detail units are the product's whatever the editor shows: a save
    // that never opened it writes them back as they were.
    s.Detallada = field("FX_EXISTENCIADETALLADA", 4)->AsCurrency();
    s.Existencia = field("FX_EXISTENCIA", 5)->AsCurrency();
    s.NoModify = field("FX_HASOPERATION", 6)->AsBoolean();
    s.OrdenCompra = field("FX_EXISTENCIAORDENCOMPRA", 7)->AsCurrency();
    s.Pedido = field("FX_EXISTENCIAPEDIDO", 8)->AsCurrency();
    s.Apartado = field("FX_EXISTENCIAAPARTADA", 9)->AsCurrency();
    s.DiasEntrega = field("FX_DIASENTREGA", 10)->AsInteger();
    s.ComprasAno = ComprasAno(fixed);
  }
  return data;
}

TProductStore::TSaveResult TProductStore::SaveFixed(const TFixedSave& save, const TFixedSnapshot& snapshot) {
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  bool fresh = save.Including;
  if (!save.Including) {
    // Refreshed before the find so that the comparison is made with what other stations have
    // written, not with rows held from before.
    fixed.Refresh();
    const bool found = FindFixed(save.Code);
    if (!found && !snapshot.Found) {
      // A product that never had its row gets one now.
      fixed.Append();
      fresh = true;
    } else if (!found || Snapshot(fixed).Bytes != snapshot.Bytes) {
      // Reached when the row differs, when it was deleted since the load, and when another station
      // created it: a snapshot without a row has no bytes and so equals no existing row. Nothing
      // of `save` is written.
      UpdateExistencias(save.Code);
      return TSaveResult::Changed;
    } else {
      fixed.Edit();
    }
  }
  try {
    if (fresh) {
      fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      fixed.FieldByName("FX_TIPO")->SetAsString(kFixedProductType);
      fixed.FieldByName("FX_CODIGO")->SetAsString(save.Code);
    }
    std::vector<uint8_t> statistics = save.Statistics;
    statistics.resize(TStatisticsRecord::kSize, 0);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(statistics);
    const auto image = FixedCostosImage(save.Costos);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    const TStockFigures& s = save.Stock;
    fixed.FieldByName("FX_DIASENTREGA")->SetAsInteger(s.DiasEntrega);
    // A company made before the field became a number keeps it as it was.
    if (nuxtor::TField* field = fixed.FieldByName("FX_COMPRASANO"); !field->IsBlob())
      field->SetAsInteger(s.ComprasAno);
    SetAmount(fixed, "FX_EXISTENCIAMAXIMA", s.Maxima);
    SetAmount(fixed, "FX_EXISTENCIAMINIMA", s.Minima);
    SetAmount(fixed, "FX_EXISTENCIAORDENCOMPRA", s.OrdenCompra);
    SetAmount(fixed, "FX_EXISTENCIAPEDIDO", s.Pedido);
    SetAmount(fixed, "FX_EXISTENCIAAPARTADA", s.Apartado);
    SetAmount(fixed, "FX_EXISTENCIA", s.Existencia);
    SetAmount(fixed, "FX_EXISTENCIADETALLADA", s.Detallada);
    // The flag is read from the row, not from `save`. While it is false the initial figures follow
    // the current stock; once it is set they stay as they were, whatever the stock becomes.
    if (!fixed.FieldByName("FX_HASOPERATION")->AsBoolean()) {
      SetAmount(fixed, "FX_EXISTENCIAINICIAL", s.Existencia);
      SetAmount(fixed, "FX_EXISTENCIAINICIALDETALLADA", s.Detallada);
      SetAmount(fixed, "FX_COSTOINICIALINV",
                InitialCost(s, save.Capacidad, save.ListEnabled, save.Costos.CostoPromedioBs).CostoInicialInv);
    }
    fixed.Post();
  } catch (...) {
    // The failure may come before or after the table leaves edit mode, so the state is tested
    // before cancelling; the rethrow lets the caller's transaction roll back.
    if (Editing(fixed)) fixed.Cancel();
    throw;
  }
  return TSaveResult::Saved;
}

Currency TProductStore::UpdateExistencias(const std::string& code) {
  Currency sum;
  {
    nuxtor::TNUXTORTable& stock = *t_.Stock;
    // The guard lives in this inner block, so the stock table has its state back before SFixed is
    // touched.
    TTableStateGuard guard(stock);
    stock.SetIndexName("");
    stock.Refresh();
    stock.SetRange({nuxtor::Variant(4), nuxtor::Variant(code)}, {nuxtor::Variant(4), nuxtor::Variant(code)});
    for (stock.First(); !stock.Eof(); stock.Next()) sum += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    stock.CancelRange();
  }
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  // Drops any unposted change to SFixed before the find moves its cursor. A product with no row
  // there gets none; its sum is still answered.
  if (Editing(fixed)) fixed.Cancel();
  if (!FindFixed(code)) return sum;
  const int decimals = Settings().DecimalAllowMto;
  // Compared at the configured decimals but written unrounded: with 2 decimals, 5.001 against
  // 5.004 counts as equal and causes no write.
  if (fixed.FieldByName("FX_EXISTENCIA")->AsCurrency().RoundTo(decimals) == sum.RoundTo(decimals)) return sum;
  fixed.Edit();
  try {
    SetAmount(fixed, "FX_EXISTENCIA", sum);
    fixed.Post();
  } catch (...) {
    if (Editing(fixed)) fixed.Cancel();
    throw;
  }
  return sum;
}

// FC_LASTCOSTO holds the part cost already counted in the composite, so the old share is taken out
// and the new one put in: average 100, quantity 2, old cost 10 and `x` 12 give 100 - 20 + 24 =
// 104. Posting `x` there makes a second run with the same cost change nothing.
void TProductStore::UpdateCostosCompuesto(const std::string& part, Currency x,
                                          const std::function<void(RegCostos&)>& recalc) {
  nuxtor::TNUXTORTable& parts = *t_.Composites;
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  TTableStateGuard parts_guard(parts);
  TTableStateGuard fixed_guard(fixed);
  parts.Refresh();
  parts.SetIndexName("FI_KEYCOSTOS");
  fixed.Refresh();
  if (!FindFixed(part)) return;
  const int decimals = Settings().DecimalAllowMto;
  parts.SetRange({nuxtor::Variant(part)}, {nuxtor::Variant(part)});
  try {
    for (parts.First(); !parts.Eof(); parts.Next()) {
      if (!parts.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
      const std::string composite = parts.FieldByName("FC_CODIGOC")->AsString();
      const Currency old = parts.FieldByName("FC_LASTCOSTO")->AsCurrency();
      // The cheap comparison goes first, so an unchanged part costs no lookup. FindFixed then
      // leaves SFixed on the composite, the row read and edited below.
      if (x.RoundTo(decimals) == old.RoundTo(decimals) || !FindFixed(composite)) continue;
      const Currency q = parts.FieldByName("FC_CANTIDAD")->AsCurrency();
      RegCostos record = CostosFromImage(Blob(fixed, "FX_COSTOS"));
      ReadFixedCostos(record);
      // The current cost is saved as the previous one before the next line overwrites it.
      record.CostoAnteriorBs = record.CostoActualBs;
      record.CostoActualBs = record.CostoPromedioBs - old * q + x * q;
      record.CostoPromedioBs = record.CostoActualBs;
      // Prices first: a composite whose prices cannot be rebuilt keeps its
      // part rows as they were.
      recalc(record);
      parts.Edit();
      SetAmount(parts, "FC_LASTCOSTO", x);
      parts.Post();
      fixed.Edit();
      const auto image = FixedCostosImage(record);
      fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
      fixed.Post();
    }
  } catch (...) {
    // Cancels what is pending in either table before the range goes. Composites already posted in
    // earlier turns stay posted until the caller rolls back.
    if (Editing(parts)) parts.Cancel();
    if (Editing(fixed)) fixed.Cancel();
    parts.CancelRange();
    throw;
  }
  parts.CancelRange();
}

int TProductStore::CountSerials(const std::string& code) {
  nuxtor::TNUXTORTable& serials = *t_.Serials;
  TTableStateGuard guard(serials);
  serials.SetIndexName("");
  serials.Refresh();
  serials.SetRange({nuxtor::Variant(2), nuxtor::Variant(code)}, {nuxtor::Variant(2), nuxtor::Variant(code)});
  int count = 0;
  for (serials.First(); !serials.Eof(); serials.Next()) ++count;
  serials.CancelRange();
  return count;
}

void TProductStore::DeleteSerials(const std::string& code, const std::function<void()>& progress) {
  nuxtor::TNUXTORTable& serials = *t_.Serials;
  TTableStateGuard guard(serials);
  serials.SetIndexName("");
  serials.Refresh();
  serials.SetRange({nuxtor::Variant(2), nuxtor::Variant(code)}, {nuxtor::Variant(2), nuxtor::Variant(code)});
  try {
    // There is no Next: a delete leaves the cursor on the following row, and moving on would skip
    // every second serial. An exception from `progress` also ends the loop, with the range
    // cancelled.
    for (serials.First(); !serials.Eof();) {
      serials.Delete();
      if (progress) progress();
    }
  } catch (...) {
    serials.CancelRange();
    throw;
  }
  serials.CancelRange();
}

// Has the form UpdateCostosCompuesto expects for `recalc`; a new model for each call keeps one
// composite's prices from reaching the next.
void RecalcCompositePrices(RegCostos& record) {
  PriceCalculatorModel model;
  RecalcHeadless(model, record);
}
