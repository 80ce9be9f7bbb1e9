/*
 * Translates the inventory launcher's state and its filter into the text, flag and number fields
 * of a TReportBlock. Groups of switches travel as strings with one character per position, so the
 * order inside those strings is part of the format. FillInventoryBlock writes the general fields
 * first and then lets the report mode overwrite some of them, so one field can mean different
 * things in different modes. The report's code and title are worked out by separate functions,
 * which both treat mode 5 with CheckFiscal as a special case.
 */
#include "reports/inventory_block.h"

#include <QFileInfo>
#include <QString>
#include <cstdlib>

#include "core/kelvo_library.h"

namespace {

char Digit(bool on) { return on ? '1' : '0'; }

// Without "&" and with exactly one trailing blank.
std::string InvTitled(std::string caption) {
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  // A caption made only of blanks ends up empty here, not as a single blank.
  if (caption.empty()) return caption;
  return SinAmpersand(caption, false);
}

}  // namespace

int InventoryReportCode(const TInventoryLauncherState& s) {
  // The fiscal form of mode 5 has its own codes, counted from 20: Formato 2 gives 22. In other
  // modes CheckFiscal has no effect and the mode is the code.
  if (s.Mode == 5 && s.CheckFiscal) return 20 + s.Formato;
  return s.Mode;
}

// The fiscal title is a text of several lines that must become one. "LIBRO \r\n  DE INVENTARIO\n"
// comes out as "LIBRO DE INVENTARIO". Outside the fiscal case the launcher's caption is used
// untouched.
std::string InventoryReportTitle(const TInventoryLauncherState& s) {
  if (s.Mode == 5 && s.CheckFiscal) {
    std::string title, line;
    const auto add = [&] {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      while (!line.empty() && line.front() == ' ') line.erase(0, 1);
      // Blank lines are dropped here, before the separator is added, so they leave no double
      // blanks in the title.
      if (line.empty()) return;
      if (!title.empty()) title += ' ';
      title += line;
      line.clear();
    };
    for (const char c : s.TituloFiscal) {
      if (c == '\n') add();
      else line += c;
    }
    // The last line may lack a newline, so what is left in line still has to be added. After a
    // final newline it is empty and this does nothing.
    add();
    return title;
  }
  return s.Caption;
}

// Writes the part of the block that depends on the filter alone, so it needs no launcher state.
void FillInventoryFilterFields(TReportBlock& block, const TInventoryFilterState& f) {
  using namespace dll_block;
  block.SetText(Dll_TitleProveedor, f.TitleProveedor);
  block.SetText(Dll_TitleMarca, f.TitleMarca);
  block.SetText(Dll_TitleUnidad, f.TitleUnidad);
  block.SetText(Dll_TitleVendedor, f.TitleVendedor);
  block.SetText(Dll_TitleCategoria, f.TitleCategoria);
  // Either switch is enough to include the lots.
  block.SetFlag(Dll_IncludeLotes, f.DetallarLotes || f.ActivarLotes);
  block.SetFlag(Dll_IncludeTallas, f.DetallarMatrices);
  block.SetFlag(Dll_IncludeSeriales, f.Seriales);
  block.SetFlag(Dll_IncludePartes, f.Compuestos);
  block.SetText(Dll_FilterCategoria, f.Categoria);
  block.SetText(Dll_FilterProveedor, f.Proveedor);
  block.SetText(Dll_FilterMarca, f.Marca);
  block.SetText(Dll_FilterCodeMarca, f.CodeMarca);
  block.SetText(Dll_FilterUnidad, f.Unidad);
  block.SetText(Dll_FilterCodeUnidad, f.CodeUnidad);
  block.SetText(Dll_FilterVendedor, f.Vendedor);
  block.SetText(Dll_FilterDepositoCode, f.FilterDeposito);
  block.SetText(Dll_FilterDepositoName, f.DepositoName);
  block.SetText(Dll_FechaVencimiento, f.FechaVencimiento);
  block.SetFlag(Dll_IncludeVencimiento, f.Vencimientos);
  // The four numbered fields hold two pairs, each a title followed by its value: subcategory in 1
  // and 2, model in 3 and 4.
  block.SetText(Dll_TitleField1, f.TitleSubCategoria);
  block.SetText(Dll_TitleField2, f.SubCategoria);
  block.SetText(Dll_TitleField3, f.TitleModelo);
  block.SetText(Dll_TitleField4, f.Modelo);
  block.SetText(Dll_Puesto, f.Puesto);
}

