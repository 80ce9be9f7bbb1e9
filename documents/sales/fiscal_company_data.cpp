/*
 * Adapts the company's tables and settings to the interface the fiscal printer facade calls. The
 * reduction scale is copied once, when the object is built, so later changes to the list need a
 * new object; payment forms and the tax mode are read again on each call.
 */
#include "documents/sales/fiscal_company_data.h"

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "fiscal/qz_printer_fiscal.h"

namespace {

class TDatosEmpresaTablas : public TDatosFiscalesEmpresa {
 public:
  explicit TDatosEmpresaTablas(TKelvoDataModules& modules) : modules_(modules) {
    if (const auto& list = modules.SistemaFiles.ListaReduccionIVA)
      for (const TNodoReduccionIVA& node : *list)
        reducciones_.push_back({Currency::FromDouble(node.MontoDcto), node.IndexFactory, node.IndexBematech,
                                node.IndexVMax, node.IndexEpsonNew});
  }
  bool LeerFormaPago(int codigo, std::string& descripcion) override {
    const TKelvoSettings& s = Settings();
    nuxtor::TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "SFormasPago" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    bool found = false;
    const std::string code = std::to_string(codigo);
    // Codes are compared as text, and the description is copied out before Next moves the cursor;
    // with no match `descripcion` keeps the caller's value.
    for (table.First(); table.Active() && !table.Eof() && !found; table.Next()) {
      if (table.FieldByName("PG_CODE")->AsString() != code) continue;
      found = true;
      descripcion = table.FieldByName("PG_DESCRIPCION")->AsString();
    }
    table.Close();
    return found;
  }
  std::string ModoIVA() override { return ModoIvaEmpresa(modules_); }
  const std::vector<TNodoReduccionFiscal>* ListaReduccionIVA() override {
    // An empty scale is given as null, so callers must test the pointer.
    return reducciones_.empty() ? nullptr : &reducciones_;
  }

 private:
  TKelvoDataModules& modules_;
  std::vector<TNodoReduccionFiscal> reducciones_;
};

}  // namespace

std::string ModoIvaEmpresa(TKelvoDataModules& modules) {
  try {
    // Any exception here becomes "0", so a failed read does not stop the caller.
    return std::to_string(posting::ModoIva(modules));
  } catch (...) {
    return "0";
  }
}

std::unique_ptr<TDatosFiscalesEmpresa> CrearDatosFiscalesEmpresa(TKelvoDataModules& modules) {
  return std::make_unique<TDatosEmpresaTablas>(modules);
}
