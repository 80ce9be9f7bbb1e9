// TqzResumenClientesForm: "Resumen de Cheques Devueltos", a customer's
// returned cheques (list page), its summary ("&Mas") and the consolidated
// balances of every customer ("&Consolidado"). Thin over TReturnedCheques.
// Reached by class name with the properties CodeCliente and AllowDelete;
// without anything to show the opener gets message 9 and no window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/widgets/eform.h"

#include "engine/dataset/nuxtor_table.h"
#include "inquiry/leaves/returned_cheques.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class TKelvoDataModules;

class TqzResumenClientesForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(QString CodeCliente MEMBER CodeCliente_)
  Q_PROPERTY(bool AllowDelete MEMBER AllowDelete)

 public:
  TqzResumenClientesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzResumenClientesForm() override;

  bool TieneChequesDevueltos(const std::string& code);
  void ActivePagina(int page);
  // "&Borrar", "&Aceptar", "&Mas", "&Consolidado": '1' shows the button.
  void InitTeclas(const std::string& keys);
  // Pop-up menu by tag: 1 all, 0 none, 2 invert, 3 the replaced ones.
  void Seleccion(int tag);

  bool AllowDelete = false;
  QTreeWidget* ListaCheques = nullptr;
  QPushButton *B_Borrar = nullptr, *B_Aceptar = nullptr, *B_Mas = nullptr, *B_Consolidado = nullptr;
  QLabel *LabelRegistros = nullptr, *LabelMonto = nullptr;
  QLabel *LabelSaldo = nullptr, *LabelAdelanto = nullptr, *LabelNeto = nullptr;
  QLabel *LabelMaxVenta = nullptr, *LabelMaxCredito = nullptr;
  QLabel *LabelVenta = nullptr, *LabelPago = nullptr;  // fecha, monto, documento and days
  QLabel *LabelSaldoC = nullptr, *LabelAdelantoC = nullptr, *LabelNetoC = nullptr;
  QStackedWidget* Paginas = nullptr;
  QTimer* TimerLoad = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void B_Aceptar001Click(int tag);
  void TimerLoadTimer();
  void ReadCheques();
  void PutTotales();
  void ReadSaldos(const std::string& code, QLabel* neto, QLabel* adelanto, QLabel* saldo, bool consolidado);
  void BorrarItems();
  void ShowDetalleCliente();
  void Placeholder();
  std::string Monto(Currency value) const;

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable detalle_;
  std::unique_ptr<TReturnedCheques> cheques_;
  QString CodeCliente_;
  std::vector<TNodoCheque> items_;
  bool InitDone = false, InitDoneConsolida = false, CancelReporte = false, shown_ = false;
  std::string FormatNumeros;
  QProgressBar* meter_ = nullptr;
};

void RegisterResumenClientesForm(TKelvoDataModules& modules);
