// TqzConfigEmailForm ("Configuración de Cuenta"): the active user's outgoing
// mail account, kept in the user's account file (printing/mail_account.h):
// address, password, display name, the provider or the manual server, port
// and encryption; "&Test" sends the account a message through its server.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/widgets/eform.h"
#include "printing/mail_account.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TKelvoDataModules;

inline constexpr const char* kAsuntoPrueba = "Mensaje de Prueba de Conexión";
inline constexpr const char* kCuerpoPrueba = "Si usted recibe este mensaje significa que la conexión fue exitosa";

class TqzConfigEmailForm : public TEForm {
  Q_OBJECT

 public:
  TqzConfigEmailForm(TKelvoDataModules& data, QWidget* owner = nullptr);

  QWidget* PanelPrincipal = nullptr;
  QLineEdit* Edit_Users = nullptr;
  QLineEdit* Edit_Pass = nullptr;
  QLineEdit* Edit_Nombre = nullptr;
  QRadioButton* GroupServidor[4] = {};
  QPushButton* B_ConfigManual007 = nullptr;
  QPushButton* B_Guardar001 = nullptr;
  QPushButton* B_Salida005 = nullptr;
  QPushButton* B_Test022 = nullptr;
  QLabel* StatusBar1 = nullptr;
  QFrame* PanelManual = nullptr;
  QLineEdit* Edit_Servidor = nullptr;
  QLineEdit* Edit_Puerto = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;

  // The provider chosen (0 "OutLook" … 3 "Otra").
  int Servidor() const;
  // The account as the fields hold it.
  RegMail Cuenta() const;

  void LoadData();
  void B_Guardar001Click();
  void B_Test022Click();
  void B_ConfigManual007Click();
  void B_Cancelar002Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ServidorChange();

  TKelvoDataModules& data_;
  bool loaded_ = false;
};
