// FiscalSaleDocument: an invoice or a return of the sales window turned into
// the fiscal printer's document (header entry, one entry per line, totals
// entry) in the facade's DataFiscal. It reads a snapshot of the windows
// (TFiscalSaleWindow: the sale window, its totals window and its payment
// window) and of the station (TFiscalStation), never the widgets, so the
// amounts are checked without a display.
//
// Amounts: a line's tax T = TruncDecimalAllow(L × rates ÷ 100) with L its
// price after discount × quantity; factors and percentages are worked out in
// Currency, rounded to four decimals.
//
// The serial-line packer and the tax rule are free functions: the tickets
// and the fiscal reprint build their lines with the same rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/total_ventas_calculator.h"
#include "fiscal/fiscal_document.h"

class ClassicPaymentModel;
class TqzPrinterFiscal;

// One payment line of the payment window: its amount already resolved
// when it was a percentage (in the payment window's currency).
struct TFiscalPago {
  uint8_t OrigenPago = 0;
  int32_t Tipo = 0;
  std::string Detalle;             // bank or card + " " + reference
  Currency Monto;
};

// What the sale window, its totals window and its payment window show, taken
// while they are open: a copy, so a print retried after posting (when the
// totals window is gone) prints the same document.
struct TFiscalSaleWindow {
  int32_t Kind = 11;               // 11 invoice, 12 return
  bool ExcentoImpuestos = false;   // the customer pays no taxes
  // Header texts (totals window).
  std::string Contacto, Fiscal1, Fiscal2, Telefono;
  std::string DocumentoOrigen, FechaOrigen;  // a return's origin
  std::vector<std::string> MemoDespacho;
  TDateTime FEmision = 0, FVencimiento = 0;
  std::string Vendedor;            // empty when the salesman combo is hidden or disabled
  // The entry lines of class RegItemsProducto, in grid order, and their serials.
  std::vector<RegItemsProducto> Items;
  std::vector<TNodosSeriales> Seriales;
  // The totals window: amounts with their texts and labels, the VAT box.
  TAmountEdit Bruto, Descuento1, Flete, TotalNeto, Saldo;
  bool CheckDescuento = false;     // visible and ticked
  std::string CheckDescuentoHint;
  std::vector<std::string> MemoDetalle;  // the totals window's comment memo
  // The payment window's lines (none when it was not open).
  std::vector<TFiscalPago> Pagos;
  // F0 (kind 0) and F1 (kind 1) of FactorExportacion.
  Currency F0 = Currency::FromInteger(1), F1 = Currency::FromInteger(1);

  // The totals window's fields into this snapshot.
  void TakeTotals(const TTotalVentasCalculator& totals);
  // The payment lines of the classic payment window.
  void TakePagos(const ClassicPaymentModel& pagos);
};

// What the station and the settings table say.
struct TFiscalStation {
  int32_t Modelo = 0;              // ModeloImpresoraFiscal
  bool IncluirDetalleItem = false;
  bool IncluirSeriales = false;    // ModifyNitName
  std::string ModoIva = "0";       // SSistema MODO_IVA
};

// The reduction of tax 1 the totals window's VAT box gives, when ticked.
struct TReduccionIVA {
  bool Activa = false;
  Currency Puntos;                 // the number in the box's hint
};

// Tax 2 may be printed (MODO_IVA "1" or "2").
bool ImpuestoDosPermitido(const std::string& modo_iva);

// The tax rule: fills EsPercibido, Iva1Producto or Iva2Producto (never both),
// EsAlicuotaEspecial and MtoDescuentoIVA of `node` from `line`.
void ImpuestoFiscalDelProducto(const RegItemsProducto& line, bool exento, bool iva2_permitido,
                               const TReduccionIVA& reduccion, RegUnicoFiscal& node);

// The serial-number lines of the line whose serial key is `random_pos`: the
// first starts with "S/N:", every serial is followed by "-", a line holds
// at most 35 characters, and lines are numbered from `primera` up to 20;
// serials that do not fit are dropped. Returns the lines in order.
std::vector<std::string> LineasSeriales(const std::vector<TNodosSeriales>& seriales, int32_t random_pos,
                                        int primera);

// One sale line as the printer's item record: its memo and serial lines as
// the station asks, its prices at `factor` and its tax by the rule above.
std::unique_ptr<TqzObjectFiscal> ItemFiscal(const TFiscalStation& station, const RegItemsProducto& line,
                                            const std::vector<TNodosSeriales>& seriales, const Currency& factor,
                                            bool exento, const TReduccionIVA& reduccion);

// FactorExportacion: kind 0 the document's factor, kind 1 the factor only when
// the payment window's currency group is on its second item, kind 2 `valor`
// (1 when 0); 1 for a sale in local currency and for any other kind.
Currency FactorExportacion(int kind, Currency valor, bool importada, Currency factor_cambio, int32_t group_moneda);

// The serial posting stores: serial TAB the Z number as "%8.8d".
std::string SerialFiscalText(const std::string& serial, int32_t proximo_z);

// OkMontosBematech: models 3 and 6 cannot take freight and a discount
// together. Empty when the amounts can be printed, else the warning.
std::string MontosBematechRefusal(bool usando_fiscal, int32_t modelo, Currency flete, Currency descuento,
                                  const std::string& name_flete);

class FiscalSaleDocument {
 public:
  FiscalSaleDocument(const TFiscalSaleWindow& window, const TFiscalStation& station)
      : w_(window), station_(station) {}

  // Why the document cannot be printed (empty: it can): more than ten
  // payment lines above zero.
  std::string Refusal() const;
  // Clears DataFiscal and fills it: header, items, totals. Sets the
  // facade's LocalClienteExento before the first item.
  void Fill(TqzPrinterFiscal& facade) const;

  // The entries, built without a facade (Fill appends them in this order).
  std::unique_ptr<TqzObjectFiscal> Header() const;
  std::unique_ptr<TqzObjectFiscal> Item(const RegItemsProducto& line) const;
  // `base` is the sum of line amounts (model 13) or of line amounts with
  // their taxes (other models).
  std::unique_ptr<TqzObjectFiscal> Totals(Currency base) const;

 private:
  char Operacion() const { return w_.Kind == 12 ? 'D' : 'F'; }
  TReduccionIVA Reduccion() const;
  // Whether the balance goes as entry 90.
  bool OkTipoOperacionVenta() const;
  void Payments(RegUnicoFiscal& totals) const;

  TFiscalSaleWindow w_;
  TFiscalStation station_;
};
