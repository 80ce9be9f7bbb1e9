// The sales window's "Reimpresión": a stored document of the window's kind
// chosen in the document browser and printed again.
#include <QLabel>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "documents/sales/kelvo_ventas_form.h"

void TKelvoVentasForm::B_ReimpresionClick() {
  if (!Reimpresion && !MasterPassWordTransaction("", false)) return;
  TKelvoSettings& s = Settings();
  struct TRestore {
    TKelvoVentasForm& form;
    ~TRestore() {
      // A closed period opened in the browser: back to the working one,
      // also when the reprint failed.
      TKelvoSettings& s = Settings();
      if (s.PREFIXHISTORICO.empty()) return;
      s.HISTORIADATAPATH = s.DATAPATH;
      s.PREFIXHISTORICO.clear();
      TDataModuleTrans& trans = form.Modules().DataModuleTrans;
      trans.TransaccionesDeInventarioCloseFiles();
      trans.TransaccionesDeInventarioOpenFiles(&form.Modules().SistemaFiles.qzDataBaseI, false);
    }
  } restore{*this};
  TDocumentBrowserRequest request;
  request.IncludeIndexFiscal = OkUsandoFiscal;
  request.ActiveHistorico = DirectoryExists(s.DATABASEPATH + s.HISTORICOPATH);
  request.GotoEnd = true;
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = DeleteGuardadas;
  request.ActualOperacion = SourceOperacion;
  request.SourceName = "Reimpresión de " + Label_Descripcion->text().toStdString();
  request.PrivateDocument = !ShareDocument;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{static_cast<int>(SourceOperacion)};
  request.CheckedOpt = request.EnabledOpt;
  request.EnabledStatus = CheckedType{1, 2, 4};
  const bool main_kind = SourceOperacion == _Ventas || SourceOperacion == _DevVentas;
  request.CheckedStatus = CheckedType{main_kind ? 2 : 4};
  // The sales documents' own browser.
  const std::optional<RegUnicoOperacion> chosen = ChooseSalesDocument(request, false);
  if (!chosen) return;
  // The framework's reprint, which offers the ticket to the fiscal printer.
  LoadAndReprintDocumentos(false, chosen->NAutoInc, chosen->U_Code, chosen->Tipo_Document);
}
