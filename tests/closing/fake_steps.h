// Row steps for the closing's tests: they copy and empty as the real ones
// do, write real rows, and can fail at their n-th write.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "closing/cierre_steps.h"
#include "core/data/sistema_files.h"
#include "core/date_time.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace closing_test {

using nuxtor::TNUXTORTable;

// Each change is preceded by a call to Write, so a failure at write n leaves the n-1 earlier
// changes made and the n-th not begun. On a new object with rows 2, 3 and 10 run in that order,
// row 2 takes writes 1 to 4, row 3 takes 5 to 7 and the copies of row 10 take 8 to 12; the
// deletions then add one write per record dropped.
class FakeSteps : public TCierreSteps {
 public:
  std::vector<std::string> Tables() const override { return {}; }
  void Row(int index, TCierreContext& context) override {
    switch (index) {
      case 2:
        for (const char* t : {"SRetencionProveedor", "Scuentasxpagar", "SAdmCuentas", "SIGTF"}) Copy(context, t);
        break;
      case 3:
        Copy(context, "SRetencioncliente");
        Copy(context, "Scuentasxcobrar");
        Empty(context, "Scuentasxcobrar");
        break;
      case 10:
        for (const char* t : {"SOperacionInv", "SDetalleInv", "SDetalleVenta", "SDetalleCompra", "SDetallePartes"})
          Copy(context, t);
        DeleteEveryOther(context, "SOperacionInv");
        Empty(context, "SDetalleInv");
        break;
      default:
        break;
    }
  }
  // Changes no table; it gives fail_at a point to hit once the rows are done.
  void AfterRows(TCierreContext&) override { Write(); }

  int fail_at = 0;  // the write that fails (0: none)
  int writes = 0;

 private:
  void Write() {
    // The count starts at 1 and no method resets it, so a fail_at of 0 matches nothing and a later
    // write passes again after the failed one.
    if (++writes == fail_at) throw std::runtime_error("falla inyectada");
  }
  void Copy(TCierreContext& context, const char* table) {
    Write();
    context.CopyToHistory(table);
  }
  // Sets only the folder, file name and exclusive mode; the table stays closed, so
  // DeleteEveryOther opens it itself and Empty calls EmptyTable without doing so.
  static void Open(TNUXTORTable& table, TCierreContext& context, const char* name) {
    table.SetDatabaseName(context.DataFolder);
    table.SetTableName(std::string(name) + ".DAT");
    table.SetExclusive(true);
  }
  void Empty(TCierreContext& context, const char* name) {
    Write();
    TNUXTORTable table;
    Open(table, context, name);
    table.EmptyTable();
  }
  void DeleteEveryOther(TCierreContext& context, const char* name) {
    TNUXTORTable table;
    Open(table, context, name);
    table.Open();
    bool drop = true;
    for (table.First(); !table.Eof();) {
      if (drop) {
        Write();
        // The loop relies on Delete leaving the cursor on the following record, hence no Next
        // here: of five records, 1, 3 and 5 go and 2 and 4 stay.
        table.Delete();
      } else {
        table.Next();
      }
      drop = !drop;
    }
    table.Close();
  }
};

// The current period: January 2024, named "Enero".
inline void SetJanuary(TSistemaFiles& sistema) {
  TNUXTORTable& c = sistema.F_CONFIGINIT;
  c.Edit();
  c.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(EncodeDate(2024, 1, 1));
  c.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(EncodeDate(2024, 1, 31));
  c.FieldByName("NAMEPERIODO")->SetAsString("Enero");
  c.FieldByName("CIERRE_DONE")->SetAsBoolean(true);
  c.Post();
}

}  // namespace closing_test
