/*
 * Changes the quantities and replacement costs of the planning lines in memory, and stores edited
 * costs in the product table. Aplicar fills whole lists and Tecla edits one line, both writing
 * straight into the shared nodes. Cells pass through UpdateListaDeMatrices into ListaDetMatrices,
 * which owns them, while chosen_ indexes the same nodes by product and label; the two must change
 * together. Nothing reaches the database until UpdateCostosDeReposicion runs with its list of
 * codes and costs.
 */
#include "documents/purchases/planning_proposals.h"

#include <algorithm>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

const Currency kMaximo = Curr("999999999.99");

Currency NoNegative(Currency value) { return std::max(value, Currency()); }

}  // namespace

Currency ReviewDecimales(bool manage_decimals, Currency value) {
  return manage_decimals ? value : value.TruncTo(0);
}

Currency VerifyMax(Currency value) { return std::min(value, kMaximo); }

std::string GetFormatNumero(bool decimals) {
  if (!decimals) return "%18.0N";
  return "%18." + std::to_string(Settings().DecimalAllowCtd) + "N";
}

Currency GetPromedio(const TNodoCompra& node) {
  Currency sum;
  int64_t periods = 0;
  // A slot at 0 or below is not counted as a period, though a negative one still lowers the sum.
  // Sales of 10, 0 and 5 give 15 / 2 = 7.5, cut to 7. The result can be negative, which is why
  // Aplicar floors it at 0.
  for (const Currency& sold : node.ArrayVtas) {
    sum += sold;
    if (sold > Currency()) ++periods;
  }
  if (periods == 0) return {};
  return (sum / Currency::FromInteger(periods)).TruncTo(0);
}

bool PlanningProposals::Aplicar(int tag, TListaNodos& list, int selected) {
  Currency igualar;
  // Read once before the loop, because the loop also writes the selected line and may cut its
  // decimals: 2.5 must reach the later lines as 2.5. Without a valid selection the value is 0.
  if (tag == kTagIgualar && selected >= 0 && selected < static_cast<int>(list.size()))
    igualar = NoNegative(list[static_cast<std::size_t>(selected)]->Cantidad);
  bool dispose = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    TNodoCompra& node = *list[i];
    // A matrix product gets its quantity from its cells, so every proposal but zero passes it by.
    // This test comes before the AplicarTodos one, so zeroing reaches matrix lines whatever that
    // option says.
    if (node.CodeMatriz) {
      if (tag != kTagCero) continue;
      node.Cantidad = Currency();
      if (i == 0) dispose = true;
      continue;
    }
    // With the option off, only lines still at 0 are filled, and quantities already entered
    // survive.
    if (!AplicarTodos && node.Cantidad != Currency()) continue;
    auto d = [&node](Currency x) { return ReviewDecimales(node.ManageDecimal, x); };
    const auto& v = node.ArrayVtas;
    switch (tag) {
      case kTagCero: node.Cantidad = Currency(); break;
      case kTagIgualar: node.Cantidad = d(igualar); break;
      case kTagActual: node.Cantidad = d(NoNegative(v[0])); break;
      case kTagHistorico: node.Cantidad = d(NoNegative(v[0] + v[1] + v[2])); break;
      case kTagPromedio: node.Cantidad = d(NoNegative(GetPromedio(node))); break;
      case kTagUltCompra:
        node.Cantidad = d(NoNegative(UltimaCompra ? UltimaCompra(node.Codigo) : node.UltCompra));
        break;
      case kTagExistencia: node.Cantidad = NoNegative(node.Existencia); break;
      // A maximum of 50 with 10 on order and 15 in stock proposes 25; a product already above its
      // maximum proposes 0.
      case kTagMaxima: node.Cantidad = NoNegative(node.ExistMax - node.OrdenCompra - node.Existencia); break;
      default: break;
    }
    if (tag == kTagCero && i == 0) dispose = true;
  }
  if (dispose) DisposeNodoMatrices();
  return dispose;
}

std::vector<const TNodoCompra*> PlanningProposals::CostosCambiados(const TListaNodos& list) {
  std::vector<const TNodoCompra*> changed;
  for (const TNodoCompraPtr& node : list)
    if (CompareNumber(node->CostoReposi, node->CostoOrgReposi, 1)) changed.push_back(node.get());
  return changed;
}

