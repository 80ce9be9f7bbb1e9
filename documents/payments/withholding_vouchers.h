// The withholding vouchers of one document being paid ("Retenciones"),
// without widgets: the ten voucher entries, the pages that show them, the
// entry panel of the active page and the page commands ("&Nueva",
// "&Borrar", "&Anular", a page change, "Aceptar").
//
// Invariants:
//  1. Page i shows entry i; there are 1 to 10 pages (a clerk adds at most
//     9, the application of generated candidates fills up to 10).
//  2. A page is stored (SaveRetencion) before the clerk leaves it; a total
//     below 0 is refused and nothing changes.
//  3. Amounts are rounded to the amount decimals as the program rounds them
//     (TruncDecimalAllow with rounding); percentages and bases stay exact.
//  4. Nothing here writes a table: the preview number is only read.
//
// Also here: the amount-or-percentage rule of the discount and withholding
// amount field, and the paid amount without the tax it contains, which the
// discount dialog uses as its base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"

// One withholding voucher. Empty while RRetencion is 0; its net amount is
// RRetencion − RRetencionSustraendo.
struct RegistroRetencion {
  static constexpr int kDetailLines = 21;
  static constexpr std::size_t kDetailLength = 100;  // characters of a line

  bool RLoadFromFileCXC = false;  // numbered from the type's receivable counter
  bool RLoadFromFileCXP = false;  // numbered from the type's payable counter
  int32_t RAutoIncRetencion = 0;  // the type's code; a random number above 100 when typed by hand
  std::string RNumeroRetencion;
  int32_t RCodClasReten = 0;
  std::array<std::string, kDetailLines> RDetReten;
  std::string RDescripClasReten;
  bool RRetencionPorc = false;
  Currency RRetencionBase, RRetencion, RRetencionMontoPorc, RRetencionSustraendo;
  std::string RRetencionReferencia, RRetencionCtaVenta, RRetencionCtaCompra;
  bool MarkAll = false;
  bool RManopla = false;  // the number was open for typing

  Currency Neto() const { return RRetencion - RRetencionSustraendo; }
};

// What leaving the amount field does with the typed `text` (an amount, or a
// percentage when it holds "%") over `base`.
struct TMontoDcto {
  bool Converted = false;  // false: the text did not convert, the field stays as typed
  bool KeepFocus = false;  // the amount was changed back: the field keeps the focus
  bool EsPorcentaje = false;
  Currency MontoPorcentaje;
  Currency Monto;
};
// An amount above `base` (at the amount decimals) becomes the base; a
// percentage from 0 to 100 becomes base × percentage / 100 rounded to the
// amount decimals; any other percentage becomes 0.
TMontoDcto MontoDctoExit(std::string_view text, Currency base);

// The paid amount without the tax it contains: `monto_cancelado` /
// (1 + `impuesto` / 100) when the tax is above 0 (four decimals).
Currency RealMontoCancelado(Currency monto_cancelado, Currency impuesto);

// The entry panel of the active page.
struct TPanelRetencion {
  Currency Base, Monto, Sustraendo;
  std::string Numero;          // Edit_DocRetencion
  bool NumeroEnabled = false;  // the number is open for typing
  std::string ClasificacionTexto;
  int32_t CodigoClasif = 0;
  std::vector<std::string> Memo;  // the detail memo's lines
  bool CheckAll = false;          // "Asignarla a todas las transacciones"
  bool EsPorcentaje = false;
  Currency MontoPorcentaje;

  Currency Total() const { return Monto - Sustraendo; }
};

class WithholdingVoucherSet {
 public:
  static constexpr int kEntries = 10;
  static constexpr int kMaxPaginasManuales = 9;

  std::array<RegistroRetencion, kEntries> SourceArray;
  std::vector<std::string> Pages{"Retención 1"};  // the pages' captions
  int ActivePage = 0;
  bool TabsVisible = false;
  TPanelRetencion Panel;
  Currency BasePrincipal;  // the base of a new page

  bool NuevaEnabled = false, BorrarEnabled = false, AnularEnabled = false;
  std::string TotalRetText;  // EditTotalRet
  bool FocusNumero = false;  // the last page shown put the focus on the number

  // The company's supplier-voucher counter, only read (the preview number).
  std::function<int32_t()> BuscarNumeroRetencion;
  // The name of classification `code` while the look-up table holds it.
  std::function<std::optional<std::string>(int32_t code)> NombreClasificacion;
  // The random source of a typed voucher's key (RandomAllow by default).
  std::function<int32_t()> RandomKey;

  int PageCount() const { return static_cast<int>(Pages.size()); }
  RegistroRetencion& ActiveEntry() { return SourceArray[static_cast<std::size_t>(ActivePage)]; }

  // Stores the panel into the active page's entry; false (system message 56)
  // when the total is below 0.
  bool SaveRetencion();
  // Moves to `page` after storing the active one; false when refused.
  bool CambiarPagina(int page);
  // "&Nueva". False when the page was not stored.
  bool Nueva();
  // "&Borrar": drops the active page (never page 0) and its entry.
  void Borrar();
  // "&Anular": one page, every entry cleared.
  void AnularRetenciones();
  // Shows the active page's entry in the panel.
  void ActivarPaginaRetencion();
  // The first set-up: a page for every later entry that holds a voucher.
  void InicializarPaginaRetencion();
  // The sum of the net amounts; fills TotalRetText and enables "&Anular"
  // when above 0.
  Currency TotalEnRetenciones();
  // Leaving the amount field with `text`; true when the field keeps the focus.
  bool MontoExit(std::string_view text);
  // Clears the ten entries and drops every page but the first.
  void ClearEntries();
  // Adds the page "Retención " + (count + 1) and shows the tabs.
  void AddPage();
  // The preview number of page `page`.
  std::string PreviewNumber(int page) const;
};
