// TPaymentHandover: how the sales totals hand the payment to the payment
// windows and read it back, with no widget of its own. The classic window
// ("Forma de Pago") is the one its PaymentSession holds: created on first
// use, kept while the totals live, freed when the net changes. The new
// window ("Formas de Pago") is made for one opening through CreateNueva;
// its lines are copied into the classic window, so posting always finds the
// payment there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/payments/payment_session.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "documents/sales/total_ventas_calculator.h"

class TKelvoDataModules;

// A payment currency of the currency table.
struct TMonedaPago {
  std::string Codigo, Descripcion, Simbolo;
  Currency Factor;
  uint8_t Tipo = 0;
};

class TPaymentHandover {
 public:
  TPaymentHandover(TTotalVentasCalculator& totals, PaymentSession& session);

  TKelvoDataModules* Modules = nullptr;
  // Switches of the caller.
  bool AllowApplyAdelantos = false, ActivarFinanciamiento = false, Allow21GuardarSaldo = false,
       Allow21GestionCambio = false;
  std::string KeyAutorizado, ActualNumeroDocumento;
  TPoleDisplay* SourceVisorModule = nullptr;
  // Captions: the totals window's, the main menu's customer and layaway entries (without "&").
  std::string TotalLabel = "Total Ventas", EtiquetaCliente = "Clientes", CaptionApartados = "Apartados";
  // The document's lines (EsUnaSolaDevolucion, GetAutoDevolucion).
  const std::vector<RegItemsProducto>* MasterItems = nullptr;

  // State.
  bool SoloVentanaDeTotalizar = false, SoloCrearForma = false, NoShowCancel = false;
  Currency _CompareNeto;
  bool HasChangeMonto = false, HasShowMonto = false;
  RegNodoVuelto LocalNodoVuelto;  // the change the new window reported

  // Makes the classic window (the default needs Modules) and shows it modally.
  std::function<std::unique_ptr<TKelvoMontoCanceladoForm>()> CreateClassic;
  std::function<void(TKelvoMontoCanceladoForm&)> ShowClassic;
  // The same for the new window: the default makes "Formas de Pago" on
  // Modules (none without them) and runs it modally.
  std::function<std::unique_ptr<TqzNewPagosForm>()> CreateNueva;
  std::function<void(TqzNewPagosForm&)> ShowNueva;
  // Finds a payment currency by code; the default reads the currency table.
  std::function<bool(const std::string& code, TMonedaPago& out)> BuscarMoneda;

  ClassicPaymentModel* Classic() const { return session_.Classic(); }

  void ActivarMontoCanceldo(bool show);
  void ObligaOperacionContado();
  // Change, balance and "Contado"/"Crédito" from the paid amount.
  void ActualizarVuelto();
  Currency GetMontoRetencion(Currency& vat) const;
  std::string GetMonedaOperacion() const;
  void CrearRegistroFPago(TPagosFormRecord& record, const NewPaymentModel* window);
  // The payment switches of the program's station record (they stay there).
  void CrearRegistroEstacion(const TqzNewPagosForm& window);
  std::shared_ptr<TRegMontoCancelado> BuildNodoPago(const TNodoLocalPago& node, NewPaymentModel& window) const;
  void FillFormasPago(NewPaymentModel& window);
  // The ticked advances of `list`.
  void FillAdelantosAplicados(const std::string& caption, bool flag, const std::string& currency,
                              const std::vector<TRegNodoAdelantos>& list);
  bool EsUnaSolaDevolucion() const;
  int32_t GetAutoDevolucion() const;
  // Runs the new window; `accept` is the totals' acceptance, run when it
  // reports its payments. False (after the not-available message) when the
  // window cannot be made.
  bool ActivarNuevaFormaPago(const std::function<void()>& accept);
  // The net changed (Edit_TotalNetoChange).
  void TotalNetoChange();

 private:
  void CrearClassic();
  TTotalVentasCalculator& t_;
  PaymentSession& session_;
};
