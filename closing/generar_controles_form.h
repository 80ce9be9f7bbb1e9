// TKelvoGenerarControlesForm: "Generar Controles", the window that assigns
// fiscal control numbers to invoices, sales returns and delivery notes. It
// is thin over TControlesFiscales: the filter and the list here, the query,
// the numbers and the save there. The list model holds every row; the view
// draws only what is visible.
#pragma once

#include <memory>
#include <vector>

#include "closing/controles_fiscales.h"
#include "core/widgets/eform.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;
class TKelvoDataModules;
class TControlesModel;

void RegisterGenerarControlesForm(TKelvoDataModules& modules);

class TKelvoGenerarControlesForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoGenerarControlesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoGenerarControlesForm() override;

  QCheckBox *CheckVentas = nullptr, *CheckDevoluciones = nullptr, *CheckNotas = nullptr;
  QLineEdit *FechaDesde = nullptr, *FechaHasta = nullptr, *EditControl = nullptr, *EditDocInicio = nullptr,
            *EditDocFinal = nullptr;
  QLabel* LabelSerie = nullptr;
  QComboBox* EditSerie = nullptr;
  QPushButton *B_Inicio015 = nullptr, *B_Guardar012 = nullptr, *B_Salir016 = nullptr;
  QTreeView* ListaOperaciones = nullptr;
  QFrame* PanelEdit = nullptr;
  QLineEdit* ItemControl = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Menu_Numerar = nullptr;
  QFrame* PanelCount = nullptr;
  QProgressBar* MeterCount = nullptr;
  QLabel* LabelCount = nullptr;

  const std::vector<TNodoControles>& Rows() const { return rows_; }
  int CurrentRow() const;

  void IniciarLectura();
  void GrabarControles();
  void Menu_NumerarClick();
  void EnabledItems();
  void DisableItems();
  void DisposeMovimientos();

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ActivarSerie();
  void SetCurrentRow(int row);
  bool MoveKey(int key);

  TKelvoDataModules& modules_;
  TControlesFiscales controles_;
  std::vector<TNodoControles> rows_;
  TControlesModel* model_ = nullptr;
  bool shown_once_ = false;
};
