// TKelvoSerialesForm: the least of the serial editor that the serial
// dialogs of a document line derive from. It lists a product's serials in
// stock (the range SetRangeDisponibles sets on the serial table) in the
// search list ListSeriales, takes a typed serial from the search edit, and
// offers the overridable steps the dialogs replace: SetRangeDisponibles,
// AddNewSerial, IncluirOtros, ReviewNewSerial and the hook
// OkSerialDelCliente, with ExistKey, BuildNodo and ActiveProgressBar.
//
// Keys: Enter in the search edit includes the typed serial (IncluirOtros);
// Enter in ListSeriales sends the selected serial to ReviewNewSerial.
#pragma once

#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/widgets/eform.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoSerialesForm : public TEForm {
  Q_OBJECT

 public:
  // `serials` is the serial table (Sseriales), open; it must outlive the form.
  explicit TKelvoSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent = nullptr);

  QLineEdit* EditBuscar = nullptr;     // the search edit: a typed serial
  QListWidget* ListSeriales = nullptr;  // serials in stock
  QPushButton* B_Borrar = nullptr;      // "&Borrar"
  QPushButton* B_Prefijo = nullptr;     // "&Prefijo"
  QWidget* PanelProgress = nullptr;     // "Incluyendo seriales ..."
  QProgressBar* ProgressBar1 = nullptr;
  QWidget* PanelListas = nullptr;       // the lists side by side

  std::string Producto;       // the product whose serials are listed
  TRegBaseSerial NodoS;       // the current node
  bool LoadSeriales = false;  // the available serials are being listed
  bool _NoAllowNewSerial = false;  // new serials may not be typed
  // Set by the caller before it shows the dialog.
  uint8_t _Operation = 0;            // the caller's mode (1 assign, 2 look only), kept for it
  bool _ReadOnly = false;            // the lists cannot be changed
  int32_t MaxSerialesAllow = -1;     // how many serials may be listed; negative: no limit
  std::string SourceFilterDeposito;  // a warehouse code: only its serials and those of none are listed
  // The node of each entry of ListSeriales, row for row.
  std::vector<TRegBaseSerial> Disponibles;

  // ---- Overridable steps, in this order.
  // Range (2, code) on the serial table: the product's serials in stock.
  virtual void SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code);
  // Base: while loading, the serial with NodoS goes to ListSeriales.
  virtual void AddNewSerial(bool flag, const std::string& serial);
  // BuildNodo, then AddNewSerial(true, serial).
  virtual void IncluirOtros(const std::string& serial);
  // Base: IncluirOtros when new serials are allowed.
  virtual void ReviewNewSerial(const std::string& serial);
  virtual bool OkSerialDelCliente(const std::string& serial) {
    (void)serial;
    return true;
  }

  // Whether the serial exists in the serial table for the product.
  bool ExistKey(const std::string& serial);
  // NodoS for a typed serial.
  void BuildNodo(const std::string& serial);
  // Shows the progress panel with that maximum.
  virtual void ActiveProgressBar(int maximum);
  // Lists the product's serials in stock (LoadSeriales while it runs),
  // only those of SourceFilterDeposito or of no warehouse when it is set.
  void ListarDisponibles();
  // Whether a typed serial may still be included under MaxSerialesAllow
  // (warns with the limit's message when not).
  bool DentroDelLimite();

  virtual void FormShow();
  virtual void FormActivate();
  virtual void FormResize() {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  nuxtor::TNUXTORTable& Serials() { return serials_; }

 private:
  nuxtor::TNUXTORTable& serials_;
};
