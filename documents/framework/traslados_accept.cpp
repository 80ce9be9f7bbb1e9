// The item editor's line acceptance: the entry row becomes a line of the
// document (appended, inserted or replacing the line it edits), and the
// small operations around the row: the quantity's double click and steps,
// re-opening a line, the item memo and the serial dialog, and the words
// filter of the product look-ups.
#include <QComboBox>
#include <QSpinBox>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/edit_rules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/line_builder.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/trans_seriales_form.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Words of a look-up search: at most five, cut at commas.
std::vector<std::string> ConstructFinder(const std::string& text) {
  // The list starts with one empty word so that back() is valid from the first character on.
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c == ',') {
      // A comma closes a word only when that word holds text, so leading and doubled commas add no
      // entries: "ab,,cd" gives "ab" and "cd".
      if (!TrimI(words.back(), false, '\0').empty()) {
        // The comma that closes the fifth word ends the scan and the rest of the text is ignored.
        if (words.size() == 5) break;
        words.emplace_back();
      }
      continue;
    }
    words.back() += c;
  }
  std::vector<std::string> found;
  // The second pass cleans each word and drops those left empty, such as the entry a trailing
  // comma opens or a word made only of asterisks.
  for (const std::string& word : words) {
    const std::string clean = SinAsterisco(TrimI(word, false, '\0'));
    if (!clean.empty()) found.push_back(clean);
  }
  return found;
}

}  // namespace

// Decides whether a look-up table shows a record. The table's address tells which editor holds the
// search text; a table that is neither of the first two is taken as the target warehouse's.
bool TKelvoTrasladosForm::TNDescripcionFilterRecord(nuxtor::TNUXTORTable& table, nuxtor::TDataSet& record) {
  const std::string text = &table == &TNDescripcion ? EditDescripcion->Text()
                           : &table == &TNCode      ? EditCode->Text()
                                                    : DepositoTarget->Text();
  const std::vector<std::string> words = ConstructFinder(text);
  // Without words the record passes, so an empty search shows the whole table.
  if (words.empty()) return true;
  // Two commas in a row anywhere in the text ask for all the words, and they must occur in one and
  // the same field; words spread over two fields do not match. Otherwise one word in one field is
  // enough.
  const bool all = text.find(",,") != std::string::npos;
  for (int i = 0; i < record.FieldCount(); ++i) {
    nuxtor::TField* field = record.Fields()[i];
    std::string value;
    switch (field->DataType()) {
      case nuxtor::ftString:
      case nuxtor::ftFixedChar:
      case nuxtor::ftWideString: value = AnsiUpperCase(field->AsString()); break;
      case nuxtor::ftSmallint:
      case nuxtor::ftInteger:
      case nuxtor::ftWord:
      case nuxtor::ftAutoInc:
      case nuxtor::ftLargeint:
      case nuxtor::ftFloat:
      case nuxtor::ftCurrency:
      case nuxtor::ftBCD:
      case nuxtor::ftDate:
      case nuxtor::ftDateTime: value = field->AsString(); break;
      // Other field types, booleans for instance, take no part in the search.
      default: continue;
    }
    auto has = [&](const std::string& word) { return value.find(word) != std::string::npos; };
    if (all ? std::all_of(words.begin(), words.end(), has) : std::any_of(words.begin(), words.end(), has)) return true;
  }
  return false;
}

// A key ties a line to its serials and components, so it counts as taken while one of these lists
// still holds it, even if no line does. A new line given such a key would pick up entries that are
// not its own.
bool TKelvoTrasladosForm::ClaveOcupada(int32_t key) const {
  if (Lines.HoldsKey(key)) return true;
  for (const auto& node : ItemsSeriales)
    if (node.RandomTrans == key) return true;
  for (const auto& node : ItemsSerialesCompuesto)
    if (node.RandomTrans == key) return true;
  for (const auto& node : ItemsCompuesto)
    if (node.RandomTrans == key) return true;
  return false;
}

