// TKelvoCodigoUnicoForm: a product's associated unique codes ("Código Unico
// Asociado"), a thin window over UniqueCodesModel. Plain mode lists the
// extra codes with "Código :", "&Incluir", "&Borrar" and "&Salir"; lot and
// matrix modes list one line per lot or cell with "&Generar" and "&Salir".
// Enter on a line opens an editor over its code (Enter commits; Esc, Up and
// Down close it). The list loads once per CleanForm, after the load timer
// (LoadInterval milliseconds; 0 loads on showing).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "inventory/editors/unique_codes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TKelvoDataModules;
struct TProductEditors;
class TCodesEditor;

inline constexpr int kCodigoUnicoTag = 207;

class TKelvoCodigoUnicoForm : public TEForm {
  Q_OBJECT

 public:
  // `codes` is the code table (SCodeBar), open; it must outlive the window.
  explicit TKelvoCodigoUnicoForm(nuxtor::TNUXTORTable& codes, QWidget* parent = nullptr);
  ~TKelvoCodigoUnicoForm() override;

  UniqueCodesModel& Model() { return model_; }
  // The lots or cells of a lot or matrix product, asked when loading.
  std::function<std::vector<std::string>()> Cells;
  int LoadInterval = 500;

  QTableWidget* ListCode = nullptr;
  QLineEdit* EditCodigo = nullptr;
  QLineEdit* EditTalla = nullptr;  // the in-place editor of a line's code
  QLabel* LabelTotal = nullptr;
  QPushButton* B_Incluir = nullptr;  // "&Generar" in lot and matrix modes
  QPushButton* B_Borrar = nullptr;
  QPushButton* B_Salir = nullptr;

  // Arranges the window for the mode (every showing).
  void PrepararForma();
  // Reads the product's rows and lines (what the timer runs).
  void LoadList();
  void CleanForm();
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void ButtonClick(int tag);
  void OpenLineEditor();
  void CloseLineEditor(bool commit);
  std::vector<std::string> LotCells() const;

  nuxtor::TNUXTORTable& codes_;
  UniqueCodesModel model_;
  QTimer* timer_ = nullptr;
  int editing_ = -1;
};

// The window behind the product screen's interface: the product's lots come
// from the lot editor, its cells from the stock editor's cell names. Both
// arguments must outlive the editor.
std::unique_ptr<TCodesEditor> CodigoUnicoEditor(TKelvoDataModules& modules, const TProductEditors& editors);
