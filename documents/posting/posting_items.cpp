// The item step of a posting: per line, in list order, its serials, its item
// row (a new lot numbered first), the stock step, the supplier and customer
// histories and the lots of a branch document.
#include <cstdlib>
#include <string>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using posting::Left;
using posting::Monto;
using posting::StatusPostea;
using posting::TIndexRestore;
using posting::TRowWriter;
using posting::TTableOpen;

namespace {

// A description that starts with "?" marks a text line. GoUpdateItems skips the serial and stock
// steps for such a line but still writes its item row and calls the history steps.
bool EsLineaDeTexto(const RegItemsProducto& line) { return line.DetalleDescr.str().starts_with("?"); }

// A zero divisor gives zero, so a line with no quantity or no price gets a zero share instead of a
// division error.
Currency SafeDiv(Currency a, Currency b) { return b == Currency() ? Currency() : a / b; }

// Lot number n (n >= 1) zero-padded to LenLotes digits.
std::string LoteNumero(int64_t n) {
  // With LenLotes 6, lot 42 becomes "000042". A number longer than the width is kept whole: 12345
  // at width 3 stays "12345".
  std::string text = std::to_string(n);
  const int width = Settings().LenLotes;
  if (width > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

// The working date plus the current time.
TDateTime FechaConHora(TDateTime emision) {
  // An emission date above zero is returned unchanged, with whatever time it carries; the current
  // time is added only to the system date used in its place.
  return emision > 0 ? emision : posting::FechaSistemaDate() + TimeOf(Now());
}

// The fields of the current serial row by position, its key aside
// (inserting keeps the table's fields where they are).
std::vector<std::pair<int32_t, nuxtor::Variant>> SerialValues(nuxtor::TNUXTORTable& serials) {
  // BASE_AUTOINCREMENT is left out so that a row filled from this list does not take over the key
  // of the row it came from. The positions index Fields(), so the list fits only the table it was
  // read from.
  std::vector<std::pair<int32_t, nuxtor::Variant>> values;
  for (int32_t f = 0; f < serials.FieldCount(); ++f) {
    nuxtor::TField* field = serials.Fields()[f];
    if (field->FieldName() == "BASE_AUTOINCREMENT") continue;
    values.emplace_back(f, field->AsVariant());
  }
  return values;
}

// The fields of a line's cost record that its item row keeps.
RegCostos MoveRecords(const RegItemsProducto& line) {
  // Dereferences NewCostos, so the caller must have checked that the line has a cost record;
  // GoUpdateItems does so before calling UpdateCostosOperacion.
  RegCostos to = CamposDeLinea(*line.NewCostos);
  to.CostoReferencia = line.NewCostos->CostoReferencia;
  to.NumeroDeLote = Left(line.NloteMatriz.str(), 42);
  return to;
}

// The key and status of a lot row a document creates: the product, the
// lot, its random part, kind 3, visible and active.
void WriteLotKeyAndStatus(TRowWriter& w, const RegItemsProducto& line) {
  // NloteMatriz and RandomLote must already be final here. Together with the product code they
  // form the key by which RevisarCreacionDeLotes looks a lot up.
  w.S("FL_CODIGO", line.RealCode.str());
  w.S("FL_LOTE", line.NloteMatriz.str());
  w.I("FL_RANDOM", line.RandomLote);
  w.I("FL_TIPO", 3);
  w.B("FL_VISIBLE", true);
  w.B("FL_STATUS", true);
}

}  // namespace

// ---- Tables.

void PostingRun::OpenItemTables() {
  // Opens what the lines and the kind of operation will need, before the walk. The handles stay in
  // item_tables_, and the conditions overlap, so one table can get several entries: a sale with a
  // transformation asks for SFixed under both headings.
  const std::string& prefix = Settings().PREFIJOINV;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TInventarioFiles& inventario = modules_.InventarioFiles;
  // The cost passes re-cost the lot of a product costed per lot.
  const bool costs = UpdateInv && (TipoOperacion == _Cargos || TipoOperacion == _Compras ||
                                   TipoOperacion == _DevCompras || TipoOperacion == _NEntregaCompras);
  // A branch document needs the lots whatever its lines say, because RevisarCreacionDeLotes may
  // search them for each line.
  bool serials = false, lots = CodeSucursalOrigen > 0 || costs, sales_lots = false;
  for (const TDocumentEntry& entry : ListUpdate) {
    if (!entry.Item) continue;
    // The same conditions give GoUpdateSeriales work to do: a line that uses serials, itself or
    // through its parts, and a list that is not empty.
    serials = serials || ((entry.Item->UsaSeriales || entry.Item->PartesUsanSeriales) && ListSerialesUpdate != nullptr &&
                          !ListSerialesUpdate->empty());
    lots = lots || entry.Item->NewLoteCompras;
    // A new lot on a sales document takes its tax flags from the fixed record, which
    // FillOperacionDeVenta reads only when that table is open.
    sales_lots = sales_lots || (entry.Item->NewLoteCompras && TransaccionesDeVentas.Contains(TipoOperacion));
  }
  auto open = [&](TNUXTORTable& table, const std::string& file) {
    item_tables_.push_back(std::make_unique<TTableOpen>(sistema, table, file));
  };
  if (serials) {
    open(inventario.FS_SERIALES, "Sseriales" + prefix);
    // CopySerial needs the products open for the warranty: FindTiempoGarantia returns 0 when they
    // are not.
    open(inventario.FI_INVENTARIOS, "Sinventario" + prefix);
  }
  if (lots) open(inventario.FL_INVLOTES, "Sinvlote" + prefix);
  if (costs || TieneCompuestos()) open(inventario.FC_COMPUESTOS, "Scompuesto");
  if (TieneCompuestos()) open(modules_.ClientesFiles.FCL_CLASIFICA, "Sclasificacion");
  if (sales_lots || EscribePreciosEditados()) open(sistema.FX_FIXED, "SFixed" + prefix);
  if (EscribePreciosEditados()) open(inventario.FII_OFERTAS, "SInvOferta");
  if (TieneTransformacion()) {  // the outputs' stock, costs and statistics
    open(inventario.FI_INVENTARIOS, "Sinventario" + prefix);
    open(inventario.FL_INVLOTES, "Sinvlote" + prefix);
    open(inventario.FD_CATEGORIAS, "Scategoria" + prefix);
    open(sistema.FX_FIXED, "SFixed" + prefix);
  }
  // The receivable step's tables hold it otherwise.
  if (GuardaHistoricoCliente() && !CuentasXCobrarActivas())
    open(modules_.ClientesFiles.FHC_HISTORICO, "SHistoricoCliente");
  if (TransaccionesDeVentas.Contains(TipoOperacion)) {  // commissions and the salesman's statistics
    open(modules_.ClientesFiles.FV_VENDEDORE, "Svendedores");
    open(inventario.FD_CATEGORIAS, "Scategoria" + prefix);
    open(sistema.FX_FIXED, "SFixed" + prefix);
  }
}

// ---- The walk.

void PostingRun::GoUpdateItems() {
  // Each line goes through a fixed order: serials, item row with its new lot, stock, supplier and
  // customer histories, branch lots. UpdateItemsTrans governs only the item row and the closing
  // commission step, so the other steps run without it.
  const int32_t kind = TipoOperacion;
  const RegEncOperacion& h = EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  const bool sales = TransaccionesDeVentas.Contains(kind);
  for (int32_t i = 0; i < static_cast<int32_t>(ListUpdate.size()); ++i) {
    // An entry without an item is skipped but still uses up its index. FDI_LINEA is therefore the
    // position in ListUpdate and can have gaps.
    if (!ListUpdate[static_cast<std::size_t>(i)].Item) continue;
    RegItemsProducto& line = Line(i);
    const bool text_line = EsLineaDeTexto(line);
    if ((line.UsaSeriales || line.PartesUsanSeriales) && !text_line)
      GoUpdateSeriales(i, line.RandomPosTran, line.NloteMatriz.str());
    if (UpdateItemsTrans) {
      TNUXTORTable& row = *FTransFile;
      row.Insert();
      try {
        TRowWriter w{row, &field_cache_};
        w.I("FDI_TIPOOPERACION", kind);
        w.D("FDI_FECHAOPERACION", h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate());
        // The book date is written only when the document has one; otherwise the field is left as
        // the insert set it.
        if (h.TotalF_Libro > 0) w.D("FDI_FECHALIBRO", h.TotalF_Libro);
        w.S("FDI_CODIGO", Left(line.RealCode.str(), 40));
        w.I("FDI_LINEA", i);
        w.S("FDI_DOCUMENTO", Left(h.NumeroDocumento.str(), 30));
        // The line's own cost centre wins, and the document's fills in when the line has none.
        w.S("FDI_CTOCOSTOSTR", Left(line.CentroDeCosto.str().empty() ? h.Total_CentroCosto : line.CentroDeCosto.str(), 30));
        const TOrigenLinea origin = OrigenDeLinea(line, kind);
        w.I("FDI_TIPODOCUMENTOORIGEN", origin.Trans);
        w.I("FDI_STATUSDOCUMENTOORIGEN", origin.Status);
        w.S("FDI_DOCUMENTOORIGEN", Left(origin.Documento, 20));
        w.I("FDI_CLASIFICACION", h.Clasificacion);
        w.I("FDI_USER", std::atoi(s.ActiveUser.c_str()));
        w.S("FDI_CLIENTEPROVEEDOR", Left(h.Responsable, 40));
        w.I("FDI_STATUS", h.StatusOp);
        w.B("FDI_VISIBLE", true);
        w.C("FDI_COSTO", line.CostoReal);
        // For sales the operation cost is the real cost, so both cost fields hold the same value;
        // other operations store the line's CostoPrecio here.
        w.C("FDI_COSTOOPERACION", sales ? line.CostoReal : line.CostoPrecio);
        w.C("FDI_ALICUOTAFLETEOTROS", OtrosCostos(i, false));
        w.F("FDI_CANTIDAD", line.Cantidad.ToDouble());
        // An adjustment stores CantOriginal as pending, while other operations start with the
        // whole line quantity pending.
        w.F("FDI_CANTIDADPENDIENTE", (kind == _Ajustes ? line.CantOriginal : line.Cantidad).ToDouble());
        w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
        // Must come before the two lot fields below: the call sets NloteMatriz and RandomLote on
        // the line, and the row would otherwise store the values from before the lot was numbered.
        if (line.NewLoteCompras) InsertLoteDeProductos(i);
        w.S("FDI_LOTE", Left(line.NloteMatriz.str(), 100));
        w.I("FDI_LOTERANDOM", line.RandomLote);
        w.B("FDI_NEWLOTE", line.NewLoteCompras);
        if (line.UsaDepositos || line.TipoProducto == 2) {
          w.I("FDI_DEPOSITOSOURCE", line.DepositoUpdateS);
          if (kind == _Traslados) w.I("FDI_DEPOSITOTARGET", line.DepositoUpdateD);
        }
        w.I("FDI_OPERACION_AUTOINCREMENT", h.AutoCode);
        w.B("FDI_DECIMALES", line._Decimal);
        w.B("FDI_DECIMALESPEN", line._Decimal);
        w.I("FDI_SERIALNUMBER", line.RandomPosTran);
        w.B("FDI_USASERIALES", line.UsaSeriales);
        w.B("FDI_USADEPOSITOS", line.UsaDepositos);
        w.I("FDI_MONEDA", h.MonedaOp);
        w.C("FDI_FACTORCAMBIO", h.Total_FactorCambio);
        // Both flags start false and are turned on further down, by UpdateCostosOperacion and by
        // the NewPlanill block. Moving these lines below them would hide the stored details.
        w.B("FDI_EXISTEDETALLEDECOSTOS", false);
        w.B("FDI_EXISTEDETALLEIMPORTACION", false);
        w.C("FDI_IMPUESTO1", line.IVA1);
        w.C("FDI_IMPUESTO2", line.IVA2);
        w.B("FDI_PORCENTIMPUESTO1", line.IVA1PORCENT);
        w.B("FDI_PORCENTIMPUESTO2", line.IVA2PORCENT);
        // An exempt document stores zero taxes even if its lines carry tax amounts. The VAT
        // discount below also starts from these values, so it does nothing on an exempt document.
        const Currency tax1 = h.Total_Excento ? Currency() : line.MontoImpuesto1;
        const Currency tax2 = h.Total_Excento ? Currency() : line.MontoImpuesto2;
        w.C("FDI_MONTOIMPUESTO1", tax1);
        w.C("FDI_MONTOIMPUESTO2", tax2);
        if (line.NewCostos) UpdateCostosOperacion(row, line);
        if (line.NewPlanill) {
          // Replaces the document's factor written above with the line's own import factor, so it
          // has to stay after that write.
          w.C("FDI_FACTORCAMBIO", line.NewPlanill->_FactorCambio);
          w.B("FDI_EXISTEDETALLEIMPORTACION", true);
          const auto image = PlanillaImage(*line.NewPlanill);
          row.FieldByName("FDI_DETALLEPLANILLAIMPORTACION")->SetAsBytes({image.begin(), image.end()});
        }
        // The first entry decides whether a memo is stored. Entries made only of spaces and tabs
        // are dropped, and each one kept ends with a line break.
        if (!line.DetalleMemo[0].str().empty()) {
          std::string memo;
          for (const auto& text : line.DetalleMemo) {
            if (text.str().find_first_not_of(" \t") == std::string::npos) continue;
            memo += text.str() + "\r\n";
          }
          w.S("FDI_MEMODETALLE", memo);
        }
        w.C("FDI_PORCENTDESCUENTO1", h.Total_Dcto1Porcent);
        w.C("FDI_PORCENTDESCUENTO2", h.Total_Dcto2Porcent);
        if (kind == _Ventas || kind == _DevVentas) {
          // The VAT discount is taken on the price the line's tax was
          // computed on: the price after the line discount.
          const Currency rate = h.Total_DctoIVA_Alicuota;
          // Without a rate or a first tax, the plain tax and sale price are stored. With a
          // discounted price of 100, a first tax of 16, no second tax and a rate of 4 percent, d
          // is 4, the tax becomes 12 and the price 112.
          Currency tax1_dcto = tax1;
          Currency price_dcto = line.PrecioDeVenta;
          if (rate > Currency() && tax1 > Currency()) {
            const Currency d = Monto(Currency::MulDiv(line.PrecioConDescuento, rate, kCien));
            tax1_dcto = tax1 - d;
            price_dcto = tax2 + tax1_dcto + line.PrecioConDescuento;
          }
          w.F("FDI_DCTOIVA", rate.ToDouble());
          w.C("FDI_MONTOIMPUESTO1DCTO", tax1_dcto);
          // This column is optional: a table without it skips the value instead of failing the
          // line.
          if (row.FindField("FDI_PRECIODEVENTADCTO") != nullptr) w.C("FDI_PRECIODEVENTADCTO", price_dcto);
        }
        GuardarDetalleUnidades(row, i);
        GuardarDetalleCompras(row, i);
        // Progress only moves forward. A line at or below the position already reached does not
        // step it.
        if (ProgressPosition < i) {
          ProgressPosition = i - 1;
          StepProgress();
        }
        row.Post();
      } catch (...) {
        // Only a row still being inserted is cancelled, since an error raised after a completed
        // Post leaves nothing pending. The error goes on to the caller and ends the walk.
        if (row.State() == nuxtor::dsInsert) row.Cancel();
        throw;
      }
    }
    // Runs after the item row is posted and outside the UpdateItemsTrans test, so stock moves even
    // when no item rows are written. Text lines and preliminary runs leave stock alone.
    if (!text_line && ActivarPreliminar == 0) GoUpdateInventario(i);
    UpdateProveedoresOperacion(i);
    UpdateClientesOperacion(i);
    if (CodeSucursalOrigen > 0) RevisarCreacionDeLotes(i);
  }
  // Waits until the loop is over, when the commission of each sales line has been through
  // UpdateComisionesDeVenta.
  if (UpdateItemsTrans) UpdateComisionDocumento();
}

// Fills the item row GoUpdateItems has open and leaves the Post to it. Outside sales only the unit
// detail, the capacity and a discharge of 1 are written; the price, offer and commission fields
// belong to sales.
void PostingRun::GuardarDetalleUnidades(TNUXTORTable& row, int32_t index) {
  const RegItemsProducto& line = Line(index);
  TRowWriter w{row, &field_cache_};
  w.B("FDI_UNDDETALLADA", line.VentaDetallada);
  w.C("FDI_UNDCAPACIDAD", line.Capacity);
  if (!TransaccionesDeVentas.Contains(TipoOperacion)) {
    w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    return;
  }
  w.C("FDI_UNDDESCARGA", line.CantDescarga);
  w.I("FDI_ORIGENPRICE", line.OrigenPrice);
  w.C("FDI_PORCENTDESCPARCIAL", line.DescuentoParcial);
  w.C("FDI_DESCUENTOPARCIAL", line.DescuentoParcialMonto);
  w.C("FDI_PRECIOSINDESCUENTO", line.PrecioSinDescuento);
  w.C("FDI_PRECIOCONDESCUENTO", line.PrecioConDescuento);
  w.C("FDI_PRECIODEVENTA", line.PrecioDeVenta);
  w.I("FDI_ROUNDDESCTPARCIAL", line.RoundDesctParcial);
  w.I("FDI_INDEXPRICES", line.PosIndexPrices);
  w.B("FDI_PARTESUSANSERIALES", line.PartesUsanSeriales);
  w.C("FDI_COSTODEVENTAS", line.RealCostoEnVentas);
  w.S("FDI_DESCRIPCIONOFERTA", Left(line.NombreOferta.str(), 100));
  // A key of 1 or more on the line names its own authorization; otherwise the document's is
  // stored. Either one is cut to 10 characters.
  w.S("FDI_AUTORIZADO",
      Left(line.KeyAutorizado >= 1 ? std::to_string(line.KeyAutorizado) : EncabezadoOperacion.Total_Autorizado, 10));
  w.C("FDI_COSTOACTUALNACIONAL", line.CostoActualMonedaBs);
  w.C("FDI_COSTOACTUALEXT", line.CostoActualMonedaUS);
  UpdateComisionesDeVenta(row, index);
}

// Runs after GuardarDetalleUnidades on the same open row and fills, for purchases, the discount
// and price fields which that method leaves out when the document is not a sale.
void PostingRun::GuardarDetalleCompras(TNUXTORTable& row, int32_t index) {
  if (!TransaccionesdeCompras.Contains(TipoOperacion)) return;
  const RegItemsProducto& line = Line(index);
  TRowWriter w{row, &field_cache_};
  // The percentage is worked back from the two prices, so it covers all discounts on the line
  // together. From 200 down to 150 the share is 75, and 25 is stored.
  const Currency share = SafeDiv(line.PrecioConDescuento * Currency::FromInteger(100), line.PrecioSinDescuento);
  w.C("FDI_PORCENTDESCPARCIAL", Monto(kCien - share));
  w.C("FDI_DESCUENTOPARCIAL", line.DescuentoParcialMonto + line.DescuentoParcialMonto2);
  w.C("FDI_PRECIOSINDESCUENTO", line.PrecioSinDescuento);
  w.C("FDI_PRECIOCONDESCUENTO", line.PrecioConDescuento);
}

// Stores the cost image and raises its flag together, so a reader can trust the flag before
// decoding the bytes. The line must have NewCostos.
void PostingRun::UpdateCostosOperacion(TNUXTORTable& row, const RegItemsProducto& line) {
  const auto image = CostosImage(MoveRecords(line));
  row.FieldByName("FDI_DETALLECOSTOSIMPORTACION")->SetAsBytes({image.begin(), image.end()});
  row.FieldByName("FDI_EXISTEDETALLEDECOSTOS")->SetAsBoolean(true);
}

// ---- Costs of a line.

Currency PostingRun::FactorCambioOperacion(int32_t index) const {
  // A negative index asks for the document's factor. With a valid index, the line's import sheet
  // takes precedence over the document.
  if (index >= 0 && Line(index).NewPlanill) return Line(index).NewPlanill->_FactorCambio;
  return EncabezadoOperacion.Total_FactorCambio;
}

Currency PostingRun::FactorCambioXCostoOperacion(int32_t index, Currency cost) const {
  const RegItemsProducto& line = Line(index);
  // With both a cost record and an import sheet, the local cost is already worked out and the cost
  // argument is ignored. Otherwise it is converted: 10 at a factor of 36 gives 360.
  if (line.NewCostos && line.NewPlanill) return line.NewCostos->CostoPromedioBs;
  return cost * EncabezadoOperacion.Total_FactorCambio;
}

// Returns the freight and other costs that fall on one unit of the line, in the document's
// currency or, with local set, multiplied by the exchange factor. The item row stores the first
// form; a new lot's cost uses the second.
Currency PostingRun::OtrosCostos(int32_t index, bool local) const {
  const RegEncOperacion& h = EncabezadoOperacion;
  const RegItemsProducto& line = Line(index);
  // IncluirFlete removes only the freight. The other costs are shared out in either case.
  const Currency freight = IncluirFlete ? h.Total_FleteMoneda : Currency();
  const Currency others = h.Total_OtrosCostos;
  if (CompareNumber(freight, Currency(), 0) && CompareNumber(others, Currency(), 0)) return Currency();
  const Currency factor = line.NewPlanill ? line.NewPlanill->_FactorCambio : h.Total_FactorCambio;
  if (AplicarPorcentFlete) {
    // The line's percentage of each amount is divided by its quantity. With 25 percent, freight
    // 100, others 40 and quantity 5, that is 5 + 2 = 7 per unit, or 252 local at a factor of 36.
    const Currency unit = Monto(SafeDiv(Currency::MulDiv(line.PorcentFleteItem, freight, kCien), line.Cantidad)) +
                          Monto(SafeDiv(Currency::MulDiv(others, line.PorcentFleteItem, kCien), line.Cantidad));
    return local ? Monto(unit * factor) : unit;
  }
  // By value: the line's share of the gross total.
  const Currency value = line.CostoPrecio * line.Cantidad;
  // A line of 20 units at 10 is worth 200. Out of a gross of 1000 it takes a fifth: 20 of a
  // freight of 100 and 10 of other costs of 50. That is 30 / 20 = 1.5 per unit, or 54 local at a
  // factor of 36. A zero gross gives zero shares.
  const Currency share_freight =
      h.Total_Bruto == Currency() ? Currency() : Monto(Currency::MulDiv(value, freight, h.Total_Bruto));
  const Currency share_others =
      h.Total_Bruto == Currency() ? Currency() : Monto(Currency::MulDiv(value, others, h.Total_Bruto));
  const Currency share = share_freight + share_others;
  return Monto(SafeDiv(local ? share * factor : share, line.Cantidad));
}

// ---- Serials.

void PostingRun::GoUpdateSeriales(int32_t index, int32_t line_key, const std::string& lot) {
  // Works through the serials whose RandomTrans equals line_key. Each one either changes its stock
  // row or inserts a new row; after a final status, CopySerial can then add a fresh stock row from
  // the values just posted.
  if (ListSerialesUpdate == nullptr) return;
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  const RegItemsProducto& line = Line(index);
  const RegEncOperacion& h = EncabezadoOperacion;
  const int32_t kind = TipoOperacion;
  const bool sales = TransaccionesDeVentas.Contains(kind);
  const bool final_status = StatusPostea(h.StatusOp);
  // Shared by all the nodes but filled again before each use, because the capture and the call to
  // CopySerial depend on the same condition.
  std::vector<std::pair<int32_t, nuxtor::Variant>> posted;
  for (const TNodosSeriales& node : *ListSerialesUpdate) {
    if (node.RandomTrans != line_key) continue;
    // Declared inside the loop, so the table's index is put back after each serial, also when an
    // error leaves the loop.
    TIndexRestore restore(serials);
    serials.SetIndexName("");
    serials.Refresh();
    // The main index starts with kind, product and serial. Using the same key for both ends leaves
    // only this serial's stock row, kind 2, and an empty range means it is not in stock.
    const nuxtor::TKeyValues key{nuxtor::Variant(2), nuxtor::Variant(node.ProductoOrigen),
                                 nuxtor::Variant(node.Data.Code)};
    serials.SetRange(key, key);
    serials.First();
    const bool found = !serials.Eof();
    if (found) {
      serials.Edit();  // the serial in stock
    } else {
      serials.CancelRange();
      serials.Insert();
    }
    try {
      TRowWriter w{serials, &field_cache_};
      UpdateCostoyPrecio(serials, line);
      // A row found in stock already carries the product and serial, as they are part of the key
      // that matched it, so only a new row needs them.
      if (!found) {
        w.S("FS_CODIGOP", node.ProductoOrigen);
        w.S("FS_SERIAL", node.Data.Code);
      }
      w.B("FS_VISIBLE", true);
      w.I("FS_STATUS", h.StatusOp);
      w.I("FS_OPERACIONAUTOINCREMENT", h.AutoCode);
      w.I("FS_RANDOMITEM", node.RandomTrans);
      w.S("FS_CODIGOPARTE", node.SubProducto);
      if (final_status) {
        // A final status turns the stock row from kind 2 to kind 9, the kind HaSidoVendido
        // searches later. Only a serial that was not in stock and comes from a purchase order gets
        // 15 instead.
        w.I("FS_TIPO", !found && kind == _OrdenCompra ? 15 : 9);
        w.S("FS_LOTE", lot);
        w.S("FS_DOCUMENTO", h.NumeroDocumento.str());
        w.I("FS_TIPOOPERACION", kind);
        if (sales) {
          w.S("FS_CLIENTE", Left(h.Responsable, 30));
          w.S("FS_DOCUMENTOVENTA", h.NumeroDocumento.str());
          w.D("FS_FECHAVENTA", FechaConHora(h.TotalF_Emision));
        } else {
          if (TransaccionesdeCompras.Contains(kind)) w.S("FS_PROVEEDOR", Left(h.Responsable, 30));
          w.D("FS_FECHACOMPRA", FechaConHora(h.TotalF_Emision));
        }
      } else {
        // Until the status is final, a serial found in stock keeps kind 2, so the next search
        // still finds it there.
        w.I("FS_TIPO", found ? 2 : 15);
        w.I("FS_TIPOOPERACION", kind);
        w.S("FS_LOTE", lot);
      }
      // Taken before posting: a serial found in stock leaves the range as
      // its kind changes, and the cursor with it.
      if (RepitSeriales && final_status) posted = SerialValues(serials);
      serials.Post();
    } catch (...) {
      // Drops the unfinished row and lifts the range before passing the error on, so the shared
      // table is not left filtered or in edit.
      if (serials.State() == nuxtor::dsInsert || serials.State() == nuxtor::dsEdit) serials.Cancel();
      serials.CancelRange();
      throw;
    }
    serials.CancelRange();
    if (RepitSeriales && final_status) {
      bool copy = true;
      // Where serials must be unique, a purchased serial that was sold before gets no new stock
      // row. The row just posted also has kind 9, but it carries the purchase operation and so
      // does not count as a sale.
      if (!found && h.StatusOp == StatusProcesada && kind == _Compras) {
        TNUXTORTable& config = modules_.SistemaFiles.F_CONFIGINIT;
        config.First();
        const nuxtor::TField* unique = config.FindField("SERIALESUNICOS");
        if (unique != nullptr && unique->AsBoolean()) copy = !HaSidoVendido(node.ProductoOrigen, node.Data.Code);
      }
      if (copy) CopySerial(serials, line, posted);
    }
  }
}

void PostingRun::UpdateCostoyPrecio(TNUXTORTable& serials, const RegItemsProducto& line) {
  // A value the field cannot hold, or a field the table lacks, leaves it as
  // it is; the engine's own errors (locks, input/output) end the posting.
  try {
    // Purchases write only the cost and sales only the price. Any other kind of operation changes
    // neither, so the row keeps what it had.
    if (TransaccionesdeCompras.Contains(TipoOperacion)) {
      if (nuxtor::TField* field = serials.FindField("FS_COSTOCOMPRA")) field->SetAsCurrency(line.CostoPrecio);
    } else if (TransaccionesDeVentas.Contains(TipoOperacion)) {
      if (nuxtor::TField* field = serials.FindField("FS_PRECIOVENTA")) field->SetAsCurrency(line.PrecioDeVenta);
    }
  } catch (const nuxtor::ENUXTOREngineError&) {
    // Handlers are tried in order, so this one must stay above the general one, which would
    // otherwise swallow the engine's errors.
    throw;
  } catch (const std::exception&) {
  }
}

// Puts the serial back in stock as a new kind 2 row, starting from the values of the row just
// posted. The copied values go in first because the writes below replace some of them.
void PostingRun::CopySerial(TNUXTORTable& serials, const RegItemsProducto& line,
                            const std::vector<std::pair<int32_t, nuxtor::Variant>>& values) {
  const RegEncOperacion& h = EncabezadoOperacion;
  const int32_t kind = TipoOperacion;
  serials.Insert();
  try {
    for (const auto& [position, value] : values) serials.Fields()[position]->SetAsVariant(value);
    TRowWriter w{serials, &field_cache_};
    w.I("FS_TIPO", 2);
    // A transfer places the serial in the target warehouse; other operations use the line's source
    // warehouse.
    const int32_t deposito = kind == _Traslados ? RevisarDepositoTransaccion(1, line.DepositoUpdateD)
                                                : RevisarDepositoTransaccion(0, line.DepositoUpdateS);
    w.S("FS_DEPOSITO", std::to_string(deposito));
    // The stock row is detached from this document and line by clearing the two links copied with
    // the other values.
    w.I("FS_RANDOMITEM", 0);
    w.I("FS_OPERACIONAUTOINCREMENT", 0);
    if (kind == _Compras || kind == _NEntregaCompras) {
      w.S("FS_PROVEEDOR", Left(h.Responsable, 30));
      w.S("FS_DOCUMENTOCOMPRA", h.NumeroDocumento.str());
      w.D("FS_FECHACOMPRA", FechaConHora(h.TotalF_Emision));
      // Reads the product code from the new row itself, so it depends on the copied values being
      // in place.
      w.I("FS_GARANTIA", FindTiempoGarantia(serials.FieldByName("FS_CODIGOP")->AsString()));
    }
    serials.Post();
  } catch (...) {
    if (serials.State() == nuxtor::dsInsert) serials.Cancel();
    throw;
  }
}

// Looks through the kind 9 rows of the serial and stops at the first sale. A serial sold and later
// returned still counts as sold. Only the index is restored, so callers cannot rely on the
// cursor's position.
bool PostingRun::HaSidoVendido(const std::string& product, const std::string& serial) {
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  TIndexRestore restore(serials);
  serials.SetIndexName("");
  serials.SetRange({nuxtor::Variant(9), nuxtor::Variant(product), nuxtor::Variant(serial)},
                   {nuxtor::Variant(9), nuxtor::Variant(product), nuxtor::Variant(serial)});
  bool sold = false;
  for (serials.First(); !serials.Eof() && !sold; serials.Next())
    sold = serials.FieldByName("FS_TIPOOPERACION")->AsInteger() == _Ventas;
  serials.CancelRange();
  return sold;
}

int32_t PostingRun::FindTiempoGarantia(const std::string& product) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // A closed product table or an unknown product gives a warranty of 0 rather than an error.
  if (!products.Active() || !products.FindKey({nuxtor::Variant(product)})) return 0;
  return products.FieldByName("FI_GARANTIA")->AsInteger();
}

// ---- Lots.

void PostingRun::InsertLoteDeProductos(int32_t index) {
  // Chooses the lot's number and random part, stores them on the line and posts the lot row.
  // GoUpdateItems then copies both into the item row, so the line has to be changed before its lot
  // fields are written.
  RegItemsProducto& line = Line(index);
  const RegEncOperacion& h = EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  line.HasCreate = true;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TIndexRestore restore(lots);
  lots.SetIndexName("");
  lots.Refresh();
  // A lot number given in the cost record is used as it stands; only without one is the next free
  // number searched for.
  if (line.NewCostos && !line.NewCostos->NumeroDeLote.empty()) {
    line.NloteMatriz = line.NewCostos->NumeroDeLote;
  } else {
    line.NloteMatriz = FirstFreeLote(lots, line.RealCode.str());
  }
  // Zero means not assigned yet. A random part the line already has is kept.
  if (line.RandomLote == 0) line.RandomLote = RandomAllow(0, 2147483647);
  lots.Insert();
  try {
    TRowWriter w{lots, &field_cache_};
    WriteLotKeyAndStatus(w, line);
    if (TransaccionesDeVentas.Contains(TipoOperacion)) {
      FillOperacionDeVenta(lots, line);
    } else {
      const Currency local = FactorCambioXCostoOperacion(index, line.CostoPrecio);
      // The local cost loses what DG returns for it and gains the line's share of freight and
      // other costs. With 360 local, 36 from DG and a share of 54, the lot costs 378.
      const Currency cost = local - DG(local) + OtrosCostos(index, true);
      w.C("FL_COSTO", cost);
      if (line.NewCostos) {
        const RegCostos& costs = *line.NewCostos;
        if (ReviewDate(costs.FechaVencimiento) != 0) w.D("FL_VENCIMIENTO", costs.FechaVencimiento);
        const RegUnPrecio& first = costs.Precios[0];
        // The imported fields are filled directly when the product is kept in the document's
        // currency. The line price then needs no conversion, and the extra costs are added in that
        // same currency.
        if ((h.Total_FactorCambio != Currency() || line.NewPlanill) && line.MonedaOriginalProd == h.MonedaOp) {
          w.C("FL_COSTOIMPORTADO", line.CostoPrecio + OtrosCostos(index, false));
          if (line.NewPlanill) {
            w.B("FL_PORCENTUTILIDADIMP", line.NewPlanill->PorcentUt[0]);
            w.C("FL_UTILIDADIMPORTADO", line.NewPlanill->UtilidadImp[0]);
            w.C("FL_PRECIOIMPORTADO", line.NewPlanill->PreciosImp[0]);
          }
        } else if (h.Total_FactorCambio == Currency::FromInteger(1) && s.ManageMonedas &&
                   std::to_string(line.MonedaOriginalProd) != s.CodigoMonedaLocal &&
                   TransaccionesdeCompras.Contains(TipoOperacion) && costs.CostoActualEx > Currency()) {
          // The factor is 1 here, so the first test failed because the currencies differ. The
          // foreign figures then come from the cost record, and only when its foreign cost is
          // above zero.
          w.C("FL_COSTOIMPORTADO", costs.CostoActualEx);
          w.B("FL_PORCENTUTILIDADIMP", first.PorcUtilEx);
          w.C("FL_UTILIDADIMPORTADO", first.UtilidadEx);
          w.C("FL_PRECIOIMPORTADO", first.TotalPrecioEx);
        }
        w.B("FL_PORCENTUTILIDAD", first.PorcUtil);
        // The utility is a percentage or an amount, as the flag just stored says. As an amount, a
        // price of 120 over a cost of 100 gives 20.
        w.C("FL_UTILIDAD", first.PorcUtil ? GetEsquemaUtilidad(1, cost, first.SinImpuesto, Currency())
                                          : first.SinImpuesto - cost);
        w.C("FL_PRECIOSINIMPUESTO", first.SinImpuesto);
        w.C("FL_MONTOIMPUESTO1", first.MtoImpuesto1);
        w.C("FL_MONTOIMPUESTO2", first.MtoImpuesto2);
        w.C("FL_PRECIO", first.TotalPrecio);
        w.I("FL_TIPOROUND", first.TipoRound);
        w.B("FL_IMPUESTO1VISIBLE", costs.VImpuesto1);
        w.B("FL_IMPUESTO2VISIBLE", costs.VImpuesto2);
      }
    }
    lots.Post();
  } catch (...) {
    if (lots.State() == nuxtor::dsInsert) lots.Cancel();
    throw;
  }
  // Covers a number taken from the cost record, which FirstFreeLote never saw. If the product's
  // lots have not been read yet nothing is needed, since that reading will find the posted row.
  const auto numbers = lot_numbers_.find(line.RealCode.str());
  if (numbers != lot_numbers_.end()) numbers->second.Taken.insert(line.NloteMatriz.str());
}

// The product's numbered lots (digits only, so they all sort between the
// number 1 and a field of nines) are read once per run: a purchase that
// opens many lots of one product, or a product with many lots, costs one
// pass, not one per new lot. A later lot of the run takes the next number
// not taken, once a search shows no one has written it since.
std::string PostingRun::FirstFreeLote(TNUXTORTable& lots, const std::string& product) {
  // The lots table must be on its main index, as InsertLoteDeProductos leaves it, because the
  // ranges below are built from product and lot number.
  auto [entry, fresh] = lot_numbers_.try_emplace(product);
  TLotNumbers& numbers = entry->second;
  auto next_free = [&numbers] {
    // Candidates are compared as padded text. From 1, with "0001" and "0002" taken at width 4, the
    // next free number is 3.
    int64_t n = numbers.Next;
    while (numbers.Taken.count(LoteNumero(n)) != 0) ++n;
    return n;
  };
  auto read_all = [&] {
    // Clears Next along with the taken numbers, so a new reading starts the count over and can
    // find gaps.
    numbers = {};
    const nuxtor::TKeyValues first{nuxtor::Variant(product), nuxtor::Variant(LoteNumero(1))};
    const std::string nines(static_cast<std::size_t>(lots.FieldByName("FL_LOTE")->Size()), '9');
    const nuxtor::TKeyValues last{nuxtor::Variant(product), nuxtor::Variant(nines)};
    lots.SetRange(first, last);
    nuxtor::TField& lot = *lots.FieldByName("FL_LOTE");
    for (lots.First(); !lots.Eof(); lots.Next()) numbers.Taken.insert(lot.AsString());
    lots.CancelRange();
  };
  if (fresh) read_all();
  int64_t n = next_free();
  // Right after a full reading no check is needed. Later calls look up just the one candidate, and
  // only a hit, a lot written meanwhile, costs another full pass.
  if (!fresh) {
    const nuxtor::TKeyValues key{nuxtor::Variant(product), nuxtor::Variant(LoteNumero(n))};
    lots.SetRange(key, key);
    lots.First();
    const bool written = !lots.Eof();
    lots.CancelRange();
    if (written) {
      read_all();
      n = next_free();
    }
  }
  // Moves past the number handed out, so the next call does not offer it again even before the lot
  // is posted.
  numbers.Next = n + 1;
  return LoteNumero(n);
}

// Completes the lot row its caller is inserting, with the sale's own prices. If the fixed table is
// closed or has no "B" record for the product, the row keeps just its key and status fields.
void PostingRun::FillOperacionDeVenta(TNUXTORTable& lots, const RegItemsProducto& line) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(line.RealCode.str())})) return;
  RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costs);
  const Currency f = EncabezadoOperacion.Total_FactorCambio;
  const Currency one = Currency::FromInteger(1);
  TRowWriter w{lots, &field_cache_};
  // A tax counts as visible only if the fixed costs show it and the product is not exempt from it.
  w.B("FL_IMPUESTO1VISIBLE", costs.VImpuesto1 && !costs.Excento1);
  w.B("FL_IMPUESTO2VISIBLE", costs.VImpuesto2 && !costs.Excento2);
  w.B("FL_PORCENTUTILIDAD", Settings().AlwaysPorcUtilidad);
  w.I("FL_TIPOROUND", 0);
  // The sale's prices are in the document's currency and the lot's in local: 10 at a factor of 36
  // is stored as 360. The original 10 is kept as the imported price only when the factor is not 1.
  w.C("FL_PRECIOSINIMPUESTO", line.PrecioConDescuento * f);
  w.C("FL_MONTOIMPUESTO1", line.MontoImpuesto1 * f);
  w.C("FL_MONTOIMPUESTO2", line.MontoImpuesto2 * f);
  w.C("FL_PRECIO", line.PrecioDeVenta * f);
  if (f != one) {
    w.B("FL_PORCENTUTILIDADIMP", Settings().AlwaysPorcUtilidad);
    w.C("FL_PRECIOIMPORTADO", line.PrecioConDescuento);
  }
}

