/*
 * Copies two snapshots, one of the launcher window and one of its filter, into the fields of a
 * report block, turning ticks into '0' and '1' characters and numbers into text. FillSalesBlock
 * drives the work: captions first, then the user restriction, the dates, the filter values and the
 * digit strings, and it hands back the dates it settled on. WriteUserRestriction fills the three
 * user fields for it. Apart from the settings that Settings() returns, the input comes in through
 * the parameters, so the outcome depends on what the snapshots held when they were taken.
 */
#include "reports/sales_block.h"

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

using namespace dll_block;
using O = TSalesOption;
using K = TSalesKind;
using R = TSalesFilterRow;

char Bit(bool on) { return on ? '1' : '0'; }

}  // namespace

void WriteUserRestriction(TReportBlock& b, bool daily, const TLauncherUserBox& box, const TSalesFilterSnapshot& f) {
  const TKelvoSettings& s = Settings();
  const auto caption = [&b](std::size_t field, bool visible, const std::string& text) {
    b.SetText(field, visible ? text : std::string());
  };
  // Emptied first because the filter branch below writes a code only when its row has text;
  // without this the block would keep a code from an earlier fill.
  b.SetText(Dll_FilterCodeMarca, "");
  const bool logged_in = !s.ActiveUser.empty();
  const TSalesFilterSnapshot::TRow& user = f.Row(R::Usuario);
  // Which box counts as hidden depends on the report: the launcher's in the daily one, the
  // filter's row otherwise. With nobody logged in a hidden box imposes nothing, and the branches
  // below write whatever that box holds.
  if (logged_in && !(daily ? box.Visible : user.Visible)) {
    b.SetText(Dll_TitleActivo, box.Label);
    b.SetText(Dll_FiltroActivo, s.ActiveUserName);
    b.SetText(Dll_FilterCodeMarca, s.ActiveUser);
  } else if (daily) {
    caption(Dll_TitleActivo, box.Visible, box.Label);
    b.SetText(Dll_FilterCodeMarca, box.ActualKeyUsuario);
    b.SetText(Dll_FiltroActivo, box.Text);
  } else {
    // The key counts only together with a text, so a key still held beside an emptied edit doesn't
    // restrict the report. The daily branch above writes its key without this test.
    if (!user.Text.empty()) b.SetText(Dll_FilterCodeMarca, f.KeyUsuario);
    caption(Dll_TitleActivo, user.Visible, user.Label);
    b.SetText(Dll_FiltroActivo, user.Text);
  }
}

TCommonFields SalesCommonFields(const std::string& title) {
  TCommonFields fields;
  fields.Title = title;
  fields.SpecialTaxpayer = true;
  fields.PriceNames = true;
  fields.CostKind = true;
  return fields;
}

