// The item editor taking over a stored document: "Cargar" (the document
// browser, the warehouses question, the rows read back), each stored row
// turned into a line with the product's current data, and the serials of
// the loaded lines.
#include <QComboBox>
#include <QTextDocument>
#include <unordered_map>

#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/stored_item_takeover.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;

namespace {

// Optional fields of an item row read with their defaults. While a load
// runs, each name is looked up once for all its rows (`known`, keyed by the
// literal's address).
struct TFila {
  TNUXTORTable& row;
  // Null means no cache, and each read asks the table. Keys are compared as pointers, so names
  // must be string literals: a reused buffer could return the field of an earlier name.
  std::unordered_map<const char*, nuxtor::TField*>* known = nullptr;
  nuxtor::TField* Find(const char* name) const {
    if (known == nullptr) return row.FindField(name);
    const auto found = known->find(name);
    if (found != known->end()) return found->second;
    // A missing field is stored as null too, so its absence is also looked up only once.
    return known->emplace(name, row.FindField(name)).first->second;
  }
  Currency C(const char* name) const {
    nuxtor::TField* f = Find(name);
    return f != nullptr ? f->AsCurrency() : Currency();
  }
  int32_t I(const char* name) const {
    nuxtor::TField* f = Find(name);
    if (f == nullptr) return 0;
    if (f->DataType() != nuxtor::ftString) return f->AsInteger();
    // A number kept as text (an authorisation key): blank or not a number is none.
    const std::string text = f->AsString();
    // Nine digits always fit an int32_t, so stoi cannot overflow: "999999999" is read, while
    // "1234567890" and "12a" give 0.
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos ? std::stoi(text) : 0;
  }
  bool B(const char* name) const {
    nuxtor::TField* f = Find(name);
    return f != nullptr && f->AsBoolean();
  }
  std::string S(const char* name) const {
    nuxtor::TField* f = Find(name);
    return f != nullptr ? f->AsString() : std::string();
  }
};

}  // namespace

// The cached pointers belong to the table read by the previous load, so they are dropped before a
// new one turns the cache on.
void TKelvoTrasladosForm::LoadBegins() {
  TKelvoMainTransacciones::LoadBegins();
  load_fields_.clear();
  loading_ = true;
}

// Undoes LoadBegins in reverse: the cache is off and empty before the base class finishes its
// part.
void TKelvoTrasladosForm::LoadEnds() {
  loading_ = false;
  load_fields_.clear();
  TKelvoMainTransacciones::LoadEnds();
}

// Tells whether a line of this document is already in the window; the id and the number must both
// match.
bool TKelvoTrasladosForm::ReloadOperation(int32_t autoincrement, const std::string& number) {
  // The line keeps the first 20 characters of the number: compared as stored.
  const std::string stored = ShortString<20>(number).str();
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item && entry.Item->AutoIncOrigen == autoincrement && entry.Item->DocumentoOrigen.str() == stored)
      return true;
  return false;
}

// Returns false only when the user declines to move the items to the window's warehouses.
// Accepting sets RebuildDepositos, which InsertItemsControlados reads for each row.
bool TKelvoTrasladosForm::MatchTransaction(int32_t, const std::string&, const std::string&, int32_t, int32_t source,
                                           int32_t target) {
  // A transfer compares both warehouses. Other documents compare only the source, and only if its
  // selector is in use; isHidden looks at the selector's own state, so a window not yet on screen
  // does not count as hidden.
  const bool differs = SourceOperacion == _Traslados ? source != DepSource || target != DepTarget
                                                     : !DepositoSource->isHidden() && source != DepSource;
  if (!differs) return true;
  const std::string question = "La operación original fue hecha con " + MenuCaption("Menu_Depositos") +
                               " diferentes, desea actualizar los items a este nueva selección";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  RebuildDepositos = true;
  return true;
}