// Tells whether the product may go into this document. The first rule that fails shows its message
// and ends the test; with LookUpFill set no rule is applied.
bool TKelvoTrasladosForm::ProductoAdmitido(nuxtor::TDataSet& product) {
  if (LookUpFill) return true;
  const int32_t kind = product.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (!SetProductosAllow.contains(static_cast<uint8_t>(kind))) {
    DisplayMessageCompras();
    return false;
  }
  // An inactive product is refused only while StatusP is set.
  if (!product.FieldByName("FI_STATUS")->AsBoolean() && StatusP) {
    UsersMessage(47);
    return false;
  }
  const bool depositos = product.FieldByName("FI_DEPOSITOS")->AsBoolean();
  const std::string warehouses = AnsiLowerCase(MenuCaption("Menu_Depositos"));
  if (!depositos && !ProductosSinDeposito) {
    MessageDlg("El item no maneja " + warehouses + ".", mtWarning, mbOK);
    return false;
  }
  // The opposite case: the product is kept per warehouse, but with the source picker hidden there
  // is none to take it from.
  if (DepositoSource->isHidden() && depositos) {
    MessageDlg("El item maneja " + warehouses + " y no existe ninguno activo o creado.", mtWarning, mbOK);
    return false;
  }
  return true;
}

// Runs the checks between the entry row and AcceptLine. The quantity and stock checks settle ok,
// the product checks follow, and only then is the line built; a refusal leaves the lines as they
// were.
void TKelvoTrasladosForm::ActiveItems(TKelvoNumberEdit* sender) {
  const Currency q = sender->Value();
  bool ok = false;
  nuxtor::TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (product == nullptr || !product->Active() || product->IsEmpty()) return;
  const int mode = ComponentTag(ItemsPanel);  // 1 append, 2 insert, else modify
  const bool modify = mode != 1 && mode != 2;
  bool went_on = false;
  // A positive quantity is measured against stock, with the verdict returned in ok; zero or less
  // is left to AcceptCantidadCero.
  if (ProductoAdmitido(*product) && AcceptCantidadCero(q, false)) {
    if (q > Currency())
      CheckExistenciaItems(q, ok);
    else
      ok = AcceptCantidadCero(q, true);
    const int chosen = SelectDescripcion->currentIndex();
    // The expiry notice only informs: it does not change ok, so the line can still be accepted.
    if (!SelectDescripcion->isHidden() && WarmingVencimientos && chosen >= 0 && chosen < SelectItems.Count() &&
        SelectItems.Entries()[chosen].Node && SelectItems.Entries()[chosen].Node->WarmVencido)
      MessageDlg("La fecha de vencimiento caduco el : " +
                     FormatDateTime("dd/mm/yyyy", SelectItems.Entries()[chosen].Node->Vencimiento),
                 mtWarning, mbOK);
    // The master password can overrule a refused quantity or stock check. It is inside this block,
    // so it cannot overrule ProductoAdmitido.
    if (!ok && AllowPassWord) {
      ok = MasterPassWordTransaction("", false);
      if (ok) sender->SetInitText(q);
    }
  }
  const bool serials = product->FieldByName("FI_SERIALES")->AsBoolean();
  // AllowNewCode restricts new lines only; an existing one can be modified without it. The tests
  // stop at the first refusal, so the order decides which one the user meets.
  if (ok && (AllowNewCode || modify) && OkIncludeSeriales(serials) && OkNewCost() &&
      OkActiveDpto(product->FieldByName("FI_CODIGO")->AsString()))
    went_on = AcceptLine(*product, q, mode);
  if (went_on && mode != 1)
    CheckStatusBotones(true, true);
  else
    UpdateStatusCosto();
}

