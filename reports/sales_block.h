// FillSalesBlock: what the sales launcher writes into the report block
// after the common part, from snapshots of its window and of its filter
// (no display needed). The library reads the kinds, statuses, options and
// filters from these fields; several are digit strings whose positions are
// fixed ("p1".."p30" of Dll_StatusOperaciones).
#pragma once

#include <array>
#include <string>

#include "core/money.h"
#include "reports/runner/report_block.h"
#include "reports/sales_filter_model.h"
#include "reports/sales_launcher_model.h"

// The filter as the block needs it.
struct TSalesFilterSnapshot {
  struct TRow {
    bool Visible = false;
    std::string Label;  // the row's caption as shown
    std::string Text;   // the edit's text
  };
  std::array<TRow, kSalesFilterRows> Rows{};
  std::string KeyAutorizado, KeyDeposito, KeyUsuario, KeyTarjetas, KeyCentro;
  int Group = 1;  // the ticked grouping tag, 0 when none is
  std::string GroupCaption;
  bool SubtotalsChecked = false, SubtotalsEnabled = false;
  int Criterion = 0;
  bool SeriesVisible = false, SeriesEnabled = true;
  int SeriesIndex = 0;
  std::string SeriesText;
  bool ClasificacionActive = false;  // "Activar clasificación" ticked
  std::string ClasificacionText;
  int ClasificacionCode = 0;  // FCL_CODIGO, 0 when none is chosen

  const TRow& Row(TSalesFilterRow row) const { return Rows[static_cast<std::size_t>(row)]; }
  TRow& Row(TSalesFilterRow row) { return Rows[static_cast<std::size_t>(row)]; }
};

// The launcher window as the block needs it.
struct TSalesLauncherSnapshot {
  int Mode = 0;
  std::string Desde, Hasta;  // "Fecha Desde :", "Fecha Hasta :"
  // The kinds' captions and ticks, in TSalesKind order.
  std::array<std::string, kSalesKinds> KindCaptions{};
  std::array<bool, kSalesKinds> KindChecked{};
  std::array<TSalesOptionState, kSalesOptions> Options{};
  int Condicion = 2;
  // "Tránsito", "Procesadas", "Pendientes", "Anuladas".
  std::array<bool, 4> StatusChecked{}, StatusEnabled{};
  // "P&roductos", "S&ervicios", "&Compuestos", "&Ensamblados".
  std::array<bool, 4> ProductKinds{};
  bool CurrencyVisible = false, ActivarMonedas = false, MonedaLocal = false;
  int CurrencyCode = 0;
  std::string CurrencyText;
  bool FactorReferencia = false, DetallarFactor = false;
  std::string Station;
  bool UserBoxVisible = false;
  std::string UserLabel = "Usuario :", UserText, ActualKeyUsuario;
  bool GrupoUsuario = false;
  bool HoursVisible = false;
  std::string HoraInicio, HalfInicio, HoraFinal, HalfFinal;
  bool SeriesVisible = false;
  int SeriesIndex = 0;
  std::string SeriesText;
  int Impuesto = 0;  // "Impuestos": 0 tax 1, 1 tax 2
  bool IncluirBaseReducida = false, IncludeSucursal = false, Ampliar = false;
  int IdentFiscalIndex = 0;  // "Identificacion Fiscal"
  std::string IdentFiscalText;
  std::string DocumentoText;
  int KeyDocumento = 0;
  Currency TotalIVAVentas;  // the last stored-format book's VAT total
  bool ProductCosts = true;  // the product browser offers its costs item
  std::string TitleCode, TitleDescripcion;  // the product dictionary's titles

  const TSalesOptionState& Option(TSalesOption option) const { return Options[static_cast<std::size_t>(option)]; }
};

// The launcher's own user box (the daily report's).
struct TLauncherUserBox {
  bool Visible = false;
  std::string Label = "Usuario :", Text, ActualKeyUsuario;
};
// The user restriction both the sales and the purchase launcher write:
// in the daily report from the launcher's user box, else from the
// filter's; a logged-in user whose box is hidden restricts to himself.
void WriteUserRestriction(TReportBlock& block, bool daily, const TLauncherUserBox& box,
                          const TSalesFilterSnapshot& filter);

// The sales set of the common part (fiscal captions, special taxpayer,
// price names, cost kind).
TCommonFields SalesCommonFields(const std::string& title);

// Writes the launcher's fields into `block` in their order, the dates
// included (after the daily close's rules: an empty "from" is the period
// start; without the fiscal box "to" = "from", with it an empty "to" is
// the period end). Returns the dates written, for the window's boxes.
std::pair<std::string, std::string> FillSalesBlock(TReportBlock& block, const TSalesLauncherSnapshot& launcher,
                                                   const TSalesFilterSnapshot& filter);
