// TqzSucursalUnitForm: the branch exchange window. One window, its pages in
// a stack; the menu option chooses the first page (OkLoadPagina) and every
// button goes through one dispatcher on its tag (B_Salir016Click). The
// head-office configuration (pages 0 and 1) is here; the other options tell
// the user they are not available yet.
#pragma once

#include <array>
#include <string>

#include "core/widgets/eform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

// Makes the window known to the window factory (subsystem 21).
void RegisterSucursalUnitForm();

class TqzSucursalUnitForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int ActivePagina MEMBER ActivePagina)
  Q_PROPERTY(bool AvisarPagina MEMBER AvisarPagina)
 public:
  explicit TqzSucursalUnitForm(QWidget* parent = nullptr);

  // Prepares the window for menu option `page`: the page shown first, or a
  // negative number when the window must not open (AvisarPagina tells the
  // menu whether to say "Archivo sin información.").
  Q_INVOKABLE int OkLoadPagina(int page);
  // The buttons' one handler: what a button does is its tag.
  void B_Salir016Click(int tag);

  int ActivePagina = 0;
  bool AvisarPagina = true;

  QStackedWidget* MainPage = nullptr;
  // TabConfig
  QLineEdit* KeyDepositoActivo = nullptr;
  QLabel* DescripcionDeposito = nullptr;  // the warehouse's description
  QListWidget* CheckIncluir = nullptr;
  QListWidget* CheckModificar = nullptr;
  QListWidget* CheckBorrar = nullptr;
  QCheckBox* CheckSistemas = nullptr;
  QCheckBox* CheckUsuarios = nullptr;
  QCheckBox* CheckConsolidar = nullptr;
  QCheckBox* CheckConsulta = nullptr;
  QCheckBox* CheckCuentasPendientes = nullptr;
  QPushButton* B_Operaciones = nullptr;
  QPushButton* B_Grabar = nullptr;
  // TabOperaciones, in the order of the stored flags.
  std::array<QCheckBox*, 19> CheckOperaciones{};
  QPushButton* B_Atras = nullptr;

 private:
  QWidget* BuildConfig();
  QWidget* BuildOperaciones();
  QPushButton* Button(const QString& caption, int tag, QWidget* parent);
  void LeerConfiguracion();
  // Shows the typed warehouse's description; whether it exists.
  bool MostrarDeposito();
  bool GrabarConfiguracion();
};