// Builds the line from the row's state and stores it according to mode. Each false return comes
// before ModifyLine or InsertLine, so a refused line never reaches the list. After success the row
// is emptied and the selection handler runs once.
bool TKelvoTrasladosForm::AcceptLine(nuxtor::TDataSet& product, Currency q, int mode) {
  const bool modify = mode != 1 && mode != 2;
  RegItemsProducto* current = SelectedLine();
  if (modify && current == nullptr) return false;
  // On insert the selected line only marks the position, so it must not keep flags saying that it
  // is being edited.
  if (mode == 2 && current != nullptr) current->IsInsert = current->IsModify = current->SameNodo = false;
  RegItemsProducto base;
  int32_t previous_random = 0;
  bool previous_serials = false;
  bool previous_parts = false;
  if (modify) {
    TDocumentLines::AssignNodoItem(*current, NodoOriginal);
    base = *current;
    // The old key and serial flags are saved now because ModifyLine overwrites the line current
    // points to, and the old serials can be found only by the old key.
    previous_random = current->RandomPosTran;
    previous_serials = current->UsaSeriales;
    previous_parts = current->PartesUsanSeriales;
  }
  // The product's fixed seller fills in only when none was set for this row; a seller already
  // chosen wins.
  if (nuxtor::TField* fixed = product.FindField("FI_VENDEDORFIJOACTIVO");
      fixed != nullptr && fixed->AsBoolean() && VendedorParticular.empty())
    VendedorParticular = product.FieldByName("FI_VENDEDORFIJO")->AsString();
  TEntradaLinea entry;
  entry.Code = EditCode->Text();
  entry.Descripcion = EditDescripcion->Value().empty() ? EditDescripcion->Text() : EditDescripcion->Value();
  entry.Cantidad = q;
  // Whether the line takes decimals follows the editor, whose decimals ElaborarDescripciones sets
  // for each product.
  entry.Decimal = EditCantidad->KelvoNumberObject().Decimales() > 0;
  const int chosen = SelectDescripcion->currentIndex();
  const RegItemCombo* combo = nullptr;
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node) {
    // This points into SelectItems, so the picker's entries must not be cleared or refilled before
    // BuildLine has used it.
    combo = &*SelectItems.Entries()[chosen].Node;
    entry.DetalleItem = chosen;
    entry.Descripcion = SelectItems.Entries()[chosen].Text;
  }
  entry.CostoPromedio = CostoPromedio;
  entry.CostoActualNacional = CostoActualNacional;
  entry.CostoActualDolares = CostoActualDolares;
  entry.ExcentoImpuestos = ExcentoImpuestos;
  entry.MtoImpuesto1Prd = MtoImpuesto1Prd;
  entry.MtoImpuesto2Prd = MtoImpuesto2Prd;
  entry.MtoImpuesto1Porcent = MtoImpuesto1Porcent;
  entry.MtoImpuesto1Exento = MtoImpuesto1Exento;
  entry.MtoImpuesto2Porcent = MtoImpuesto2Porcent;
  entry.MtoImpuesto2Exento = MtoImpuesto2Exento;
  entry.MtoImpuestoPercibido = MtoImpuestoPercibido;
  entry.Impuesto1Activo = Settings().Impuesto1;
  entry.Impuesto2Activo = Settings().Impuesto2;
  entry.AmountDecimals = Settings().DecimalAllowMto;
  entry.DepOrigen = DepParticularOrigen;
  entry.DepDestino = DepParticularDestino;
  entry.Vendedor = VendedorParticular.substr(0, 255);
  entry.CentroCosto = CtoCostoOrigen;
  // Each accepted line gets a new key, a modified one too, tested with ClaveOcupada against the
  // lines and the serial and component lists.
  const int32_t key = NuevaClaveLinea(Random, [this](int32_t k) { return ClaveOcupada(k); });
  // Built on a copy: the line itself changes only once it is accepted.
  auto line = std::make_shared<RegItemsProducto>(BuildLine(
      ProductoLinea(product), entry, combo, [this](Currency cost) { return ComboPrecioFunction(cost.ToDouble()); },
      key, base));
  if (modify) line->IsInsert = line->IsModify = false, line->SameNodo = true;
  AntCode = EditCode->Value().empty() ? EditCode->Text() : EditCode->Value();
  Currency price = line->CostoPrecio;
  // A negative answer refuses the price. Only the copy has been built by then, so returning here
  // discards it.
  if (OkEditandoPrecios(price, *line, previous_random) < 0) return false;
  if (line->NewCostos) line->NewCostos->CodeCompra = line->RealCode.str().substr(0, 50);
  const std::vector<std::string> memo = MemoDetalle != nullptr ? MemoDetalle->Lineas() : std::vector<std::string>();
  if (modify) {
    // From here on current shows the new values, including the new key; the old ones remain only
    // in the previous_ variables.
    Lines.ModifyLine(MasterItems->currentRow(), *line);
    // The line's serials go to its new key, as the dialog holds them now.
    if (previous_serials || previous_parts) DeleteSeriales(previous_random, false);
    if (previous_serials && SerialesForm() != nullptr)
      InsertSeriales(ItemsSeriales, SerialesForm()->Asignados, current->RealCode.str(), "", current->RandomPosTran,
                     current->AutoIncOrigen);
    NodosProducto.reset();
    if (MemoDetalle != nullptr) {
      // NodosProducto holds the stored line while its memo is saved and is released further down,
      // so that no later step works on it by mistake.
      NodosProducto = Lines.Entries[MasterItems->currentRow()].Item;
      GrabarMemoDetalle(memo);
    }
    ReviewDescripcion(*current);
    // ReviewDescripcion may have changed the description after the line was stored, so the text
    // shown in the list is copied again.
    Lines.Entries[MasterItems->currentRow()].Text = current->DetalleDescr.str();
    ActiveItemsVisor(false, MasterItems->currentRow());
  } else {
    // Zero means no limit. A modified line adds no entry and is not tested.
    if (MaxNumeroItems > 0 && Lines.Count() >= MaxNumeroItems) {
      UsersMessage(46);
      return false;
    }
    NodosProducto = line;
    if (MemoDetalle != nullptr) GrabarMemoDetalle(memo);
    ReviewDescripcion(*line);
    // The last entry is the placeholder for the next line, so an append goes just before it: with
    // 4 entries the line takes index 3 and the placeholder moves to 4. An insert takes the
    // selected row, and the clamp turns -1, no selection, into 0.
    const int at = mode == 1 ? Lines.Count() - 1 : std::clamp(MasterItems->currentRow(), 0, Lines.Count() - 1);
    Lines.InsertLine(at, line->DetalleDescr.str(), line);
    if (line->UsaSeriales && SerialesForm() != nullptr)
      InsertSeriales(ItemsSeriales, SerialesForm()->Asignados, line->RealCode.str(), "", line->RandomPosTran, 0);
    ActiveItemsVisor(false, at);
  }
  NodosProducto.reset();
  // After an append this is the placeholder's new index; otherwise the selection stays on its row.
  const int row = mode == 1 ? Lines.Count() - 1 : modify ? MasterItems->currentRow() : MasterItems->currentRow();
  DisablePanel();
  RefreshLines();
  {
    // Signals are blocked because the row's state is not clean yet; MasterItemsSelected is called
    // by hand once it is.
    QSignalBlocker block(MasterItems);
    MasterItems->setCurrentRow(row);
  }
  RefreshStatus();
  // This must follow InsertSeriales, which reads the dialog's assigned serials; cleared earlier,
  // the line would be stored without them.
  CleanSeriales(true);
  CleanOtrosMontos();
  if (MemoDetalle != nullptr) {
    MemoDetalle->MemoKelvo1->clear();
    SetComponentTag(MemoDetalle->MemoKelvo1, 0);  // the next row may open it again
  }
  MasterItemsSelected();  // the placeholder selected opens the row again
  return true;
}

