/*
 * Finds posted documents by number and runs them through the print forms configured for their
 * kind. PrintBatchDocument opens the data files, locates the header with DocumentsInRange, loads
 * the whole document once and then offers it to one form per format. The other functions serve the
 * choices around it: the invoice range, the main format names and the warning text.
 */
#include "documents/batch/batch_print.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/print_formats.h"
#include "documents/batch/batch_run.h"
#include "documents/framework/print_form.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/reprint_document.h"

namespace {

constexpr int32_t kFactura = 11;
constexpr int32_t kProcesada = 1;

// Formats are loaded by the kind's Formatos value, which for batch invoices differs from the
// document type stored in the header.
TListaFormatos BatchFormats(int documento) {
  TListaFormatos formats;
  LoadTransaccionesForPrint(false, BatchKindOf(documento).Formatos, 0, formats, false);
  return formats;
}

}  // namespace

std::vector<TBatchDocumentRef> BatchInvoicesInRange(nuxtor::TNUXTORTable& headers, const std::string& from,
                                                    const std::string& to) {
  return DocumentsInRange(headers, kFactura, kProcesada, from, to);
}

// Walks the whole header table and filters row by row, then sorts, so the result does not depend
// on table order.
std::vector<TBatchDocumentRef> DocumentsInRange(nuxtor::TNUXTORTable& headers, int32_t kind, int32_t status,
                                                const std::string& from, const std::string& to) {
  std::vector<TBatchDocumentRef> out;
  // One empty bound leaves that end open, but two would mean every document, so that case returns
  // nothing.
  if (from.empty() && to.empty()) return out;
  posting::TIndexRestore index(headers);
  headers.SetIndexName("");
  for (headers.First(); !headers.Eof(); headers.Next()) {
    if (headers.FieldByName("FTI_TIPO")->AsInteger() != kind) continue;
    if (headers.FieldByName("FTI_STATUS")->AsInteger() != status) continue;
    const std::string number = headers.FieldByName("FTI_DOCUMENTO")->AsString();
    // Numbers compare as text: "10" sorts before "9", so a range is reliable only for numbers of
    // equal length.
    if ((!from.empty() && number < from) || (!to.empty() && number > to)) continue;
    out.push_back({headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger(), number});
  }
  // A stable sort keeps rows with equal numbers in table order, which found.back() in
  // PrintBatchDocument relies on.
  std::stable_sort(out.begin(), out.end(),
                   [](const TBatchDocumentRef& a, const TBatchDocumentRef& b) { return a.Number < b.Number; });
  return out;
}

bool PrintBatchDocument(TKelvoDataModules& modules, int documento, const std::string& number,
                        const std::string& main_format, bool reprint, QWidget* owner) {
  const TBatchKind kind = BatchKindOf(documento);
  // The files must be open before the header search and the document loader read them.
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  modules.BancosFiles.MonedasOpenFiles();
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& headers = modules.DataModuleTrans.FTI_OPERACIONINV;
  // Both bounds are the same number, so only exact matches return. An empty number finds nothing
  // and the function gives false.
  const std::vector<TBatchDocumentRef> found = DocumentsInRange(headers, kind.Tipo, kind.Status, number, number);
  if (found.empty()) return false;
  TReprintedDocument document;
  {
    posting::TIndexRestore index(headers);
    headers.SetIndexName("");
    // Of several documents with this number, the last in table order is printed. The search by key
    // puts the cursor back on its header, which the loader reads from.
    if (!headers.FindKey({nuxtor::Variant(found.back().Key)})) return false;
    TReprintDocumentLoader loader(modules);
    document = loader.Load(headers, false);
  }
  const TListaFormatos formats = BatchFormats(documento);
  bool printed = false;
  bool ok = true;
  for (const auto& entry : formats) {
    const RegLoadFormatos& format = *entry;
    const RegConfigPrint& config = format.DataFile;
    if (reprint && !config.ReimprimirDocumento) continue;
    // Only main formats are filtered by name; secondary ones pass whatever was chosen.
    if (config.EsUnFormatoPrincipal && !main_format.empty() && config.NameReport.str() != main_format) continue;
    std::unique_ptr<IPrintForm> form = CreatePrintForm(format, reprint, owner, 0);
    form->DetallarDescripcion = config.IncluirDescripcion;
    form->FormatEnc = document.Header;
    form->ArrayItems = document.Items;
    form->ArrayCompuesto = document.Partes;
    form->ArraySeriales = document.Seriales;
    form->SourceOpePrint = static_cast<TOpInventario>(kind.Formatos);
    int32_t condition = 0;
    // A format whose conditions are not met is skipped without counting as a failure, but if every
    // format is skipped the result is false.
    if (!form->OkCondicionales(config.NameReport.str(), condition)) continue;
    form->ShowModal();
    printed = true;
    // One failed form makes the whole result false, yet the remaining formats are still tried.
    if (!form->OkImpresion) ok = false;
    // The form can stop the formats that follow; what was printed before still counts.
    if (!form->ContinuarImpresion) break;
  }
  return printed && ok;
}

std::vector<std::string> BatchMainFormats(int documento) {
  std::vector<std::string> names;
  for (const auto& entry : BatchFormats(documento))
    if (entry->DataFile.EsUnFormatoPrincipal) names.push_back(entry->DataFile.NameReport.str());
  return names;
}

std::string UnprintedText(const std::vector<std::string>& numbers) {
  std::string text = "Los siguientes documentos fueron actualizados pero no impresos:";
  for (const std::string& number : numbers) text += "\n" + number;
  return text + "\nPuede imprimirlos con \"Reimprimir\".";
}
