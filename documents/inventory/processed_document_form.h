// TKelvoDocumentoProcesado: what the delivery of invoiced goods and the
// serialisation of processed documents share: the kind combo, the number
// field with its keys and browser button, the header read from the chosen
// document (LoadRegistroEncabezado, whichever way it was chosen), the
// comments, the clearing and the period browsed given back on close. The
// lines come only from the chosen document; the entry row is not used.
#pragma once

#include <array>

#include "documents/framework/kelvo_traslados_form.h"

class QLineEdit;

class TKelvoDocumentoProcesado : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  TKelvoDocumentoProcesado(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);
  ~TKelvoDocumentoProcesado() override;

  QLabel* LabelTipo = nullptr;
  QComboBox* TipoDocumento = nullptr;
  QLabel* EtiquetaNumero = nullptr;
  QLineEdit* Edit_Documento = nullptr;
  QPushButton* DetalleDocumento006 = nullptr;
  QLabel* LabelPeriodo = nullptr;
  QPushButton* B_Comentario023 = nullptr;
  std::array<TOpInventario, 21> TransTipo{};
  uint8_t NPos = 0;
  RegEncOperacion EncabezadoOperacion;
  bool HasSerial = false;
  // Lines of the last load left out past MaxNumeroItems.
  int Omitidas = 0;

  void AddTransaccion(const std::string& caption, TOpInventario kind);
  TOpInventario TipoElegido() const;
  // The header's key of (chosen kind, status 4, number), else status 1; 0
  // when there is none or it is hidden.
  int32_t BuscarDocumento(const std::string& number);
  // Reads the header row `autoinc` into EncabezadoOperacion; false when it
  // is not there or its date is outside the period (PeriodoValido).
  bool LoadRegistroEncabezado(int32_t autoinc);
  // The lines of a memo field: cut at CR and LF, empty pieces dropped, each
  // cut to 100 characters, at most 21.
  static std::vector<std::string> GetMemo(const std::string& text);
  // Mode 0: the header's comments into the dialog; 1: the dialog's into the header.
  void FillDetalleMemoTransaccion(int mode);
  void CancelarTransaccion();
  // The number typed, Enter: the document is looked up and loaded.
  void Edit_DocumentoKeyDown(int key);
  void Edit_DocumentoChange();
  void DetalleDocumento006Click();
  void B_Comentario023Click();
  void AnularHistorico();
  // Loads the document `autoinc` (its header, then its lines).
  void CargarDocumento(int32_t autoinc, const std::string& number, TDateTime date);
  // The buttons that follow whether there is a line.
  void EnableBotones();
  void ActiveBotones() override;

 protected:
  // The window's own title and the main-menu entry it comes from.
  virtual std::string MenuEntry() const = 0;
  // Whether a document of `date` may be loaded (delivery: the period).
  virtual bool PeriodoValido(TDateTime date) {
    (void)date;
    return true;
  }
  // Whether a period message goes with a failed period check.
  virtual std::string PeriodoText() const { return {}; }
  // After the lines were read: the message when there is none.
  virtual std::string SinLineasText() const = 0;
  virtual void DespuesDeCargar() {}
  int MinimoDepositos() const override { return 1; }
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  virtual void FormShowProcesado();
  // Adds a taken line before the entry row (false past MaxNumeroItems).
  bool AgregarLinea(const RegItemsProducto& line);

 private:
  bool procesado_shown_ = false;
};
