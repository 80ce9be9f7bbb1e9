// TKelvoFiltroVentasForm: the sales report filter, shared by the sales,
// purchase and inventory-operations launchers. What it offers comes from
// TSalesFilterModel; the window lays it out and keeps every value for the
// next opening (it closes only with "&Aceptar"). The lookups go through a
// chooser (TReportLookups in the program).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/widgets/eform.h"
#include "reports/report_lookups.h"
#include "reports/sales_filter_model.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TKelvoFiltroVentasForm : public TEForm {
  Q_OBJECT

 public:
  // The chooser of a table; `customer` limits the authorised persons.
  using TChooser = std::function<TLookupChoice(TLookupKind kind, const std::string& customer)>;

  TKelvoFiltroVentasForm(TSalesFilterContext context, TChooser chooser, QWidget* parent = nullptr);
  ~TKelvoFiltroVentasForm() override;

  // Called by the launcher before each showing: its currency group's
  // visibility, and whether the classification combo is enabled.
  void ActivarOtros(bool monedas, bool clasificacion = false);
  // The lookup of the button with `tag` (the Part's tags 0-10).
  void DetallarCliente006Click(int tag);
  // The chosen grouping tag (1-12).
  int Agrupacion() const { return model_.Group(); }
  const TSalesFilterModel& Model() const { return model_; }

  QLineEdit* Edit(TSalesFilterRow row) const { return edits_[static_cast<int>(row)]; }
  QLabel* Label(TSalesFilterRow row) const { return labels_[static_cast<int>(row)]; }
  QRadioButton* Grupo(int tag) const { return groups_[static_cast<std::size_t>(tag)]; }

  QLineEdit* EditCategoria = nullptr;
  QLineEdit* EditInventario = nullptr;
  QLineEdit* EditCliente = nullptr;
  QLineEdit* EditProveedor = nullptr;
  QLineEdit* EditAutorizado = nullptr;
  QLineEdit* EditDeposito = nullptr;
  QLineEdit* EditVendedor = nullptr;
  QLineEdit* EditZonas = nullptr;
  QLineEdit* EditTarjetas = nullptr;
  QLineEdit* EditUsuario = nullptr;
  QLineEdit* Edit_CentroDeCosto = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QCheckBox* CheckClasificacion = nullptr;
  QComboBox* EditSerie = nullptr;
  QGroupBox* GroupAgrupados = nullptr;
  QCheckBox* CheckSubtotales = nullptr;
  QLabel* LComboCriterio = nullptr;
  QComboBox* ComboCriterio = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  std::string KeyAutorizado, KeyDeposito, KeyUsuario, KeyTarjetas, KeyCentro;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRow(QGridLayout* grid, TSalesFilterRow row, int line);
  void LayOutGroups();
  void ShowRows();
  void ClearAutorizado();
  void ChooseGroup(int tag);

  TSalesFilterModel model_;
  TChooser chooser_;
  std::array<QLineEdit*, kSalesFilterRows> edits_{};
  std::array<QLabel*, kSalesFilterRows> labels_{};
  std::array<QPushButton*, kSalesFilterRows> buttons_{};
  std::array<QRadioButton*, 13> groups_{};
  QGridLayout* group_grid_ = nullptr;
};