void PostingRun::RevisarCreacionDeLotes(int32_t index) {
  const RegItemsProducto& line = Line(index);
  // Applies only to inventory operations, and among their lines only to those whose _SourceItem is
  // 1.
  if (!TransaccionesDeInvent.Contains(TipoOperacion) || line._SourceItem != 1) return;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TIndexRestore restore(lots);
  lots.SetIndexName("");
  lots.Refresh();
  // A lot that already exists under the full key is left untouched. When two lines name the same
  // lot, the first creates it and the second changes nothing.
  if (lots.FindKey({nuxtor::Variant(line.RealCode.str()), nuxtor::Variant(line.NloteMatriz.str()),
                    nuxtor::Variant(line.RandomLote)}))
    return;
  lots.Insert();
  try {
    TRowWriter w{lots, &field_cache_};
    WriteLotKeyAndStatus(w, line);
    w.I("FL_TIPOROUND", 0);
    w.B("FL_PORCENTUTILIDAD", true);
    w.C("FL_COSTO", line.CostoReal);
    w.C("FL_PRECIOSINIMPUESTO", line.PrecioConDescuento);
    w.C("FL_MONTOIMPUESTO1", line.MontoImpuesto1);
    w.C("FL_MONTOIMPUESTO2", line.MontoImpuesto2);
    w.C("FL_PRECIO", line.PrecioDeVenta);
    w.B("FL_IMPUESTO1VISIBLE", line.IVA1PORCENT);
    w.B("FL_IMPUESTO2VISIBLE", line.IVA2PORCENT);
    // Matches the percentage flag set above: the utility is computed as a percentage from the real
    // cost and the discounted price.
    w.C("FL_UTILIDAD", GetEsquemaUtilidad(1, line.CostoReal, line.PrecioConDescuento, Currency()));
    // A lot without an expiry date leaves the field unset instead of storing a zero date.
    if (line.FechaLoteVence > 0) w.D("FL_VENCIMIENTO", line.FechaLoteVence);
    lots.Post();
  } catch (...) {
    if (lots.State() == nuxtor::dsInsert) lots.Cancel();
    throw;
  }
}

void PostingRun::CalcularPreciosRedondeoLotes(Currency cost) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  // Works on the current lot row, which the caller must have located and opened for editing, and
  // must post afterwards.
  lots.FieldByName("FL_COSTO")->SetAsCurrency(cost);
  const Currency price = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
  const bool percentage = lots.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean();
  // The price stays as it is and the utility absorbs the new cost. With a price of 150 and a cost
  // going from 100 to 120, an amount falls from 50 to 30; a percentage is worked out again by
  // GetEsquemaUtilidad.
  lots.FieldByName("FL_UTILIDAD")->SetAsCurrency(percentage ? GetEsquemaUtilidad(1, cost, price, Currency())
                                                            : price - cost);
}
