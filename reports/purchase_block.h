// FillPurchaseBlock: what the purchase launcher writes into the report
// block after the common part, from snapshots of its window and of the
// shared sales-and-purchase filter (no display needed).
#pragma once

#include <array>
#include <string>

#include "core/money.h"
#include "reports/runner/report_block.h"
#include "reports/sales_block.h"

// The purchase kinds, in the order of their captions in Dll_TitleProveedor.
enum class TPurchaseKind { Orders, Purchases, DeliveryNotes, Returns, ServiceOrders };
inline constexpr int kPurchaseKinds = 5;

// The launcher window as the block needs it.
struct TPurchaseLauncherSnapshot {
  int Mode = 0;
  std::string Desde, Hasta;
  std::array<std::string, kPurchaseKinds> KindCaptions{};
  std::array<bool, kPurchaseKinds> KindChecked{};
  int Condicion = 2;  // 0 Contado, 1 Crédito, 2 Ambas
  // "Tránsito", "Procesadas", "Pendientes", "Anuladas".
  std::array<bool, 4> StatusChecked{}, StatusEnabled{};
  bool Fletes = false, DetallarItems = false, Costos = false, Seriales = false;
  bool Existencias = false, ExistenciasEnabled = true, NameProveedor = false;
  bool DescuentoParcial = false, OtrosPagos = false, Retenciones = true;
  bool CurrencyVisible = false, ActivarMonedas = false, MonedaLocal = false;
  int CurrencyCode = 0;
  std::string CurrencyText;
  bool FactorReferencia = false, DetallarFactor = false;
  TLauncherUserBox User;
  int Impuesto = 0, Orientacion = 0;
  bool IncluirBaseReducida = false;
  int IdentFiscalIndex = 0;
  std::string IdentFiscalText;  // the chosen item's text
  std::string DocumentoText, KeyDocumento;
  Currency TotalIVACompras;
  bool ProductCosts = true;  // the product browser offers its cost detail
  std::string TitleCode, TitleDescripcion;
  // The supplier browser's titles: FP_CODIGO, FP_DESCRIPCION, FP_TELEFONO,
  // FP_EMAIL, then FI_CODIGO and FI_DESCRIPCION.
  std::array<std::string, 6> SupplierTitles{};
};

// The purchase set of the common part.
TCommonFields PurchaseCommonFields(const std::string& title);

// Writes the launcher's fields into `block` in their order. Returns the
// dates written (the daily report covers one day).
std::pair<std::string, std::string> FillPurchaseBlock(TReportBlock& block, const TPurchaseLauncherSnapshot& launcher,
                                                      const TSalesFilterSnapshot& filter);