// A description that starts with "?" takes its text from the first memo line and keeps the mark:
// "?" with the memo "Blue cover" becomes "?Blue cover", cut at 255. With an empty first line the
// description stays as it is.
void TKelvoTrasladosForm::ReviewDescripcion(RegItemsProducto& line) {
  if (MemoDetalle == nullptr || !line.DetalleDescr.str().starts_with("?")) return;
  const std::vector<std::string> memo = MemoDetalle->Lineas();
  if (memo.empty() || memo[0].empty()) return;
  line.DetalleDescr = ("?" + memo[0]).substr(0, 255);
}

void TKelvoTrasladosForm::EditCantidadDblClick() {
  try {
    if (!AcceptCantidadCero(EditCantidad->Value(), false)) return;
    ActiveItems(EditCantidad);
    // If the row has closed, the list is repainted where the panel lay.
    if (ItemsPanel->isHidden()) MasterItems->viewport()->update();
  } catch (const std::exception&) {
    // A double click that cannot read the quantity does nothing.
  }
}

void TKelvoTrasladosForm::LIncrementClick(bool up) {
  Currency value;
  // Text that is not a number is replaced by the default quantity and no step is made. Otherwise
  // the step is one whole unit and decimals are kept: 2.5 goes up to 3.5.
  if (!NumberTextValue(EditCantidad->text().toStdString(), FormatSettings(), value)) {
    EditCantidad->SetInitText(CantidadPorDefecto);
    return;
  }
  EditCantidad->SetInitText(value + Currency::FromInteger(up ? 1 : -1));
}

void TKelvoTrasladosForm::EditCantidadEnter() {
  ActiveBotonesProductos();
  // The memo opens by itself once per row. Its tag is 0 until then, and AcceptLine sets it back to
  // 0.
  if (MemoDetalle == nullptr || !MemoDetalle->MenuAutomatico->isChecked() || ComponentTag(MemoDetalle->MemoKelvo1) != 0)
    return;
  // The tag is set before the dialog runs, because closing it can return the focus to the quantity
  // and call this method again.
  SetComponentTag(MemoDetalle->MemoKelvo1, 1);
  MemoDetalle->exec();
}

// The buttons are switched off first, then ActiveBotonesProductos, which also runs on entry,
// decides again which of them apply.
void TKelvoTrasladosForm::EditCantidadExit() {
  B_Detallado->setEnabled(false);
  B_Seriales->setEnabled(false);
  B_Depositos->setEnabled(false);
  B_CentroCosto->setEnabled(false);
  MenuSeriales->setEnabled(false);
  MenuDepositos->setEnabled(false);
  ActiveBotonesProductos();
}