// Fills in which kinds and statuses the browser offers and which it starts with ticked.
void TKelvoTrasladosForm::OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) {
  CheckedType kinds;
  if (all_kinds) {
    const std::pair<int, const char*> entries[] = {{_Cargos, "CargosOption"},
                                                   {_Descargos, "DescargosOption"},
                                                   {_Traslados, "TransferenciasOption"},
                                                   {30, "Requisicion_Emitir"},
                                                   {31, "Menu_SolicitarCotizacion"}};
    for (const auto& [kind, entry] : entries)
      if (kind == SourceOperacion || MenuEntryVisible(entry)) kinds.Include(kind);
  } else {
    kinds.Include(SourceOperacion);
  }
  request.EnabledOpt = kinds;
  request.CheckedOpt = {SourceOperacion};
  request.EnabledStatus = {1, 2};
  request.CheckedStatus = {all_kinds ? 1 : 2};
}

namespace {

// Puts back what a load changed, once: the panel, and a closed period the
// browser switched to (the document tables reopened on the working data).
struct TLoadRestore {
  TKelvoTrasladosForm& form;
  bool done = false;
  void Now() {
    if (done) return;
    // Set before the work, so that if restoring throws, the destructor does not try it again
    // during unwinding.
    done = true;
    form.NoActivePanel = false;
    form.RestoreHistoryPeriod();
  }
  ~TLoadRestore() { Now(); }
};

}  // namespace

// Runs the browser, checks the choice, reads its rows into lines and, if conditions allow, goes
// straight on to the totals window. Each refusal on the way returns before any line is added.
void TKelvoTrasladosForm::LoadItems(bool all_kinds) {
  // Cleared first so that a yes given for an earlier document does not move the warehouses of this
  // one.
  RebuildDepositos = false;
  if (!EnabledGuardar_Cargar()) return;
  TKelvoSettings& s = Settings();
  // Created before the browser opens, because the browser may switch the period and every return
  // below has to switch it back.
  TLoadRestore restore{*this};
  TDocumentBrowserRequest request;
  request.GotoEnd = true;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.PrivateDocument = !ShareDocument;
  request.ActualOperacion = SourceOperacion;
  request.SourceName = "Información de " + windowTitle().toStdString();
  OpcionesDeCarga(all_kinds, request);
  // A sales window chooses among the sales documents, a purchase window
  // among the purchase ones.
  TPurchaseBrowserRequest purchase;
  // Copies the common request into the base part only; the purchase request's own fields keep
  // their defaults.
  static_cast<TDocumentBrowserRequest&>(purchase) = request;
  const std::optional<RegUnicoOperacion> choice = TransaccionesDeVentas.Contains(SourceOperacion)
                                                      ? ChooseSalesDocument(request, false)
                                                  : TransaccionesdeCompras.Contains(SourceOperacion)
                                                      ? ChoosePurchaseDocument(this, purchase).Chosen
                                                      : ChooseStoredDocument(this, request).Chosen;
  // Without all_kinds the work ends with the browser, whatever was chosen in it.
  if (!choice || !all_kinds) return;
  const RegUnicoOperacion& chosen = *choice;
  if (!OkParametrosTransaccion(chosen.NAutoInc)) return;
  // Checked before the warehouse question, so the user is not asked about a document that will be
  // refused anyway.
  if (ReloadOperation(chosen.NAutoInc, chosen.U_Code)) {
    UsersMessage(42);
    return;
  }
  if (!MatchTransaction(chosen.NAutoInc, chosen.U_Code, chosen.U_Proveedor, chosen.U_Moneda, chosen.U_DepositoSource,
                        chosen.U_DepositoTarget))
    return;
  // Must be read before the rows are added, since it asks how full the window was beforehand.
  // Later it also needs the whole read to succeed, so a partly loaded document does not open the
  // totals.
  ActivarTotalizacion = Lines.Count() <= 1;
  NoActivePanel = true;
  DisablePanel();
  TLoadArguments arguments;
  arguments.YaProcesadas = EstaVencida(chosen);  // prices recomputed while the lines load
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  if (!trans.FTI_OPERACIONINV.Active())
    trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
  const bool all = Stored().ReadAndLoadItems(chosen.Tipo_Document, chosen.NAutoInc, chosen.U_Code, arguments);
  ActivarTotalizacion = ActivarTotalizacion && all;
  RefreshLines();
  UpdateStatusCosto();
  // The list may have rows but no current one after the load, so the first is selected.
  if (MasterItems->currentRow() < 0 && MasterItems->count() > 0) MasterItems->setCurrentRow(0);
  CheckStatusBotones(true, true);
  // Once more with the panel back: the lines now in the window freeze the
  // header (a sales window's customer and price level), which the pass
  // above, made while the panel was off, left as it was.
  restore.Now();
  CheckStatusBotones(true, true);
  if (!ActivarTotalizacion) return;
  PutVentanaDeTotalizacion(true, chosen.NAutoInc, chosen.U_Code);
}

