// TqzNewPagosForm, "Formas de Pago": what a totals window hands to the new
// payment window and reads back from it. The window itself is not built
// yet: NewPagosFormFactory() is empty until it is, and its callers then
// tell the user the window is not available and change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

// The record the totals window builds for the panels of the new window.
struct TPagosFormRecord {
  uint8_t OrigenTotal = 0;
  std::string CodeTercero;
  double MontoOperacion = 0;
  double MontoMonedaAdicional = 0;
  std::string MonedaOrigenFact;
  std::array<std::string, 2> CodeMonedaPago, MonedaCaption, MonedaSimbolo;
  std::array<double, 2> MonedaFactor{0, 0};
  std::array<uint8_t, 2> MonedaTipo{0, 0};
  bool ActiveExtras = false;
};

// One payment line of the new window.
struct TNodoLocalPago {
  uint8_t OrigenPago = 0;
  std::string CodePago, MonedaName, MonedaPago, CodeBanco, NameBanco;
  uint8_t TipoFactor = 0;
  double FactorPago = 0;
  Currency MontoPago, MontoDivisa;
  std::string NoDocumento, DetallePago;
};

// One advance offered (ticked when chosen).
struct TNodoAdelantoPago {
  bool Marcado = false;
  std::string NDocumento, NDetalle;
  TDateTime NFecha = 0;
  Currency NSaldo;
  int32_t NAutoInc = 0;
};

// The station record's payment switches.
struct TRegNodoEstacionPagos {
  bool GuardarSaldoDolares = false, AllowGestionCambio = false, Allow_NoMonetario = true, AllowVuelto = true;
  Currency MaximoVueltoAllow;
  bool AllowCreditos = false, AllowEfectivoVar = false, AllowChequesVar = false, AllowTarjetaDebitoVar = false,
       AllowTarjetaCreditoVar = false;
  std::string VendedorDefecto;
  int32_t CodeClasificacion = 0;
};

// The change record handed back.
struct TNodoVuelto {
  Currency Monto;
  std::string Moneda;
};

class TqzNewPagosForm {
 public:
  virtual ~TqzNewPagosForm() = default;

  // Fields set before it opens.
  std::string CodigoMonedaOrigen, KeyCliente, MonedaCliente, KeyCodeAutorizado;
  bool ActivarAdelantos = false, AllowSobregiros = true, ActivarClienteFile = false, ClienteEspecialIVA = false,
       EsUnaDevolucion = false;
  Currency LimiteCredito, ExternalMtoRetencion, ExternalMontoIVA, SaldoPendiente;
  TRegNodoEstacionPagos Estacion;
  // Whether its bank and card look-ups are usable.
  bool EditBancoEnabled = true, EditTarjetasEnabled = true;

  // Read back.
  bool OkPagos = false;
  bool ListaPagosEnabled = true, ListaAdelantosEnabled = false, ListaAdelantoDolarEnabled = false;
  std::vector<TNodoLocalPago> ListaPagos;
  std::vector<TNodoAdelantoPago> ListaAdelantos, ListaAdelantoDolar;

  virtual void BuildPanelBotones(const std::string& mask) = 0;
  virtual void InitPanelesPago(uint8_t origin, const TPagosFormRecord& record, int flag) = 0;
  virtual void LoadFormasPago(Currency layaway) = 0;
  virtual void RebuildLasFormasDePago(int32_t source_invoice) = 0;
  virtual void BuildNodosInicio(const std::string& currency, int flag, Currency withholding_percent,
                                Currency vat) = 0;
  virtual void GetMontoVuelto(TNodoVuelto& change) = 0;
  virtual void GetMtoAdelanto(std::string& text) = 0;
  virtual double ConvertirMontoCancelado(uint8_t origin, const TPagosFormRecord& record, double amount) = 0;
  // 0 paid, 1 balance, 2 change.
  virtual double ConvertirMonedaOperacion(int which) = 0;
  virtual std::string GetClasificacioName(int32_t code) = 0;
  // Shows it modally.
  virtual void ShowModal() = 0;
};

// The maker of the new window; empty until the window is built.
using TNewPagosFormFactory = std::function<std::unique_ptr<TqzNewPagosForm>()>;
TNewPagosFormFactory& NewPagosFormFactory();
