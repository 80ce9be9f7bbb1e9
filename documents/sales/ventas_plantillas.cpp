// The sales window's "Plantillas" and "&Cargos": the templates window
// (reached through its installed maker) offers the active templates or the
// customer's due charges, and SalesTemplateLoader puts the chosen lines in
// the grid. Here are the loader's two seams over this window: its tables
// (ISalesTemplateSource) and its grid, stock and prompts
// (ISalesTemplateWindow).
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/sales/customer_context.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/line_discounts.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/plantilla_ventas_seam.h"
#include "documents/sales/sale_composite_parts.h"
#include "documents/sales/sales_stock.h"
#include "documents/sales/sales_template_loader.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

bool Flag(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsBoolean(); }
std::string Text(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsString(); }
Currency Amount(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsCurrency(); }

// The products, cost records, lots and composite parts of the company, on
// the window's open tables (each read puts the table back).
class TSalesTemplateTables final : public ISalesTemplateSource {
 public:
  // Keeps references to the data modules and the composite parts, so both must outlive this
  // object; the key field's name is copied.
  TSalesTemplateTables(TKelvoDataModules& modules, const std::string& key_field, ISaleCompositeSource& parts)
      : modules_(modules), key_field_(key_field), parts_(parts) {}

  // Looks the code up in the product table and copies the row into a plain record, so the caller
  // holds no table position. A closed table and an unknown code both give nullopt.
  std::optional<TProductoPlantilla> Producto(const std::string& code) override {
    TNUXTORTable& p = modules_.InventarioFiles.FI_INVENTARIOS;
    if (!p.Active()) return std::nullopt;
    // Taken before the index changes, so that what it puts back is the state the window was using.
    TTableStateGuard guard(p);
    p.SetIndexName("");
    if (!p.FindKey({Variant(code)})) return std::nullopt;
    TProductoPlantilla out;
    out.Codigo = Text(p, "FI_CODIGO");
    out.Descripcion = Text(p, "FI_DESCRIPCION");
    out.Categoria = Text(p, "FI_CATEGORIA");
    // When the table has no field of the configured name, the product's code serves as the key.
    out.Clave = p.FindField(key_field_) != nullptr ? Text(p, key_field_.c_str()) : out.Codigo;
    out.VendedorFijo = Text(p, "FI_VENDEDORFIJO");
    out.VendedorFijoActivo = Flag(p, "FI_VENDEDORFIJOACTIVO");
    out.Manejo = p.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    out.Clasificacion = p.FieldByName("FI_CLASIFICACION")->AsInteger();
    out.Decimal = Flag(p, "FI_EXISTDECIMAL");
    out.Seriales = Flag(p, "FI_SERIALES");
    out.Depositos = Flag(p, "FI_DEPOSITOS");
    out.SujetoComision = Flag(p, "FI_SUJETOACOMISION");
    out.ComisionPorcent = Flag(p, "FI_MONTOCOMISIONP");
    out.MontoComision = Amount(p, "FI_MONTOCOMISION");
    out.Capacidad = Amount(p, "FI_CAPACIDAD");
    out.Peso = Amount(p, "FI_PESOPRODUCTO");
    out.Moneda = CodigoNumerico(Text(p, "FI_MONEDA"));
    return out;
  }
  // A closed table or a product without a cost row gives the default record, not an error, so the
  // caller can't tell the two apart.
  RegCostos Costos(const std::string& code) override {
    RegCostos costs;
    TNUXTORTable& f = modules_.SistemaFiles.FX_FIXED;
    if (!f.Active()) return costs;
    TTableStateGuard guard(f);
    f.SetIndexName("");
    // The cost row is found by a two-part key, the letter "B" and the product code.
    if (f.FindKey({Variant(std::string("B")), Variant(code)})) {
      costs = CostosFromImage(f.FieldByName("FX_COSTOS")->AsBytes());
      // Works on the decoded record, so it must follow the assignment above, which replaces the
      // whole of costs.
      ReadFixedCostos(costs);
    }
    return costs;
  }
  // Code, lot and random number must all match, because the lot's text alone is not the full key.
  std::optional<TLotePlantilla> Lote(const std::string& code, const std::string& lot, int32_t random) override {
    TNUXTORTable& l = modules_.InventarioFiles.FL_INVLOTES;
    if (!l.Active()) return std::nullopt;
    TTableStateGuard guard(l);
    l.SetIndexName("");
    if (!l.FindKey({Variant(code), Variant(lot), Variant(random)})) return std::nullopt;
    return TLotePlantilla{Amount(l, "FL_COSTO"), Amount(l, "FL_PRECIOSINIMPUESTO"), Amount(l, "FL_MONTOIMPUESTO1"),
                          Amount(l, "FL_MONTOIMPUESTO2"), Amount(l, "FL_PRECIOIMPORTADO")};
  }
  std::vector<std::pair<std::string, int32_t>> Lotes(const std::string& code, int32_t handling) override {
    std::vector<std::pair<std::string, int32_t>> out;
    TNUXTORTable& l = modules_.InventarioFiles.FL_INVLOTES;
    // Handling other than 1 gives an empty list, the same answer as a closed table.
    if (handling != 1 || !l.Active()) return out;
    TTableStateGuard guard(l);
    l.SetIndexName("FL_KEYLOAD");
    // Both ends of the range are the same pair, 3 and the code, which confines the loop to the
    // rows of this product under that leading value.
    l.SetRange({Variant(3), Variant(code)}, {Variant(3), Variant(code)});
    for (l.First(); !l.Eof(); l.Next())
      if (Flag(l, "FL_STATUS") && Flag(l, "FL_VISIBLE"))
        out.emplace_back(Text(l, "FL_LOTE"), l.FieldByName("FL_RANDOM")->AsInteger());
    l.CancelRange();
    // Pairs compare by the lot's text first and by the random number for equal lots. The
    // comparison is textual, so lot "10" comes before lot "9".
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<TPartePlantilla> Partes(const std::string& code) override {
    std::vector<TPartePlantilla> out;
    // The record is filled by position, so the order here must follow the fields of
    // TPartePlantilla. SinDecimales is negated on the way: a part without decimals arrives as
    // false.
    for (const RegParteVenta& part : parts_.PartesNormal(code))
      out.push_back({part._Code, part.Descripcion, part._Cantidad, part.UsaSeriales, !part.SinDecimales,
                     part.Clasificacion, part._RegCCosto});
    return out;
  }

 private:
  TKelvoDataModules& modules_;
  std::string key_field_;
  ISaleCompositeSource& parts_;
};

// The grid, stock and prompts of the sales window.
class TSalesTemplateWindow final : public ISalesTemplateWindow {
 public:
  TSalesTemplateWindow(TKelvoVentasForm& form, TOfferRows& offers) : form_(form), offers_(offers) {}

