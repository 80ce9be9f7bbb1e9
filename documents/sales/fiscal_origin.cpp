/*
 * Opens its own header table, finds the posted header by key and fills its origin in one
 * transaction; Commit is reached only after Post, and each early exit answers false.
 */
#include "documents/sales/fiscal_origin.h"

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

bool RegistrarOrigenFiscal(TKelvoDataModules& modules, int32_t clave, const std::string& numero) {
  if (numero.empty() || clave <= 0) return false;
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules.SistemaFiles;
  nuxtor::TNUXTORTable headers;
  files.Openfiles(headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &files.qzDataBaseI, true);
  // Declared before the transaction, so on every exit the transaction ends first and the table
  // closes after it.
  struct TCerrar {
    nuxtor::TNUXTORTable& t;
    ~TCerrar() {
      if (t.Active()) t.Close();
    }
  } cerrar{headers};
  if (!headers.Active()) return false;
  try {
    TDataTransaction transaction(files.qzDataBaseI, {&headers});
    headers.SetIndexName("");
    if (!headers.FindKey({nuxtor::Variant(clave)})) return false;
    nuxtor::TField* origen = headers.FieldByName("FTI_DOCUMENTOORIGEN");
    if (!origen->AsString().empty()) return false;
    headers.Edit();
    try {
      // Longer numbers are stored by their first 30 characters.
      origen->SetAsString(numero.substr(0, 30));
      headers.Post();
    } catch (...) {
      headers.Cancel();
      throw;
    }
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
