// Fixture of the delivery and serialisation tests: the inventory windows'
// fixture with processed documents written straight into the copy's
// tables (a header of SOperacionInv and its item rows).
#pragma once

#include <signal.h>

#include <filesystem>

#include "tests/documents_inventory/inventory_fixture.h"
#include "tests/support/scenario.h"

class ProcessedDocumentTest : public InventoryWindowTest {
 protected:
  struct Linea {
    const char* code;
    const char* quantity;
    const char* pending = "0";
    bool serials = false;
    int32_t serial_key = 0;
    bool parts_serials = false;
  };
  // A header of `kind` and `status` numbered `number`, dated `date`, with
  // its lines; answers the header's key.
  int32_t AddDocument(int kind, int status, const char* number, const char* date, const std::vector<Linea>& lines,
                      const char* contact = "Ana Rivas") {
    nuxtor::TNUXTORTable header;
    Open(header, "SOperacionInv");
    header.Append();
    posting::TRowWriter h{header};
    h.I("FTI_TIPO", kind);
    h.I("FTI_STATUS", status);
    h.S("FTI_DOCUMENTO", number);
    h.B("FTI_VISIBLE", true);
    TDateTime when = 0;
    EXPECT_TRUE(TryStrToDate(date, when));
    header.FieldByName("FTI_FECHAEMISION")->SetAsFloat(when);
    h.S("FTI_PERSONACONTACTO", contact);
    h.S("FTI_RESPONSABLE", contact);
    h.I("FTI_DEPOSITOSOURCE", 1);
    header.Post();
    const int32_t key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable items;
    const bool sales = kind >= 9 && kind <= 15;
    const bool purchases = kind >= 5 && kind <= 8;
    Open(items, sales ? "SDetalleVenta" : purchases ? "SDetalleCompra" : "SDetalleInv");
    int line_number = 0;
    for (const Linea& l : lines) {
      items.Append();
      posting::TRowWriter w{items};
      w.I("FDI_TIPOOPERACION", kind);
      w.S("FDI_CODIGO", l.code);
      w.I("FDI_LINEA", ++line_number);
      w.S("FDI_DOCUMENTO", number);
      w.I("FDI_OPERACION_AUTOINCREMENT", key);
      w.B("FDI_VISIBLE", true);
      w.I("FDI_STATUS", status);
      items.FieldByName("FDI_CANTIDAD")->SetAsFloat(Curr(l.quantity).ToDouble());
      items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(Curr(l.pending).ToDouble());
      w.I("FDI_DEPOSITOSOURCE", 1);
      w.B("FDI_USADEPOSITOS", true);
      w.B("FDI_USASERIALES", l.serials);
      w.B("FDI_PARTESUSANSERIALES", l.parts_serials);
      w.I("FDI_SERIALNUMBER", l.serial_key);
      items.Post();
    }
    return key;
  }
  void SetProductFlag(const char* code, const char* field, bool on) {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    products.FieldByName(field)->SetAsBoolean(on);
    products.Post();
  }
  // A work of one table, killed at every step of its journaled flush
  // (commit_kill.h): the child `scenario` with `args` and the step last;
  // `read` (run with the company's modules) sees none of it or all of it
  // after each kill. Answers the steps tried.
  int32_t KillAtEveryStep(const std::string& scenario, const std::vector<std::string>& args,
                          const std::function<std::vector<std::string>()>& read) {
    modules.reset();
    namespace fs = std::filesystem;
    const std::string pristine = dir.File("pristine");
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const auto restore = [&] {
      fs::remove_all(folder);
      fs::copy(pristine, folder, fs::copy_options::recursive);
    };
    const auto seen = [&] {
      CreateModules();
      ConnectCompany(*modules);
      const auto rows = read();
      modules.reset();
      return rows;
    };
    kelvo_test::ScenarioServer children(scenario);
    const auto run = [&](int32_t at) {
      std::vector<std::string> child = {folder};
      child.insert(child.end(), args.begin(), args.end());
      child.push_back(std::to_string(at));
      return children.Run(child);
    };
    restore();
    const auto nothing = seen();
    EXPECT_EQ(run(0), 0);
    const auto all = seen();
    EXPECT_NE(all, nothing) << "the work wrote nothing";
    int32_t at = 1;
    for (; at < 200; ++at) {
      SCOPED_TRACE("killed at step " + std::to_string(at));
      restore();
      const int status = run(at);
      if (status == 0) break;
      EXPECT_EQ(status, 128 + SIGKILL);
      const auto now = seen();
      EXPECT_TRUE(now == nothing || now == all) << ::testing::PrintToString(now);
    }
    fs::remove_all(pristine);
    CreateModules();
    ConnectCompany(*modules);
    return at - 1;
  }
  // FDI_CANTIDADPENDIENTE of the item rows of `key`, in order.
  std::vector<std::string> Pending(int32_t key) {
    std::vector<std::string> pending;
    nuxtor::TNUXTORTable items;
    Open(items, "SDetalleVenta");
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == key)
        pending.push_back(items.FieldByName("FDI_CODIGO")->AsString() + " " +
                          Currency::FromDouble(items.FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat()).ToPlainString());
    return pending;
  }
};