// Opens a stored line in the entry row again. It changes no quantity or price itself; AcceptLine
// replaces the line when the user confirms.
void TKelvoTrasladosForm::MasterItemsDblClick() {
  if (!NoBlockItem) return;
  DisablePanel();
  RegItemsProducto* line = SelectedLine();
  // A line with a cut-off date stays closed.
  if (line == nullptr || line->UltimaFechaCorte != 0) return;
  // The row's own seller, warehouses and cost centre are loaded from the line because AcceptLine
  // builds from these fields; left alone, the line would take those of the previous entry.
  VendedorParticular = line->VendedorAsignado.str();
  DepParticularOrigen = line->DepositoUpdateS;
  DepParticularDestino = line->DepositoUpdateD;
  CtoCostoOrigen = line->CentroDeCosto.str();
  ModifyRegistro(MasterItems->currentRow());
  line->IsModify = line->SameNodo = true;
  // AcceptLine deletes the line's serials and writes back what the dialog holds, so the dialog
  // must first be given the present ones.
  if (line->UsaSeriales) ReloadSeriales(line->RealCode.str(), line->RandomPosTran);
  if (MemoDetalle != nullptr) GrabarMemoDetalle(*line);
  MasterItems->viewport()->update();
  MasterItemsSelected();
}

// Prepares the serial dialog for the row's product and quantity. Nothing is stored in the document
// here: the choice stays in the dialog's Asignados until AcceptLine collects it.
void TKelvoTrasladosForm::B_SerialesClick() {
  const Currency q = EditCantidad->Value();
  if (q <= Currency()) {
    MessageDlg("Indique primero la cantidad de seriales que desea asignar.", mtWarning, mbOK);
    return;
  }
  TKelvoTransSerialesForm* dialog = SerialesForm();
  nuxtor::TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (dialog == nullptr || product == nullptr || !product->Active() || product->IsEmpty()) return;
  dialog->AllowDeleteSeriales = ModificarSerialesNota;
  dialog->Producto = product->FieldByName("FI_CODIGO")->AsString();
  dialog->setWindowTitle(QString::fromStdString(product->FieldByName("FI_DESCRIPCION")->AsString()));
  // Serials picked for another product are dropped, while opening the dialog again for the same
  // product keeps the selection.
  if (dialog->Producto != dialog->ActualCode) {
    CleanSeriales(true);
    dialog->ActualCode = dialog->Producto;
  }
  nuxtor::TNUXTORTable& serials = Modules().InventarioFiles.FS_SERIALES;
  bool in_stock = false;
  if (serials.Active()) {
    serials.Refresh();
    // The guard covers the index and range changes below, made on a table shared with other code.
    TTableStateGuard guard(serials);
    serials.SetIndexName("");
    const nuxtor::TKeyValues key{nuxtor::Variant(2), nuxtor::Variant(dialog->Producto)};
    // The same key at both ends limits the table to this product's records, so one record is
    // enough to know that there is stock.
    serials.SetRange(key, key);
    serials.First();
    in_stock = !serials.Eof();
  }
  // With no stock and no right to create serials there is nothing to choose, but serials already
  // assigned can still be opened.
  if (!in_stock && !NewSeriales && dialog->Asignados.empty()) {
    UsersMessage(9);
    return;
  }
  // Kinds that take goods out choose among the serials in stock (of the
  // line's warehouse when serials are kept per warehouse); the others only
  // look unless new serials may be created.
  const bool takes_out =
      SourceOperacion == _Traslados || SourceOperacion == _Descargos || TransaccionesDeVentas.Contains(SourceOperacion);
  dialog->_Operation = 1;
  dialog->MainOperacion = SourceOperacion;
  dialog->_ReadOnly = !NewSeriales && !takes_out;
  // An empty filter means the serials of all warehouses are offered.
  dialog->SourceFilterDeposito = takes_out && Settings().AllowSerialesXDeposito ? std::to_string(DepParticularOrigen) : "";
  dialog->_NoAllowNewSerial = !NewSeriales;
  if (dialog->_ReadOnly) dialog->_Operation = 2;
  // The general limit is set to the largest 32-bit value so that only MaxNewAllow, the line's
  // quantity, restricts the selection.
  dialog->MaxSerialesAllow = 2147483647;
  // Currency is scaled by 10000, so the rounded amount is divided back to whole units: 2.6 rounds
  // to 3, is held as 30000 and gives 3 serials.
  dialog->MaxNewAllow = static_cast<int32_t>(q.RoundTo(0).Scaled() / 10000);
  AsignarCodigoCliente(dialog->ActualCliente);
  dialog->exec();
}
