// The document browser as its callers see it: the document windows (load a
// pending document, reprint, choose an origin document) and the report
// dialogs set the browser's settings, open it, and read back the chosen
// row's key data. The browser lives in the inquiry library above the shell;
// it installs itself at start-up, and until then opening it tells the user
// the option is not available yet.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"

class QWidget;

// A set of document kinds or of status menu items (1 pending, 2 processed,
// 4 in transit), numbers 0 to 39.
using CheckedType = TSetOpInventario;

// The key data of one displayed document row.
struct RegUnicoOperacion {
  int NAutoInc = 0;            // FTI_AUTOINCREMENT, the document's key
  int NSerialRandom = 0;       // item browsers: FDI_SERIALNUMBER
  int Tipo_Document = 0;       // FTI_TIPO
  bool IncLote = false;        // FTI_TIENELOTES
  std::string U_Code;          // FTI_DOCUMENTO
  std::string U_Vendedor;      // FTI_VENDEDORASIGNADO
  std::string U_Proveedor;     // FTI_RESPONSABLE
  int U_Moneda = 0;            // FTI_MONEDA
  bool TieneCostos = false;    // item browsers
  bool TieneImportacion = false;
  int NAutoIncItem = 0;        // item browsers
  Currency FactorCambio;       // FTI_FACTORCAMBIO
  int U_DepositoSource = 0;    // FTI_DEPOSITOSOURCE
  int U_DepositoTarget = 0;    // FTI_DEPOSITODESTINO
  bool Inc_CompuestoLote = false;
  int Actual_Status = 0;       // FTI_STATUS
  std::string SerieFactura;    // FTI_SERIE
  std::string LoteFactura;     // FTI_FACTURASLOTERANDOM
  TDateTime FEmision = 0;      // FTI_FECHAEMISION
  TDateTime FVencimiento = 0;  // FTI_FECHAVENCIDO
  int NAutorizado = 0;         // FTI_AUTORIZADOS
  std::string PersonaContacto; // FTI_PERSONACONTACTO
};

// What a caller sets between creating the browser and showing it; the
// defaults are the browser's own (the browser holds them as its fields).
struct TDocumentBrowserSettings {
  TOpInventario ActualOperacion = _None;  // the caller's kind; the only one in pending view
  CheckedType EnabledOpt{1, 2, 3, 4};
  CheckedType CheckedOpt;
  CheckedType EnabledStatus{1, 2};
  CheckedType CheckedStatus;
  bool AllowShareDocument = false;
  bool PrivateDocument = false;
  bool AllowDelete = false;
  bool ActiveHistorico = false;
  bool EnabledAll = true;
  bool AllowEmptyShow = false;
  bool IncludeIndexFiscal = false;
  bool VisibleStatus = true;
  bool VisibleTipo = true;
  bool InsideLoadSeriales = false;
};

// The settings and the two fields a caller sets on the browser's base.
struct TDocumentBrowserRequest : TDocumentBrowserSettings {
  std::string SourceName = "Información de Operaciones";  // the caption before a kind is chosen
  bool GotoEnd = false;                                    // start at the last page
};

// What the browser hands back when it closes.
struct TDocumentBrowserResult {
  std::optional<RegUnicoOperacion> Chosen;  // empty: nothing chosen (or no window)
  std::string InfoPeriodos;                 // the closed period browsed, when one was
};

using TDocumentBrowserOpener =
    std::function<TDocumentBrowserResult(QWidget* owner, const TDocumentBrowserRequest& request)>;

// Installs the browser (an empty opener removes it).
void SetDocumentBrowser(TDocumentBrowserOpener opener);
// Shows the browser modally with `request`. Without one installed the user
// gets the not-available message and nothing is chosen. A closed period the
// user switched to stays active (the caller puts the data path back).
TDocumentBrowserResult ChooseStoredDocument(QWidget* owner, const TDocumentBrowserRequest& request);

// The purchase documents' browser (orders, service orders, purchases,
// returns, supplier delivery notes): the same request with the settings
// only that browser has.
struct TPurchaseBrowserRequest : TDocumentBrowserRequest {
  bool ForceActiveTransito = false;  // the in-transit item offered whatever the kind
  bool InsideReprint = false;        // opened for a reprint: limits the in-transit kinds
  bool HideAnuladas = false;         // no annulled item
  bool HideSeleccion = false;        // no "&Tipo" button
  bool HidePendientes = false;       // no pending item (a chooser of finished documents)
  CheckedType HiddenKinds;           // kind items not offered at all
};

using TPurchaseBrowserOpener =
    std::function<TDocumentBrowserResult(QWidget* owner, const TPurchaseBrowserRequest& request)>;

// Installs the purchase browser (an empty opener removes it).
void SetPurchaseDocumentBrowser(TPurchaseBrowserOpener opener);
// Shows the purchase browser modally with `request`; without one installed
// the user gets the not-available message and nothing is chosen.
TDocumentBrowserResult ChoosePurchaseDocument(QWidget* owner, const TPurchaseBrowserRequest& request);

// A replacement of the sales windows' own browser of sales documents (an
// empty opener, the default, leaves theirs); tests answer it with this.
void SetSalesDocumentBrowser(TDocumentBrowserOpener opener);
const TDocumentBrowserOpener& SalesDocumentBrowser();