// Builds a line from the stored row and the product's present data, then checks it and adds it.
// False means the row was left out. pass_allow is carried between rows: once the key has been
// accepted, later rows that fail a check are not asked again.
bool TKelvoTrasladosForm::InsertItemsControlados(TNUXTORTable& row, bool& pass_allow, Currency total_apartado,
                                                 const TLoadArguments& arguments) {
  TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard product_guard(products);  // step 15, on every path
  products.SetIndexName("");
  const TFila r{row, loading_ ? &load_fields_ : nullptr};
  const bool reprint = arguments.Reimprimiendo;
  auto line = std::make_shared<RegItemsProducto>();
  struct TNodo {
    std::shared_ptr<RegItemsProducto>& node;
    ~TNodo() { node.reset(); }  // a refused row leaves nothing behind
  } current{NodosProducto};
  // Helpers such as ParteDisponible read the line through this member, so its quantity and
  // warehouse must be filled in before any of them is called.
  NodosProducto = line;
  const std::string code = r.S("FDI_CODIGO");
  if (!products.FindKey({nuxtor::Variant(code)})) return false;
  auto p = [&](const char* name) { return products.FieldByName(name); };
  const int32_t kind = p("FI_CLASIFICACION")->AsInteger();
  if (!reprint) {
    const bool depositos = p("FI_DEPOSITOS")->AsBoolean();
    // A product kept by warehouse needs the source selector in the window; one that is not needs
    // ProductosSinDeposito.
    if (depositos ? DepositoSource->isHidden() : !ProductosSinDeposito) return false;
    if (!p("FI_STATUS")->AsBoolean() && StatusP) return false;
    // The range is tested before the cast, because 256 would otherwise wrap to 0 and be taken for
    // kind 0.
    if (kind < 0 || kind > 255 || !SetProductosAllow.contains(static_cast<uint8_t>(kind))) return false;
  }
  // Step 4.
  const int32_t status = r.I("FDI_STATUS");
  const bool convert = arguments.ConvertDescarga;
  auto cantidad = [&](const char* field) {
    return RealCantidadOperacion(Currency::FromDouble(row.FieldByName(field)->AsFloat()), convert,
                                 r.C("FDI_UNDDESCARGA"), r.B("FDI_UNDDETALLADA"), r.C("FDI_UNDCAPACIDAD"));
  };
  line->Code = p(PrimaryKey.c_str())->AsString();
  line->RealCode = p("FI_CODIGO")->AsString();
  line->Descripcion = p("FI_DESCRIPCION")->AsString();
  // With status 4 only the pending part is taken: a row of 10 with 4 pending loads 4 before any
  // unit conversion.
  line->Cantidad = cantidad(status == 4 ? "FDI_CANTIDADPENDIENTE" : "FDI_CANTIDAD");
  line->TipoProducto = kind;
  line->MonedaOriginalProd = CodigoMoneda(p("FI_MONEDA")->AsString());
  // Step 5.
  const bool sales = TransaccionesDeVentas.Contains(SourceOperacion);
  // Sales windows start from a stored price, which one depending on DisplayIVAGrid; other windows
  // start from the stored operation cost.
  line->CostoPrecio = sales ? r.C(DisplayIVAGrid ? "FDI_PRECIODEVENTA" : "FDI_PRECIOCONDESCUENTO")
                            : r.C("FDI_COSTOOPERACION");
  // Step 6.
  line->NloteMatriz = r.S("FDI_LOTE");
  line->RandomLote = r.I("FDI_LOTERANDOM");
  // A reprint ignores the user's answer about warehouses and keeps the stored ones, unless
  // NullDepositosOrigen is set.
  if (NullDepositosOrigen || (RebuildDepositos && !reprint)) {
    line->DepositoUpdateS = DepSource;
    line->DepositoUpdateD = DepTarget;
  } else {
    line->DepositoUpdateS = r.I("FDI_DEPOSITOSOURCE");
    line->DepositoUpdateD = r.I("FDI_DEPOSITOTARGET");
  }
  const int32_t warehouse = line->DepositoUpdateS;
  Currency available, in_list, detailed_stock, detailed_in_list;
  if (sales) detailed_stock = Currency::FromDouble(FindFixedDetalle(line->RealCode.str(), warehouse));
  line->_Decimal = p("FI_EXISTDECIMAL")->AsBoolean();
  // Decides whether this row may exceed the stock; both the composite branch and the final
  // OkChequeo use it.
  const bool negative = AllowTransaccionNegativa(AllowNegative, status, r.I("FDI_TIPOOPERACION"),
                                                 PedidosApartadosRebajanDisponible(1),
                                                 PedidosApartadosRebajanDisponible(0));
  // Steps 7 to 9: costs, taxes, lot or size, and the stock figures.
  const int manejo = p("FI_MANEJOINVENTARIO")->AsInteger();
  Stock().GetCostosProducto(line->RealCode.str());
  // A reference, not a copy: the code below sees whatever CostosProducto holds at the time it
  // runs.
  const RegCostos& costs = CostosProducto;
  const TKelvoSettings& s = Settings();
  // Switches work as factors of 1 or 0: a tax of 16 stays 16 when its setting is on and becomes 0
  // when it is off or the document is exempt. IVA1 and IVA2 are set again further down from the
  // stored row.
  auto taxes = [&](bool percibido) {
    const Currency exempt = ExcentoImpuestos ? Currency() : Currency::FromInteger(1);
    line->IVA1 = MtoImpuesto1Prd * exempt * Currency::FromInteger(s.Impuesto1 ? 1 : 0);
    line->IVA1PORCENT = MtoImpuesto1Porcent;
    line->IVA1EXENTO = MtoImpuesto1Exento;
    line->IVAPERCIBIDO = percibido && MtoImpuestoPercibido;
    line->IVA2 = MtoImpuesto2Prd * exempt * Currency::FromInteger(s.Impuesto2 ? 1 : 0);
    line->IVA2PORCENT = MtoImpuesto2Porcent;
    line->IVA2EXENTO = MtoImpuesto2Exento;
  };
  auto plain_costs = [&] {
    line->CostoReal = costs.CostoPromedioBs;
    // For a document in foreign currency the average cost is divided by the exchange factor, so
    // 100 at a factor of 4 becomes 25. The row holds the currency as a number and the setting as
    // text, hence the conversion.
    if (UtilizaCostosImportados && std::to_string(r.I("FDI_MONEDA")) != s.CodigoMonedaLocal)
      line->CostoReal = DividirCortado(costs.CostoPromedioBs, FactorMonedaCurso, s.DecimalAllowMto);
    line->CostoActualMonedaBs = costs.CostoActualBs;
    line->CostoActualMonedaUS = costs.CostoActualEx;
  };
  bool entry_found = true;
  const std::string description = line->Descripcion.str();
  // For lots (1) and sizes (2) the picker is rebuilt from present stock and searched for the
  // stored entry, because its position may have changed since the document was saved.
  if (manejo == 1 || manejo == 2) {
    TItemPicker picker;
    const int32_t currency = CodigoMoneda(p("FI_MONEDA")->AsString());
    if (manejo == 1)
      Stock().AddLotes(warehouse, picker, p("FI_CATEGORIA")->AsString(), line->RealCode.str(), description,
                       line->_Decimal, currency);
    else
      Stock().AddTallas(warehouse, picker, p("FI_CATEGORIA")->AsString(), line->RealCode.str(), description,
                        line->_Decimal, true, currency);
    entry_found = false;
    for (int i = 0; i < picker.Count() && !entry_found; ++i) {
      const std::optional<RegItemCombo>& entry = picker.Entries()[i].Node;
      // A lot must match on its number and its random key; a size matches on the name alone.
      if (!entry || entry->NLote != line->NloteMatriz.str() || (manejo == 1 && entry->NRandomLote != line->RandomLote))
        continue;
      entry_found = true;
      // Positions count from one, and lots in a purchase window sit one further: the third entry
      // gives 3, or 4 there.
      line->DetalleItem = i + 1 + (manejo == 1 && SourceOperacion == _Compras ? 1 : 0);
      available = entry->Existencia;
      in_list = InsideTheList(line->RealCode.str(), line->DetalleItem, warehouse, false);
      if (manejo == 1) {
        line->CostoReal = entry->Costo;
        line->CostoActualMonedaBs = entry->CostoActual;
        line->CostoActualMonedaUS = entry->CostoDolares;
      }
    }
    // Lots took their costs from the matching entry above, while sizes use the product's own.
    if (manejo == 2) plain_costs();
    taxes(manejo == 2);
    line->DetalleDescr = line->NloteMatriz.str() + " " + description;
    line->_SourceItem = static_cast<uint8_t>(manejo);
    IgualarCostoOperacion(*line, SourceOperacion, reprint);
    if (LoadingPedidoFromC) {
      if (manejo == 1)
        line->CostoPrecio = line->CostoReal;
      else
        AjustarCostoOrdenCompra(*line, SourceOperacion, costs,
                                {LoadingImportado(), MonedaOperacion, FactorMonedaCurso, s.DecimalAllowMto});
    }
    if (!entry_found) return false;  // the lot or size is gone: no key asked
  } else {
    // The same -1 that InsideTheList receives below for a product without lots or sizes.
    line->DetalleItem = -1;
    line->DetalleDescr = description;
    line->_SourceItem = 0;
    plain_costs();
    IgualarCostoOperacion(*line, SourceOperacion, reprint);
    // Parts are loaded only for a composite in a sales window. A reprint or an allowed negative
    // skips the check of the parts, which the short-circuit leaves uncalled.
    if (kind == 2 && sales && (reprint || negative || (!AllowNegative && OkExistenciasDeCompuestos(
                                                                             code, r.I("FDI_OPERACION_AUTOINCREMENT"),
                                                                             r.I("FDI_SERIALNUMBER"))))) {
      TDataModuleTrans& trans = Modules().DataModuleTrans;
      TTablasPartes tables{Modules().InventarioFiles.FC_COMPUESTOS, products, Modules().SistemaFiles.FX_FIXED};
      // Loading the parts works on the same products table, and the weight and capacity are still
      // to be read from this product's row.
      TTableStateGuard keep(products);
      // The parts saved with the document are preferred for a reprint, a status 4 row or the
      // return of a sale; in other cases the composition is read as it stands today.
      const bool stored = Settings().AllowDetallePartes &&
                          (reprint || status == 4 || (SourceOperacion == _DevVentas && r.I("FDI_TIPOOPERACION") == _Ventas));
      if (stored && trans.FTI_PARTES.Active())
        LoadPartesDelcompuestoFromFile(tables, trans.FTI_PARTES, ItemsCompuesto, r.I("FDI_OPERACION_AUTOINCREMENT"),
                                       r.I("FDI_SERIALNUMBER"), warehouse);
      else
        LoadPartesDelcompuesto(tables, ItemsCompuesto, code, r.I("FDI_SERIALNUMBER"), line->Cantidad, warehouse);
    }
    Currency detailed;
    available = Stock().FindExistencia(detailed, false, true, warehouse, line->RealCode.str(), "", 0);
    // Counts the product's own lines and its use as a part of composites in the list, as
    // ParteDisponible does.
    in_list = InsideTheList(line->RealCode.str(), -1, warehouse, false) +
              Currency::FromInteger(InsideCompuesto(line->RealCode.str(), warehouse));
    if (sales) detailed_in_list = InsideTheList(line->RealCode.str(), -1, warehouse, true);
    taxes(true);
    if (LoadingPedidoFromC)
      AjustarCostoOrdenCompra(*line, SourceOperacion, costs,
                              {LoadingImportado(), MonedaOperacion, FactorMonedaCurso, s.DecimalAllowMto});
  }
  // Step 10.
  BuildCostoNodo(line->CostoReal, line->CostoPrecio);
  line->OrigenStatus = status;
  ReadStoredLineColumns(r, *line);
  if (status == 2) {
    // A parked line keeps the source it was parked with: the document it
    // came from is named again when the parked one is posted.
    line->DocumentoOrigenGuardado = r.S("FDI_DOCUMENTOORIGEN");
    line->OrigenTransGuardado = r.I("FDI_TIPODOCUMENTOORIGEN");
    line->OrigenStatusGuardado = r.I("FDI_STATUSDOCUMENTOORIGEN");
  }
  // Keeps the quantity as loaded, before the checks below have had a chance to alter it.
  line->CantOrigen = line->Cantidad;
  if (nuxtor::TField* pos = products.FindField("FI_POSENTREGA"); pos != nullptr && pos->AsBoolean()) {
    // Remembers which row this line came from and, if that row lies in a historical table, the
    // database holding it.
    line->ActivePosVenta = r.I("FDI_AUTOINCREMENT");
    if (row.TableName().find("HIST_") != std::string::npos) line->OrigenPathHistoria = row.DatabaseName();
  }
  // The flag is tested first, so the detail column is read only for rows that say they have one.
  if (r.B("FDI_EXISTEDETALLEDECOSTOS"))
    line->NewCostos = InsertDetalleDeCostos(row.FieldByName("FDI_DETALLECOSTOSIMPORTACION")->AsBytes(),
                                            line->RealCode.str(), CostosProducto);
  if (r.B("FDI_EXISTEDETALLEIMPORTACION"))
    line->NewPlanill = InsertDetallePlanilla(row.FieldByName("FDI_DETALLEPLANILLAIMPORTACION")->AsBytes());
  const Currency exempt = ExcentoImpuestos ? Currency() : Currency::FromInteger(1);
  const Currency tax1 = exempt * Currency::FromInteger(s.Impuesto1 ? 1 : 0);
  const Currency tax2 = exempt * Currency::FromInteger(s.Impuesto2 ? 1 : 0);
  // The stored amounts replace those worked out from the product, but a tax now switched off or
  // exempt still comes out as zero.
  line->IVA1 = r.C("FDI_IMPUESTO1") * tax1;
  line->MontoImpuesto1 = r.C("FDI_MONTOIMPUESTO1") * tax1;
  line->IVA2 = r.C("FDI_IMPUESTO2") * tax2;
  line->MontoImpuesto2 = r.C("FDI_MONTOIMPUESTO2") * tax2;
  // Asks whether the column exists because C gives zero for a missing one, which would wipe out
  // the cost already set from the product.
  if (r.Find("FDI_COSTOACTUALNACIONAL") != nullptr) line->CostoActualMonedaBs = r.C("FDI_COSTOACTUALNACIONAL");
  if (r.Find("FDI_COSTOACTUALEXT") != nullptr) line->CostoActualMonedaUS = r.C("FDI_COSTOACTUALEXT");
  line->KeyAutorizado = r.I("FDI_AUTORIZADO");
  // The column is tested only for its presence; the weight itself comes from the product.
  if (r.Find("FDI_TOTALPESO") != nullptr)
    line->PesoUnitario = Currency::FromDouble(p("FI_PESOPRODUCTO")->AsFloat());
  line->MontoApartados = total_apartado;
  // An open layaway's deposits as read now, kept for its consumption to
  // compare with: the invoice's payment counts them, and a delivery note
  // loads only a layaway without any.
  if (!reprint && status == 4 && r.I("FDI_TIPOOPERACION") == _Apartados &&
      (SourceOperacion == _Ventas || SourceOperacion == _NEntregaClientes)) {
    line->AbonosCargados = true;
    line->AbonosOrigen = total_apartado;
    line->AbonosOrigenExt = SourceOperacion == _Ventas && LaVentaEsImportada();
  }
  // Step 11.
  if (arguments.YaProcesadas) GetThePrices();
  OkPrecioDeVenta(*line, true, ReviewOrigen(line->OrigenTrans, status, reprint));
  // Steps 12 to 14.
  const Currency saved = line->Cantidad;
  // A reprint shows the document as it was, so stock, discount and approval are skipped.
  if (reprint) return IncluirNodoProducto(row, line, reprint);
  bool passes = true;
  // Kinds 0 and 3 are the ones compared with stock, the same rule as in ParteDisponible.
  if (kind == 0 || kind == 3) {
    const Currency capacity = Currency::FromDouble(p("FI_CAPACIDAD")->AsFloat());
    passes = OkChequeo(products, negative, available, in_list, detailed_stock, detailed_in_list, capacity);
  }
  // The checks stop at the first that fails, so a row short of stock is not also questioned about
  // its discount.
  passes = passes && OkDescuentoParcial(line->DescuentoParcial, true, line->PrecioSinDescuento) &&
           AcceptCantidadCero(line->Cantidad, false);
  if (passes) return IncluirNodoProducto(row, line, reprint);
  // A row that came with nothing to move cannot be rescued by the approval key.
  if (saved == Currency()) return false;
  if (!pass_allow && !MasterPassWordTransaction("La transacción requiere clave de aprobación.", false)) return false;
  line->Cantidad = saved;
  pass_allow = true;
  return IncluirNodoProducto(row, line, reprint);
}

