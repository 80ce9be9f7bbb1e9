/*
 * Moves a product's related items between the list and the database: a composite's parts as rows
 * of a parts table, substitutes as fields of the product's own row. The look-ups seek a product or
 * a cost record by code and serve the loads as well as single queries. LoadData and
 * LoadDataSustitutos add nodes marked OldItem; SaveData inserts the nodes without that mark, and
 * RebuildData first rewrites the existing rows, marking the nodes it matches, then leaves the rest
 * to SaveData. SourceKey must be set before the part routines run, since it both ranges the rows
 * and is stamped on new ones.
 */
#include "inventory/pricing/composite_parts.h"

#include <algorithm>
#include <optional>

#include "core/data/table_state_guard.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr const char* kPartIndex = "FI_KEYPARTE";
constexpr int kSubstituteFields = 5;
constexpr int kPartKind = 1;  // FC_TIPO of a composite's part

// Puts a table back on the row it stood on (after the state guard put its
// index back: declare it before the guard).
class TPositionGuard {
 public:
  explicit TPositionGuard(TNUXTORTable& table) : table_(table) {
    // A closed or empty table has no row to remember; bookmark_ then stays unset and the
    // destructor does nothing.
    if (table_.Active() && !table_.IsEmpty()) bookmark_ = table_.GetBookmark();
  }
  ~TPositionGuard() {
    // A destructor is noexcept by default, so an exception leaving it, for instance while another
    // one unwinds, would end the program.
    try {
      if (bookmark_ && table_.Active()) table_.GotoBookmark(*bookmark_);
    } catch (const std::exception&) {
      // The row went meanwhile: the table stays where it is.
    }
  }
  TPositionGuard(const TPositionGuard&) = delete;
  TPositionGuard& operator=(const TPositionGuard&) = delete;

 private:
  TNUXTORTable& table_;
  std::optional<nuxtor::TBookmark> bookmark_;
};

// The part rows of `code` (the caller holds a state guard).
void RangeParts(TNUXTORTable& parts, const std::string& code) {
  // The range applies to the index in force, so the index is chosen first. The same code at both
  // ends keeps just this composite's rows.
  parts.SetIndexName(kPartIndex);
  parts.Refresh();
  parts.SetRange({Variant(code)}, {Variant(code)});
}

// Sets a field the table may lack (a components table made before these
// fields came).
template <class T>
void SetIf(TNUXTORTable& table, const char* name, T value) {
  nuxtor::TField* field = table.FindField(name);
  if (field == nullptr) return;
  if constexpr (std::is_same_v<T, bool>) {
    field->SetAsBoolean(value);
  } else {
    field->SetAsInteger(value);
  }
}

int32_t IntIf(TNUXTORTable& table, const char* name) {
  nuxtor::TField* field = table.FindField(name);
  // A missing field reads as 0, so LoadData on a table without FC_NOL gives its lines the number
  // 0.
  return field != nullptr ? field->AsInteger() : 0;
}

bool BoolIf(TNUXTORTable& table, const char* name) {
  nuxtor::TField* field = table.FindField(name);
  return field != nullptr && field->AsBoolean();
}

// The part fields of a row from a node.
void WriteNodo(TNUXTORTable& parts, const RegPartes& nodo) {
  // The row must already be in insert or edit state; the caller posts or cancels. Both new and
  // existing rows pass through here, and setting FC_VISIBLE is what brings a hidden part back.
  parts.FieldByName("FC_CANTIDAD")->SetAsCurrency(nodo._Cantidad);
  // The average cost of this moment is frozen in the row; LoadData later compares it with the
  // part's current average.
  parts.FieldByName("FC_LASTCOSTO")->SetAsCurrency(nodo._RegCCosto.CostoPromedioBs);
  parts.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
  SetIf(parts, "FC_USASERIALES", nodo.UsaSeriales);
  SetIf(parts, "FC_USATALLAS", nodo.UsaTallas);
  SetIf(parts, "FC_USALOTES", nodo.UsaLotes);
  SetIf(parts, "FC_CLASIFICACION", nodo.Clasificacion);
}

}  // namespace

