// RelatedItemsList: the lines of the related-items list editor without its
// window — a product's substitutes, a composite's parts and, in the editors
// derived from it, agreements, charges and offers. Each line is a text
// ("%6.6d" number, the code in 30 and the description in 60 characters) and
// a node (RegPartes) holding the item's code, quantity, flags and cost
// record.
//
// Invariants:
//  1. A list without lines holds one empty line without a node and is
//     disabled; Enabled() is exactly "there are lines", and the first real
//     line replaces the empty one.
//  2. Nodes are shared: a node lives while a line, a deletion list of a
//     derived editor or a caller still holds it.
//  3. Two lines are the same item when their texts agree from the seventh
//     character on; the number never makes two lines differ.
//  4. Quantities are fixed point with four decimals.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"

// One line's node. The base reads and writes _Code, _Cantidad, _RegCCosto,
// OldItem, SinDecimales, UsaSeriales, UsaLotes, UsaTallas, Clasificacion and
// ExistenciaAct; the other fields belong to the derived editors.
struct RegPartes {
  std::string _Code;
  Currency _Cantidad;
  RegCostos _RegCCosto{};
  bool Status = false;
  int32_t Cuotas = 0;
  int32_t CuotasPagadas = 0;
  std::string LoteTalla;
  uint8_t ActivePrice = 0;
  bool Esporcent = false;
  bool EditPrice = false;
  double DateS = 0;  // a date
  double DateH = 0;  // a date
  int32_t Frecuencia = 0;
  int32_t DCorte = 0;
  int32_t PmDia = 0;
  bool OldItem = false;  // the line is already a row of its table
  bool OldNodo = false;
  bool EnPresenta = false;
  int32_t AutoIncr = 0;
  bool ExclusivoPto = false;
  bool UnicoActivo = false;
  bool PorcentDesc = false;
  bool SinDecimales = false;  // whole quantities
  Currency Comision;
  bool PComision = false;
  bool UsaSeriales = false;
  bool UsaLotes = false;
  bool UsaTallas = false;
  int32_t Clasificacion = 0;
  Currency CtdLimitada;
  Currency CtdMaxima;
  Currency ExistenciaAct;  // stock when included
  std::string LocalCliente;
  std::string AntLocalAuto;
  std::string LocalAutoCode;
};

using TNodo = std::shared_ptr<RegPartes>;

struct TRelatedLine {
  std::string Text;
  TNodo Nodo;  // null for the empty line and in modes 5 and above
};

inline constexpr int kMaxSustitutosLimit = std::numeric_limits<int32_t>::max();

// The line text: "%6.6d" of `number`, the code cut or padded to 30, the
// description to 60 characters.
std::string LineaRelacionada(int number, std::string_view code, std::string_view description);
// The code and the description of a line text (blanks kept).
std::string CodigoDeLinea(const std::string& text);
std::string DescripcionDeLinea(const std::string& text);

class RelatedItemsList {
 public:
  RelatedItemsList() { Clear(); }

  // --- Settings a caller or a derived editor sets ---
  uint8_t TipoOperacion = 0;  // mode (see the window)
  int MaxSustitutos = 5;
  bool AllowRepitCargos = false;

  // --- Lines ---
  const std::vector<TRelatedLine>& Lines() const { return lines_; }
  // There are lines (the list is enabled).
  bool Enabled() const { return enabled_; }
  // The lines there are (0 while only the empty line stands).
  int Count() const { return enabled_ ? static_cast<int>(lines_.size()) : 0; }
  // The node of line `index`, null when none.
  TNodo Nodo(int index) const;
  // The nodes of the lines, in order.
  std::vector<TNodo> Nodos() const;

  // The empty-list convention: one empty line, disabled.
  void Clear();

  // The inclusion's duplicate and capacity check for a line whose text is
  // `text` and code `code`, `excluded` refused (empty: none). Message 18
  // when full. True when the line may be added.
  enum class TCheck { Ok, Duplicate, Excluded, Full };
  TCheck Check(const std::string& text, const std::string& code, const std::string& excluded) const;
  // Adds a line (the empty one replaced): with a node below mode 5, filled
  // by `build`; the created node, null in modes 5 and above.
  TNodo Add(std::string text, const std::function<void(RegPartes&)>& build);
  // Adds a loaded line with its node (the empty one replaced).
  void AddLoaded(std::string text, TNodo nodo);
  // Orders the lines by their texts (the loaded ones by their numbers).
  void Sort();

  // Removes line `index` when its text is not empty; the list follows the
  // empty convention when none is left. True when one was removed.
  bool Borrar(int index);

  // "&Incluir" may be used (the list has room).
  bool Room() const { return !enabled_ || Count() < MaxSustitutos; }

  // Line `index`'s quantity from a typed text (currency sign, thousands
  // separators and blanks dropped), rounded to four decimals; a text that
  // is no number stores 0.
  void SetCantidad(int index, std::string_view typed);
  // The sum of the lines' CostoPromedioBs × quantity (modes 1 and 2).
  Currency TotalCosto() const;

 private:
  std::vector<TRelatedLine> lines_;
  bool enabled_ = false;
};

// The plain number of a typed quantity, rounded to four decimals.
Currency CantidadTecleada(std::string_view typed);
