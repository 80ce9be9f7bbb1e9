// TSalesLauncherModel: the sales report launcher without its window. From
// the mode and a snapshot of what the launcher finds (counters, tables with
// records, rights, settings) it decides the caption, the document kinds
// shown, the option boxes with their captions, ticks and enabled states,
// and answers the interlocks and the report code to run. The window shows
// what the model holds and passes the clerk's clicks to it.
#pragma once

#include <array>
#include <string>
#include <vector>

// The option boxes, in their stacking order.
enum class TSalesOption {
  ItemDetail,
  Costs,
  Freight,
  Serials,
  OtherPayments,
  Parts,
  Stock,
  Discounts,
  PartialDiscounts,
  CustomerName,
  PaymentForm,
  DueDate,
  DaySales,
  ProductsSold,
  Deposits,
  Fiscal,
  ToDeliver,
  Categories
};
inline constexpr int kSalesOptions = 18;

// The document kinds, in their stacking order.
enum class TSalesKind { Quotes, Invoices, BatchInvoices, Layaways, DeliveryNotes, Orders, Returns };
inline constexpr int kSalesKinds = 7;

struct TSalesLauncherContext {
  int Mode = 0;
  // Settings counters (the next number of each kind).
  int NoPresupuesto = 1, NoFacturaLote = 1, NoNotaEntrega = 1, NoPedido = 1, NoApartado = 1;
  bool ProductCosts = true;  // the product browser offers its costs item (tag 9)
  bool ProductStock = true;  // and its stock item (tag 10)
  bool HasSerials = false;
  bool HasComposites = false;
  bool HasPaymentForms = false;
  bool FreightTaxed = false;  // tax 1 or 2 active and applied to freight on sales
  bool CortesZ = false;       // the point-of-sale close table has records
  std::string NameExistencia = "Existencia", NameFleteVenta = "Flete";
  std::string Clientes = "C&lientes", Departamentos = "De&partamentos";
};

struct TSalesOptionState {
  std::string Caption;
  bool Visible = false;
  bool Enabled = true;
  bool Checked = false;
};

// The formats of the VAT book list: 0 "<Por Defecto>", 1 "Isla de
// Margarita", 2 "Libro x Resumen diario", 3 and up the stored formats.
inline constexpr int kLibroPorDefecto = 0, kLibroMargarita = 1, kLibroResumenDiario = 2;

class TSalesLauncherModel {
 public:
  explicit TSalesLauncherModel(TSalesLauncherContext context);

  int Mode() const { return c_.Mode; }

  const TSalesOptionState& Option(TSalesOption option) const;
  // The captions of the visible options, in stacking order.
  std::vector<std::string> VisibleOptions() const;
  bool KindShown(TSalesKind kind) const;
  bool KindChecked(TSalesKind kind) const;

  // The clerk ticks or unticks an option; the interlocks follow.
  void SetOption(TSalesOption option, bool checked);
  // The currency group: "Activar Monedas" and its group's enabled state.
  bool CurrencyGroupEnabled() const { return currency_group_enabled_; }
  bool ActivarMonedas() const { return activar_monedas_; }
  void SetActivarMonedas(bool on);
  // "Expresar todas las transacciones en moneda local": enabled only while
  // "Activar Monedas" is ticked, ticked while disabled.
  bool MonedaLocalEnabled() const { return activar_monedas_; }
  bool MonedaLocal() const { return moneda_local_ || !activar_monedas_; }
  void SetMonedaLocal(bool on);
  // The reference-factor option: unticks "Activar Monedas" and keeps it
  // disabled while ticked.
  bool FactorReferencia() const { return factor_referencia_; }
  void SetFactorReferencia(bool on);
  bool ActivarMonedasEnabled() const { return currency_group_enabled_ && !factor_referencia_ && !monedas_locked_; }
  // A currency preset by the caller: ticked and locked.
  void LockActivarMonedas();
  bool FechaHastaVisible() const { return fecha_hasta_visible_; }
  // After the filter closes: the per-document options follow its
  // "Detallar cada transacción".
  void AlignWithFilter(bool each_document);
  // "Condiciones": 0 Contado, 1 Crédito, 2 Ambas, 3 "Cortes Z" (when offered).
  bool CortesZOffered() const;
  void ChooseCondicion(int index);
  int Condicion() const { return condicion_; }

  // Mode 4: the format chosen.
  void ChooseFormat(int index);
  int Format() const { return format_; }
  // "Condiciones" is enabled only for "<Por Defecto>" and "Isla de
  // Margarita" in mode 4.
  bool CondicionesEnabled() const;
  // The report code to run: mode 4 by format (4, 13, 15; -1 a stored
  // format, printed by the program), mode 8 code 14, else the mode; + 90
  // with the fiscal box ticked.
  int ReportCode() const;

 private:
  TSalesOptionState& At(TSalesOption option) { return options_[static_cast<int>(option)]; }
  void Show(TSalesOption option, const std::string& caption = {});
  void Lock(TSalesOption option, bool locked);

  TSalesLauncherContext c_;
  std::array<TSalesOptionState, kSalesOptions> options_{};
  std::array<bool, kSalesKinds> kinds_shown_{};
  std::array<bool, kSalesKinds> kinds_checked_{};
  bool currency_group_enabled_ = true;
  bool activar_monedas_ = false;
  bool moneda_local_ = false;
  bool factor_referencia_ = false;
  bool monedas_locked_ = false;
  bool fecha_hasta_visible_ = true;
  int condicion_ = 2;
  int format_ = kLibroPorDefecto;
};
