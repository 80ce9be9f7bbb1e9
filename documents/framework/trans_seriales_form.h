// TKelvoTransSerialesForm ("Inclusión de Seriales"): the serial numbers of
// one document line. The product's serials in stock on the left, those
// assigned to the line on the right (ListAsignados). It enforces the line's
// quantity (MaxNewAllow), uniqueness in the document without regard to case
// (system message 51 for a serial another line of the product uses), and,
// for kinds that bring goods in, that a new serial does not exist yet.
#pragma once

#include <string>
#include <vector>

#include "core/document_kinds.h"
#include "inventory/editors/seriales_form.h"

class QLabel;
class QSplitter;

// Selected entries of a drop above which the progress panel is shown.
inline constexpr int kSerialesSinProgreso = 20;

class TKelvoTransSerialesForm : public TKelvoSerialesForm {
  Q_OBJECT

 public:
  explicit TKelvoTransSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent = nullptr);

  QWidget* Panel1 = nullptr;
  QLabel* SerialesDisponibles = nullptr;  // "Seriales Disponibles"
  QLabel* SerialesAsignados = nullptr;    // "Seriales Asignados n de m"
  QListWidget* ListAsignados = nullptr;
  QSplitter* Splitter1 = nullptr;

  bool AllowDeleteSeriales = false;  // serials that came with the document may go
  std::string ActualCliente;
  std::string ActualCode;            // the line's product
  int32_t OnLoadSeriales = 0;        // the line's own serial key
  int32_t MaxNewAllow = 0;           // most serials the line may hold
  const std::vector<TNodosSeriales>* SourceList = nullptr;  // the document's serials
  TOpInventario MainOperacion = _None;
  bool InsideEditSeriales = false;
  // The node of each entry of ListAsignados, row for row.
  std::vector<TRegBaseSerial> Asignados;

  void SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code) override;
  void AddNewSerial(bool flag, const std::string& serial) override;
  void IncluirOtros(const std::string& serial) override;
  void ReviewNewSerial(const std::string& serial) override;
  bool OkSerialDelCliente(const std::string& serial) override {
    (void)serial;
    return true;
  }

  bool NoExisteSerial(const std::string& serial);
  bool OkSerialInTransaccion(const std::string& serial);
  void AlignTitulos();
  void LoadBotonesSource(bool clear, bool load, int32_t window_tag) override;
  // Drops the selected entries of ListSeriales onto ListAsignados.
  void ListAsignadosDragDrop();
  void B_BorrarClick();

  void FormShow() override;
  void FormActivate() override;
  void FormResize() override {
    if (ListAsignados != nullptr) AlignTitulos();  // not while the base is being built
  }

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void Asignar(const std::string& serial, const TRegBaseSerial& node);
};
