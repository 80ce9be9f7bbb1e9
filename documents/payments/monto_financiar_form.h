// TKelvoMontoFinanciarForm ("Financiamiento"): the view of a FinancingPlan
// on three pages switched by buttons: the plan, the extraordinary
// instalments and the bills. It copies the plan into its controls after each
// operation and the user's entries back before it; the plan outlives the
// showing, for the readers that follow (sales window, posting, printing).
#pragma once

#include <QPointer>

#include "core/widgets/eform.h"
#include "documents/payments/financing_plan.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class TKelvoDateEdit;
class TKelvoNumberEdit;

class TKelvoMontoFinanciarForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoMontoFinanciarForm(QWidget* parent = nullptr);

  FinancingPlan Plan;

  void FormCreate() override;
  // Reads the defaults and lays out and computes the main page.
  void LoadConfig();
  void MakeCalculoInteres();
  void DisposeFinanciamiento();
  void BuildCuotaExtra(Currency amount) { Plan.BuildCuotaExtra(amount); }
  bool OkFinanciamiento() const { return Plan.OkFinanciamiento; }
  // The plan into the controls (after the plan was changed directly).
  void Push();
  Currency TotalFinanciamiento() const { return Plan.TotalFinanciamiento; }

  void LoadTeclasFuncion() override;
  void ConfigurarVentanaInfo() override;
  void reject() override;

  // Controls, named as the readers name them.
  TKelvoNumberEdit *EditInicial, *EditSaldo, *EditIntereses, *EditManejo, *EditCuotas, *EditExtra;
  TKelvoNumberEdit *EditSubTotal, *EditExtraOrdinaria, *EditIntExtras, *EditTotal;
  TKelvoDateEdit* EditFirstCuota;
  QComboBox* ComboPeriodos;
  QLabel *LabelInteres, *LabelManejo, *LabelCuota, *LabelExtra, *LabelIntIVA, *LabelMtoIntIVA;
  QLabel *LabelNameExtra, *LabelTituloExtra;
  QTreeWidget *ListaEspeciales, *ListaGiros;
  TKelvoDateEdit *EVencimiento, *EVenceGiros;
  TKelvoNumberEdit *EMonto, *EMontoGiros;
  QLineEdit *EDocumento, *EDetalle, *EDocumentoGiro, *EDetalleGiro;
  QLabel *LabelFinanciar, *Label7, *Label9;
  QPushButton *ButtonIncluirCuota, *ButtonMostrarGiros;
  QPushButton *ButtonIncluirExtra, *ButtonBorrarExtra, *ButtonAceptarExtra;
  QPushButton *ButtonIncluirGiro, *ButtonIncluirTodas, *ButtonBorrarGiro, *ButtonSalir;
  QPushButton *ButtonAceptar, *ButtonCancelar;
  QStackedWidget* Pages;
  QWidget *TabSimple, *TabExtras, *TabGiros;
  QFrame* PanelBack;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMain();
  void BuildExtras();
  void BuildGiros();
  void Pull();   // the user's entries into the plan
  void Recalc();
  void ButtonClick(int tag);
  void FillList(QTreeWidget* list, const std::vector<TDataExtra>& nodes);

  QList<QWidget*> main_rows_[11];
  bool pushing_ = false;
  bool config_command_ = false;
};
