// TKelvoSerialesForm: the serial numbers editor (a thin window over
// SerialList). As the product's editor it lists the product's serials in
// stock, takes one typed serial, a numeric range with an optional prefix
// and suffix (Serie, Prefijo), or a text file (Cargar); deletes them
// (Borrar); and counts them against the stock the product holds. The
// product screen writes the list back with SaveData or RebuildData.
//
// The serial dialogs of a document line derive from it
// (TKelvoTransSerialesForm) and replace its steps: SetRangeDisponibles,
// AddNewSerial, IncluirOtros, ReviewNewSerial and OkSerialDelCliente.
// Their window keeps the plain list (ListarDisponibles on show); the
// editor's tool bar, range panel and warehouse panel show only with Editor.
//
// Keys (editor): Enter in the search edit includes a serial not listed, or
// deletes a listed one; Enter in the range panel's edits moves on; Esc
// closes unless the range panel is open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/widgets/eform.h"
#include "inventory/editors/serial_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class StockLines;
class TInterruptProbe;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoSerialesForm : public TEForm {
  Q_OBJECT

 public:
  // `serials` is the serial table (Sseriales), open; it must outlive the form.
  explicit TKelvoSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent = nullptr);
  ~TKelvoSerialesForm() override;

  QLineEdit* EditBuscar = nullptr;     // the search edit: a typed serial
  QListWidget* ListSeriales = nullptr;  // the listed serials
  QPushButton* B_Incluir = nullptr;     // "&Incluir" (tag 0)
  QPushButton* B_Borrar = nullptr;      // "&Borrar" (tag 1)
  QPushButton* B_Serie = nullptr;       // "S&erie" (tag 2)
  QPushButton* B_Cargar = nullptr;      // "Ca&rgar" (tag 3)
  QPushButton* B_Salir = nullptr;       // "&Salir" (tag 4)
  QPushButton* B_Prefijo = nullptr;     // "&Prefijo" (tag 5)
  QWidget* PanelProgress = nullptr;     // "Incluyendo seriales ..."
  QProgressBar* ProgressBar1 = nullptr;
  QWidget* PanelListas = nullptr;       // the lists side by side
  // The range panel: From and To, or prefix and suffix.
  QWidget* PanelSerie = nullptr;
  QLabel *LabelDesde = nullptr, *LabelHasta = nullptr;
  QLineEdit *SerieDesde = nullptr, *SerieHasta = nullptr;
  QCheckBox* CheckPrefijos = nullptr;  // "Incluir Prefijos y Sufijos"
  QPushButton *B_SerieAceptar = nullptr, *B_SerieCancelar = nullptr;
  // The warehouse of new serials.
  QWidget* PanelDeposito = nullptr;
  QLabel* LabelDeposito = nullptr;
  QComboBox* DepositoTarget = nullptr;  // text: description; data: FDP_CODIGO
  QCheckBox* FilterDeposito = nullptr;  // "Filtrar por Depósito"
  QLabel* LabelSeriales = nullptr;
  QLabel* LabelStatus = nullptr;        // n + " Seriales."

  std::string Producto;       // the product whose serials are listed (document dialogs)
  TRegBaseSerial NodoS;       // the current node
  bool LoadSeriales = false;  // the serials are loaded from the table (on activation, editor)
  bool _NoAllowNewSerial = false;  // new serials may not be typed
  uint8_t _Operation = 0;            // the caller's mode, kept for it
  bool _ReadOnly = false;            // the list cannot be changed
  int32_t MaxSerialesAllow = -1;     // how many serials may be listed; negative: no limit
  std::string SourceFilterDeposito;  // a warehouse code: only its serials and those of none are listed
  // The node of each entry of ListSeriales, row for row.
  std::vector<TRegBaseSerial> Disponibles;

  // --- The editor.
  bool Editor = false;  // the product's editor: tool bar, range and warehouse panels
  SerialList List;      // the listed serials (ExistKey searches it)
  std::string SufijoActivo, PrefijoActivo;
  std::string SourceCodigo;
  std::string ExitSerial;
  bool ActiveSeleccion = false;
  bool AllowSerialesBorrados = false;
  bool ExistenciaVisible = true;
  bool InsideEditSeriales = false;
  bool InsideTransaccion = false;
  int32_t AutoOperation = 0;
  std::string MaxSerialesMessage;
  // Where UpdateMaxSeriales reads the stock: the stock editor's lines, else
  // the product's stock rows (SinvDep).
  const StockLines* StockSource = nullptr;
  nuxtor::TNUXTORTable* StockTable = nullptr;
  // The file Cargar reads (tests answer it; empty: nothing chosen).
  std::function<std::string()> ChooseFile;

  // ---- Overridable steps, in this order.
  // Range (2, code) on the serial table: the product's serials in stock.
  virtual void SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code);
  // Appends the serial with NodoS (its warehouse the selected one when
  // `flag` and the warehouse panel shows).
  virtual void AddNewSerial(bool flag, const std::string& serial);
  // Enter on a listed serial while deletion is not enabled: nothing here.
  virtual void IncluirOtros(const std::string& serial);
  // Every inclusion: a serial not listed yet is built and appended.
  virtual void ReviewNewSerial(const std::string& serial);
  virtual bool OkSerialDelCliente(const std::string& serial) {
    (void)serial;
    return true;
  }

  // Whether the serial is listed (any case); selects it.
  bool ExistKey(const std::string& serial);
  // NodoS for a serial (upper case); the list has changed.
  void BuildNodo(const std::string& serial);
  // Shows the progress panel with that maximum.
  virtual void ActiveProgressBar(int maximum);
  // Lists the product's serials in stock (LoadSeriales while it runs),
  // only those of SourceFilterDeposito or of no warehouse when it is set.
  void ListarDisponibles();
  // Whether a typed serial may still be included under MaxSerialesAllow
  // (warns with the limit's message when not).
  bool DentroDelLimite();

  // --- Editor operations.
  // Opens the range panel: mode 0 range, 1 prefix and suffix.
  void ActiveSerie(int mode);
  // Aceptar or Cancelar of the range panel.
  void CloseSerie(bool accept);
  // The range of the panel's edits (messages 23, 24; the confirmation of a
  // user's interruption).
  void IncluirSeriales();
  // The serials of a text file.
  void CargarArchivo(const std::string& path);
  // Deletes the selected serial.
  void BorrarSerial();
  // The table's rows into the list (the product's, or one document
  // operation's with InsideTransaccion).
  void LoadData(nuxtor::TNUXTORTable& table, const std::string& code);
  void SaveData(nuxtor::TNUXTORTable& table, const std::string& code) const { List.SaveData(table, code); }
  void RebuildData(nuxtor::TNUXTORTable& table, const std::string& code) const { List.RebuildData(table, code); }
  void UpdateMaxSeriales();
  // Empties the list, the deleted serials and the search text; the next
  // showing loads again.
  void CleanList();
  int ActiveSerialesxDeposito() const;
  // The warehouses of Sdepositos in the lookup; hides the panel when none.
  void InitLookUp(nuxtor::TNUXTORTable& warehouses);
  bool ExistenDepositosCreados() const;
  std::string SelectedDeposito() const;
  void RefreshStatus();
  TInterruptProbe& Probe() { return *probe_; }

  virtual void FormShow();
  virtual void FormActivate();
  virtual void FormResize() {}

  // Not while a line or the range panel is open.
  void done(int result) override;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  nuxtor::TNUXTORTable& Serials() { return serials_; }

 private:
  void ShowList();
  void EnterInBuscar();
  void ButtonClick(int tag);
  nuxtor::TNUXTORTable& serials_;
  std::unique_ptr<TInterruptProbe> probe_;
};

class TKelvoDataModules;
struct TProductEditors;
class TSerialEditor;
// The editor behind the product screen's interface: its list survives
// hiding and showing until CleanForm; an edited product's serials load on
// the first showing after it. Both arguments must outlive the editor.
std::unique_ptr<TSerialEditor> SerialesEditor(TKelvoDataModules& modules, const TProductEditors& editors);
