// TKelvoTrasladoInventarioForm: the warehouse transfer window (kind 1,
// counter "NO_TRANSFERENCIAS"): the item editor's transfer with entry in
// detailed units (flag 5 of the user's special transfer options), the
// stock check in detailed units and the item memo button.
#pragma once

#include "documents/inventory/inventory_document_form.h"

// Registers the window under "TKelvoTrasladoInventarioForm" (in the item
// editor's place).
void RegisterTrasladoInventarioForm(TKelvoDataModules& modules);

class TKelvoTrasladoInventarioForm : public TKelvoInventarioDocumento {
  Q_OBJECT

 public:
  explicit TKelvoTrasladoInventarioForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  void FormCreate() override;

 private:
  bool traslado_created_ = false;
};
