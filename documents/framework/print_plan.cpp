/*
 * Decides which stored formats print for a document and drives them one after another. Each
 * accepted format is first offered to the host's fiscal hook; if the hook declines, a print form
 * is filled and shown for each copy. The formats share one header, so a number drawn or taken from
 * the fiscal printer along the way appears in the layouts printed after it.
 */
#include "documents/framework/print_plan.h"

#include <algorithm>

#include "core/settings.h"
#include "core/text_codec.h"
#include "fiscal/station_record.h"
#include "printing/stored_formats.h"

namespace {

// Upper-cases in Windows-1252, where an accented letter is one byte, and converts back. A text of
// spaces gives an empty string.
std::string UpperTrim(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of(' ');
  return Win1252ToUtf8(Win1252UpperCase(Utf8ToWin1252(text.substr(start, end - start + 1))));
}

bool NamesPrinter(const std::string& printer) {
  const std::string name = UpperTrim(printer);
  return !name.empty() && name != "<NINGUNA>";
}

// The labels of a format: GetItemsXCapacidad when its ".CFG" file (beside
// the layout, in REPORTCONFIGPATH) reads 1.
int32_t LabelsOf(TPrintHost& host, const RegLoadFormatos& format) {
  const TKelvoSettings& s = Settings();
  std::string name = format.FileName;
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of("\\/");
  // A dot counts as the extension only after the last slash: "a.b\form" stays whole, while
  // "a.b\form.x" becomes "a.b\form".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  const std::string file = s.DATABASEPATH + s.REPORTCONFIGPATH + name + s.EXTCONFIG;
  return ReadCopyCountFile(file) == 1 ? host.GetItemsXCapacidad() : 0;
}

}  // namespace

std::string ErrorImpresionText(const std::string& error) {
  return "Se ha presentado un error durante la impresión del documento\r" + error +
         "\rDesea intentar de nuevo, presione <No> para cancelar ?";
}

bool PrinterAccepts(const RegConfigPrint& config, const std::string& product_printer,
                    const std::string& category_printer) {
  // A format that does not check printers, or names none, takes all lines.
  if (!config.VerificarImpresora || config.PrinterName.str().empty()) return true;
  const std::string wanted = UpperTrim(config.PrinterName.str());
  // The product's own printer decides alone; the category's is consulted only when the product
  // names none. A line with neither is refused.
  if (NamesPrinter(product_printer)) return UpperTrim(product_printer) == wanted;
  return NamesPrinter(category_printer) && UpperTrim(category_printer) == wanted;
}

bool TPrintPlan::FormatPrints(const RegConfigPrint& config) const {
  // Preview formats and ordinary ones never print in the same pass.
  if (Preliminar) return config.ActivarPreliminar;
  if (config.ActivarPreliminar) return false;
  // A chosen main format shuts out the other main formats, but the secondary ones still print.
  if (!MainFormatoImpresion.empty() && config.EsUnFormatoPrincipal)
    return config.NameReport.str() == MainFormatoImpresion;
  return true;
}

bool TPrintPlan::Run(TPrintHost& host, const TListaFormatos& formats, const TDocumentEntries& lines,
                     RegEncOperacion& header) {
  if (InTraining) return true;
  // Drawn before the test of PrintDocument, so a document that prints nothing still gets its
  // number. With the fiscal printer in use, the number waits for the first format the hook
  // handles.
  if (!OkUsandoFiscal && UpdateFiscalNumber) host.UpdateCorrelativoOperacion(Correlativo);
  bool result = true;
  bool fiscal_number_done = false;
  bool already_printed = false;
  if (!PrintDocument || formats.empty()) return result;
  for (const auto& entry : formats) {
    const RegLoadFormatos& format = *entry;
    const RegConfigPrint& config = format.DataFile;
    if (!FormatPrints(config)) continue;
    bool ok = true;
    if (host.UtilizaImpresoraFiscal(already_printed, ok, config.EsUnFormatoPrincipal, header.NumeroDocumento.str())) {
      already_printed = true;
      if (!ok) {
        result = false;
        break;
      }
      // One document takes one number, however many formats the fiscal hook handles.
      if (UpdateFiscalNumber && !fiscal_number_done) {
        fiscal_number_done = true;
        if (RutinaFiscalUpdate() && !RegEstacion.ActualDocumentoFiscal.empty()) {
          // The printer's number, cut to 30 characters, replaces the header's, and Correlativo
          // follows the stored value.
          header.NumeroDocumento = Utf8Left(RegEstacion.ActualDocumentoFiscal, 30);
          Correlativo = header.NumeroDocumento.str();
        } else {
          host.UpdateCorrelativoOperacion(Correlativo);
        }
      }
      continue;
    }
    const int32_t copies = host.GetCopyFormatos(false, header.Total_DireccionDespacho);
    for (int32_t copy = 1; copy <= copies; ++copy) {
      const std::string text = host.InitDataProveedores(copy, header.Total_DireccionDespacho);
      // Each retry builds and fills a new form, since the lines were moved into the failed one and
      // its results are spent.
      for (;;) {
        const int32_t labels = LabelsOf(host, format);
        std::unique_ptr<IPrintForm> form = host.CreatePrintForm(format, labels);
        form->CodeSolicitud = text;
        form->DetallarDescripcion = config.IncluirDescripcion;
        form->FormatEnc = header;
        form->FormatEnc.Total_ReciboCaja = NoReciboCajaOriginal;
        if (Sorted || config.VerificarImpresora) {
          TDocumentEntries chosen;
          // Rows without a product are dropped here, which is why a closing "A" row is added again
          // below.
          for (const TDocumentEntry& line : lines)
            if (line.Item && host.OkLoadPrinterXItems(format, *line.Item)) chosen.push_back(line);
          // Stable, so lines with equal text keep their order of entry.
          if (Sorted)
            std::stable_sort(chosen.begin(), chosen.end(),
                             [](const TDocumentEntry& a, const TDocumentEntry& b) { return a.Text < b.Text; });
          chosen.push_back({"A", nullptr});
          form->ArrayItems = std::move(chosen);
        } else {
          form->ArrayItems = lines;
        }
        form->BeforePreview = Preview;
        form->SourceOpePrint = SourceOperation;
        bool retry = false;
        // With the printer check on, a list of one row holds just the closing "A": no line belongs
        // to this printer, and the form is skipped without a retry question.
        if (!config.VerificarImpresora || form->ArrayItems.size() > 1) {
          int32_t index = 0;
          if (form->OkCondicionales(config.NameReport.str(), index)) {
            form->ShowModal();
            if (config.EsUnFormatoPrincipal) PaginasDocumento = form->TotalPaginas;
            if (!form->OkImpresion) retry = host.AskRetry(form->ErrorPrintMsg);
          }
        }
        if (!retry) break;
      }
    }
  }
  return result;
}
