// TPrintPlan: the decisions of printing a finished document through the
// active print formats of its kind: which formats print, which go to the
// fiscal printer, how many copies, how many labels, which lines each copy
// gets, and the retry of a failed layout print. The window that owns the
// document is reached through TPrintHost; the print form of one format
// (the layout engine) through IPrintForm, created by the host.
//
// Result: false only when the fiscal printer reports a failure; a layout
// that fails is offered for retry, and answering No still counts the
// document as printed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/print_formats.h"

// The print form of one format ("Imprimiendo Formas"), filled before it is
// shown.
class IPrintForm {
 public:
  virtual ~IPrintForm() = default;
  std::string CodeSolicitud;       // per-copy data
  bool DetallarDescripcion = false;
  RegEncOperacion FormatEnc;       // the header printed
  TDocumentEntries ArrayItems;     // the lines, the last one "A" or the entry row
  // A reprint's parts and serials (a window's own print leaves them empty).
  std::vector<TNodosCompuestos> ArrayCompuesto;
  std::vector<TNodosSeriales> ArraySeriales;
  bool VisibleCancel = false;
  bool BeforePreview = false;
  TOpInventario SourceOpePrint = _None;
  // A worksheet's lines: the working table of that name in TMPPATH, which
  // the form opens itself (FromFileUpdate set).
  std::string FromFileName;
  bool FromFileUpdate = false;
  // Results of ShowModal.
  int32_t TotalPaginas = 0;
  bool OkImpresion = false;
  std::string ErrorPrintMsg;
  bool ContinuarImpresion = true;
  // Whether the format's stored conditions hold for the document.
  virtual bool OkCondicionales(const std::string& format_name, int32_t& index) = 0;
  // Prints (or previews) the layout.
  virtual void ShowModal() = 0;
};

// What the plan asks of the document window.
class TPrintHost {
 public:
  virtual ~TPrintHost() = default;
  // The fiscal hook: true when it handled the format; `ok` false on failure.
  virtual bool UtilizaImpresoraFiscal(bool& already_printed, bool& ok, bool main_format,
                                      const std::string& numero) = 0;
  // Draws the next number into the header.
  virtual void UpdateCorrelativoOperacion(const std::string& correlativo) = 0;
  virtual int32_t GetCopyFormatos(bool flag, const ArrayDetalle& address) = 0;
  virtual std::string InitDataProveedores(int32_t copy, const ArrayDetalle& address) = 0;
  virtual bool OkLoadPrinterXItems(const RegLoadFormatos& format, const RegItemsProducto& line) = 0;
  virtual int32_t GetItemsXCapacidad() = 0;
  // The print form of `format` with `labels` labels.
  virtual std::unique_ptr<IPrintForm> CreatePrintForm(const RegLoadFormatos& format, int32_t labels) = 0;
  // "Se ha presentado un error durante la impresión del documento" + CR +
  // error + CR + "Desea intentar de nuevo, presione <No> para cancelar ?":
  // true on Yes.
  virtual bool AskRetry(const std::string& error) = 0;
};

// The question of a failed layout print.
std::string ErrorImpresionText(const std::string& error);

// OkLoadPrinterXItems over the product's and its category's printers ("" or
// "<NINGUNA>" for none), compared without regard to case.
bool PrinterAccepts(const RegConfigPrint& config, const std::string& product_printer,
                    const std::string& category_printer);

struct TPrintPlan {
  // Inputs.
  bool Preliminar = false;
  bool Sorted = false;
  bool UpdateFiscalNumber = false;
  std::string Correlativo;
  bool Preview = false;
  bool InTraining = false;
  bool OkUsandoFiscal = false;
  bool PrintDocument = true;
  std::string MainFormatoImpresion;
  std::string NoReciboCajaOriginal;
  TOpInventario SourceOperation = _None;

  // Outputs.
  int32_t PaginasDocumento = 0;

  // Whether format `config` prints in this pass.
  bool FormatPrints(const RegConfigPrint& config) const;
  // PrintTransaccion over `formats` and the window's `lines`; `header` is
  // the document header (its number may be drawn here).
  bool Run(TPrintHost& host, const TListaFormatos& formats, const TDocumentEntries& lines, RegEncOperacion& header);
};
