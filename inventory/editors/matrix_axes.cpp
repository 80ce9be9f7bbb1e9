/*
 * Holds the two value lists of a category's matrix as vectors, between the category row and the
 * clerk's edits. LoadData fills the lists and a second copy, against which Borrar tells whether a
 * value came from the table. Enter sends typed text to Incluir when it is new, and otherwise
 * selects it and, with _Modify, goes on to Borrar. SaveData writes nothing until the caller has
 * set HasShow.
 */
#include "inventory/editors/matrix_axes.h"

#include <algorithm>

#include "core/matrix_cells.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

const char* const kCounts[2] = {"FD_TALLAS_EJEX", "FD_TALLAS_EJEY"};
const char* const kLists[2] = {"FD_DETALLE_EJEX", "FD_DETALLE_EJEY"};
const char* const kTitles[2] = {"FD_TALLAS_DESCRX", "FD_TALLAS_DESCRY"};

}  // namespace

void MatrixAxesModel::LoadData(nuxtor::TNUXTORTable& categories) {
  for (int axis = 0; axis < 2; ++axis) {
    Titles[axis] = categories.FieldByName(kTitles[axis])->AsString();
    axes_[axis] = DecodeAxis(categories.FieldByName(kLists[axis])->AsString());
    original_[axis] = axes_[axis];
    Selected[axis].reset();
  }
}

void MatrixAxesModel::SaveData(nuxtor::TNUXTORTable& categories) const {
  if (!HasShow) return;
  for (int axis = 0; axis < 2; ++axis) {
    categories.FieldByName(kTitles[axis])->SetAsString(Titles[axis]);
    categories.FieldByName(kCounts[axis])->SetAsInteger(static_cast<int32_t>(axes_[axis].size()));
    categories.FieldByName(kLists[axis])->SetAsString(EncodeAxis(axes_[axis]));
  }
}

void MatrixAxesModel::CleanForm() {
  Titles = {kTituloEjeX, kTituloEjeY};
  for (int axis = 0; axis < 2; ++axis) {
    axes_[axis].clear();
    original_[axis].clear();
    Selected[axis].reset();
  }
  HasShow = false;
}

bool MatrixAxesModel::Incluir(int axis, const std::string& typed) {
  if (_ReadOnly) return false;
  const std::optional<std::string> value = AxisValueToAdd(axes_.at(axis), typed);
  if (!value) return false;
  axes_[axis].push_back(*value);
  return true;
}

void MatrixAxesModel::Enter(int axis, const std::string& typed) {
  if (_ReadOnly || typed.empty()) return;
  const int found = FindAxisValue(axes_.at(axis), typed);
  if (found < 0) {
    Incluir(axis, typed);
    return;
  }
  Selected[axis] = found;
  if (_Modify) Borrar(axis);
}

int MatrixAxesModel::Borrar(int axis) {
  std::vector<std::string>& values = axes_.at(axis);
  // Read-only mode and a missing or outdated selection also answer 0, so 0 alone does not prove
  // that a value was removed.
  if (_ReadOnly || !Selected[axis] || *Selected[axis] >= static_cast<int>(values.size())) return 0;
  const std::string& value = values[*Selected[axis]];
  const std::vector<std::string>& loaded = original_[axis];
  if (!_Modify && std::find(loaded.begin(), loaded.end(), value) != loaded.end()) return 4;
  values.erase(values.begin() + *Selected[axis]);
  // The first value becomes the selection, so repeated calls go on from the top: removing M from
  // S, M, L leaves S selected for the next call.
  Selected[axis] = values.empty() ? std::nullopt : std::optional<int>(0);
  return 0;
}

void MatrixAxesModel::Ordenar() {
  for (std::vector<std::string>& values : axes_) {
    // A stable sort leaves values that differ just in case in the order they were entered.
    std::stable_sort(values.begin(), values.end(),
                     [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); });
  }
}
