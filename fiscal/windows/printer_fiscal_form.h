// TUPrinterFiscalForm ("Impresora Fiscal "): the one window through which a
// user sets up the station's fiscal printer and works with it outside a
// sale. Eight pages without tabs; the mode it is opened in (ActivarTipo)
// picks the page and the buttons:
//   0 set-up (with the cheque page), 2 header and footer lines, 4 printer
//   status, 5 the printer's date and time, 6 queries (with the audit and the
//   Bematech rate pages).
// The rules and texts live in TConfiguracionEstacion (station_setup.h) and
// the query helpers (fiscal_queries.h); this window moves values between
// them, the station file and the driver.
//
// The driver is the facade's (Printer_Fiscal, never owned); without one every
// printer step says "Dispositivo fiscal fuera de linea." and sends nothing.
#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>

#include "core/widgets/eform.h"
#include "fiscal/windows/fiscal_audit.h"
#include "fiscal/windows/station_setup.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTimer;
class TAuditoriaListModel;
class TKelvoDataModules;
class TKelvoDateEdit;
class TPrinter_Fiscal;
class TqzPrinterFiscal;

// A memo that takes at most MaxLineas lines: Enter on the last allowed line
// goes to the window, and pasted text beyond it is cut.
class TMemoLineas : public QPlainTextEdit {
 public:
  explicit TMemoLineas(QWidget* parent);
  int MaxLineas = 5;
  // Its lines (none when empty) and back.
  std::vector<std::string> Lineas() const;
  void SetLineas(const std::vector<std::string>& lineas);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Recortar();
};

class TUPrinterFiscalForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int ActivarTipo READ GetActivarTipo WRITE SetActivarTipo)
  Q_PROPERTY(bool InConsult MEMBER InConsult)
  Q_PROPERTY(int GroupTipo MEMBER GroupTipo)

 public:
  explicit TUPrinterFiscalForm(QWidget* parent = nullptr);
  ~TUPrinterFiscalForm() override;

  int GetActivarTipo() const { return ActivarTipo; }
  void SetActivarTipo(int modo);

  // --- Fields ---
  std::string LastComando;                // last free command typed
  TPrinter_Fiscal* Printer_Fiscal = nullptr;  // the facade's driver, not owned
  TqzPrinterFiscal* Facade = nullptr;     // the facade owning it, not owned
  bool InConsult = false;                 // opened in mode 6
  int ActivarTipo = 0;                    // 0, 2, 4, 5 or 6
  int GroupTipo = 0;                      // audit: 0 invoices, 1 returns

  // --- Operations ---
  // Reads the station file into RegEstacion and, when it exists and
  // `controles`, into the set-up controls.
  void LeerConfiguracionPunto(bool controles);
  void GrabarConfiguracionPunto();
  // Enables or disables the buttons and pages together; `texto` goes to the
  // status bar (empty clears it).
  void DisableControl(bool habilitar, const std::string& texto);
  // Five characters for Aceptar, Grabar, Conf. Cheque, Salir and Atrás: '1'
  // shows the button.
  void ActiveTeclas(const std::string& patron);
  void ConfigurarPaginaDeCheques();
  void GrabarEncabezados();
  void GrabarFechaHora();
  void EjecutarConsultaFiscal();
  void DisplayStatusImpresora();
  void ActivarFechasPrinter();
  void ActivarAlicuotasIVA();
  void GetIvas();
  // The values of the set-up page's controls and back.
  TControlesEstacion LeerControles() const;
  void MostrarControles(const TControlesEstacion& controles);
  // The chosen item of the query list (-1: none).
  int ConsultaElegida() const;
  // The status bar's text panel.
  QString StatusText() const;

  // --- Audit of fiscal numbering (TabAuditoria) ---
  // The company's tables; without them the audit page says so.
  TKelvoDataModules* Modules = nullptr;
  // Takes the tables and fills the series list (LoadSeriesActivas).
  void SetModules(TKelvoDataModules* modules);
  void LoadSeriesActivas();
  void ActivarAuditoria();
  // 11 on "Facturas", 12 on "Devoluciones".
  int GetTipoAuditoria() const;
  void LoadTransaccionesAudituria();
  void BorrarRenglonAuditoria();
  void IncluirDocumentosAuditoria();

  // --- Components ---
  QStackedWidget* Pages = nullptr;
  QWidget *TabConfiguracion = nullptr, *TabCheques = nullptr, *TabEncabezados = nullptr, *TabConsultas = nullptr,
          *TabStatus = nullptr, *TabAuditoria = nullptr, *TabAlicuotas = nullptr, *TabIvas = nullptr;
  QFrame* PanelBack = nullptr;
  QPushButton *B_Aceptar001 = nullptr, *B_Grabar012 = nullptr, *B_Cheque025 = nullptr, *B_Salir016 = nullptr,
              *B_Back016 = nullptr;
  QStatusBar* qzStatusBar = nullptr;
  QLabel* StatusPanel = nullptr;
  QProgressBar* qzMeter = nullptr;
  QTimer* TimerLoad = nullptr;

  // TabConfiguracion
  QComboBox* Edit_ModeloFiscal = nullptr;
  QGroupBox* GroupPort = nullptr;
  QButtonGroup* PortButtons = nullptr;
  QLineEdit *EditSerialPrinter = nullptr, *Edit_NumeroFiscal = nullptr, *Edit_ReporteZ = nullptr, *EditItems = nullptr,
            *EditCaracteres = nullptr, *EditMaxDescripcion = nullptr;
  QLabel* LabelFlag21 = nullptr;
  QComboBox* ComboFlag21 = nullptr;
  QCheckBox *CheckGaveta = nullptr, *CheckDetallada = nullptr, *CheckPreliminar = nullptr, *CheckRecibosCaja = nullptr,
            *CheckSeriales = nullptr, *CheckReimpresion = nullptr, *CheckBMCDirect = nullptr, *CheckIncludeCode = nullptr,
            *Check80Columnas = nullptr, *CheckCorrelativo = nullptr, *CheckHasar = nullptr, *CheckGenerales = nullptr,
            *CheckFirmware = nullptr, *CheckDescuentoParacial = nullptr, *CheckPasswordCorteX = nullptr,
            *CheckPasswordCorteZ = nullptr;
  QGroupBox* GroupPassword = nullptr;
  QFrame* PanelPanama = nullptr;
  QLineEdit *EditSucursal = nullptr, *EditTerminal = nullptr;

  // TabCheques
  QCheckBox *CheckImpCheque = nullptr, *CheckEndoso = nullptr;
  QComboBox *DbBeneficiario = nullptr, *DbFechas = nullptr, *DbEndosos = nullptr, *DbMonto = nullptr,
            *DbCantFecha = nullptr;
  QLabel *Label50 = nullptr, *Label51 = nullptr, *Label52 = nullptr, *Label53 = nullptr, *Label68 = nullptr,
         *LabelCiudad = nullptr;
  QLineEdit* EditCiudad = nullptr;

  // TabEncabezados
  QLabel *LabelEncabezado = nullptr, *LabelPiePagina = nullptr;
  TMemoLineas *MemoEncabezado = nullptr, *MemoPiePagina = nullptr;

  // TabConsultas
  QLabel *Label_Desde = nullptr, *LabelHoraActual = nullptr, *Edit_InitZLabel1 = nullptr, *LabelHora = nullptr;
  TKelvoDateEdit *Edit_Desde = nullptr, *Edit_Hasta = nullptr;
  QSpinBox *Edit_InitZ = nullptr, *Edit_FinZ = nullptr;
  QLineEdit* L_Hora = nullptr;
  QComboBox* LabelAM = nullptr;
  QGroupBox* GroupConsulta = nullptr;
  QButtonGroup* ConsultaBotones = nullptr;
  QLabel* LEditSerie = nullptr;
  QComboBox* EditSerie = nullptr;

  // TabStatus
  QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr,
         *Label7 = nullptr, *Label8 = nullptr;
  QLabel *Label_Puerto = nullptr, *L_Fecha = nullptr, *L_HoraFiscal = nullptr, *L_MemoriaFiscal = nullptr,
         *L_MemoriaOperacion = nullptr, *L_Serial = nullptr;

  // TabAlicuotas, TabIvas
  std::vector<QLineEdit*> EditAlicuotas;  // EditAlicuota1 to EditAlicuota5
  QPushButton *B_Alicuota001 = nullptr, *B_Alicuota002 = nullptr, *B_AceptAli001 = nullptr;
  QListWidget* ListaIVAS = nullptr;

  // TabAuditoria
  QHeaderView* AuditoriaHeader = nullptr;
  QListView* ListaAuditoria = nullptr;
  TAuditoriaListModel* AuditoriaModel = nullptr;
  QFrame* PanelAuditoria = nullptr;
  QPushButton *B_Borrar010 = nullptr, *B_Incluir009 = nullptr, *B_SalirA016 = nullptr, *B_Iniciar015 = nullptr;
  QGroupBox* GroupTipoBox = nullptr;  // "GroupTipo": its column follows the GroupTipo property
  QRadioButton *TipoFacturas = nullptr, *TipoDevoluciones = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // The model list takes the arrows, Home and End (choosing by keyboard as
  // by mouse) where other fields move the focus with them.
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildConfiguracion();
  void BuildCheques();
  void BuildEncabezados();
  void BuildConsultas();
  void BuildStatus();
  void BuildAlicuotas();
  void BuildAuditoria();
  void SalirAuditoria();
  void BotonClick(int tag);
  void FormShow();
  void TimerLoadTimer();
  void ConfigurarPrinter();
  void Edit_ModeloFiscalChange();
  void ActivarOpcionesCheques();
  void HideControlMemo();
  void ActivarCambioDeFecha();
  void LlenarListaDeConsultas(int modelo);
  void GroupConsultaClick();
  void MostrarPaginaConsultas();
  // Query runs by family.
  void ConsultarReporteEpson(int item);
  void ConsultarEpsonNew(int item);
  void ConsultarBematech(int item);
  void ConsultarBMC(int item);
  void ConsultarVMAX(int item);
  void InicializarTitulos(int tipo);
  void EjecutaComandoBMC(bool primero, const std::string& comando);
  void DisplayStatusBematech();
  void DisplayStatusBMC();
  void DisplayStatusVMAX();
  // After a report, close or reset: a refusal shows the device box; a Z the
  // printer accepted advances the station's Z counter.
  void ResultadoOperacion(bool cierre_z);
  // "La operación no se puede ejecutar en el dispositivo fiscal." and the
  // driver's message.
  void AvisoDispositivo();
  // False, with the offline text in the status bar, when there is no driver.
  bool HayImpresora();
  void ProcesarMensajes();

  TAuditoriaFiscal auditoria_;
  bool grown_ = false;
  bool shown_ = false;
};

// A button's Alt+letter clicks it at once (a mnemonic's animated click
// would come later), while the button is shown and enabled.
void AtajoInmediato(QPushButton* button);

// Registers "TUPrinterFiscalForm" (subsystem 10) with the window factory;
// the window takes the program's facade driver when one exists, and the
// company's tables (none: the audit page says it cannot read them).
void RegisterFiscalWindows(TKelvoDataModules* modules = nullptr);
