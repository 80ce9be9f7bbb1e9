// TSalesTotalizeHooks<W>: the hooks of TTotalizeFlow that the invoice
// window and the sales document windows (return, quote, delivery note,
// order) answer alike, over the members both keep under the same names
// (Totales, Lines, the flags of the posting, the fiscal copy). Each
// window's adapter derives from it, answers the hooks where the kinds
// differ and builds the shared ones from the pieces below; the kind of the
// totals is the adapter's Operacion().
//
// The window W declares `template <class> friend class TSalesTotalizeHooks;`
// for the posting flags and the fiscal copy.
#pragma once

#include <memory>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/document_kinds.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/framework/totalize_flow.h"

template <class W>
class TSalesTotalizeHooks : public ITotalizeWindow {
 public:
  explicit TSalesTotalizeHooks(W& w) : w_(w) {}

  bool NoExistenClientes() override { return w_.NoExistenClientes; }
  bool TotalsWindowExists() override { return w_.Totales != nullptr; }
  void CreateTotalsWindow() override { w_.Totales = std::make_unique<TKelvoTotalVentasForm>(&w_.Modules(), &w_); }
  // The amounts, the customer and the currencies of the sale.
  void InitDetalleTotal() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TTotalVentasCalculator& c = t.Calc;
    const TKelvoSettings& s = Settings();
    auto round = [](Currency v) { return TruncDecimalAllow(true, v, 0, true); };
    c.Reg.T_NameCliente = w_.DepositoTarget->Text();
    c.InitDetalleTotales(w_.Modules(), w_.KeyCliente, c.MonedasReg._LimiteDeCredito);
    c.Reg.T_Neto = w_.CostoOperacion;
    c.Reg.T_Impuesto1 = round(w_.Impuesto1Operacion);
    c.Reg.T_Impuesto2 = round(w_.Impuesto2Operacion);
    c.Reg.T_BaseImponible = round(w_.BaseImponibleOperacion);
    c.Reg.T_BaseImponible2 = round(w_.BaseImponibleOperacion2);
    c.Reg.T_TasaImpuesto1 = w_.TasaImpuesto1;
    c.Reg.T_TasaImpuesto2 = w_.TasaImpuesto2;
    c.Reg.T_MaxDescuentoAllow = w_.MaxDescuentoGlobal;
    // Only the invoice falls due by the customer's credit days (its own
    // DetalleParticular); the other kinds keep the user's maximum.
    c.Reg.T_DiasVencimiento = w_.MaxDiasDeVencimiento;
    DetalleParticular(c);
    c.ParamSaldoCliente = w_.SaldoPendienteCliente;
    TRegMonedas& m = c.MonedasReg;
    m._FormaDePago = w_.FormasDePago;
    m._AllowCredito = w_.AllowOperacionCredito;
    m._CheckLimiteCredito = w_.LimiteExcedido;
    m._TipoOperacion = Operacion();
    m._Importada = w_.LaVentaEsImportada();
    m._NameProveedor = w_.DepositoTarget->Text();
    m._Monedas[0]._Simbolo = s.SimboloMonedaLocal;
    m._Monedas[0]._Descrip = s.MonedaLocal;
    m._Monedas[0]._MontoBruto = round(w_.CostoOperacion);
    m._Monedas[0]._Codigo = WholeNumber(s.CodigoMonedaLocal).value_or(m._Monedas[0]._Codigo);
    m._FactorCambio = Currency::FromInteger(1);
    if (m._Importada) {
      m._FactorCambio = w_.FactorMonedaCurso;
      if (w_.ComboMonedas->count() > 1) m._Monedas[1]._Descrip = w_.ComboMonedas->itemText(1).toStdString();
      m._Monedas[1]._Codigo = w_.CodeMonedaCurso;
      m._Monedas[1]._Simbolo = w_.SimboloMonedaCurso;
      m._Monedas[1]._MontoBruto = round(w_.CostoOperacionMonedaLocal);
    }
    t.ImprimirPreliminar = false;
  }
  bool SerialesIncluidos() override { return w_.SerialesIncluidos(); }
  bool OkTotal() override { return w_.Totales->OkTotal; }
  bool OkClientes() override { return true; }
  bool OkMontosBematech() override { return w_.OkMontosBematech(); }
  // The period of the date of issue.
  bool FechaPeriodoNoOk() override {
    return w_.FechaPeriodoNoOk(true, w_.Totales->Edit_FEmision->text().toStdString(), true);
  }
  int PaymentLineCount() override {
    const ClassicPaymentModel* m = w_.Totales->Session.Classic();
    return m == nullptr ? 0 : static_cast<int>(m->Lines.size());
  }
  void Accepted() override { w_.repaint(); }
  bool ImprimirPreliminar() override { return w_.Totales->ImprimirPreliminar; }
  void PrintPreliminar() override {
    w_.PrintEncabezado.StatusOp = 1;
    w_.BuildEncabezado(w_.PrintEncabezado, true);
    w_.PrintEncabezado.NumeroDocumento = "PRELIMINAR";
    // On a fiscal station the preliminary may go as a ticket; otherwise it
    // prints on the layouts, never as a fiscal receipt.
    if (!w_.ElaboroPreliminarFiscal()) {
      const bool fiscal = w_.OkUsandoFiscal;
      w_.OkUsandoFiscal = false;
      try {
        w_.PrintTransaccion(false, false, true, "", false);
      } catch (...) {
        w_.OkUsandoFiscal = fiscal;
        throw;
      }
      w_.OkUsandoFiscal = fiscal;
    }
    w_.B_Totalizar013->setEnabled(true);
  }
  void CleanTransaccion() override { w_.CleanTransaccion(); }
  void RefreshLookups() override {
    w_.EditCode->RefreshLookup();
    w_.EditDescripcion->RefreshLookup();
  }
  void UsersMessage(int n) override { ::UsersMessage(n); }
  void FocusEntry() override {
    (w_.ItemsPanel->isVisible() ? static_cast<QWidget*>(w_.EditCode) : w_.MasterItems)->setFocus();
  }
  void RefreshNumeroDocumento() override { w_.RefreshNumeroDocumento(); }
  void FreeTotalsWindow() override { w_.Totales.reset(); }

 protected:
  // The kind the totals are computed and paid for.
  virtual TOpInventario Operacion() const = 0;
  // The kind's own amounts of the totals, set after the days of credit.
  virtual void DetalleParticular(TTotalVentasCalculator& c) { (void)c; }

  // What every kind sets in the totals window before showing it.
  void PrepareShared(TKelvoTotalVentasForm& t) {
    t.Handover.ActivarFinanciamiento = w_.AllowFinanciamiento;
    t.RealConfig = w_.InitConfig;
    t.RealConfig2 = w_.InitConfig2;
    t.RealReadOnly = w_.InitConfigReadOnly;
    t.RealReadOnly2 = w_.InitConfigReadOnly2;
    t.Calc.TIvaCalculoSobreBase = w_.ImpuestoSBaseImponible;
    t.Calc.TipoOperacion = Operacion();
    t.UpdateUnderCosto = w_.OperacionSinUtilidad;
    t.MasterItemsVenta = &w_.Lines;
    t.AllowPasswordTotal = w_.AllowPassWord;
    t.UsuarioMainActivado = w_.UsuarioMasterActivado;
    t.ActiveCentroCosto = w_.AllowCentrosCosto;
    t.AllowCObligatorio = w_.ObligarCentrosCosto;
    t.AutorizadosInactive = w_.InactiveClientes;
    t.ActivePreliminar = w_.AllowPreliminarDoc;
    t.ModuloTransaccion = &w_;
    t.SerieActiva = Settings().ActiveSerieVentas;
    t.VendedorDefecto = w_.VendedorDefecto;
    t.KeyVendedor = w_.KeyVendedor;
    t.VendedoresInactivos = w_.VendedoresInactivos;
    t.setWindowTitle("Totalizar " + w_.windowTitle());
  }
  // `solo_pago`: the totals window takes the payment alone.
  void ShowTotals(bool solo_pago) {
    TKelvoTotalVentasForm& t = *w_.Totales;
    // A stored document being totalled again brings its header's amounts.
    t.RebuildMontoCancelados = w_.ActiveTotalesDelaTransaccion;
    if (solo_pago)
      t.ShowMontoCancelado();
    else
      t.exec();
  }
  // The texts of the totals window's own fields.
  void TakeBackFields() {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TTotalVentasCalculator& c = t.Calc;
    c.Edit_Contacto = t.Edit_Contacto->text().toStdString();
    c.Edit_Telefono = t.Edit_Telefono->text().toStdString();
    c.Edit_Fiscal1 = t.Edit_Fiscal1->text().toStdString();
    c.Edit_Fiscal2 = t.Edit_Fiscal2->text().toStdString();
    c.Memo_Despacho.clear();
    if (!t.Memo_Despacho->toPlainText().isEmpty())
      for (const QString& line : t.Memo_Despacho->toPlainText().split('\n')) c.Memo_Despacho.push_back(line.toStdString());
  }
  // The fiscal printer's copy, kept for a print retried after posting.
  void KeepFiscalCopy() {
    auto fiscal = std::make_unique<TFiscalSaleWindow>();
    w_.DatosFiscales(*fiscal);
    w_.fiscal_ = std::move(fiscal);
  }
  // Consumes the sources, registers the payment references and posts
  // with `status`, in one transaction; true when it was committed.
  bool PostWith(int32_t status, bool increment) {
    w_.posting_ = true;
    w_.consumo_rechazado_ = false;
    w_.rechazo_.clear();
    const bool ok = w_.PostConsumiendo(status, increment);
    w_.posting_ = false;
    return ok;
  }
  // After a posting that was not committed: a taken payment reference said
  // once everything was rolled back (a failed consumption by
  // PostConsumiendo), and which way it failed.
  TPost NotPosted() {
    if (!w_.rechazo_.empty()) MessageDlg(w_.rechazo_, mtError, mbOK);
    // Not known to have failed: the check said so, and the next
    // "Totalizar" asks again.
    if (w_.PostingOutcomePending()) return TPost::Refused;
    return w_.consumo_rechazado_ || w_.consumo_fallido_ ? TPost::Refused : TPost::Failed;
  }

  W& w_;
};
