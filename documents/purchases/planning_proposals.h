// PlanningProposals: what the buyer does on the planning lists, without the
// window: the one-click proposals of the popup menu, typing a quantity or a
// replacement cost, the estimated replacement total, the size/colour cells
// chosen per product, the figures of an open order line, and the write-back
// of edited replacement costs to the products' cost records.
//
// Invariants:
//  1. Quantities and costs are never negative and never above
//     999,999,999.99.
//  2. A cell is shared by the matrix list shown and the chosen-cell list
//     (shared pointers): emptying one does not end the other's use of it.
//  3. The cost write-back is all or nothing: one transaction over SFixed,
//     each row read again under its lock and only its CostoReferencia
//     changed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "documents/purchases/purchase_planner.h"

class TKelvoDataModules;


// The proposals by the popup items' tags.
enum TPlanningTag : int {
  kTagCero = 0,          // "Poner Cantidad a Cero (0)"
  kTagIgualar = 1,       // "Igualar cantidad a " + the selected quantity
  kTagActual = 2,        // sales of slot 1
  kTagHistorico = 3,     // sales of the three slots
  kTagPromedio = 4,      // average of the slots with sales
  kTagUltCompra = 5,     // last purchased quantity
  kTagExistencia = 6,    // current stock
  kTagHistoricoProd = 7, // product history (a command)
  kTagAplicarTodos = 8,  // toggle
  kTagOrdenes = 9,       // open orders page (a command)
  kTagMaxima = 10,       // up to the maximum stock
  kTagReposicion = 11,   // write back replacement costs
  kTagAmpliar = 15,      // toggle
};

inline constexpr const char* kSinCantidadText = "Debe indicar la cantidad en alguno de los items de inventario.";
inline constexpr const char* kConfirmarImportarText =
    "Incluir los productos en la transacción actual. Confirme su selección.";
inline constexpr const char* kConfirmarReposicionText =
    "Actualizar los costos de reposición. Confirme su selección ?";
inline constexpr const char* kSinReposicionText = "Registre nuevos costos de reposición primero.";
inline constexpr const char* kProcesoConcluidoText = "Proceso concluido con éxito.";

// `value`, or its integer part (toward zero) without decimal quantities.
Currency ReviewDecimales(bool manage_decimals, Currency value);
// `value` capped at 999,999,999.99.
Currency VerifyMax(Currency value);
// "%18.0N", or with the quantity decimals of the settings.
std::string GetFormatNumero(bool decimals);
// The integer part of the sum of the slots' sales ÷ the slots with sales
// above 0; 0 when none has.
Currency GetPromedio(const TNodoCompra& node);

class PlanningProposals {
 public:
  bool AplicarTodos = true;  // "Aplicar a todos los items", marked at design
  // The last purchased quantity, read again (proposal 5).
  std::function<Currency(const std::string& code)> UltimaCompra;

  // Proposal `tag` (0-6, 10) over `list`; `selected` is the selected line
  // (for proposal 1), -1 without one. Answers whether the chosen cells of
  // every product are to be emptied (proposal 0 changed line 0).
  bool Aplicar(int tag, TListaNodos& list, int selected);
  // The lines whose replacement cost was edited.
  static std::vector<const TNodoCompra*> CostosCambiados(const TListaNodos& list);
  // The estimated replacement: Σ CostoReposi × Cantidad of `list`; while a
  // product's cells are shown (`cells` not null), that product's share is
  // its cost × each cell's quantity.
  static Currency CostoEstimado(const TListaNodos& list, int selected, const TListaNodos* cells);

  // ---- Typing on a line.
  bool EditandoCostos = true;  // quantity (true) or replacement cost
  std::string LocalCtd, LocalReposi;
  // A key typed on `node` (Backspace as '\b'). A matrix product in
  // quantity mode is not changed: answers false (its cells open instead).
  bool Tecla(TNodoCompra& node, char key, char decimal_separator);
  // Another line was selected.
  void LimpiarBuffers() { LocalCtd.clear(), LocalReposi.clear(); }

  // ---- Size/colour cells.
  // Cells chosen so far (in order), with a map by product and label.
  TListaNodos ListaDetMatrices;
  // The quantity chosen for `label` of `code`, else 0.
  Currency ExisteNodo(const std::string& code, const std::string& label) const;
  // Keeps the cells of `shown` (an entry already chosen takes the cell's
  // quantity; a new cell joins when its quantity is above 0); answers the
  // sum of the cells' quantities.
  Currency UpdateListaDeMatrices(const TListaNodos& shown);
  // Empties the chosen cells.
  void DisposeNodoMatrices();
  // The chosen cells of `code` with a quantity above 0.
  std::vector<const TNodoCompra*> CeldasDe(const std::string& code) const;

 private:
  std::map<std::pair<std::string, std::string>, TNodoCompra*> chosen_;
};

// Writes `cost` as the replacement cost of each (code, cost) in one
// transaction over SFixed. A product without its row is skipped. Raises on
// a failure, with nothing written. `before_post` (tests) runs before each
// row is posted.
void UpdateCostosDeReposicion(TKelvoDataModules& modules, const std::vector<std::pair<std::string, Currency>>& costs,
                              const std::function<void(int)>& before_post = {});
