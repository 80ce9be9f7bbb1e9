// TCambio_Fecha, "Cambio de Fecha": changes the working date FechaSistema
// for this run (it is never stored). Only a full date in the short date
// format (ten characters) is taken.
#pragma once

#include "core/widgets/eform.h"

class QPushButton;
class TKelvoDateEdit;

class TCambio_Fecha : public TEForm {
  Q_OBJECT
 public:
  explicit TCambio_Fecha(QWidget* parent = nullptr);

  // The field shows FechaSistema.
  void FormActivate();
  // Refuses a text shorter than ten characters or not a date, putting
  // FechaSistema back and showing "Fecha no válida."; nothing is examined
  // while the cancel button has the focus.
  void CheckFecha(bool& ok);
  void B_Aceptar001Click();
  // Leaving the field empty puts FechaSistema back.
  void Fecha_SistemaExit();

  TKelvoDateEdit* Fecha_Sistema = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
};
