// TKelvoHelpEmpaqueForm ("Información de Empaque"): the package pick list
// of the sales quantity field: 1 to 250 packages and what each number of
// packages holds. "&Cantidad" (origin 0) or "C&apacidad" (origin 1) close
// it with the choice; Enter in the list closes keeping the origin.
#pragma once

#include <vector>

#include "core/widgets/eform.h"
#include "documents/sales/package_capacity.h"

class QPushButton;
class QTreeWidget;

class TKelvoHelpEmpaqueForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoHelpEmpaqueForm(QWidget* parent = nullptr);

  Currency NCapacidad;         // one package's capacity, set before LoadCapacidad
  uint8_t ActiveOrigen = 0;    // 0 "&Cantidad", 1 "C&apacidad"
  QTreeWidget* ListaCapacidad = nullptr;
  QPushButton *B_Cantidad = nullptr, *B_Capacidad = nullptr;

  // Fills the list from NCapacidad.
  void LoadCapacidad();
  // The quantity the sales line takes: the selected row's packages or
  // contents, by ActiveOrigen; 0 with no row selected.
  Currency Chosen() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<TNodoCapacity> rows_;
};