Currency PlanningProposals::CostoEstimado(const TListaNodos& list, int selected, const TListaNodos* cells) {
  Currency sum;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TNodoCompra& node = *list[i];
    // The open product counts by its cells' present quantities, since its own Cantidad may not
    // include them yet. A cost of 10 with cells of 2 and 3 adds 50.
    if (cells != nullptr && static_cast<int>(i) == selected) {
      for (const TNodoCompraPtr& cell : *cells) sum += node.CostoReposi * cell->Cantidad;
    } else {
      sum += node.CostoReposi * node.Cantidad;
    }
  }
  return sum;
}

bool PlanningProposals::Tecla(TNodoCompra& node, char key, char decimal_separator) {
  const bool quantity = EditandoCostos;
  if (quantity && node.CodeMatriz) return false;
  // The typed text is kept between keys, so 1 and then 2 reads as 12. LimpiarBuffers must run when
  // the line changes, or the next digit would extend the previous line's number.
  std::string& buffer = quantity ? LocalCtd : LocalReposi;
  Currency& field = quantity ? node.Cantidad : node.CostoReposi;
  Currency step;
  const bool digit = key >= '0' && key <= '9';
  // A cost takes decimals on any product, a quantity only where the product allows them. A refused
  // separator is not added to the buffer.
  const bool separator = key == decimal_separator && (!quantity || node.ManageDecimal);
  if (digit || separator) {
    buffer += key;
    std::string text = buffer;
    if (decimal_separator != '.') std::replace(text.begin(), text.end(), decimal_separator, '.');
    Currency value;
    // Text that does not parse leaves the field at its last value, while the buffer keeps the key.
    if (Currency::TryParse(text, value)) field = VerifyMax(value);
  } else if (key == '\b') {
    field = Currency();
    buffer.clear();
  } else if (key == '+') {
    step = kUno;
  } else if (key == '-') {
    step = -kUno;
  }
  // Runs for every key: step is 0 unless + or - was typed, so otherwise it only holds the field
  // within its range. A minus on 0.5 gives 0, not -0.5.
  field = VerifyMax(NoNegative(field + step));
  return true;
}

Currency PlanningProposals::ExisteNodo(const std::string& code, const std::string& label) const {
  auto at = chosen_.find({code, label});
  return at == chosen_.end() ? Currency() : at->second->Cantidad;
}

Currency PlanningProposals::UpdateListaDeMatrices(const TListaNodos& shown) {
  Currency total;
  for (const TNodoCompraPtr& cell : shown) {
    total += cell->Cantidad;
    auto at = chosen_.find({cell->OrigenCode, cell->Nombre});
    // A cell already chosen is updated even down to 0 and stays in the list, so CeldasDe has to
    // filter by quantity. New cells of 2, 0 and 3 return 5, and only two of them join.
    if (at != chosen_.end()) {
      at->second->Cantidad = cell->Cantidad;
    } else if (cell->Cantidad > Currency()) {
      // The list's shared pointer keeps the node alive for the raw pointer stored in chosen_.
      ListaDetMatrices.push_back(cell);
      chosen_.emplace(std::make_pair(cell->OrigenCode, cell->Nombre), cell.get());
    }
  }
  return total;
}

void PlanningProposals::DisposeNodoMatrices() {
  chosen_.clear();
  ListaDetMatrices.clear();
}

std::vector<const TNodoCompra*> PlanningProposals::CeldasDe(const std::string& code) const {
  std::vector<const TNodoCompra*> cells;
  for (const TNodoCompraPtr& cell : ListaDetMatrices)
    if (cell->OrigenCode == code && cell->Cantidad > Currency()) cells.push_back(cell.get());
  return cells;
}

void UpdateCostosDeReposicion(TKelvoDataModules& modules, const std::vector<std::pair<std::string, Currency>>& costs,
                              const std::function<void(int)>& before_post) {
  nuxtor::TNUXTORTable& fixed = modules.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, {&fixed});
  // The lookup below passes a two-part key, "B" and the code, so the table must be on its primary
  // index and not on one left by another user of it.
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  fixed.Refresh();
  int row = 0;
  for (const auto& [code, cost] : costs) {
    if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) continue;
    // Edit locks the row and reads it again: what another station changed
    // meanwhile (stock, other costs) is kept; only the reference cost moves.
    fixed.Edit();
    try {
      nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
      RegCostos record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
      ReadFixedCostos(record);
      record.CostoReferencia = cost.ToDouble();
      const auto image = FixedCostosImage(record);
      field.SetAsBytes({image.begin(), image.end()});
      // The counter passed here skips products without a row, so it can fall behind the position
      // in `costs`.
      if (before_post) before_post(row);
      fixed.Post();
    } catch (...) {
      // The row must leave edit mode before the exception goes on; Commit is then never reached.
      fixed.Cancel();
      throw;
    }
    ++row;
  }
  transaction.Commit();
}
