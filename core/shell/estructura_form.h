// TKelvoEstructuraForm, "Actualizar la estructura de datos": offered at the
// login to a user with the maintenance right when the company is older than
// the program. It lists what the upgrade will do (core/schema/
// schema_upgrade.h) and runs it on "&Actualizar la estructura de datos",
// each step added to the list as it is done; a refusal (another station
// has the company open, no room for the backup) is told and nothing changes.
#pragma once

#include "core/widgets/eform.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSistemaFiles;

class TKelvoEstructuraForm : public TEForm {
  Q_OBJECT

 public:
  TKelvoEstructuraForm(TSistemaFiles& sistema, QWidget* owner = nullptr);

  void FormCreate() override;
  // The run of the button; true when the company is now up to date.
  bool Actualizar();

  QLabel* Mensaje = nullptr;
  QPlainTextEdit* ListaCambios = nullptr;
  QPushButton* B_Actualizar = nullptr;
  QPushButton* B_Cerrar = nullptr;

 private:
  void Add(const std::string& line);

  TSistemaFiles& sistema_;
};

// Registers the window with the window factory over the system data module
// (which must outlive the registration).
void RegisterEstructuraForm(TSistemaFiles& sistema);
