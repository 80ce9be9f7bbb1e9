// TKelvoConsultaSerialesForm ("Consulta de Seriales"): where a serial number
// has been. The search (TSerialTrace) runs on the current serial table or,
// with "&Activar Histórico", on the copies of closed periods; each movement
// is listed with its document, date, counterpart, product and amount, and
// the list can be printed (TKelvoReporteSerialesForm) after the printer
// choice.
//
// The menu asks ExistenSerialesCreados before showing the window and
// CloseFileSeriales when it will not show it; a document window opens it
// with its ManageSeriales, and the window itself then closes unshown when
// there is nothing to search. Creation opens the customers, suppliers and
// inventory areas that are not open yet; only those are closed again.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/framework/serial_trace.h"

class QCheckBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TKelvoDataModules;

// Registers the window with the window factory (subsystem 5).
void RegisterConsultaSerialesForm(TKelvoDataModules& modules);

class TKelvoConsultaSerialesForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(bool ManageSeriales READ ManageSeriales WRITE SetManageSeriales)

 public:
  // REQUIRES: `modules` outlives the window.
  explicit TKelvoConsultaSerialesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoConsultaSerialesForm() override;

  QLineEdit* EditSerial = nullptr;
  QPushButton* B_Buscar = nullptr;
  QCheckBox* CheckHistorico = nullptr;
  QLabel* Label_Producto = nullptr;
  QHeaderView* TitulosHeader = nullptr;
  QListWidget* ListSeriales = nullptr;
  QPushButton* B_Imprimir = nullptr;
  QPushButton* B_Salir = nullptr;
  QProgressBar* qzMeter = nullptr;

  bool OpenClient = false;  // this window opened the customers area
  bool OpenProv = false;    // … the suppliers area
  bool OpenInvent = false;  // … the inventory area
  std::string AntSerial;    // the last serial searched
  std::vector<TRegConsulta> Rows;  // ListSeriales' entries, in list order

  // Refreshes the serial table; false when `check` is false, else whether
  // the table holds any row.
  Q_INVOKABLE bool ExistenSerialesCreados(bool check);
  // Closes the areas this window opened.
  Q_INVOKABLE void CloseFileSeriales();
  // Searches the text of EditSerial.
  void FindSeriales();
  // The printer choice, then the report; a cancelled choice prints nothing.
  void Imprimir();

  bool ManageSeriales() const { return manage_seriales_; }
  void SetManageSeriales(bool manage);

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ShowProducto(int row);

  TKelvoDataModules& modules_;
  TSerialTrace trace_;
  bool manage_seriales_ = true;
  bool from_document_ = false;  // ManageSeriales was set: a document window opened it
};
