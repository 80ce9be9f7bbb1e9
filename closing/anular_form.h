// TKelvoUnitAnularForm: "Anular Documentos", the window that annuls a posted
// sales invoice, sales return, purchase or purchase return. It is thin over
// TAnulacionRun, which locates, checks, copies and reverses; the window
// reads the number, series and reason, asks for the confirmation, and shows
// the run's messages after it has ended.
#pragma once

#include <memory>

#include "core/widgets/eform.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TAnulacionRun;
class TKelvoDataModules;
class TKelvoRadioGroup;

// Registers the window with the window factory under its class name.
void RegisterAnularForm(TKelvoDataModules& modules);

class TKelvoUnitAnularForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoUnitAnularForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoUnitAnularForm() override;

  TKelvoRadioGroup* RadioTipo = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QToolButton* BInfo006 = nullptr;
  QLabel* LabelSerie = nullptr;
  QComboBox* EditSerie = nullptr;
  QLineEdit* EditDate = nullptr;
  QLineEdit* EditCliente = nullptr;
  QLineEdit* EditMonto = nullptr;
  QLineEdit* Edit_Autorizacion = nullptr;
  QPlainTextEdit* MemoDetalle = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Salir005 = nullptr;
  QFrame* PanelAnular = nullptr;
  QProgressBar* MeterAnular = nullptr;

  // The run (created by the first show).
  TAnulacionRun& Run();

  void RadioTipoClick();
  void EditDocumentoExit();
  void EditSerieChange();
  void CheckDocumento(const std::string& number, int key);
  void BInfo006Click();
  void B_Salir005Click(QPushButton* sender);
  void CleanOperacion();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void ActivarSerie();
  void AsignandoSerieFactura(const std::string& serie);
  void AnularTransaccion();

  TKelvoDataModules& modules_;
  std::unique_ptr<TAnulacionRun> run_;
  bool filling_ = false;  // the window itself changes the series combo
};
