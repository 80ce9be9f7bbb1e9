// TConfigMainForm, the company file window ("Archivo de Empresas"): the
// company record of Sempresas (identity, addresses, directories, server
// connection, logo), the database server's users and databases through a
// remote administration session, and the door to the user-field
// configurator. The logic lives in core/config/company_config.h; this
// window moves values between its controls and the record.
//
// States: the company table is opened on show and closed on destroy unless
// InsideInstalation (the first run keeps its tables). The server pages
// appear after "Conectar" and stay until the window closes, which
// deactivates the session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "core/widgets/eform.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORSession;
}

// The company record last shown: the key "&Grabar" stores under.
extern std::string CodigoEmp;

enum TEditState : uint8_t { esViewing = 0, esAdding = 1, esEditing = 2 };

class TConfigMainForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(bool InsideInstalation MEMBER InsideInstalation)

 public:
  // `modules` must outlive the window.
  explicit TConfigMainForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TConfigMainForm() override;
  // FormClose (the session deactivated), then the window closes.
  void done(int result) override;

  bool InsideInstalation = false;
  TEditState UserState = esViewing;
  TEditState DatabaseState = esViewing;
  std::unique_ptr<nuxtor::TNUXTORSession> qzSConfig;  // "qzSessionConfig"

  // ---- Handlers (public: the tests drive them as the user would).
  void FormShow();
  void TimerInitTimer();
  void LeerEmpresa();
  void AceptarBtn012Click();
  void BitBtn1Click();
  // Leaving a directory edit: the rule of CheckDirectorio; the error goes
  // to the application's error handler.
  void E_DirectorioPrivadoExit(QLineEdit* edit);
  void S1Click(QLineEdit* edit);
  void OvcAttachedButton2Click();
  void Check_TipoConexionClick();
  void LogoImageDblClick();
  void B_ConnectClick();
  void UsersListBoxClick();
  void DatabasesListBoxClick();
  void AddUserButtonClick(int tag);
  void SelectDatabaseDirButtonClick();

  // The logo's bytes as loaded (what FE_LOGO receives); empty: no logo.
  std::vector<uint8_t> LogoBytes;

  // ---- Controls (object names as the window's design names them).
  QTabWidget* MainPage = nullptr;
  QWidget* TabConexion = nullptr;
  QWidget* TabUsuarios = nullptr;
  QWidget* TabDataBase = nullptr;
  QWidget* PanelInput = nullptr;
  QLabel* LabelUbicacion = nullptr;
  QLineEdit *NombreEdit = nullptr, *SiglasEdit = nullptr, *NitEdit = nullptr, *RifEdit = nullptr;
  QLabel *LabelNit = nullptr, *LabelRif = nullptr, *LabelRepresentante = nullptr;
  QPlainTextEdit *Direccion1 = nullptr, *Direccion2 = nullptr;
  QLineEdit *TelefonoEdit = nullptr, *FaxEdit = nullptr, *EMailEdit = nullptr, *WebsiteEdit = nullptr;
  QComboBox* ComboSucursales = nullptr;  // "Sucursales:" Ninguna, Casa Matriz, Sucursal
  QLineEdit *EditRepresentante = nullptr, *EditRifRepresentante = nullptr;
  QLineEdit *E_DirectorioDatos = nullptr, *E_DirectorioHistoria = nullptr, *E_DirectorioConfig = nullptr,
            *E_DirectorioUsuarios = nullptr, *E_DirectorioFormatos = nullptr, *E_DirectorioReportes = nullptr,
            *E_DirectorioPrivado = nullptr, *E_DirectorioContabilidad = nullptr, *Edit_CodeEmpresa = nullptr,
            *E_Manager = nullptr;
  QCheckBox* Check_TipoConexion = nullptr;
  QLineEdit *HostNameEdit = nullptr, *EditPDireccion = nullptr, *EditADireccion = nullptr;
  QSpinBox *EditPConexion = nullptr, *EditAConexion = nullptr, *EditTimeOut = nullptr, *EditPinging = nullptr;
  QCheckBox* EnablePingingCheckBox = nullptr;
  QSlider* CompressionTrackBar = nullptr;
  QLineEdit *EditUserADM = nullptr, *EditPasswordADM = nullptr, *EditUserBD = nullptr, *EditPasswordBD = nullptr;
  QCheckBox* CheckLogoReporte = nullptr;
  QFrame* PanelLogo = nullptr;
  QLabel* LogoImage = nullptr;
  QPushButton* B_Connect = nullptr;
  QListWidget* UsersListBox = nullptr;
  QWidget* PanelUsers = nullptr;
  QLineEdit *UserNameEdit = nullptr, *PasswordEdit = nullptr, *EditConfirmPass = nullptr;
  QPlainTextEdit* UserDescriptionMemo = nullptr;
  QCheckBox* AdministratorCheckBox = nullptr;
  QSpinBox* EditConexiones = nullptr;
  QListWidget* DatabasesListBox = nullptr;
  QWidget* PanelDataBase = nullptr;
  QLineEdit *DatabaseNameEdit = nullptr, *ServerDirectoryEdit = nullptr;
  QPlainTextEdit* DatabaseDescriptionMemo = nullptr;
  QPushButton *AceptarBtn012 = nullptr, *CancelarBtn002 = nullptr, *BitBtn1 = nullptr;
  QLabel* StatusText = nullptr;  // first status panel
  QTimer* TimerInit = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBasicPage(QWidget* page);
  void BuildDirectoryPage(QWidget* page);
  void BuildConnectionPage(QWidget* page);
  void BuildUsersPage(QWidget* page);
  void BuildDatabasePage(QWidget* page);
  void GetDatosEmpresa();
  // The controls into the record being edited; whether anything changed.
  bool FillDatos();
  void ShowLogo();
  void FormClose();

  // ---- Server pages (config_server_pages.cpp).
  std::vector<std::string> ListOf(const QListWidget* list) const;
  void ActiveUserDB();
  void ActiveDataBase();
  void LoadUserInformation();
  void ClearUserInformation();
  void LoadDatabaseInformation();
  void ClearDatabaseInformation();
  void SelectEntry(QListWidget* list, int index);

  TKelvoDataModules& modules_;
  bool shown_ = false;
  std::vector<std::pair<QLineEdit*, std::string>> directory_defaults_;
};

// Registers "TConfigMainForm" with the window factory, its windows working
// on `modules` (which must outlive the registration).
void RegisterConfigMainForm(TKelvoDataModules& modules);
