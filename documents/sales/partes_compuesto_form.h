// TKelvoPartesCompuestoForm: the parts dialog of a composite line being
// accepted in a sales window. A thin view over TSaleCompositeParts: the
// part rows (code, description, stock, quantity, price at the document's
// level), the part typed in EditDesde included, the selected one deleted,
// its quantity changed (F2 or a double click), the serials of a part that
// uses them (B_Seriales017), the composite's total cost and new price.
// Read-only when the parts may not change.
#pragma once

#include "core/widgets/eform.h"
#include "documents/sales/sale_composite_parts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TKelvoNumberEdit;
class TKelvoVentasForm;

class TKelvoPartesCompuestoForm : public TEForm, public IPartesCompuestoDialog {
  Q_OBJECT

 public:
  TKelvoPartesCompuestoForm(TKelvoVentasForm& window, QWidget* parent = nullptr);

  // Shows the dialog modally over `parts`.
  void Execute(TSaleCompositeParts& parts) override;

  QTreeWidget* ListSustitutos = nullptr;
  QLineEdit* EditDesde = nullptr;
  QPushButton *B_Incluir009 = nullptr, *B_Borrar010 = nullptr, *B_Seriales017 = nullptr, *B_Salir016 = nullptr;
  QLabel *LabelCosto = nullptr, *LabelCostoMonto = nullptr, *LabelNewPrice = nullptr;
  TKelvoNumberEdit* EditNewPrice = nullptr;

  void B_Incluir009Click(int tag);
  void CheckSerialesCompuestosClick();
  // The selected row's quantity, asked.
  void EditarCantidad();
  // The rows, the cost and the new price again.
  void Refresh();

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void AjustarSize();
  int Selected() const;

  TKelvoVentasForm& window_;
  TSaleCompositeParts* parts_ = nullptr;
};
