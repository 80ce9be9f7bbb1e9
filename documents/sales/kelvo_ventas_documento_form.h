// TKelvoVentasDocumentoForm: what the return, quote, delivery-note and
// order windows share over the sales entry window: the kind, its counter
// and menu caption, the user's policy of the kind copied at creation, and
// "Totalizar" through TTotalizeFlow over the totals window: the header
// from TSalesHeaderBuilder, the payment references checked before and
// registered inside the posting (module = the kind), the document posted
// in one engine transaction with its status, then printed. Each leaf
// answers the hooks below where it differs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/sales/kelvo_ventas_form.h"

class QPushButton;
class TKelvoTotalVentasForm;
class TTotalizeFlow;
class TDocumentoTotalizar;

class TKelvoVentasDocumentoForm : public TKelvoVentasForm {
  Q_OBJECT

 public:
  // `menu_entry` names the caption ("Menu_Devoluciones"); `counter` the
  // counter field ("NO_DEVOLUCION").
  TKelvoVentasDocumentoForm(TKelvoDataModules& modules, TOpInventario kind, std::string menu_entry,
                            std::string counter, QWidget* parent = nullptr);
  ~TKelvoVentasDocumentoForm() override;

  void FormCreate() override;
  void ActiveBotones() override;
  void InitDescuentosMaximos(Currency maximum) override;
  void TotalizaLaTransaccion() override;
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  void InitVariablesParticulares(PostingRun& run) override;
  void CleanTransaccion() override;
  bool PrintedNotPosted() const override;
  bool DatosFiscales(TFiscalSaleWindow& out) override;

  // The totals window while a totalling runs.
  std::unique_ptr<TKelvoTotalVentasForm> Totales;
  void BuildEncabezado(RegEncOperacion& header, bool first_print = false);
  // The payment references of the document are free (writes nothing).
  bool OkPagoAdicional(int32_t module);
  // The origin in the totals window (Edit_DocumentoOrigen), trimmed.
  std::string DocumentoOrigen() const;

  // Quote and order: "<>" beside the number, shown with
  // AllowModifyCorrelativo (else the number label takes its place); it
  // runs the sales window's number change.
  QPushButton* B_ModificarCorrelativo = nullptr;
  void PrepareModificarCorrelativo();
  void B_ModificarCorrelativoClick();

  // ---- Where the leaves differ.
  // Status of the posted document: 1 final, 4 open.
  virtual int32_t StatusPosteo() const { return 4; }
  // The module the payment references are checked and registered under.
  virtual int32_t ModuloPagos() const { return SourceOperacion; }
  // Edit_DocumentoOrigen of the totals window shows ChainOrdenCompra.
  virtual bool CadenaEnTotales() const { return false; }
  // The totals window may take the payment alone (SoloVentanaTotal).
  virtual bool SoloTotalPermitido() const { return false; }
  // The leaf's own checks after the period's (said why when refusing).
  virtual bool OkDocumento() { return true; }
  // Right before printing and posting (after the payment references); false
  // stops the document.
  virtual bool AntesDeImprimir() { return true; }
  // The document keeps a number it already has: printed first without
  // drawing one, posted without advancing the counter.
  virtual bool NumeroPropio() const { return false; }
  // The leaf's writes inside the posting's transaction, before its header.
  virtual void PasosDelPosteo(std::vector<std::function<void(PostingRun&)>>& steps) { (void)steps; }
  // The leaf's writes inside the posting's transaction, after its header
  // and lines, with the number drawn.
  virtual void PasosFinales(std::vector<std::function<void(PostingRun&)>>& steps) { (void)steps; }
  // After the posting was committed / failed.
  virtual void Posteado() {}
  virtual void NoPosteado() {}
  // Inside a step of the posting: refuses it (the transaction rolls back),
  // and `text` is said once it has, instead of message 36.
  [[noreturn]] void RechazarPosteo(const std::string& text);
  // After printing and posting, before the window is cleared.
  virtual void Seguimiento();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class TDocumentoTotalizar;
  template <class>
  friend class TSalesTotalizeHooks;
  TOpInventario kind_;
  std::string menu_entry_, counter_;
  bool documento_created_ = false;
  bool documento_shown_ = false;
  std::unique_ptr<TDocumentoTotalizar> totalizar_;
  std::unique_ptr<TTotalizeFlow> flow_;
  bool posting_ = false;
  bool consumo_rechazado_ = false;
  std::string rechazo_;
  std::unique_ptr<TFiscalSaleWindow> fiscal_;  // the accepted totals' copy
};
