// TClasificacion: creates one movement classification (a name typed
// elsewhere and a description) in Sclasificacion; the table gives its code.
// Opened by TKelvoPreformaForm when a typed classification is unknown.
#pragma once

#include <string>

#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_table.h"

class QLineEdit;
class QPushButton;
class TKelvoDataModules;
class TMemoKelvo;

class TClasificacion : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the dialog.
  explicit TClasificacion(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TClasificacion() override;

  std::string ClasificaTexto;  // the name to create

  // "&Aceptar": inserts the row and closes with mrOk; a refused insert
  // tells the user and keeps the dialog open.
  void AceptarBtn001Click();

  QLineEdit* EditNombre;
  TMemoKelvo* MemoDescripcion;
  QPushButton *AceptarBtn001, *CancelarBtn002;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable table_;  // Sclasificacion, by FCL_KEYNOMBRE
};
