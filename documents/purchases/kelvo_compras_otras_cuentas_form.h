// TKelvoComprasOtrasCuentasForm, "Otras cuentas x Pagar" (Tag 29): the
// other payables of a purchase, a thin window over OtrasCuentasModel. The
// purchase's totals-and-payment window makes one (with NoChangeMoneda) and
// frees it with itself; while it lives the classic payment window's "&Otra
// Cuenta" reaches it through RegisterOtrasCuentasWindow. "&Aceptar" only
// closes it: the records stay for the posting to read.
#pragma once

#include <memory>

#include "core/widgets/eform.h"
#include "documents/purchases/otras_cuentas_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TKelvoDataModules;
class TKelvoDateEdit;
class TKelvoNumberEdit;
class TMemoKelvo;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoComprasOtrasCuentasForm : public TEForm {
  Q_OBJECT

 public:
  // REQUIRES: `modules` outlives the window.
  explicit TKelvoComprasOtrasCuentasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoComprasOtrasCuentasForm() override;

  OtrasCuentasModel Model;

  QComboBox* EditProveedor = nullptr;
  QLineEdit *EditDocumento, *Edit_Control;
  TMemoKelvo* MemoDetalle = nullptr;
  TKelvoDateEdit *Edit_FEmision, *Edit_FVencimiento, *EditFechaLibro;
  QSpinBox* Edit_DiasVencimiento = nullptr;
  QComboBox *ComboOperacion, *Edit_Moneda;
  TKelvoNumberEdit *Edit_FactorCambio, *EditMonto, *Edit_BaseImponible, *Edit_Impuesto1, *Edit_BaseImponible2,
      *Edit_Impuesto2, *Edit_TotalMonto, *Edit_Retencion, *Edit_Saldo;
  QLabel *LabelIVA, *Label_Moneda;
  QCheckBox *CheckBoxLibros, *CheckBoxCostos;
  QTreeWidget* ListTransacciones = nullptr;
  QPushButton *B_Insertar009, *B_Grabar012, *B_Borrar010, *B_Aceptar001;

  void FormShow();
  void B_Insertar009Click(int tag);
  void B_Borrar010Click();
  void ListTransaccionesClick();
  // Copies the model into the controls, and the controls into it.
  void Push();
  void Pull();

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FillProveedores();
  void FillClasificaciones();
  void ProveedorElegido();
  void ShowList();
  TKelvoDataModules& modules_;
  std::unique_ptr<nuxtor::TNUXTORTable> proveedores_, clasificaciones_, monedas_;
  bool pushing_ = false;
};

// Registers `form` as the window "&Otra Cuenta" opens (null: none).
void SetOtrasCuentasForm(TKelvoComprasOtrasCuentasForm* form);
