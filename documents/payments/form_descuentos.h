// TFormDescuentos, "Descuento": the discount-on-document dialog and the base
// of the withholding dialog. Document data (read-only), an amount field
// that takes an amount or a percentage, the classification and a detail
// memo. The amount rule is MontoDctoExit over the paid amount without its
// tax (RealMontoCancelado); the withholding dialog puts its own base in.
#pragma once

#include <string>

#include "core/money.h"
#include "documents/payments/kelvo_preforma_form.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TKelvoNumberEdit;
class TMemoKelvo;

class TFormDescuentos : public TKelvoPreformaForm {
  Q_OBJECT

 public:
  explicit TFormDescuentos(TKelvoDataModules& modules, QWidget* parent = nullptr);

  void FormCreate() override;

  Currency SourceImpuesto;  // tax percentage the paid amount contains
  bool EsPorcentaje = false;
  Currency MontoCancelado;
  Currency MontoPorcentaje;
  Currency DesctoSugerido;
  Currency MontoOriginal;
  Currency SaldoDocument;
  std::string DescripcionClasif;
  std::string DetalleDcto;

  // The set-up of every showing.
  virtual void InitForma();
  // MontoCancelado without the tax it contains.
  Currency RealMontoCancelado() const;
  // Entering and leaving the amount field.
  virtual void EditMontoDctoEnter();
  virtual void EditMontoDctoExit();

  // Document panel.
  QLineEdit *EditDocumento, *EditEmision, *EditCondiciones, *EditOriginal, *EditSugerido, *EditSaldo, *EditVence,
      *EditTipoDoc, *EditCancelado;
  QWidget *LabelSaldo, *LabelCancelado;
  // Entry panel.
  TKelvoNumberEdit* EditMontoDcto;
  QWidget* LabelMontoDcto;
  QCheckBox* CheckAllClasificacion;
  TMemoKelvo* MemoDetalle;
  QPushButton *B_Aceptar, *B_Cancelar;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // Puts `value` into the amount field in amount mode.
  void ShowMonto(Currency value);
  // The typed text of the amount field.
  std::string MontoText() const;
  // Gives the focus back to the amount field once the current move ends.
  void KeepMontoFocus();

  QVBoxLayout* main_layout_;
  QGridLayout* document_grid_;
  QGridLayout* entry_grid_;
  QHBoxLayout* buttons_;
  QWidget* entry_panel_;
};
