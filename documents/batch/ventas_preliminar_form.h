// TKelvoVentasPreliminarForm ("Preliminar"): the review of a stored batch
// preliminary, thin over TBatchPreliminary, TBatchRun::PostPreliminary and
// the row functions of preliminary_edit.h. The customer list and the
// selected customer's lines, with their totals; "&Borrar" deletes a line,
// "&Eliminar" the whole preliminary, "&Totalizar" posts every document and
// closes (OkClose) only when all were posted; "Im&primir" prints the batch
// list of the selected or of every customer; "&Insertar" adds a line of a
// product typed in the panel's "Código :" (Enter takes it).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/batch/batch_preliminary.h"
#include "documents/batch/batch_run.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TPreliminaryEdit;
class TBatchProgress;
class QTreeWidget;
class TKelvoDataModules;
class QFormLayout;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoVentasPreliminarForm : public TEForm {
  Q_OBJECT

 public:
  // The preliminary's tables must be taken; `settings` are the batch
  // window's (for the posting).
  TKelvoVentasPreliminarForm(TKelvoDataModules& modules, TBatchPreliminary& preliminary,
                             std::vector<TRegFactLote> customers, TBatchRunSettings settings,
                             QWidget* parent = nullptr);
  ~TKelvoVentasPreliminarForm() override;

  // Everything was posted (or the preliminary deleted): the batch window
  // closes.
  bool OkClose = false;
  // Makes each document's posting (tests fail one).
  std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)> MakePosting;
  // Prints a posted document (tests fail one); the batch formats unless set.
  std::function<bool(const std::string& number)> PrintDocument;

  // "&Totalizar": the totalization panel, filled from the batch window;
  // its "&Aceptar" hands the fields back (SyncSettings) and posts.
  void MostrarTotalizacion();
  void Totalizar();
  // The batch window takes the panel's fields into its own and answers the
  // run's settings with them.
  std::function<TBatchRunSettings(TKelvoVentasPreliminarForm&)> SyncSettings;
  void Eliminar();
  void Borrar();
  // "&Modificar": the selected line in the edit panel; "&Aceptar" writes it.
  void Modificar();
  void AceptarEdicion(bool accept);
  // "&Insertar": the panel for a new line of the selected customer.
  void Insertar();
  // The product typed in "Código :" (ActivarProductoGrid).
  void ActivarProducto(const std::string& code);
  // The search button of "Código :" (inserting only): the product chosen in
  // Chooser is taken as if typed.
  void BuscarProducto();
  // The search button of the authorised person: an active person of the
  // selected customer becomes the line's.
  void BuscarAutorizado();
  // The product search over the product table; the document windows'
  // product window unless set.
  std::function<std::string(QWidget* owner, nuxtor::TNUXTORTable& products)> Chooser;
  // A header click: the list sorted by that column's key, the first entry
  // selected.
  void SortClientes(int column);
  void SortItems(int column);
  // "Im&primir": the print panel; "&Aceptar" (accept) prints the list.
  void Imprimir();
  void AceptarImpresion(bool accept);
  // Where the batch list goes (tests keep the pages); printed directly
  // unless set.
  std::function<void(class TKelvoReportesVentasLoteForm&)> PrintList;

  const std::vector<TRegFactLote>& Customers() const { return customers_; }

  QTreeWidget* ListClientes = nullptr;
  QTreeWidget* ListItems = nullptr;
  QLabel* LabelTotalClientes = nullptr;
  QLabel* LabelTotalItems = nullptr;
  QPushButton* B_Modificar = nullptr;
  QPushButton* B_Insertar = nullptr;
  QPushButton* B_Borrar = nullptr;
  QPushButton* B_Imprimir = nullptr;
  QPushButton* B_Eliminar = nullptr;
  QPushButton* B_Totalizar = nullptr;
  QPushButton* B_Salir = nullptr;
  // The edit panel of a line.
  QFrame* PanelEdicion = nullptr;
  QLineEdit* EditCode = nullptr;
  class QToolButton* B_BuscarProducto = nullptr;
  QLineEdit* EditDescripcion = nullptr;
  QLineEdit* EditAutorizado = nullptr;
  class QToolButton* B_BuscarAutorizado = nullptr;
  QLineEdit* EditCantidad = nullptr;
  QLineEdit* EditPrecio = nullptr;
  QLineEdit* EditDescuento = nullptr;
  QComboBox* TipoRedondeo1 = nullptr;
  QLabel* EditTotal = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;
  // The print panel ("Impresión del Preliminar").
  QFrame* PanelImpresion = nullptr;
  QRadioButton* RadioSeleccionados = nullptr;
  QRadioButton* RadioTodas = nullptr;
  QCheckBox* CheckDetallar = nullptr;
  QPushButton* B_AceptarImpresion = nullptr;
  QPushButton* B_CancelarImpresion = nullptr;
  TBatchProgress* PanelProgress = nullptr;
  // The totalization panel ("Totalización").
  QFrame* PanelUpdate = nullptr;
  QComboBox* Combo_NameFormato = nullptr;
  QLineEdit* Edit_Condiciones = nullptr;
  QComboBox* ComboOperacion = nullptr;
  class QSpinBox* Edit_DiasVencimiento = nullptr;
  class QPlainTextEdit* MemoDetalle = nullptr;
  QCheckBox* CheckImprimir = nullptr;
  QCheckBox* CheckTotalAdelantos = nullptr;
  QPushButton* B_AceptarUpdate = nullptr;
  QPushButton* B_CancelarUpdate = nullptr;

 private:
  struct TLine {
    int32_t Id = 0;
    std::string Codigo, Descripcion;
    Currency Cantidad, Monto;
  };
  void FillCustomers();
  // The selected customer's lines from SDetalleLote.
  void LoadItems();
  void ShowTotals();
  TRegFactLote* Selected();
  // The authorised person's row of the panel: its text for `key` (the
  // person's name, "Descripción no Disponible" when gone, nothing for none)
  // and shown when the line has one or the company keeps persons.
  void ShowAutorizado(const std::string& key);

  TKelvoDataModules& modules_;
  TBatchPreliminary& preliminary_;
  std::vector<TRegFactLote> customers_;
  std::vector<TLine> lines_;
  TBatchRunSettings settings_;
  std::unique_ptr<TPreliminaryEdit> panel_;
  int32_t editing_ = 0;   // FDI_AUTOINCREMENT of the line in the panel
  bool inserting_ = false;
  int item_sort_ = -1;  // the column the item lines are sorted by
  std::unique_ptr<struct TInsertedLine> inserted_;
  Currency original_;     // its amount when the panel opened
  std::string key_auto_;
  QFormLayout* panel_form_ = nullptr;
  int autorizado_row_ = 0;  // the authorised person's row of the panel
};
