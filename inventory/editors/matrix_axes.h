// MatrixAxesModel: a category's size and colour matrix without its window:
// the two axis titles and value lists, the values a clerk adds, finds and
// removes, and the category row's axis fields read and written through the
// one codec of core/matrix_cells.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kTituloEjeX = "Tallas";
inline constexpr const char* kTituloEjeY = "Colores";

class MatrixAxesModel {
 public:
  MatrixAxesModel() { CleanForm(); }

  // --- Switches set by the caller ---
  bool _Modify = false;    // values may be removed freely
  bool _ReadOnly = false;  // nothing may be changed
  bool HasShow = false;    // shown since CleanForm: SaveData writes

  // Axis 0 is X, 1 is Y.
  std::array<std::string, 2> Titles;
  const std::vector<std::string>& Values(int axis) const { return axes_.at(axis); }
  // The value selected in each list, when any.
  std::array<std::optional<int>, 2> Selected;

  // Titles and both lists from the current category row (the counts are
  // not read: a list is read whole); the lists are remembered as loaded.
  void LoadData(nuxtor::TNUXTORTable& categories);
  // Only when shown since CleanForm: titles, counts and lists into the row
  // the caller holds in edit or insert state.
  void SaveData(nuxtor::TNUXTORTable& categories) const;
  void CleanForm();

  // "&Incluir": the typed value appended when the axis rules take it.
  bool Incluir(int axis, const std::string& typed);
  // Enter in an axis's search field: an existing value is removed (with
  // _Modify) or selected; another text is added.
  void Enter(int axis, const std::string& typed);
  // "&Borrar" of the selected value: 0 when removed, else 4 (a value loaded
  // from the table while removals are not free).
  int Borrar(int axis);
  // "Ordenado": both lists in alphabetical order, regardless of case.
  void Ordenar();

 private:
  std::array<std::vector<std::string>, 2> axes_;
  std::array<std::vector<std::string>, 2> original_;
};
