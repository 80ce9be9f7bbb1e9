// TKelvoMainFileLoadForm: one customer, supplier or product record shown
// read-only in its master layout, for the information windows' buttons
// that open the full record. It is a master window in browse mode only:
// no tool bar, no menu, no function keys; it never locks or writes, so
// another station may edit the record meanwhile.
#pragma once

#include <string>

#include "masters/main_form_files.h"

class TKelvoMainFileLoadForm : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  explicit TKelvoMainFileLoadForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // '9' customers, 'A' suppliers, 'B' products: sets the window up for the
  // entity, builds its layout and shows the record `code` modally when it
  // exists (nothing is shown otherwise, nor when the layout was refused).
  void InitDisplayForma(char kind, const std::string& code);
  // Finds LocalKey on the current index; found: loads it and shows the
  // window modally.
  void ActivarDisplay();

  std::string LocalKey;

  void ToolButton1Click(QObject*) override {}
  int GetOrigenMensaje(std::string&) override { return 0; }

 private:
  // The common set-up: the data module's table and its own copy opened by
  // the window (`table`, the same name without extension), the dictionary
  // and the layout number.
  void InitDisplay(nuxtor::TNUXTORTable& persistent, const std::string& table, nuxtor::TNUXTORTable& dictionary,
                   const std::string& layout);
  void InitDisplayClientes();
  void InitDisplayProveedores();
  void InitDisplayInventario();
};

// The record browsers' "Visualizar Forma" shows records through this window
// (nullptr removes it).
void InstallMasterRecordDisplay(TKelvoDataModules* modules);