// Last step for a row that passed: the memo, the line itself, and then its serials. False means
// the window is full.
bool TKelvoTrasladosForm::IncluirNodoProducto(TNUXTORTable& row, const std::shared_ptr<RegItemsProducto>& line,
                                              bool reprint) {
  // Zero or less means no limit. With a limit of 20, a row arriving when 20 lines exist is
  // refused.
  if (MaxNumeroItems > 0 && Lines.Count() >= MaxNumeroItems) return false;
  (void)reprint;
  if (MemoDetalle != nullptr) {
    // An empty memo over an empty panel changes nothing: its text is not read.
    nuxtor::TField* memo = TFila{row, loading_ ? &load_fields_ : nullptr}.Find("FDI_MEMODETALLE");
    // A null memo is still written when the panel holds text, so that text from an earlier line
    // does not remain for this one.
    if (memo != nullptr && !(memo->IsNull() && MemoDetalle->MemoKelvo1->document()->isEmpty()))
      GrabarMemoDetalleCampo(memo->AsString());
  }
  Lines.AddLine(line->DetalleDescr.str(), line);
  const bool serial_line = line->UsaSeriales || line->PartesUsanSeriales;
  // When serials are kept by warehouse and the line has been moved to the window's warehouse, the
  // old document's serials belong to another place and are not loaded.
  const bool old_warehouse = RebuildDepositos && Settings().AllowSerialesXDeposito &&
                             (TransaccionesDeVentas.Contains(line->OrigenTrans) || line->OrigenTrans == _Pedidos);
  // All conditions must hold: the line uses serials, its origin allows them, the button is
  // available and the warehouse was not replaced.
  if (serial_line && LoadSerialesValidos(line->OrigenStatus, line->OrigenTrans) && ToolButtonShown(B_Seriales) &&
      !old_warehouse) {
    TSerialesCarga carga{false, SourceOperacion, line->OrigenTrans, InsideModuleSeriales};
    ::LoadSeriales(Modules().InventarioFiles.FS_SERIALES, carga, ItemsSeriales, line->RandomPosTran,
                   line->AutoIncOrigen);
  }
  return true;
}
