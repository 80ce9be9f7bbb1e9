/*
 * Packs a purchase launcher's state and the shared filter's state into the numbered fields of a
 * report block. FillPurchaseBlock writes the captions first, then the filter values and dates, and
 * last several strings in which each character or word is found by its place. Order and length
 * therefore carry meaning: a choice that is off still writes its "0" or blank, so that what
 * follows does not shift. PurchaseCommonFields prepares the switches for the common part, which is
 * written separately. The dates go back to the caller because the daily report may change them.
 */
#include "reports/purchase_block.h"

#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

using namespace dll_block;
using K = TPurchaseKind;
using R = TSalesFilterRow;

std::string Bit(bool on) { return on ? "1" : "0"; }
std::size_t At(K kind) { return static_cast<std::size_t>(kind); }

}  // namespace

TCommonFields PurchaseCommonFields(const std::string& title) {
  TCommonFields fields;
  fields.Title = title;
  fields.SpecialTaxpayer = true;
  fields.FreightOnPurchases = true;
  fields.PriceNames = true;
  return fields;
}

std::pair<std::string, std::string> FillPurchaseBlock(TReportBlock& b, const TPurchaseLauncherSnapshot& l,
                                                      const TSalesFilterSnapshot& f) {
  const TKelvoSettings& s = Settings();
  // A hidden row writes an empty caption instead of skipping the field. The field names do not
  // follow the rows: Proveedor's caption goes to Dll_FechaVencimiento and Zonas' to
  // Dll_TitleMarca, so check both sides before moving one.
  const auto row_caption = [&b, &f](std::size_t field, R row) {
    b.SetText(field, f.Row(row).Visible ? f.Row(row).Label : std::string());
  };
  b.SetText(Dll_TitleCode, l.TitleCode);
  b.SetText(Dll_TitleDescripcion, l.TitleDescripcion);
  {
    std::string titles;
    // Enum order, each caption cut to 35 bytes and closed by a tab, the last one too. An empty
    // caption still leaves its tab, so there are five in all.
    for (const K k : {K::Orders, K::Purchases, K::DeliveryNotes, K::Returns, K::ServiceOrders})
      titles += l.KindCaptions[At(k)].substr(0, 35) + '\t';
    b.SetText(Dll_TitleProveedor, titles);
  }
  row_caption(Dll_TitleCategoria, R::Categoria);
  row_caption(Dll_ConfigOferta, R::Inventario);
  row_caption(Dll_TitleCliente, R::Cliente);
  b.SetText(Dll_TitleMoneda, l.CurrencyVisible ? "Monedas :" : "");
  row_caption(Dll_TitleVendedor, R::Vendedor);
  row_caption(Dll_TitleDeposito, R::Deposito);
  row_caption(Dll_FechaVencimiento, R::Proveedor);
  row_caption(Dll_TitleMarca, R::Zonas);
  row_caption(Dll_TitleUnidad, R::Autorizado);

  std::string desde = l.Desde, hasta = l.Hasta;
  WriteUserRestriction(b, l.Mode == 2, l.User, f);
  // Mode 2 covers one day. An empty start date falls back to FechaInitPeriodo, and the end date is
  // overwritten even when given: 05/03/2021 to 09/03/2021 is written as 05/03/2021 twice.
  if (l.Mode == 2) {
    if (desde.empty()) desde = s.FechaInitPeriodo;
    hasta = desde;
  }

  b.SetText(Dll_FilterCategoria, f.Row(R::Categoria).Text);
  b.SetText(Dll_FilterCliente, f.Row(R::Cliente).Text);
  b.SetText(Dll_FilterProveedor, f.Row(R::Proveedor).Text);
  b.SetText(Dll_FilterMarca, f.Row(R::Zonas).Text);
  b.SetText(Dll_FilterVendedor, f.Row(R::Vendedor).Text);
  b.SetText(Dll_FilterUnidad, f.Row(R::Autorizado).Text);
  b.SetText(Dll_FilterCodeUnidad, f.KeyAutorizado);
  b.SetText(Dll_FilterDepositoCode, f.KeyDeposito);
  b.SetText(Dll_FilterDepositoName, f.Row(R::Deposito).Text);
  b.SetText(Dll_PreciosIncluidos, f.Row(R::Inventario).Text);
  // The model hides the cost box without unticking it, so the tick alone is not enough here.
  b.SetFlag(Dll_IncludeCosto, l.ProductCosts && l.Costos);
  b.SetFlag(Dll_IncludeSeriales, l.DetallarItems && l.Seriales);
  b.SetFlag(Dll_IncludePartes, false);
  b.SetText(Dll_FiltroDesde, desde);
  b.SetText(Dll_FiltroHasta, hasta);
  b.SetFlag(Dll_IncludeExistencia, l.Existencias);
  b.SetFlag(Dll_IncludeTallas, false);
  b.SetFlag(Dll_IncludeVencimiento, false);
  // Group 0 means no grouping: the caption is emptied, while the next field still gets "0".
  b.SetText(Dll_TitleClasifica, f.Group != 0 ? f.GroupCaption : std::string());
  b.SetText(Dll_FiltroClasifica, std::to_string(f.Group));
  b.SetFlag(Dll_IncludeLotes, l.DetallarFactor);
  if (l.CurrencyVisible && l.ActivarMonedas) {
    b.SetInteger(Dll_FilterCodeMoneda, l.CurrencyCode);
    b.SetText(Dll_FilterMoneda, l.CurrencyText);
    b.SetFlag(Dll_SinExistencia, l.MonedaLocal);
  } else {
    b.SetInteger(Dll_FilterCodeMoneda, 0);
    b.SetText(Dll_FilterMoneda, "");
  }
  {
    // An unticked kind leaves its place empty; the blanks stay.
    std::string names;
    bool first = true;
    // Five places parted by four blanks. With only "Compras" and "Devoluciones" ticked the text is
    // " Compras  Devoluciones ", with a blank at each end and two in the middle.
    for (const K k : {K::Orders, K::Purchases, K::DeliveryNotes, K::Returns, K::ServiceOrders}) {
      if (!first) names += ' ';
      first = false;
      if (l.KindChecked[At(k)]) names += l.KindCaptions[At(k)];
    }
    b.SetText(Dll_NameOferta, names);
    std::string digits;
    // This order differs from that of the names above: Returns comes second and Purchases fourth.
    // With only those two ticked the result is "01010".
    for (const K k : {K::Orders, K::Returns, K::DeliveryNotes, K::Purchases, K::ServiceOrders})
      digits += Bit(l.KindChecked[At(k)]);
    b.SetText(Dll_Operaciones, digits);
  }
  // A group without a selection still writes one character: its default.
  const auto index = [](int value, int fallback) { return std::to_string(value < 0 ? fallback : value); };
  // The string has 15 characters as long as each index has a single digit; an index of 10 would
  // push every later piece one place on. Some ticks count only under a condition: the supplier's
  // name needs group 1, and withholdings are "0" in mode 4.
  const std::string pieces[15] = {
      index(l.Condicion, 2),                              // 1
      Bit(f.SubtotalsChecked && f.SubtotalsEnabled),      // 2
      Bit(l.Fletes),                                      // 3
      Bit(l.DetallarItems),                               // 4
      index(f.Criterion, 0),                              // 5
      Bit(l.Existencias && l.ExistenciasEnabled),         // 6
      index(l.Impuesto, 0),                               // 7
      Bit(l.NameProveedor && f.Group == 1),               // 8
      index(l.Orientacion, 0),                            // 9
      Bit(l.CurrencyVisible),                             // 10
      Bit(l.IncluirBaseReducida),                         // 11
      Bit(l.DescuentoParcial),                            // 12
      Bit(l.Mode != 4 && l.Retenciones),                  // 13
      Bit(l.FactorReferencia),                            // 14
      Bit(l.OtrosPagos)};                                 // 15
  std::string status;
  for (const std::string& piece : pieces) status += piece;
  b.SetText(Dll_StatusOperaciones, status);
  // 20 marks an empty identification title. The lower bound of 0 keeps an index of -1 from turning
  // into 255 in the cast to a byte.
  b.SetByte(Dll_IndexName, static_cast<uint8_t>(l.IdentFiscalText.empty() ? 20 : std::max(0, l.IdentFiscalIndex)));
  std::string orden;
  // Written as Tránsito, Pendientes, Procesadas, Anuladas, so the middle two swap places against
  // the snapshot. Only Procesadas ticked and enabled gives "0010".
  for (const int i : {0, 2, 1, 3})
    orden += Bit(l.StatusChecked[static_cast<std::size_t>(i)] && l.StatusEnabled[static_cast<std::size_t>(i)]);
  b.SetText(Dll_FiltroOrden, orden);
  b.SetText(Dll_DocumentoOrigen, l.DocumentoText);
  b.SetText(Dll_Documento, l.KeyDocumento);
  // Both fields are emptied first, so a hidden, inactive or zero classification is still written
  // as none.
  b.SetText(Dll_Clasificacion, "");
  b.SetInteger(Dll_CodeClasificacion, 0);
  if (f.Row(R::Clasificacion).Visible && f.ClasificacionActive && f.ClasificacionCode != 0) {
    b.SetText(Dll_Clasificacion, f.ClasificacionText);
    b.SetInteger(Dll_CodeClasificacion, f.ClasificacionCode);
  }
  b.SetText(Dll_Puesto, f.Row(R::CentroCosto).Text);
  b.SetText(Dll_Field0, f.KeyCentro);
  b.SetText(Dll_Field1, CurrToStr(l.TotalIVACompras));
  const std::size_t titles[6] = {Dll_TitleField1, Dll_TitleField2, Dll_TitleField3,
                                 Dll_TitleField4, Dll_TitleField5, Dll_TitleField6};
  for (std::size_t i = 0; i < 6; ++i) b.SetText(titles[i], l.SupplierTitles[i]);
  b.SetText(Dll_Field4, s.NameNDProveedores);
  b.SetText(Dll_Field5, s.AbreNDProveedores);
  b.SetText(Dll_Field6, s.NameNCProveedores);
  b.SetText(Dll_Field7, s.AbreNCProveedores);
  return {desde, hasta};
}
