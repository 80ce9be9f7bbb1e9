// TKelvoReportesFilterInventarioForm: the inventory filter of the report
// launchers. Beside the product rows it offers a warehouse (its code kept
// in Filter_Deposito), a customer and a location, the tax choice and the
// report options. Its range group is hidden: the launcher holds the range.
//
// The owner sets the ten switches of HideFilterEsp before the first
// showing; an option shows only when its switch is on and its data exists
// (see the table in the .cpp). The shown options stack from (16, 16) at a
// pitch of 24, five to the first column, the rest at left 248. The six
// radio options share one parent; a double click unchooses the one under
// the mouse. Clearing the warehouse box clears its code as well.
#pragma once

#include <array>

#include "printing/labels.h"
#include "reports/filter_inventario_form.h"
#include "reports/inventory_block.h"

class QRadioButton;
class TKelvoFiltroOperacionesForm;

class TKelvoReportesFilterInventarioForm : public TKelvoFilterInventario {
  Q_OBJECT

 public:
  TKelvoReportesFilterInventarioForm(TInventoryFilterContext context, TChooser chooser, QWidget* parent = nullptr);
  ~TKelvoReportesFilterInventarioForm() override;

  QLineEdit* Edit_Depositos = nullptr;
  QLineEdit* Edit_Clientes = nullptr;
  QLineEdit* Edit_Puesto = nullptr;
  QPushButton* DetalleDepositos006 = nullptr;
  QPushButton* DetalleClientes006 = nullptr;
  QGroupBox* RadioImpuestos = nullptr;
  std::array<QRadioButton*, 3> Impuestos{};
  QGroupBox* GroupOpciones = nullptr;
  QCheckBox* CheckExistencias = nullptr;
  QCheckBox* DetallarExistencia = nullptr;
  QRadioButton* CheckSeriales = nullptr;
  QRadioButton* DetallarMatrices = nullptr;
  QRadioButton* CheckCompuestos = nullptr;
  QRadioButton* DetallarLotes = nullptr;
  QRadioButton* CheckDetallarDepositos = nullptr;
  QRadioButton* DetallarProveedores = nullptr;
  QCheckBox* CheckFallaSeriales = nullptr;
  QCheckBox* CheckVencimientos = nullptr;
  QLineEdit* EditVencimientos = nullptr;
  QCheckBox* CheckOfertas = nullptr;
  QCheckBox* CheckPresentaciones = nullptr;
  QPushButton* B_Avanzado025 = nullptr;

  std::array<bool, 10> HideFilterEsp{true, true, true, true, true, true, true, true, true, true};
  bool ActivarLotes = false;
  bool ActivarClientes = false;
  bool OcultarDeposito = false;
  bool MostrarOfertas = false;  // "Incluir Ofertas" and "Incluir Presentaciones"
  std::string Filter_Deposito;
  // The operation-kind filter "A&vanzado" shows (mode 7 only).
  TKelvoFiltroOperacionesForm* Operaciones = nullptr;

  // The radio option `button` unchosen (its double click).
  void Unchoose(QRadioButton* button);
  void AvanzadoClick();
  // The shown options in stacking order (after the first showing).
  std::vector<QWidget*> StackedOptions() const;
  // The filter for the label print; the launcher never reaches into the
  // controls.
  InventoryFilterOptions ToOptions() const;
  // The filter for the block.
  TInventoryFilterState State() const;

 protected:
  void CheckOtherFilters() override;
  void ActiveOtrosFiltros(int tag) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  QRadioButton* Radio(const char* name, const char* caption);
  std::vector<QWidget*> stacked_;
};
