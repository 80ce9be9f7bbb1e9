// TKelvoFiltroVendedoresForm: the sales-person reports' filter over
// TSellerFilterLayout. It only holds the choices; the launcher reads them
// into the block. Choosers by tag go through the launcher's chooser.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/widgets/eform.h"
#include "reports/report_lookups.h"
#include "reports/seller_filter_layout.h"
#include "reports/vendedores_block.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TKelvoFiltroVendedoresForm : public TEForm {
  Q_OBJECT

 public:
  using TChooser = std::function<TLookupChoice(TLookupKind kind)>;

  TKelvoFiltroVendedoresForm(const TSellerFilterFacts& facts, std::array<std::string, kSellerKinds> kind_captions,
                             std::array<std::string, 8> row_titles, std::string clasificacion, TChooser chooser,
                             QWidget* parent = nullptr);

  void ActivarOtros();
  void DetallarCategorias006Click(int tag);
  const TSellerFilterLayout& Layout() const { return layout_; }
  // The choices as the block reads them.
  TVendedoresFilterChoices Choices() const;

  QCheckBox* Kind(TSellerKind kind) const { return kinds_[static_cast<std::size_t>(kind)]; }
  QLineEdit* Edit(int tag) const { return edits_[static_cast<std::size_t>(tag)]; }
  QLabel* Label(int tag) const { return labels_[static_cast<std::size_t>(tag)]; }

  QGroupBox* GroupTipoTransaccion = nullptr;
  QGroupBox* GroupStatus = nullptr;
  QCheckBox* CheckTransito = nullptr;
  QCheckBox* CheckProcesadas = nullptr;
  QCheckBox* CheckPendientes = nullptr;
  QCheckBox* CheckAnuladas = nullptr;
  QLabel* L_Clasificacion = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QCheckBox* CheckClasificacion = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  std::vector<int32_t> ClasificacionCodes;  // the combo's codes by index

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  TSellerFilterLayout layout_;
  TChooser chooser_;
  std::array<QCheckBox*, kSellerKinds> kinds_{};
  std::array<QLineEdit*, 8> edits_{};
  std::array<QLabel*, 8> labels_{};
};