  std::unique_ptr<IPlantillaVentasForm> CrearPlantillas() override {
    return CrearPlantillaVentas(form_.Modules(), &form_);
  }
  TDocumentEntries& Entries() override { return form_.Lines.Entries; }
  std::vector<TNodosCompuestos>& ItemsCompuesto() override { return form_.ItemsCompuesto; }
  void InsertLine(int32_t position, std::shared_ptr<RegItemsProducto> line, const std::string& text) override {
    // The position is held between the first and the last row: in a grid of 5 rows, a request for
    // 7 goes in at 4.
    form_.Lines.InsertLine(std::clamp(position, 0, form_.Lines.Count() - 1), text, std::move(line));
    // Tells UpdateStatusCosto that the grid has changed and needs its refresh.
    inserted_ = true;
  }
  // Gathers the stock figures for the line and leaves the decision to TSalesStock. A refusal shows
  // a warning, and then the master password prompt can still let the line in, if the window allows
  // passwords.
  bool PuedeIncluirElProducto(const RegItemsProducto& line) override {
    const std::string code = line.RealCode.str();
    TInclusionInput in;
    in.PorDeposito = line.UsaDepositos;
    // isHidden() tells whether the field itself was hidden, whatever the state of its parents.
    in.WarehouseFieldVisible = form_.DepositoSource != nullptr && !form_.DepositoSource->isHidden();
    in.ProductosSinDeposito = form_.ProductosSinDeposito;
    in.StatusP = form_.StatusP;
    in.Active = ProductActive(code);
    in.Kind = line.TipoProducto;
    in.AllowNegative = form_.AllowNegative;
    const int32_t warehouse = line.DepositoUpdateS;
    // A lot or size-and-colour line is counted by its own variant.
    const int32_t variant = line._SourceItem == 1 || line._SourceItem == 2 ? line.DetalleItem : -1;
    Currency in_warehouse;
    // The figure used here is the one written to in_warehouse; the returned total is dropped,
    // unlike in the window's minimum stock check.
    form_.Stock().FindTotalExistencia(form_.IncluirExistPedidos, form_.IncluirExistApartada, in_warehouse, warehouse,
                                      true, code, line.NloteMatriz.str());
    in.Available = in_warehouse;
    // What the document already takes is the sum of its plain lines and its composite parts: 3 in
    // lines and 2 inside composites count as 5.
    in.InList = TSalesStock::InsideTheList(form_.Lines, code, variant, 0, warehouse) +
                TSalesStock::InsideCompuesto(form_.ItemsCompuesto, form_.Lines, code, warehouse);
    in.Quantity = line.Cantidad;
    in.CantDescarga = line.CantDescarga;
    in.Capacity = line.Capacity;
    if (TSalesStock::PuedeIncluirElProducto(in)) return true;
    MessageDlg(ItemSinExistenciaText(Settings().NameExistencia), mtWarning, mbOK);
    if (!form_.AllowPassWord) return false;
    return form_.MasterPassWordTransaction(
        "El producto <" + Format("%15s", {line.Descripcion.str()}) + "> no cumple las políticas establecidas.",
        false);
  }
  void CalcularDescuentosDeProductos(RegItemsProducto& line) override {
    form_.LineDiscounts().CalcularDescuentosDeProductos(line);
  }
  bool BuscarOfertasYPresentaciones(int32_t id, bool with_price, const RegCostos& costs, RegItemsProducto& line,
                                    Currency& factor) override {
    const TKelvoSettings& s = Settings();
    // The leading :: reaches the free function, since the bare name would find this method. The
    // combo's index starts at 0 and price numbers at 1, so the first entry is passed as 1.
    return ::BuscarOfertasYPresentaciones(offers_, id, with_price, line.Capacity, costs,
                                          form_.MasterPrices->currentIndex() + 1, s.Impuesto1, s.Impuesto2, line,
                                          factor);
  }
  // The grid, status and buttons are refreshed when at least one line went in, and the focus goes
  // to the items. The cost status is updated in either case.
  void UpdateStatusCosto() override {
    if (inserted_) {
      form_.RefreshLines();
      form_.RefreshStatus();
      form_.CheckStatusBotones(true, true);
      if (form_.MasterItems != nullptr) form_.MasterItems->setFocus();
    }
    form_.UpdateStatusCosto();
  }
  void Message(const std::string& text, TMsgDlgType type) override { MessageDlg(text, type, mbOK); }
  void UsersMessage(int number) override { ::UsersMessage(number); }
  void OpcionNoDisponible() override { OpcionEnConstruccion(19); }

