// TqzReconversionForm: the "Reconversión Monetaria" window of the system
// menu, thin over TReconversionRun: the options of the main page, the
// point-of-sale folders page, the currency page with its factor editor, the
// progress panel and the summary page; or, with a run left unfinished, the
// journal's options and only "Reanudar" and "&Salir".
#pragma once

#include <array>
#include <memory>

#include <QString>

#include "closing/reconversion_run.h"
#include "core/widgets/eform.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TExclusiveAccess;
class TKelvoDataModules;
class TInterruptProbe;

void RegisterReconversionForm(TKelvoDataModules& modules);

// The steps the window's runs use; the pieces that build them install
// theirs (until then TCompanyReconversionSteps).
using TReconversionStepsFactory = std::function<std::unique_ptr<TReconversionSteps>(TKelvoDataModules&)>;
void SetReconversionStepsFactory(TReconversionStepsFactory factory);
// The point-of-sale folder button's dialog (the system's folder chooser);
// tests put their own in its place. Returns the chosen native folder or
// an empty text.
using TFolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
void SetReconversionFolderChooser(TFolderChooser chooser);

class TqzReconversionForm : public TEForm {
  Q_OBJECT

 public:
  explicit TqzReconversionForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzReconversionForm() override;

  // The menu's calls.
  Q_INVOKABLE bool MarcarConversion(bool tied, bool warning, int mode, const QString& folder);
  Q_INVOKABLE bool ActivarSimulacion();
  Q_INVOKABLE void LoadValoresNuevaMoneda();
  // A real run left unfinished: the window switches to resume mode.
  Q_INVOKABLE bool ReanudacionPendiente();

  TReconversionRun& Run() { return *run_; }
  bool ResumeMode() const { return resume_mode_; }
  // The resume ended the run (for the login).
  bool Resumed() const { return resumed_; }

  QStackedWidget* Pages = nullptr;
  QRadioButton *RadioSimulacion = nullptr, *RadioConversion = nullptr;
  QComboBox* ComboConversion = nullptr;
  QCheckBox *CheckHistorico = nullptr, *CheckPuntos = nullptr, *CheckManager = nullptr, *CheckRecalculo = nullptr,
            *CheckReporte = nullptr;
  std::array<QComboBox*, 4> ComboTransito{};  // quotes, orders, purchase orders, service orders
  std::array<QLabel*, 4> LabelTransito{};
  QLineEdit *EditNameMoneda = nullptr, *EditSimboloMoneda = nullptr;
  QGroupBox* PanelOtros = nullptr;
  QLineEdit *E_DirectorioRMA = nullptr, *E_DirectorioImportacion = nullptr;
  QPushButton *B_DirectorioRMA = nullptr, *B_DirectorioImportacion = nullptr;
  QLineEdit* EditPunto = nullptr;
  QPushButton* B_DirectorioPunto = nullptr;  // "Seleccione Directorio de Origen"
  QListWidget* ListaPuntos = nullptr;        // popup "Borrar"
  QTreeWidget* ListaMonedas = nullptr;
  QLineEdit* EditorFactor = nullptr;
  QTreeWidget* ListaResumen = nullptr;
  QWidget* PanelProgreso = nullptr;
  QLabel *LineaUno = nullptr, *LineaDos = nullptr;
  QProgressBar *BarraTotal = nullptr, *BarraTabla = nullptr;
  QPushButton *B_Incluir009 = nullptr, *B_Atras032 = nullptr, *B_Iniciar033 = nullptr, *B_Imprimir004 = nullptr,
              *B_Salir016 = nullptr, *B_Reanudar = nullptr;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The add-on folder buttons: TDirectorios preset to the edit's folder.
  void ElegirDirectorio(QLineEdit* edit);
  void IncluirPunto();
  void Borrar1Click();
  void ButtonClick(int tag);
  void ApplyMask();
  void ShowPage();
  void TipoChanged();
  void CaptureOptions();
  void ShowOptions();
  void LoadCurrencyList();
  void OpenFactorEditor(QTreeWidgetItem* item);
  void CloseFactorEditor();
  void StartRun(bool resume);
  void FillResumen();
  void ImprimirResumen();
  void CloseTables();
  void ReopenTables();

  TKelvoDataModules& modules_;
  std::unique_ptr<TReconversionSteps> steps_;
  std::unique_ptr<TReconversionRun> run_;
  std::unique_ptr<TExclusiveAccess> access_;
  std::unique_ptr<TInterruptProbe> probe_;
  QTreeWidgetItem* editing_ = nullptr;
  bool resume_mode_ = false;
  std::string simbolo_anterior_;  // the local symbol when the window was shown
  bool resumed_ = false;
};
