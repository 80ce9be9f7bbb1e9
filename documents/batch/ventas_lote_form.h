// TKelvoVentasLoteForm ("Facturas en lote"): the batch invoicing window,
// thin over TBatchRun and TBatchPreliminary. The run panel holds the last
// run, the cut-off date, the customer range and zone, the days until due
// and the comment; "&Preliminar" builds a preliminary (or shows the stored
// one in the review, which posts them), "&Avanzado" opens the charges
// editor in its batch variant. Final documents print after their commit
// ("Imprimir Documentos", with the chosen main format); "&Reimprimir"
// prints a range of final invoices again. The window closes once every
// document was posted.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/widgets/eform.h"
#include "documents/batch/batch_run.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TKelvoCargoAutomatico;
class TKelvoDataModules;
class TKelvoDateEdit;
class TBatchProgress;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoVentasLoteForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasLoteForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoVentasLoteForm() override;

  static constexpr const char* kPreliminarExiste =
      "Existe un preliminar elaborado. Las opciones de configuración avanzada, solo pueden ser ejecutadas cuando no "
      "existe un preliminar.";

  // True (after message 85) when no automatic charge is stored: the window
  // is not shown.
  Q_INVOKABLE bool NoShowModule(bool argument);

  // The run's settings as the panel holds them.
  TBatchRunSettings RunSettings() const;

  // Tag 0 "&Iniciar", 1 "&Salir", 2 "&Avanzado", 3 "&Preliminar".
  void BotonClick(int tag);
  // A final run (behind the hidden "&Iniciar").
  void Iniciar();
  void Preliminar();
  void Avanzado();
  // "&Reimprimir": the range panel; "&Aceptar" (accept) reprints the final
  // invoices from "Documento desde" to "Documento Hasta", both included.
  void Reimprimir();
  void CerrarRango(bool accept);
  // A search button of the range: the chosen final invoice's number goes
  // to `edit`; nothing chosen leaves it.
  void BuscarDocumento(QLineEdit* edit);

  TKelvoCargoAutomatico& Editor() { return *editor_; }
  const TBatchOutcome& LastOutcome() const { return outcome_; }
  // Makes each document's posting in the review (tests fail one).
  std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)> MakePosting;
  // Prints a posted document (tests fail one); the batch formats unless set.
  std::function<bool(const std::string& number, bool reprint)> PrintDocument;

  // --- Controls ---
  QLabel* Label_Descripcion = nullptr;
  QLineEdit* Edit_UltimaFecha = nullptr;
  QLineEdit* Edit_UltimoMonto = nullptr;
  QLineEdit* Edit_CantidadUltTransacciones = nullptr;
  TKelvoDateEdit* Edit_FechaTope = nullptr;
  QLineEdit* Edit_MontoActual = nullptr;
  QLineEdit* Edit_CantidadTransacciones = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QLineEdit* Edit_Zona = nullptr;
  QCheckBox* CheckInactivos = nullptr;
  QLineEdit* Edit_Condiciones = nullptr;
  QSpinBox* Edit_DiasVencimiento = nullptr;
  QPlainTextEdit* MemoDetalle = nullptr;
  QCheckBox* Check_Impresion = nullptr;
  QComboBox* Combo_NameFormato = nullptr;
  QComboBox* DepositoSourceLote = nullptr;  // "Origen :", active warehouses
  QComboBox* ComboOperacion = nullptr;      // "Clasificación :", a new name is added
  QComboBox* EditSerie = nullptr;           // "Serie Activa :", first "<Ninguna>"
  QLabel* Label_Config = nullptr;
  QPushButton* B_Iniciar = nullptr;
  QPushButton* B_Salir = nullptr;
  QPushButton* B_Avanzado = nullptr;
  QPushButton* B_Preliminar = nullptr;
  QPushButton* B_Reimprimir = nullptr;
  // The reprint panel ("Rango de Documentos").
  QFrame* PanelParcial = nullptr;
  QLineEdit* EditDocumentodesde = nullptr;
  QLineEdit* EditDocumentoHasta = nullptr;
  QPushButton* B_BuscarDesde = nullptr;  // the sales documents' browser
  QPushButton* B_BuscarHasta = nullptr;
  QPushButton* B_AceptarRango = nullptr;
  QPushButton* B_CancelarRango = nullptr;
  TBatchProgress* PanelProgress = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadLastRun();
  // The warehouse, classification and series lists.
  void FillChoices();
  // The main formats of the document kind the editor holds.
  void FillFormatos();
  // The classification typed or chosen: its code, a new name added.
  void ChosenClasificacion(TBatchRunSettings& settings) const;
  void ShowOutcome(const TBatchOutcome& outcome);
  // The review of a stored preliminary (its tables taken, let go after).
  void DisplayPreliminar(std::vector<TRegFactLote> customers);
  std::string Title() const;
  bool Print(const std::string& number, bool reprint);

  TKelvoDataModules& modules_;
  std::unique_ptr<TKelvoCargoAutomatico> editor_;
  std::unique_ptr<TBatchPreliminary> preliminary_;
  // Sclasificacion, the window's own copy; closed when missing.
  std::unique_ptr<nuxtor::TNUXTORTable> clasificaciones_;
  TBatchOutcome outcome_;
  bool shown_ = false;
};

void RegisterVentasLoteForm(TKelvoDataModules& modules);
