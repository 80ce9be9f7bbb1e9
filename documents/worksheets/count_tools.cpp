/*
 * Works on the stock count's tables: one part thins the working table down to the rows whose count
 * differs from the stock, the other rebuilds a posted adjustment as a reprint table. The rebuild
 * has a fixed order: copy the template under the name made from letter and user, find the stored
 * header, then append one row per visible line and complete it from the product table. Guards put
 * the shared tables back on leaving. A missing template or document is answered as a code, while a
 * failure during the copying of lines reaches the caller as an exception.
 */
#include "documents/worksheets/count_tools.h"

#include <exception>
#include <filesystem>

#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_paths.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

int32_t NuevoInventario(TNUXTORTable& sheet, const std::function<void(int32_t)>& progress) {
  TTableStateGuard guard(sheet);
  sheet.SetIndexName("");
  int32_t position = 0;
  sheet.First();
  while (!sheet.Eof()) {
    // Counts the rows visited, not the rows kept: with 5 rows of which 3 are deleted it still runs
    // from 1 to 5.
    if (progress) progress(++position);
    // Both pairs must agree. A row counted 10 against 10 in units but 2 against 3 in detail units
    // stays.
    const bool same =
        CompareNumber(sheet.FieldByName("FA_EXISTENCIAFISICA")->AsCurrency(),
                      sheet.FieldByName("FA_EXISTENCIATEORICA")->AsCurrency(), 0) &&
        CompareNumber(sheet.FieldByName("FA_EXISTENCIAFISICADETALLADA")->AsCurrency(),
                      sheet.FieldByName("FA_EXISTENCIADETALLADA")->AsCurrency(), 0);
    if (same) {
      sheet.Delete();  // the cursor stands on the following row
    } else {
      sheet.Next();
    }
  }
  const int32_t rows = sheet.RecordCount();
  sheet.First();
  return rows;
}

// With letter A, user ANA and prefix 01 the name is REIMAJUSTEAANA01. The next Load under the same
// three values replaces that table.
std::string TCountReprint::NameFor(char letter) {
  const TKelvoSettings& s = Settings();
  return std::string("REIMAJUSTE") + letter + s.ActiveUser + s.PREFIJOINV;
}