// --- Look-ups ---

RegCostos CompositeParts::CostosDe(const std::string& code) const {
  RegCostos record{};
  TNUXTORTable* fixed = tables_.Fixed;
  if (fixed == nullptr || !fixed->Active()) return record;
  // Taken before the index changes, so the early return below puts the index back too.
  TTableStateGuard guard(*fixed);
  fixed->SetIndexName("");
  if (!fixed->FindKey({Variant("B"), Variant(code)})) return record;
  record = CostosFromImage(fixed->FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  return record;
}

bool CompositeParts::FindProducto(const std::string& code, const std::string& field, std::string& text,
                                  bool* sin_decimales) const {
  if (tables_.Productos == nullptr) return false;
  TNUXTORTable& products = *tables_.Productos;
  TPositionGuard position(products);
  TTableStateGuard guard(products);
  products.SetIndexName("");
  if (!products.FindKey({Variant(code)})) return false;
  if (sin_decimales != nullptr) {
    // The field states that decimals are allowed, so the flag is its negation. When the field is
    // missing, the caller's flag keeps its value.
    if (nuxtor::TField* whole = products.FindField("FI_EXISTDECIMAL")) *sin_decimales = !whole->AsBoolean();
  }
  // FindCostoPromedio passes an empty name to ask just whether the product exists.
  if (!field.empty()) text = products.FieldByName(field)->AsString();
  return true;
}

std::string CompositeParts::FindDescripcion(const std::string& code, const std::string& field,
                                            bool* sin_decimales) const {
  std::string text;
  return FindProducto(code, field, text, sin_decimales) ? text : kDescripcionNoDisponible;
}

Currency CompositeParts::FindCostoPromedio(const std::string& code) const {
  std::string unused;
  // The product itself must exist: a cost row left behind by a missing product counts as 0 here,
  // while FindCostoActual would still return its cost.
  return FindProducto(code, "", unused, nullptr) ? CostosDe(code).CostoPromedioBs : Currency();
}

Currency CompositeParts::FindCostoActual(const std::string& code) const { return CostosDe(code).CostoActualBs; }

// --- Inclusion ---

bool CompositeParts::OkCompuesto() const {
  if (list_.TipoOperacion != 1 || tables_.Categorias == nullptr) return true;
  TNUXTORTable& categories = *tables_.Categorias;
  const std::string category = tables_.Productos->FieldByName("FI_CATEGORIA")->AsString();
  TTableStateGuard guard(categories);
  categories.SetIndexName("");
  categories.Refresh();
  // A category without a row raises no objection. Below, neither check returns early, so a
  // category failing both shows both messages.
  if (!categories.FindKey({Variant(category)})) return true;
  bool ok = true;
  if (categories.FieldByName("FD_CLASIFICACION")->AsInteger() == 2) {
    UsersMessage(11);
    ok = false;
  }
  if (categories.FieldByName("FD_MANEJOINVENTARIO")->AsInteger() != 0) {
    UsersMessage(74);
    ok = false;
  }
  return ok;
}

void CompositeParts::BuildNodo(RegPartes& nodo, Currency existencia, bool costos) const {
  TNUXTORTable& products = *tables_.Productos;
  nodo._Code = products.FieldByName("FI_CODIGO")->AsString();
  nodo.UsaSeriales = products.FieldByName("FI_SERIALES")->AsBoolean();
  const int32_t handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  // The two flags come from one number, 2 for UsaTallas and 1 for UsaLotes, so they are never both
  // set.
  nodo.UsaTallas = handling == 2;
  nodo.UsaLotes = handling == 1;
  nodo.Clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  nodo.ExistenciaAct = existencia;
  nodo._Cantidad = Currency::FromInteger(1);
  // Leaving the mark off is what makes SaveData insert a row for this node.
  nodo.OldItem = false;
  if (!costos) return;
  if (tables_.Fixed != nullptr && tables_.Fixed->Active()) tables_.Fixed->Refresh();
  nodo._RegCCosto = CostosDe(nodo._Code);
  nodo.SinDecimales = !products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
}

// --- Parts ---

CompositeParts::TLoadSums CompositeParts::LoadData(TNUXTORTable& parts, bool costo_actual) {
  TLoadSums sums;
  TTableStateGuard guard(parts);
  RangeParts(parts, SourceKey);
  // CostosDe does not refresh the table, so one refresh before the loop serves the look-ups of the
  // whole load.
  if (tables_.Fixed != nullptr && tables_.Fixed->Active()) tables_.Fixed->Refresh();
  for (parts.First(); !parts.Eof(); parts.Next()) {
    if (!parts.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    auto nodo = std::make_shared<RegPartes>();
    nodo->_Code = parts.FieldByName("FC_CODIGOP")->AsString();
    const Currency saved = parts.FieldByName("FC_LASTCOSTO")->AsCurrency();
    // One look-up of the product and one of its cost row serve the
    // description, the whole-quantity flag and both costs.
    std::string description = kDescripcionNoDisponible;
    // When the product is missing, FindProducto leaves description alone and the line shows the
    // default text.
    const bool found = FindProducto(nodo->_Code, "FI_DESCRIPCION", description, &nodo->SinDecimales);
    const RegCostos stored = CostosDe(nodo->_Code);
    nodo->_RegCCosto.CostoPromedioBs = saved;
    nodo->_RegCCosto.CostoActualBs = costo_actual ? stored.CostoActualBs : saved;
    nodo->_Cantidad = parts.FieldByName("FC_CANTIDAD")->AsCurrency();
    nodo->UsaSeriales = BoolIf(parts, "FC_USASERIALES");
    nodo->UsaTallas = BoolIf(parts, "FC_USATALLAS");
    nodo->UsaLotes = BoolIf(parts, "FC_USALOTES");
    nodo->Clasificacion = IntIf(parts, "FC_CLASIFICACION");
    // As in FindCostoPromedio, a part whose product is gone has an average of 0 even if its cost
    // row survives.
    const Currency average = found ? stored.CostoPromedioBs : Currency();
    nodo->_RegCCosto.Precios[0].SinImpuesto = average;
    nodo->OldItem = true;
    list_.AddLoaded(LineaRelacionada(IntIf(parts, "FC_NOL"), nodo->_Code, description), nodo);
    // A part with quantity 2, saved at 10 and now averaging 12, adds 24 to Actual and 20 to
    // Guardado, so Variaron reports a change.
    sums.Actual += average * nodo->_Cantidad;
    sums.Guardado += saved * nodo->_Cantidad;
  }
  list_.Sort();
  return sums;
}

void CompositeParts::SaveData(TNUXTORTable& parts) const {
  if (!list_.Enabled()) return;
  const std::vector<TNodo> nodos = list_.Nodos();
  for (std::size_t index = 0; index < nodos.size(); ++index) {
    const TNodo& nodo = nodos[index];
    // Skipped lines still count in index, so FC_NOL is the line's place in the whole list: one new
    // part after two loaded ones gets 2.
    if (!nodo || nodo->OldItem) continue;
    parts.Append();
    try {
      SetIf(parts, "FC_NOL", static_cast<int32_t>(index));
      parts.FieldByName("FC_CODIGOC")->SetAsString(SourceKey);
      parts.FieldByName("FC_CODIGOP")->SetAsString(nodo->_Code);
      SetIf(parts, "FC_TIPO", kPartKind);
      WriteNodo(parts, *nodo);
      parts.Post();
    } catch (...) {
      // Takes the table out of insert state before the error goes on to the caller.
      parts.Cancel();
      throw;
    }
  }
}

void CompositeParts::RebuildData(TNUXTORTable& parts) const {
  const std::vector<TNodo> nodos = list_.Nodos();
  {
    // The inner block ends before SaveData, so the range and index are already restored when new
    // rows are appended.
    TTableStateGuard guard(parts);
    RangeParts(parts, SourceKey);
    for (parts.First(); !parts.Eof(); parts.Next()) {
      const std::string code = parts.FieldByName("FC_CODIGOP")->AsString();
      // Rows are matched by code, not by place, so a part moved in the list keeps its row and just
      // receives a new FC_NOL.
      const auto found =
          std::find_if(nodos.begin(), nodos.end(), [&](const TNodo& nodo) { return nodo && nodo->_Code == code; });
      parts.Edit();
      try {
        if (found != nodos.end()) {
          RegPartes& nodo = **found;
          // Marks the node as having a row; without this the SaveData call at the end would insert
          // it a second time.
          nodo.OldItem = true;
          SetIf(parts, "FC_NOL", static_cast<int32_t>(found - nodos.begin()));
          WriteNodo(parts, nodo);
        } else {
          parts.FieldByName("FC_VISIBLE")->SetAsBoolean(false);
        }
        parts.Post();
      } catch (...) {
        parts.Cancel();
        throw;
      }
    }
  }
  SaveData(parts);
}

void CompositeParts::RecalculaCostosPartes() {
  for (const TNodo& nodo : list_.Nodos()) {
    if (!nodo) continue;
    TNUXTORTable* fixed = tables_.Fixed;
    if (fixed == nullptr || !fixed->Active()) continue;
    TTableStateGuard guard(*fixed);
    fixed->SetIndexName("");
    // A part without a cost row keeps the costs it has, whereas CostosDe would give zeros.
    if (!fixed->FindKey({Variant("B"), Variant(nodo->_Code)})) continue;
    nodo->_RegCCosto = CostosFromImage(fixed->FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(nodo->_RegCCosto);
  }
}

// --- Substitutes ---

int CompositeParts::CamposSustitutos(TNUXTORTable& product) {
  // Counting stops at the first missing name: a table with fields 1, 2 and 4 gives 2.
  int count = 0;
  while (count < kSubstituteFields && product.FindField("FI_SUSTITUTO" + std::to_string(count + 1)) != nullptr) ++count;
  return count;
}

void CompositeParts::LoadDataSustitutos(TNUXTORTable& product) {
  const int fields = std::min(list_.MaxSustitutos, CamposSustitutos(product));
  for (int i = 1; i <= fields; ++i) {
    const std::string code = product.FieldByName("FI_SUSTITUTO" + std::to_string(i))->AsString();
    // Blank fields make no line, yet the others keep their field number: with fields 1 and 3
    // filled, the lines are numbered 1 and 3.
    if (code.empty()) continue;
    auto nodo = std::make_shared<RegPartes>();
    nodo->_Code = code;
    nodo->OldItem = true;
    const std::string description = FindDescripcion(code, "FI_DESCRIPCION", &nodo->SinDecimales);
    list_.AddLoaded(LineaRelacionada(i, code, description), nodo);
  }
}

void CompositeParts::SaveDataSustitutos(TNUXTORTable& product) const {
  const std::vector<TNodo> nodos = list_.Nodos();
  const int fields = CamposSustitutos(product);
  for (int i = 0; i < fields; ++i) {
    // The loop runs over the fields the table has, not over the lines, so codes of removed
    // substitutes are blanked. Places follow the list, which closes gaps. The row must already be
    // in edit state, as nothing here edits or posts it.
    const bool listed = i < static_cast<int>(nodos.size()) && i < list_.MaxSustitutos && nodos[i];
    product.FieldByName("FI_SUSTITUTO" + std::to_string(i + 1))->SetAsString(listed ? nodos[i]->_Code : "");
  }
}
