// TPanelDescuento: the partial-discount panel of the sales window
// (PanelDescuento), a thin view over TPartialDiscount. It shows the
// panel's values, hands each event (leaving the discount or the final
// price, typing in the discount, the rounding kind, "&Aceptar",
// "&Cancelar") to the model and shows the result. What the window does
// around it (disabling its controls, the price of the entry row, the
// focus) comes through the callbacks.
#pragma once

#include <functional>

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKelvoNumberEdit;
class TPartialDiscount;

class TPanelDescuento : public QFrame {
 public:
  // `model` must outlive the panel.
  TPanelDescuento(TPartialDiscount& model, QWidget* parent);

  QLineEdit* Edit_Precio = nullptr;
  QLineEdit* EditDescuento = nullptr;
  QLabel* Label_Descuento = nullptr;
  QLineEdit* Edit_PrecioDescuento = nullptr;
  QLabel *Etiqueta_IVA1 = nullptr, *Label_IVA1 = nullptr;
  QLineEdit* Edit_IVA1 = nullptr;
  QLabel *Etiqueta_IVA2 = nullptr, *Label_IVA2 = nullptr;
  QLineEdit* Edit_IVA2 = nullptr;
  QLabel* Etiqueta_TipoRound = nullptr;
  QComboBox* TipoRound = nullptr;
  QLabel* Etiqueta_PrecioFinal = nullptr;
  TKelvoNumberEdit* Edit_PrecioFinal = nullptr;
  QPushButton* B_AceptarDescuento001 = nullptr;
  QPushButton* B_CancelarDescuento002 = nullptr;

  // "&Aceptar" with the panel open: the window takes the price and closes
  // the panel when the answer is true.
  std::function<bool()> OnAceptar;
  // "&Cancelar" (or Esc): the window closes the panel.
  std::function<void()> OnCancelar;

  // Shows the panel centred in its window, the final price read-only when
  // `final_read_only`, the focus in the discount.
  void Open(bool final_read_only);
  // Hides it, both buttons disabled.
  void Close();
  // The model's values into the controls, laid out (rounding combo's event
  // detached while it is set).
  void ShowValues();
  // The discount as typed into the model and, when it changed, its exit
  // event (for "&Aceptar" pressed while the discount still has the focus).
  void CommitDescuento();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EditDescuentoExit();
  void Edit_PrecioFinalExit();
  void TipoRoundChange(int index);
  void Relayout();

  TPartialDiscount& model_;
  bool loading_ = false;          // controls being set by program
  bool descuento_typed_ = false;  // the discount's text changed since shown
  bool final_typed_ = false;      // the final price's text changed since shown
};
