// The fixture of requisition processing: a copied demo company with its
// supplier links and pending documents added by hand.
#pragma once

#include <gtest/gtest.h>


#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/requisition_processing.h"
#include "tests/support/shipped_formats_install.h"
#include "tests/documents_posting/posting_fixture.h"

// Prepares a company in which requisitions can be listed, edited and dispatched. SetUp adds the
// supplier links to the copied folder and then opens the tables through OpenProcessingFiles, which
// is static and public so that a scenario in another process can open its own modules the same
// way. Tests then write their documents straight into the header and item tables with AddPending
// and use the key it returns.
class RequisitionProcessingTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    SeedDemoSupplierLinks(folder);
    OpenProcessingFiles(*modules);
  }

 public:
  // The tables requisition processing reads and posts to.
  static void OpenProcessingFiles(TKelvoDataModules& m) {
    m.SistemaFiles.SistemaOpenFiles();
    m.InventarioFiles.InventarioOpenFiles();
    m.ProveedoresFiles.ProveedoresOpenFiles(false);
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  }

 protected:

  // Cantidad is what was asked for, Pendiente what is still open; a test sets them apart to get a
  // line with nothing left to dispatch.
  struct Line {
    const char* Codigo;
    double Cantidad, Pendiente;
    const char* Memo = "";
    bool Decimales = false;
  };
  int32_t AddPending(int32_t kind, const std::string& number, const std::vector<Line>& lines, int32_t cuota = 0) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    // The status of a pending document, on the header and on its items alike; a requisition
    // dispatched in full ends at 1.
    w.I("FTI_STATUS", 4);
    w.I("FTI_FCTDCUOTA", cuota);
    w.S("FTI_RESPONSABLE", "Almacén");
    h.Post();
    // Taken from the row just posted; the items below are tied to their header by this key.
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    int n = 0;
    for (const Line& l : lines) {
      nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMINV;
      t.Append();
      posting::TRowWriter r{t};
      r.I("FDI_OPERACION_AUTOINCREMENT", key);
      r.I("FDI_TIPOOPERACION", kind);
      r.I("FDI_LINEA", ++n);
      // Starts again at 1001 for each document, so it tells lines apart only within one document.
      r.I("FDI_SERIALNUMBER", 1000 + n);
      r.S("FDI_DOCUMENTO", number);
      r.S("FDI_CODIGO", l.Codigo);
      r.I("FDI_STATUS", 4);
      r.F("FDI_CANTIDAD", l.Cantidad);
      r.F("FDI_CANTIDADPENDIENTE", l.Pendiente);
      r.S("FDI_MEMODETALLE", l.Memo);
      r.B("FDI_DECIMALES", l.Decimales);
      t.Post();
    }
    return key;
  }
  // The shipped print formats, where the program's installer puts them.
  static void InstallShippedFormats() { ::InstallShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS)); }
  static std::vector<std::string> Codes(const std::vector<RRNodoSolicitudes>& lines) {
    std::vector<std::string> codes;
    for (const auto& l : lines) codes.push_back(l.Numero);
    return codes;
  }
};
