// TPurchaseLauncherModel: the purchase report launcher without its window.
// From the mode and a snapshot of what the launcher finds (counters,
// settings, rights, browser titles) it decides the caption, the kinds
// shown and ticked, the groups and option boxes with their captions and
// states, the VAT panel of the book, and answers the interlocks and the
// report code to run.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "reports/purchase_block.h"
#include "reports/sales_launcher_model.h"

// The option boxes, in their stacking order.
enum class TPurchaseOption {
  DetallarItems,
  Costos,
  Fletes,
  Seriales,
  Existencias,
  NameProveedor,
  DescuentoParcial,
  OtrosPagos
};
inline constexpr int kPurchaseOptions = 8;

struct TPurchaseLauncherContext {
  int Mode = 0;
  int NoOrdenCompra = 1, NoOrdenServicio = 1;  // the settings counters
  bool ProductCosts = true, ProductStock = true;  // the product browser's details
  bool HasSerials = false, HasPaymentForms = false;
  bool Monedas = false;  // currencies managed and a local currency set
  bool FactorAplicar = false;  // a reference factor above 0
  bool UserRow = false;  // mode 2: flag 22 of the purchase options and a user logged in
  // Taxes and the book's settings.
  bool Impuesto1 = true, Impuesto2 = false;
  bool FleteSCompras1 = false, FleteSCompras2 = false;
  bool ContribuyenteEsp = false, ModoRetencionCompra = false;
  std::string ModoIva = "0";
  std::string TituloImpuesto1 = "I.V.A.", TituloImpuesto2 = "I.V.A.2.";
  std::string TitleNit = "N.I.T.", TitleRif = "R.I.F.";  // of FP_NIT and FP_RIF
  std::vector<std::string> Formats;  // the stored formats of kind 25
  // Captions from the menu and the settings.
  std::string MenuOrdenesCompra = "Ordenes de &Compra", MenuCompras = "&Compras",
              MenuNotasProveedor = "&Notas de Entrega", MenuDevoluciones = "&Devoluciones",
              MenuOrdenServicio = "Ordenes de &Servicio", MenuProveedores = "&Proveedores",
              MenuCategorias = "De&partamentos";
  std::string NameFleteCompra = "Flete", NameExistencia = "Existencia";
};

class TPurchaseLauncherModel {
 public:
  explicit TPurchaseLauncherModel(TPurchaseLauncherContext context);

  int Mode() const { return c_.Mode; }
  std::string Caption() const;
  int HelpContext() const;

  const TSalesOptionState& Option(TPurchaseOption option) const;
  std::vector<std::string> VisibleOptions() const;
  void SetOption(TPurchaseOption option, bool checked);

  // The kind boxes.
  bool KindsVisible() const { return c_.Mode != 2 && c_.Mode != 4; }
  bool KindShown(TPurchaseKind kind) const { return kinds_shown_[static_cast<std::size_t>(kind)]; }
  bool KindChecked(TPurchaseKind kind) const { return kinds_checked_[static_cast<std::size_t>(kind)]; }
  const std::string& KindCaption(TPurchaseKind kind) const { return kind_captions_[static_cast<std::size_t>(kind)]; }
  void SetKind(TPurchaseKind kind, bool checked);
  // "Marcar Todas" / "Desmarcar Todas": visible boxes only.
  void MarkAll(bool checked);

  bool CondicionesVisible() const { return condiciones_visible_; }
  bool CondicionesEnabled() const { return c_.Mode != 4 || format_ == 0; }
  int Condicion() const { return condicion_; }
  void ChooseCondicion(int index);
  // "Tránsito", "Procesadas", "Pendientes", "Anuladas" (mode 3).
  bool StatusVisible() const { return c_.Mode == 3; }
  bool StatusEnabled(int i) const { return i != 0 || transito_enabled_; }
  bool StatusChecked(int i) const { return status_[static_cast<std::size_t>(i)]; }
  void SetStatus(int i, bool checked);

  bool FechaHastaVisible() const { return c_.Mode != 2; }
  bool DocumentVisible() const { return c_.Mode != 2 && c_.Mode != 4; }
  bool FiltrarVisible() const { return c_.Mode != 2; }
  bool UserVisible() const { return c_.Mode == 2 && c_.UserRow; }

  // Currencies.
  bool CurrencyVisible() const { return c_.Monedas; }
  bool DetallarFactorVisible() const { return c_.Mode == 0 || c_.Mode == 5; }
  bool ReexpresarVisible() const { return (c_.Mode == 0 || c_.Mode == 1) && c_.FactorAplicar; }
  bool ActivarMonedas() const { return activar_monedas_; }
  bool ActivarMonedasEnabled() const { return !reexpresar_ && !monedas_locked_; }
  void SetActivarMonedas(bool on);
  bool MonedaLocalEnabled() const { return activar_monedas_; }
  bool MonedaLocal() const { return moneda_local_ || !activar_monedas_; }
  void SetMonedaLocal(bool on);
  bool Reexpresar() const { return reexpresar_; }
  void SetReexpresar(bool on);
  void LockActivarMonedas();

  // After the filter closes.
  void AlignWithFilter(bool each_document);

  // The VAT panel (mode 4).
  bool VatPanelVisible() const { return vat_panel_; }
  bool ImpuestosVisible() const { return impuestos_visible_; }
  int Impuesto() const { return impuesto_; }
  void ChooseImpuesto(int index);
  std::array<std::string, 2> ImpuestoItems() const;
  bool FiscalesOffered() const { return fiscales_offered_; }
  std::array<std::string, 2> FiscalItems() const { return fiscal_items_; }
  int Fiscal() const { return fiscal_; }
  void ChooseFiscal(int index);
  bool OrientacionVisible() const { return c_.Mode == 4; }
  int Orientacion() const { return orientacion_; }
  void ChooseOrientacion(int index) { orientacion_ = index; }
  // "<Por Defecto>" then the stored formats.
  std::vector<std::string> FormatItems() const;
  void ChooseFormat(int index);
  int Format() const { return format_; }
  bool IncluirBaseReducida() const { return base_reducida_; }
  bool IncludeRetOutRange() const { return c_.Mode == 4 && c_.ContribuyenteEsp && c_.ModoRetencionCompra; }
  // The library code (the mode); -1 a stored format the program prints.
  int ReportCode() const { return c_.Mode == 4 && format_ > 0 ? -1 : c_.Mode; }

  // The window's part of the block's snapshot: kinds, groups and options.
  void Fill(TPurchaseLauncherSnapshot& snapshot) const;

 private:
  TSalesOptionState& At(TPurchaseOption option) { return options_[static_cast<std::size_t>(option)]; }

  TPurchaseLauncherContext c_;
  std::array<TSalesOptionState, kPurchaseOptions> options_{};
  std::array<std::string, kPurchaseKinds> kind_captions_{};
  std::array<bool, kPurchaseKinds> kinds_shown_{}, kinds_checked_{};
  std::array<bool, 4> status_{false, true, false, false};
  bool transito_enabled_ = false;
  bool condiciones_visible_ = true;
  int condicion_ = 2;
  bool activar_monedas_ = false, moneda_local_ = true, reexpresar_ = false, monedas_locked_ = false;
  bool vat_panel_ = false, impuestos_visible_ = false, fiscales_offered_ = false, base_reducida_ = false;
  int impuesto_ = 0, fiscal_ = 0, orientacion_ = 0, format_ = 0;
  std::array<std::string, 2> fiscal_items_{"N.I.T.", "R.I.F."};
  bool retenciones_ = true;
};