// The order of the writes matters where a field is written twice, as Dll_FechaVencimiento is: the
// later value is the one meant to stay. Captions of hidden rows are written as empty text, so
// nothing from an earlier fill remains in them.
std::pair<std::string, std::string> FillSalesBlock(TReportBlock& b, const TSalesLauncherSnapshot& l,
                                                   const TSalesFilterSnapshot& f) {
  const TKelvoSettings& s = Settings();
  const auto on = [&l](O option) { return l.Option(option).Checked; };
  const auto kind = [&l](K k) { return static_cast<std::size_t>(k); };
  // A caption field: emptied, then the caption when its control shows.
  const auto caption = [&b](std::size_t field, bool visible, const std::string& text) {
    b.SetText(field, visible ? text : std::string());
  };
  const auto row_caption = [&f, &caption](std::size_t field, R row) {
    caption(field, f.Row(row).Visible, f.Row(row).Label);
  };

  b.SetText(Dll_TitleCode, l.TitleCode);
  b.SetText(Dll_TitleDescripcion, l.TitleDescripcion);
  {
    std::string titles;
    // One caption for each listed kind, ticked or not, cut to 35 bytes and followed by a tab, the
    // last one included. Orders stand before BatchInvoices here but come last in the digits
    // further down, so the two lists can't be matched by position.
    for (const K k : {K::Invoices, K::Returns, K::Layaways, K::Quotes, K::Orders, K::BatchInvoices, K::DeliveryNotes})
      titles += l.KindCaptions[kind(k)].substr(0, 35) + '\t';
    b.SetText(Dll_TitleProveedor, titles);
  }
  row_caption(Dll_TitleCategoria, R::Categoria);
  row_caption(Dll_ConfigOferta, R::Inventario);
  row_caption(Dll_TitleCliente, R::Cliente);
  caption(Dll_TitleMoneda, l.CurrencyVisible, "Monedas :");
  row_caption(Dll_TitleVendedor, R::Vendedor);
  row_caption(Dll_TitleDeposito, R::Deposito);
  row_caption(Dll_TitleTarjeta, R::Tarjetas);
  row_caption(Dll_FechaVencimiento, R::Proveedor);
  // The hours share the field with the supplier caption written just above and must come after it
  // to win. With "08:00", "AM", "05:00" and "PM" the field becomes "@08:00AM-05:00PM".
  if (l.HoursVisible) {
    b.SetText(Dll_FechaVencimiento,
              "@" + l.HoraInicio + l.HalfInicio + "-" + l.HoraFinal + l.HalfFinal);
  }
  row_caption(Dll_TitleMarca, R::Zonas);
  row_caption(Dll_TitleUnidad, R::Autorizado);

  // The user filter, and the daily close's dates.
  std::string desde = l.Desde, hasta = l.Hasta;
  WriteUserRestriction(b, l.Mode == 2, {l.UserBoxVisible, l.UserLabel, l.UserText, l.ActualKeyUsuario}, f);
  if (l.Mode == 2) {
    // The start is settled before the end because the end may copy it. With both dates empty and
    // Fiscal unticked, the two become FechaInitPeriodo; a given end date is dropped in that case,
    // since the report then covers a single day.
    if (desde.empty()) desde = s.FechaInitPeriodo;
    if (!on(O::Fiscal)) {
      hasta = desde;
    } else if (hasta.empty()) {
      hasta = s.FechaFinPeriodo;
    }
  }
  b.SetText(Dll_FiltroDesde, desde);
  b.SetText(Dll_FiltroHasta, hasta);

  b.SetText(Dll_FilterCategoria, f.Row(R::Categoria).Text);
  b.SetText(Dll_FilterCliente, f.Row(R::Cliente).Text);
  b.SetText(Dll_FilterProveedor, f.Row(R::Proveedor).Text);
  b.SetText(Dll_FilterMarca, f.Row(R::Zonas).Text);
  b.SetText(Dll_FilterVendedor, f.Row(R::Vendedor).Text);
  b.SetText(Dll_FilterUnidad, f.Row(R::Autorizado).Text);
  b.SetText(Dll_FilterCodeUnidad, f.KeyAutorizado);
  b.SetText(Dll_FilterDepositoCode, f.KeyDeposito);
  b.SetText(Dll_FilterDepositoName, f.Row(R::Deposito).Text);
  b.SetText(Dll_FilterTarjetas, f.Row(R::Tarjetas).Text);
  b.SetText(Dll_Puesto, f.Row(R::CentroCosto).Text);
  b.SetText(Dll_Field0, f.KeyCentro);
  b.SetText(Dll_Field1, l.Mode == 2 ? AnsiUpperCase(l.Station) : std::string());
  b.SetText(Dll_Field2, s.AbreNDClientes);
  b.SetText(Dll_Field3, s.AbreNCClientes);
  b.SetText(Dll_Field4, s.NameNDClientes);
  b.SetText(Dll_Field5, s.NameNCClientes);
  b.SetText(Dll_Field6, std::to_string(s.TipoCalculoUtilidad));
  // As with the user code, a card key is passed on only while the row shows a text.
  b.SetText(Dll_FilterCodeTarjetas, f.Row(R::Tarjetas).Text.empty() ? std::string() : f.KeyTarjetas);
  b.SetText(Dll_PreciosIncluidos, f.Row(R::Inventario).Text);
  b.SetFlag(Dll_IncludeCosto, l.ProductCosts && on(O::Costs));
  // Item detail is tested as well because the launcher model disables the serial and part boxes
  // when it is unticked but leaves their own ticks standing.
  b.SetFlag(Dll_IncludeSeriales, on(O::ItemDetail) && on(O::Serials));
  b.SetFlag(Dll_IncludePartes, on(O::ItemDetail) && on(O::Parts));
  b.SetFlag(Dll_IncludeExistencia, on(O::Stock));
  b.SetFlag(Dll_IncludeTallas, l.GrupoUsuario);
  b.SetText(Dll_TitleField2, CurrToStr(l.TotalIVAVentas));
  b.SetText(Dll_FiltroClasifica, std::to_string(f.Group));
  // Group 0 means no grouping is ticked; the caption field is then left as it was.
  if (f.Group != 0) b.SetText(Dll_TitleClasifica, f.GroupCaption);
  b.SetFlag(Dll_IncludeLotes, l.DetallarFactor);
  if (l.CurrencyVisible && l.ActivarMonedas) {
    b.SetInteger(Dll_FilterCodeMoneda, l.CurrencyCode);
    b.SetText(Dll_FilterMoneda, l.CurrencyText);
    b.SetFlag(Dll_SinExistencia, l.MonedaLocal);
  } else {
    b.SetInteger(Dll_FilterCodeMoneda, 0);
    b.SetText(Dll_FilterMoneda, "");
  }
  // The launcher's series goes before the filter's. Index 0 is the entry for no series, so a
  // position above 0 is needed before a text counts.
  if (l.SeriesVisible && l.SeriesIndex > 0) {
    b.SetText(Dll_TitleField1, l.SeriesText);
  } else if (f.SeriesVisible && f.SeriesEnabled && f.SeriesIndex > 0) {
    b.SetText(Dll_TitleField1, f.SeriesText);
  } else {
    b.SetText(Dll_TitleField1, "");
  }

  // The kinds: captions of the ticked ones joined by blanks, and a digit each.
  {
    std::string names, digits;
    bool first = true;
    for (const K k : {K::Invoices, K::Returns, K::Layaways, K::Quotes, K::BatchInvoices, K::DeliveryNotes, K::Orders}) {
      const bool ticked = l.KindChecked[kind(k)];
      // The blank goes in before every kind but the first, even when the kind is unticked, so the
      // place of a name can still be told. With only Invoices and Orders ticked, the names are the
      // two captions with six blanks between them and the digits are "1000001".
      if (!first) names += ' ';
      first = false;
      if (ticked) names += l.KindCaptions[kind(k)];
      digits += Bit(ticked);
    }
    b.SetText(Dll_NameOferta, names);
    b.SetText(Dll_Operaciones, digits);
  }

  const auto n = [](int value) { return std::to_string(value); };
  const auto bit = [](bool value) { return std::string(1, Bit(value)); };
  // Each entry must give exactly one character, since a reader finds a value by its position.
  // Entries 1, 5 and 7 are numbers, so a value of 10 or more, or a negative one, would shift all
  // that follow. An entry left out still compiles: the array is filled up with empty strings and
  // the text gets shorter.
  const std::string positions[30] = {
      n(l.Condicion),                                      // 1
      bit(f.SubtotalsChecked && f.SubtotalsEnabled),       // 2
      bit(on(O::Freight)),                                 // 3
      bit(on(O::ItemDetail)),                              // 4
      n(f.Criterion),                                      // 5
      bit(on(O::Stock) && l.Option(O::Stock).Enabled),     // 6
      n(l.Impuesto),                                       // 7
      bit(l.ProductKinds[0]),                              // 8
      bit(l.ProductKinds[1]),                              // 9
      bit(l.ProductKinds[2]),                              // 10
      bit(on(O::PartialDiscounts)),                        // 11
      bit(on(O::Discounts)),                               // 12
      bit(on(O::CustomerName) && f.Group == 1),            // 13
      "0",                                                 // 14
      bit(on(O::PaymentForm)),                             // 15
      bit(on(O::DueDate)),                                 // 16
      bit(l.IncluirBaseReducida),                          // 17
      bit(on(O::DaySales)),                                // 18
      bit(on(O::ProductsSold)),                            // 19
      bit(on(O::Deposits)),                                // 20
      bit(l.IncludeSucursal),                              // 21
      bit(l.Mode >= 0 && l.Mode <= 3),                     // 22
      bit(l.ProductKinds[3]),                              // 23
      bit(on(O::OtherPayments)),                           // 24
      bit(l.Ampliar),                                      // 25
      bit(on(O::ToDeliver)),                               // 26
      "0",                                                 // 27
      "0",                                                 // 28
      bit(on(O::Categories)),                              // 29
      bit(l.FactorReferencia)};                            // 30
  std::string status;
  // With Condicion 2, subtotals off and freight ticked, the text begins "201".
  for (const std::string& position : positions) status += position;
  b.SetText(Dll_StatusOperaciones, status);

  // An empty text selects 20 whatever the index says; otherwise the cast keeps the low eight bits
  // of the index.
  b.SetByte(Dll_IndexName, static_cast<uint8_t>(l.IdentFiscalText.empty() ? 20 : l.IdentFiscalIndex));
  // Tránsito, Pendientes, Procesadas, Anuladas.
  std::string orden;
  // The snapshot holds Procesadas before Pendientes, so the middle two are swapped here. Ticks {1,
  // 1, 0, 0}, all enabled, give "1010"; a ticked but disabled status counts as 0.
  for (const int i : {0, 2, 1, 3}) orden += Bit(l.StatusChecked[static_cast<std::size_t>(i)] &&
                                                 l.StatusEnabled[static_cast<std::size_t>(i)]);
  b.SetText(Dll_FiltroOrden, orden);
  b.SetText(Dll_DocumentoOrigen, l.DocumentoText);
  // No document chosen: nothing, so no report looks for key 0.
  b.SetText(Dll_Documento, l.KeyDocumento > 0 ? std::to_string(l.KeyDocumento) : std::string());
  // Both fields are cleared first, since they are filled only when the row shows, its switch is on
  // and a code other than 0 is chosen.
  b.SetText(Dll_Clasificacion, "");
  b.SetInteger(Dll_CodeClasificacion, 0);
  if (f.Row(R::Clasificacion).Visible && f.ClasificacionActive && f.ClasificacionCode != 0) {
    b.SetText(Dll_Clasificacion, f.ClasificacionText);
    b.SetInteger(Dll_CodeClasificacion, f.ClasificacionCode);
  }
  return {desde, hasta};
}
