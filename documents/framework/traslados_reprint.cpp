// The document windows' "Reimpresión": a stored document rebuilt from its
// header (the one stored-header reader) and its lines (the window's own
// ReadAndLoadItems while reprinting) and printed again with its kind's
// formats that take part in reprints. The window's own document is put
// aside while the stored one is rebuilt and comes back on every path;
// nothing is written to any table.
#include <QLabel>
#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/print_form.h"

void TKelvoTrasladosForm::B_ReimpresionClick() {
  if (!Reimpresion && !MasterPassWordTransaction("", false)) return;
  struct TRestore {
    TKelvoTrasladosForm& form;
    ~TRestore() { form.RestoreHistoryPeriod(); }
  } restore{*this};
  const TKelvoSettings& s = Settings();
  TDocumentBrowserRequest request;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.ActualOperacion = SourceOperacion;
  request.SourceName = "Reimpresión de " + Label_Descripcion->text().toStdString();
  request.PrivateDocument = !ShareDocument;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{static_cast<int>(SourceOperacion)};
  request.CheckedOpt = request.EnabledOpt;
  request.EnabledStatus = CheckedType{1, 2};
  const bool transito = SourceOperacion == 30 || SourceOperacion == 31;
  request.CheckedStatus = CheckedType{transito ? 4 : 2};
  // The purchase kinds are chosen in the purchase documents' browser.
  TPurchaseBrowserRequest purchase;
  static_cast<TDocumentBrowserRequest&>(purchase) = request;
  purchase.InsideReprint = true;
  const TDocumentBrowserResult result = TransaccionesdeCompras.Contains(SourceOperacion)
                                            ? ChoosePurchaseDocument(this, purchase)
                                            : ChooseStoredDocument(this, request);
  if (!result.Chosen) return;
  LoadAndReprintDocumentos(false, result.Chosen->NAutoInc, result.Chosen->U_Code, result.Chosen->Tipo_Document);
}

bool TKelvoTrasladosForm::LoadAndReprintDocumentos(bool flag, int32_t key, const std::string& number, int kind) {
  // The formats: the window's own for its kind, else the kind's with the
  // user's format name for it.
  const bool own_kind = kind == static_cast<int>(SourceOperacion);
  TListaFormatos other;
  if (!own_kind) LoadTransaccionesForPrint(false, kind, 0, other, false);
  const TListaFormatos& formats = own_kind ? ListaImpresion : other;
  std::string format_name = own_kind ? MainFormatoImpresion : UserFormatoName(kind);
  if (formats.empty()) {
    UsersMessage(108);
    return true;
  }
  if (std::none_of(formats.begin(), formats.end(),
                   [](const auto& entry) { return entry->DataFile.ReimprimirDocumento; }))
    return true;

  // The window's document put aside, and back on every path.
  struct TAside {
    TKelvoTrasladosForm& w;
    bool excento;
    TDocumentLines lines;
    std::vector<TNodosSeriales> serials;
    std::vector<TNodosCompuestos> parts;
    ~TAside() {
      w.ExcentoImpuestos = excento;
      w.Lines = std::move(lines);
      w.ItemsSeriales = std::move(serials);
      w.ItemsCompuesto = std::move(parts);
      // The grid shows the window's own lines again.
      try {
        w.RefreshLines();
      } catch (const std::exception&) {
      }
    }
  } aside{*this, ExcentoImpuestos, std::move(Lines), std::move(ItemsSeriales), std::move(ItemsCompuesto)};
  Lines = TDocumentLines();
  ItemsSeriales.clear();
  ItemsCompuesto.clear();

  RegEncOperacion header;
  {
    nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    if (!headers.FindKey({nuxtor::Variant(key)})) {
      UsersMessage(9);
      return true;
    }
    ReadStoredHeader(headers, header);
    nuxtor::TNUXTORTable& warehouses = Modules().InventarioFiles.FDP_DEPOSITO;
    header.Dep_SourceName = StoredWarehouseName(warehouses, header.Dep_Source);
    header.Dep_TargetName = StoredWarehouseName(warehouses, header.Dep_Target);
    header.Tipo_Documento = static_cast<TOpInventario>(kind);
    ExcentoImpuestos = headers.FieldByName("FTI_EXCENTO")->AsBoolean();
    const std::string stored_name = headers.FieldByName("FTI_NAMEFORMATO")->AsString();
    if (!stored_name.empty()) format_name = stored_name;
  }
  TLoadArguments arguments;
  arguments.Reimprimiendo = true;
  arguments.SourceCompuesto = true;
  arguments.SourceSeriales = true;
  Stored().ReadAndLoadItems(kind, key, number, arguments);
  RestoreHistoryPeriod();

  TDocumentEntries items;
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item) items.push_back(entry);
  if (SortedActivado())
    std::stable_sort(items.begin(), items.end(),
                     [](const TDocumentEntry& a, const TDocumentEntry& b) { return a.Text < b.Text; });
  items.push_back(TDocumentEntry{"A", nullptr});

  bool result = true;
  for (const auto& entry : formats) {
    const RegLoadFormatos& format = *entry;
    const RegConfigPrint& config = format.DataFile;
    if (!config.ReimprimirDocumento) continue;
    // A main format prints only when it is the document's (or none is named).
    if (!format_name.empty() && config.EsUnFormatoPrincipal && config.NameReport.str() != format_name) continue;
    if (config.EsUnFormatoPrincipal && OkReimprimiendoTicketFiscal(flag, header, items)) continue;
    const int32_t copies = GetCopyFormatos(true, header.Total_DireccionDespacho);
    for (int32_t copy = 1; copy <= copies && result; ++copy) {
      std::unique_ptr<IPrintForm> form = ::CreatePrintForm(format, true, this, 0);
      form->DetallarDescripcion = config.IncluirDescripcion;
      form->VisibleCancel = flag;
      form->FormatEnc = header;
      if (config.VerificarImpresora) {
        for (const TDocumentEntry& line : items)
          if (line.Item && OkLoadPrinterXItems(format, *line.Item)) form->ArrayItems.push_back(line);
        form->ArrayItems.push_back(TDocumentEntry{"A", nullptr});
      } else {
        form->ArrayItems = items;
      }
      form->ArrayCompuesto = ItemsCompuesto;
      form->ArraySeriales = ItemsSeriales;
      form->SourceOpePrint = static_cast<TOpInventario>(kind);
      form->BeforePreview = DialogPrinter;
      form->CodeSolicitud = InitDataProveedores(copy, header.Total_DireccionDespacho);
      // A printer check that leaves only the end entry prints nothing.
      const bool has_items = !config.VerificarImpresora || form->ArrayItems.size() > 1;
      int32_t condition = 0;
      if (!has_items || !form->OkCondicionales(config.NameReport.str(), condition)) continue;
      form->ShowModal();
      if (!form->OkImpresion)
        MessageDlg("Se ha presentado un error durante la impresión del documento\n" + form->ErrorPrintMsg,
                   mtInformation, mbOK);
      result = form->ContinuarImpresion;
    }
    if (!result) break;
  }
  return result;
}
