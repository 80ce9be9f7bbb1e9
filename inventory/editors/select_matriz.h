// TSelectMatriz: a category's size and colour matrix window (caption
// NameMatrices), a thin view over MatrixAxesModel: the two axis titles, the
// two value lists each under a search field, and "&Incluir", "&Borrar",
// "Ordenado", "I&mportar" and "&Salir". Enter in a search field adds a new
// value, or selects (with _Modify: removes) an existing one.
//
// The category screen keeps one instance (SelectMatriz): it loads it with
// each category shown and writes it into the category row it saves.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/widgets/eform.h"
#include "inventory/editors/matrix_axes.h"

class QLineEdit;
class QListWidget;
class QPushButton;

inline constexpr int kSelectMatrizTag = 27;
inline constexpr int kSelectMatrizHelp = 11250;

class TSelectMatriz : public TEForm {
  Q_OBJECT

 public:
  explicit TSelectMatriz(QWidget* parent = nullptr);
  ~TSelectMatriz() override;

  MatrixAxesModel& Model() { return model_; }
  // "I&mportar": the category row whose matrix becomes the pattern, made
  // current on the table it returns (null: nothing chosen).
  std::function<nuxtor::TNUXTORTable*()> ChooseCategory;

  std::array<QLineEdit*, 2> EjeEdit{};   // EjeXEdit, EjeYEdit: the titles
  std::array<QLineEdit*, 2> Buscar{};    // the search fields (tag 0 X, 1 Y)
  std::array<QListWidget*, 2> EjeArray{};
  QPushButton* B_Incluir = nullptr;
  QPushButton* B_Borrar = nullptr;
  QPushButton* B_Ordenado = nullptr;
  QPushButton* B_Importar = nullptr;
  QPushButton* B_Salir = nullptr;

  void Refresh();
  void CleanForm();

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void ButtonClick(int tag);
  int FocusedAxis() const;

  MatrixAxesModel model_;
  int axis_ = 0;  // the axis last entered
  bool refreshing_ = false;
};