 private:
  // A closed table or a code that isn't found counts as active, so only a product found with its
  // status off is reported as inactive.
  bool ProductActive(const std::string& code) {
    TNUXTORTable& p = form_.Modules().InventarioFiles.FI_INVENTARIOS;
    if (!p.Active()) return true;
    TTableStateGuard guard(p);
    p.SetIndexName("");
    // The status is read only after FindKey succeeds, because it comes from the row the search
    // stopped on.
    return !p.FindKey({Variant(code)}) || Flag(p, "FI_STATUS");
  }

  TKelvoVentasForm& form_;
  TOfferRows& offers_;
  bool inserted_ = false;
};

}  // namespace

// Copies the window's settings into a state record, builds the two adapters on this stack frame
// and runs the loader over them. The loader's work has to end before this method returns.
void TKelvoVentasForm::TemplateLines(bool charges) {
  TTemplateState state;
  state.MonedaTransaccion = Prices().LaVentaEsImportada();
  state.MasterPrices = MasterPrices->currentIndex() + 1;
  // A limit of zero or less keeps the default that TTemplateState brings.
  state.MaxNumeroItems = MaxNumeroItems > 0 ? MaxNumeroItems : state.MaxNumeroItems;
  state.DisplayIVAGrid = DisplayIVAGrid;
  state.DepParticularOrigen = DepParticularOrigen;
  state.DepParticularDestino = DepParticularDestino;
  state.MonedaLocal = CodigoNumerico(Settings().CodigoMonedaLocal);
  state.FactorAplicar = Currency::FromDouble(Settings().FactorAplicar);
  state.KeyCliente = KeyCliente;
  CompositeParts();  // makes the composite source
  // composite_source_ is dereferenced here, which is why CompositeParts() has to run first.
  TSalesTemplateTables source(Modules(), PrimaryKey, *composite_source_);
  TSalesTemplateWindow window(*this, *offer_rows_);
  SalesTemplateLoader loader(state, window, source);
  if (charges)
    loader.LoadCargosAtomaticos();
  else
    loader.B_PlantillasClick();
}