// The state in ops matters only in mode 7. The switch at the end must stay after the general
// fields, because it replaces several of them.
void FillInventoryBlock(TReportBlock& block, const TInventoryLauncherState& l, const TInventoryFilterState& f,
                        const std::optional<TOperationKindReadOut>& ops) {
  using namespace dll_block;
  block.SetText(Dll_TitleReport, InventoryReportTitle(l));
  block.SetText(Dll_TitleDeposito, InvTitled(l.TitleDeposito));
  // When ordering by reference (Order 3) the code column takes the reference caption. Field 6 gets
  // that caption in either case, though mode 7 may replace it.
  block.SetText(Dll_TitleCode, InvTitled(l.Order == 3 ? l.OrdenReferencia : l.OrdenCodigo));
  block.SetText(Dll_TitleField6, InvTitled(l.OrdenReferencia));
  block.SetText(Dll_TitleDescripcion, InvTitled(l.OrdenNombre));
  block.SetText(Dll_TitleActivo, InvTitled(l.TitleActivo));
  block.SetText(Dll_TitleClasifica, InvTitled(l.TitleClasifica));
  FillInventoryFilterFields(block, f);
  block.SetText(Dll_TitleMoneda, f.TitleMoneda);
  static const char* const kOrders[] = {"", "FI_KEYDESCRIPCION", "FI_KEYCAT_CODIGO", "FI_KEYREFERENCIA", "FT_KEYPUESTO"};
  // An order outside 0 to 4 falls back to 0, which keeps the array access in range. Order 3 gives
  // "FI_KEYREFERENCIA" and index 3, while 7 gives an empty key and index 0.
  const int order = l.Order >= 0 && l.Order <= 4 ? l.Order : 0;
  block.SetText(Dll_FiltroOrden, kOrders[order]);
  block.SetByte(Dll_IndexName, static_cast<uint8_t>(order));
  block.SetText(Dll_FiltroDesde, l.Desde);
  block.SetText(Dll_FiltroHasta, l.Hasta);
  std::string status, kinds;
  // One digit per switch in the order they are stored, so on, off, on becomes "101".
  for (const bool on : l.Status) status += Digit(on);
  for (const bool on : l.Kinds) kinds += Digit(on);
  block.SetText(Dll_FiltroActivo, status);
  block.SetText(Dll_FiltroClasifica, kinds);
  // The cost box alone is not enough: CostTool must also be on, unless the mode is 5.
  block.SetFlag(Dll_IncludeCosto, l.CheckCostos && (l.CostTool || l.Mode == 5));
  block.SetFlag(Dll_IncludeExistencia, f.DetallarExistencia && l.StockTool);
  block.SetFlag(Dll_SinExistencia, f.CheckExistencias);
  // Code and name are governed by one condition, so the block never pairs a currency code with an
  // empty name because of a disabled selector.
  const bool moneda = f.EnabledMoneda && f.HasMonedas;
  block.SetInteger(Dll_FilterCodeMoneda, moneda ? f.MonedaCode : 0);
  block.SetText(Dll_FilterMoneda, moneda ? f.MonedaName : "");
  std::string prices;
  for (const bool on : l.Precios) prices += Digit(on);
  block.SetText(Dll_PreciosIncluidos, prices);
  // Drops the folder, so "salida/stock.txt" is written as "stock.txt".
  block.SetText(Dll_FileNameExport, QFileInfo(QString::fromStdString(l.ExportName)).fileName().toStdString());
  block.SetText(Dll_NameOferta, l.Oferta);
  // Nineteen positions. The sixth and the last are numbers written as one character, so Impuestos
  // and Formato must lie between 0 and 9; the others are '0' or '1'. Modes 4 to 7 replace this
  // string.
  const std::string config = {Digit(l.Ofertas),
                              Digit(l.Presentaciones),
                              Digit(l.SoloActivas),
                              Digit(l.OfertaImpuesto1),
                              Digit(l.OfertaImpuesto2),
                              static_cast<char>('0' + f.Impuestos),
                              Digit(l.CheckPeso),
                              Digit(l.CheckDetallada),
                              Digit(l.CheckReferencia),
                              Digit(f.DetallarDepositos),
                              Digit(l.CheckExDetallada),
                              Digit(f.FallaSeriales),
                              Digit(f.DetallarProveedores),
                              Digit(l.CheckDetalleIva),
                              Digit(l.CheckCostoActual),
                              Digit(l.CheckFiscal),
                              Digit(f.IncluirOfertas),
                              Digit(f.IncluirPresentaciones),
                              static_cast<char>('0' + l.Formato)};
  block.SetText(Dll_ConfigOferta, config);

  const char impuestos = static_cast<char>('0' + f.Impuestos);
  // Modes without a case keep the general fields as written above.
  switch (l.Mode) {
    case 2: block.SetText(Dll_Field0, std::to_string(l.TipoCalculoUtilidad)); break;
    case 4:
      // Mode 4 puts the text of VentasDia where the offer name was and uses its own
      // twelve-position string, with the tax digit in the eighth place.
      block.SetText(Dll_NameOferta, l.VentasDia);
      block.SetText(Dll_ConfigOferta,
                    std::string{Digit(l.Todos), Digit(l.SinVentas), Digit(l.OrdenesCompra), Digit(l.Pedidos),
                                Digit(l.Apartados), Digit(l.Maxima), Digit(l.Minima), impuestos,
                                Digit(l.CheckDetallada), Digit(l.CheckReferencia), Digit(l.CheckPeso),
                                Digit(l.DetallarVendidas)});
      break;
    case 5:
      // From here through mode 7 the offer name and configuration fields carry the start and end
      // dates, and the price field carries the mode's switches.
      block.SetText(Dll_NameOferta, l.FechaDesde);
      block.SetText(Dll_ConfigOferta, l.FechaHasta);
      block.SetText(Dll_PreciosIncluidos, std::string{Digit(l.SinMovimiento), impuestos, Digit(l.CheckReferencia),
                                                      Digit(l.CheckPeso), Digit(l.FechaLibro)});
      block.SetText(Dll_TitleCliente, f.TitleCliente);
      block.SetText(Dll_FilterCliente, f.Cliente);
      break;
    case 6:
      block.SetText(Dll_NameCriterio, l.CriterioText);
      block.SetText(Dll_NameOferta, l.FechaDesde);
      block.SetText(Dll_ConfigOferta, l.FechaHasta);
      // The first and last positions are numbers, not switches. Criterio 2, SinMovimiento off,
      // Impuestos 1, both checks on and Agrupa 3 give "201113".
      block.SetText(Dll_PreciosIncluidos,
                    std::string{static_cast<char>('0' + l.Criterio), Digit(l.SinMovimiento), impuestos,
                                Digit(l.CheckDetallada), Digit(l.CheckReferencia), static_cast<char>('0' + l.Agrupa)});
      block.SetText(Dll_TitleCliente, f.TitleCliente);
      block.SetText(Dll_FilterCliente, f.Cliente);
      break;
    case 7: {
      block.SetText(Dll_NameOferta, l.FechaDesde);
      block.SetText(Dll_ConfigOferta, l.FechaHasta);
      // Without a read-out a default one stands in, so the fields below are still written.
      const TOperationKindReadOut r = ops.value_or(TOperationKindReadOut{});
      // Two tax positions stand side by side: first the read-out's own switch, then the digit from
      // the filter.
      block.SetText(Dll_PreciosIncluidos,
                    std::string{Digit(l.SinMovimiento), Digit(r.Destino), Digit(r.ConClasificacion), Digit(r.Monedas),
                                Digit(r.Impuestos), impuestos, Digit(l.CheckDetallada), Digit(l.CheckReferencia)});
      block.SetText(Dll_Operaciones, r.Operaciones);
      block.SetText(Dll_StatusOperaciones, r.Status);
      block.SetText(Dll_DocumentoOrigen, r.Origen);
      block.SetText(Dll_Documento, r.Documento);
      block.SetText(Dll_TitleCliente, r.ClienteCaption);
      block.SetText(Dll_FilterCliente, r.Cliente);
      // Cleared first so that a block used before does not keep an old classification when the
      // condition below fails.
      block.SetText(Dll_Clasificacion, "");
      block.SetInteger(Dll_CodeClasificacion, 0);
      if (r.ConClasificacion && !r.Clasificacion.empty()) {
        block.SetText(Dll_Clasificacion, r.Clasificacion);
        // atol gives 0 for text that does not start with a number, the same value as no
        // classification.
        block.SetInteger(Dll_CodeClasificacion, static_cast<int32_t>(std::atol(r.CodeClasificacion.c_str())));
      }
      // Only a chosen user takes over fields 5 and 6. Field 6 then loses the reference caption,
      // which this mode also stores in Dll_NameCriterio below.
      if (!r.Usuario.empty()) {
        block.SetText(Dll_TitleField5, r.Usuario);
        block.SetText(Dll_TitleField6, r.KeyUsuario);
      }
      block.SetText(Dll_NameCriterio, InvTitled(l.OrdenReferencia));
      block.SetText(Dll_Field0, r.Centro);
      block.SetText(Dll_Field1, r.KeyCentro);
      break;
    }
    case 8:
      // Dll_Field0 depends on the mode: the profit calculation type in mode 2, the cost centre in
      // mode 7 and Directorios here.
      block.SetText(Dll_Field0, l.Directorios);
      block.SetText(Dll_TitleField5, std::to_string(l.PanelFiltro));
      break;
    default: break;
  }
}
