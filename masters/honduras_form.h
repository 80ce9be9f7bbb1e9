// TqzHondurasForm ("Datos Adicionales"): the fiscal numbering data of one
// invoice series (establishment and emission point, document type codes,
// authorised ranges with their next numbers, the warning threshold), over
// the display-free checks and save of invoice_series.h. A counter is
// written only when the user changed it, and only while nobody moved it
// since it was shown.
#pragma once

#include <array>
#include <string>

#include "core/widgets/eform.h"
#include "masters/invoice_series.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKelvoNumberEdit;
namespace nuxtor {
class TNUXTORTable;
}

class TqzHondurasForm : public TEForm {
  Q_OBJECT

 public:
  // `table` is the settings table (SSistema, open); it must outlive this.
  explicit TqzHondurasForm(nuxtor::TNUXTORTable& table, QWidget* parent = nullptr);
  ~TqzHondurasForm() override;

  // --- Components ---
  QLabel* LabelPunto = nullptr;
  QLineEdit* EditPunto = nullptr;
  std::array<QLabel*, 5> LabelNumero{};          // "No. Factura :" …
  std::array<QLineEdit*, 5> EditNumero{};        // EditFactura … EditRetencion
  std::array<QLineEdit*, 5> EditTipo{};          // EditTipoFactura …
  std::array<QLineEdit*, 5> EditDesde{};         // EditFacturaDesde …
  std::array<QLineEdit*, 5> EditHasta{};         // EditFacturaHasta …
  QLineEdit* EditWarning = nullptr;
  QCheckBox* CheckTraslados = nullptr;
  QPushButton* B_Aceptar = nullptr;

  std::string ActualSerial;
  bool UpdateDone = false;

  // Loads the series `code`; the controls keep their defaults without a row.
  void GetDatosAdicionales(const std::string& code);
  // The first invalid item's warning; true when the data may be saved.
  bool OkDatosAdicionales();
  // Saves and closes (stays open when a counter was moved meanwhile or a
  // lower number was not confirmed).
  void UpdateDatosAdicionales();
  // "&Aceptar".
  void B_Aceptar001Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  THondurasData Entered() const;
  void Show(const THondurasData& data);
  nuxtor::TNUXTORTable& table_;
  THondurasData loaded_;
};
