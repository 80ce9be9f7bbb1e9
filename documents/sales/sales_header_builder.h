// TSalesHeaderBuilder: the header of a sales document (RegEncOperacion) as
// posting and printing receive it, built from the document window's values
// and a snapshot of its totals window, with no widget. The invoice adds its
// series, the change given, the balance currency and the full payment
// lines; the other sales kinds take the common part.
//
// The cash drawer is not opened here: the builder only says whether the
// document was paid (PideGaveta), and the caller opens the drawer after the
// document was printed and posted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cuentas_record.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/total_ventas_calculator.h"
#include "fiscal/point_of_sale_records.h"

class ClassicPaymentModel;

// The payment lines of the classic payment window, read once.
struct TSalesPayment {
  bool Exists = false;  // the payment window exists
  bool EsImportada = false;
  int32_t GroupMoneda = 0, MonedaUno = 0, MonedaDos = 0;
  std::vector<TRegMontoCancelado> Lines;
  // The window's operation amount a line's percentage applies to
  // (GetTotalOperacion for that line).
  std::function<Currency(const TRegMontoCancelado&)> LineBase;
  static TSalesPayment From(const ClassicPaymentModel* model);
};

// What the document window itself holds for its header.
struct TSalesHeaderWindow {
  TOpInventario Kind = _Ventas;
  std::string PrxDocumento;
  int32_t DepSource = 0, DepTarget = 0;
  std::string DepSourceName, DepTargetName;
  int32_t MonedaOperacion = 0;
  std::string KeyCliente, KeyZona, KeyCobrador;
  int32_t IndexPrice = 0;
  bool MonedasVisible = false;
  int32_t MonedasIndex = 0;
  Currency FactorMonedaCurso;
  bool ExcentoImpuestos = false;
  Currency CostoOperacion;
  // Invoice and layaway.
  bool AllowActivarNewPago = false;
  bool AllowSaveSaldoDolares = false;
  int32_t CodeMonedaCurso = 0;
  std::string ActiveSerieVentas;
  bool ActivarHistoricoPrecio = false;
  // The fiscal printer.
  bool OkUsandoFiscal = false;
  // The number of the receipt already printed for this document (print
  // first), "" while none was.
  std::string NumeroComprobanteImpreso;
  // The fiscal printer's next receipt number as the invoice's number, when
  // the station numbers invoices that way; unset otherwise.
  std::function<std::string()> NumeroFiscal;
};

// What the totals window holds beyond its calculator.
struct TSalesTotalsSnapshot {
  const TTotalVentasCalculator* Calc = nullptr;
  int32_t ClasifyCode = 0;
  std::string ComboOperacion;
  std::string DocumentoOrigen;  // Edit_DocumentoOrigen
  std::string KeyAutorizado;
  std::string Control;          // Edit_Control
  std::string CentroDeCosto;    // Edit_CentroDeCosto
  std::string VendedorCodigo;   // the salesman chosen, when the combo shows and has rows
  std::vector<std::string> MemoDetalle;
  TSalesPayment Pagos;
  RegNodoVuelto Vuelto;  // LocalNodoVuelto
};

// A currency of the currency table: its factor and whether it divides.
struct TMonedaFactor {
  Currency Factor;
  int32_t Tipo = 0;  // 0 multiply, 1 divide
};
using TBuscarMoneda = std::function<bool(const std::string& code, TMonedaFactor& out)>;

// LocatePorcent's answer.
struct TPorcentMonto {
  Currency Porcent, Monto;
  int8_t Origen = 0;  // 0 the edit held a percentage, 1 an amount
};

class TSalesHeaderBuilder {
 public:
  TSalesHeaderWindow Window;
  TSalesTotalsSnapshot Totals;
  // Finds a currency (balance currency of the invoice); none without it.
  TBuscarMoneda BuscarMoneda;
  // A placeholder number until posting gives the real one.
  std::function<int32_t()> RandomNumber;