// The template is copied before the document is looked up, so NotFound leaves a fresh copy of the
// template behind and `header` as it was.
TCountReprint::TLoad TCountReprint::Load(char letter, int32_t key, bool talla_color_primero, RegEncOperacion& header,
                                         const std::function<void(int32_t, int32_t)>& progress) {
  const TKelvoSettings& s = Settings();
  const std::string name = NameFor(letter);
  const std::string tmp = s.DATABASEPATH + s.TMPPATH;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // A fresh copy of the template every time, over an earlier one.
  try {
    const std::string data = s.DATABASEPATH + s.DATAPATH;
    if (!FileExists(data + "SAjustesTmp" + s.EXTDATOS)) return TLoad::NoTemplate;
    nuxtor::TNUXTORTable model;
    sistema.Openfiles(model, "SAjustesTmp" + s.EXTDATOS, data, nullptr, false);
    std::filesystem::create_directories(NativeDirectory(tmp));
    if (FileExists(tmp + name + s.EXTDATOS)) {
      nuxtor::TNUXTORTable old;
      sistema.Openfiles(old, name + s.EXTDATOS, tmp, nullptr, false);
      if (old.Active()) old.Close();
      old.DeleteTable();
    }
    if (model.Active()) model.Close();
    model.CopyTable(NativeDirectory(tmp), name);
  } catch (const std::exception&) {
    // A failure to create the folder, delete the earlier copy or copy the template ends here too,
    // and is answered like a missing template.
    return TLoad::NoTemplate;
  }

  TDataModuleTrans& trans = modules_.DataModuleTrans;
  TNUXTORTable& headers = trans.FTI_OPERACIONINV;
  TNUXTORTable& lines = trans.FTI_ITEMINV;
  headers.Refresh();
  lines.Refresh();
  // The guard is taken before the index changes, so that it records the caller's state. The lines
  // and the products below keep the same order.
  TTableStateGuard header_guard(headers);
  headers.SetIndexName("");
  if (!headers.FindKey({Variant(key)})) return TLoad::NotFound;
  ReadStoredHeader(headers, header);
  header.Dep_SourceName = StoredWarehouseName(modules_.InventarioFiles.FDP_DEPOSITO, header.Dep_Source);

  TNUXTORTable reprint;
  sistema.Openfiles(reprint, name + s.EXTDATOS, tmp, nullptr, false);
  if (!reprint.Active()) reprint.Open();
  TTableStateGuard line_guard(lines);
  lines.SetIndexName("FDI_KEYINFO");
  lines.SetRange({Variant(key)}, {Variant(key)});
  // Taken before hidden lines are skipped, so it can exceed the rows written. `position` counts
  // the hidden lines as well and therefore still reaches it.
  const int32_t total = lines.RecordCount();
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard product_guard(products);
  products.SetIndexName("");
  int32_t position = 0;
  try {
    for (lines.First(); !lines.Eof(); lines.Next()) {
      if (progress) progress(++position, total);
      if (!lines.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
      const auto text = [&](const char* field) { return lines.FieldByName(field)->AsString(); };
      const auto amount = [&](const char* field) { return lines.FieldByName(field)->AsCurrency(); };
      reprint.Append();
      // Cuts a value to the field's declared size: 60 bytes going into a field of 40 keep their
      // first 40. A size of 0 means no cut.
      const auto set_text = [&](const char* field, const std::string& value) {
        nuxtor::TField& target = *reprint.FieldByName(field);
        const int size = target.Size();
        target.SetAsString(size > 0 && static_cast<int>(value.size()) > size ? value.substr(0, size) : value);
      };
      const auto set_amount = [&](const char* field, Currency value) { reprint.FieldByName(field)->SetAsCurrency(value); };
      reprint.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
      const std::string code = text("FDI_CODIGO");
      const std::string lot = text("FDI_LOTE");
      set_text("FA_CODIGO", code);
      reprint.FieldByName("FA_DEPOSITOSOURCE")->SetAsInteger(lines.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger());
      set_text("FA_LOTE", lot);
      reprint.FieldByName("FA_LOTERANDOM")->SetAsInteger(lines.FieldByName("FDI_LOTERANDOM")->AsInteger());
      // In an adjustment's stored lines the cost and discount columns carry stock figures, not
      // money: FDI_PORCENTDESCUENTO1, for one, is the counted stock.
      set_amount("FA_EXISTENCIAMINIMA", amount("FDI_COSTO"));
      set_amount("FA_EXISTENCIATEORICA", amount("FDI_COSTOACTUALNACIONAL"));
      set_amount("FA_EXISTENCIADETALLADA", amount("FDI_COSTOACTUALEXT"));
      set_amount("FA_EXISTENCIAFISICA", amount("FDI_PORCENTDESCUENTO1"));
      set_amount("FA_EXISTENCIAFISICADETALLADA", amount("FDI_PORCENTDESCUENTO2"));
      set_text("FA_PUESTO", text("FDI_CTOCOSTOSTR"));
      // A product no longer in the table still gets its row, with code, lot and figures but
      // without the description, reference and flags set here.
      if (products.FindKey({Variant(code)})) {
        const int32_t handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
        const std::string description = products.FieldByName("FI_DESCRIPCION")->AsString();
        reprint.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(handling);
        reprint.FieldByName("FA_EXISTENCIADECIMAL")->SetAsBoolean(products.FieldByName("FI_EXISTDECIMAL")->AsBoolean());
        set_text("FA_REFERENCIA", products.FieldByName("FI_REFERENCIA")->AsString());
        // Detail units apply only above a capacity of one: a pack of 12 has them, a capacity of 1
        // does not.
        reprint.FieldByName("FA_MANAGEDETALLADO")->SetAsBoolean(products.FieldByName("FI_CAPACIDAD")->AsCurrency() > kUno);
        reprint.FieldByName("FA_DEPOSITOS")->SetAsBoolean(products.FieldByName("FI_DEPOSITOS")->AsBoolean());
        std::string shown = description;
        if (handling == 1) {
          shown = description + " Lote: " + lot;
        } else if (handling == 2) {
          // For the cell S/Rojo of Camisa this gives "S/Rojo Camisa" or "Camisa S/Rojo".
          shown = talla_color_primero ? lot + " " + description : description + " " + lot;
        }
        set_text("FA_DESCRIPCION", shown);
      }
      reprint.Post();
    }
  } catch (...) {
    // A row broken off midway is dropped before the table closes. Rows already posted stay in it.
    if (reprint.State() == nuxtor::dsInsert) reprint.Cancel();
    reprint.Close();
    throw;
  }
  reprint.Close();
  return TLoad::Ok;
}