  // Set by Build: the document was paid (net and balance differ), so the
  // drawer is to be opened once it is printed and posted.
  bool PideGaveta = false;

  // Fills `h` (its StatusOp set by the caller) in the order of the steps.
  void Build(RegEncOperacion& h);

  static TPorcentMonto LocatePorcent(const TAmountEdit& edit);
  // Lines 0 to 20 of `memo`, each cut to 100 characters.
  static void LoadMemo(const std::vector<std::string>& memo, ArrayDetalle& target);
  // The payment lines into the header (invoice variant when `invoice`).
  static void LoadFormadePago(const TSalesPayment& pagos, int32_t moneda_operacion, bool invoice,
                              RegEncOperacion& h);
  // An empty origin of a document printed fiscally becomes the number of
  // its own receipt: the one printed already, else it stays empty until
  // the receipt printed after posting reports it (RegistrarOrigenFiscal),
  // never another receipt's number.
  static void AsignarDocumentoOrigen(bool fiscal, const std::string& numero_impreso, std::string& origin);

 private:
  bool Invoice() const { return Window.Kind == _Ventas; }
};

// ---- Layaways and prepaid services arriving with an invoice's lines.

// A layaway header as the invoice reads it.
struct TLayawayHeader {
  std::string Responsable, Documento;
  AFormadePago Pagos{};
};
// A deposit row of a layaway in receivables.
struct TLayawayDeposit {
  int32_t VieneDe = 0;
  Currency MontoMonedaExt, MontoDocumento;
  std::string Moneda;
};

class ILayawaySource {
 public:
  virtual ~ILayawaySource() = default;
  // The layaway header with key `key`; false when it no longer exists.
  virtual bool Header(int32_t key, TLayawayHeader& out) = 0;
  // The receivable rows of kind 11 of the layaway's customer and number.
  virtual std::vector<TLayawayDeposit> Deposits(const std::string& customer, const std::string& document) = 0;
  // A currency of the currency table.
  virtual bool Moneda(const std::string& code, TMonedaFactor& out) = 0;
  // FTI_FINICIAL of a stored invoice; false when it is missing.
  virtual bool Inicial(int32_t key, Currency& out) = 0;
};

class TSalesLayaways {
 public:
  TSalesLayaways(ILayawaySource& source, std::string moneda_local, bool allow_new_pago)
      : source_(source), moneda_local_(std::move(moneda_local)), allow_new_pago_(allow_new_pago) {}

  // Rebuilds `nodes` from the lines (one node per layaway) and answers their total.
  Currency LoadApartadosTransaccion(const TDocumentEntries& lines, std::vector<TNodosApartados>& nodes);
  // The paid amount of the layaway `key` in local currency.
  Currency ConvertMontoApartados(int32_t key, Currency amount);
  // The deposits made on a layaway after its creation.
  Currency AcumuladoCtasxCobrar(const TLayawayHeader& header);
  // The total prepaid on stored invoices whose lines were loaded.
  Currency LoadServiciosGarantias(const TDocumentEntries& lines);

 private:
  Currency Convert(const std::string& code, Currency amount, bool& found);
  ILayawaySource& source_;
  std::string moneda_local_;
  bool allow_new_pago_;
};

// ---- The advance built from change left in the shop.

struct TAdelantoContext {
  int32_t CodeClasificacion = 0;  // the station's
  std::string CentroCosto;        // the station's
  TDateTime FechaSistema = 0;
  std::string MonedaLocal;        // CodigoMonedaLocal
};

// Whether the change is left as an advance (payment kind "6").
bool EsAdelantoXCambio(bool allow_new_pago, bool allow_gestion_vuelto, const RegNodoVuelto& vuelto);
// The receivable record of that advance and its one payment line.
RegCuentasX FillDatosCuentasX(const RegEncOperacion& h, const RegNodoVuelto& vuelto, const TAdelantoContext& c);
