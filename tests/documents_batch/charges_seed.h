// A customer's automatic charge and billing data written into a company's
// tables for the charges tests: the charge row, the last cut date of its
// running-totals row and its billing frequency.
#pragma once

#include <string>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

namespace charges_seed {

inline void Open(TKelvoDataModules& modules, nuxtor::TNUXTORTable& t, const std::string& name) {
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &modules.SistemaFiles.qzDataBaseI,
                                 true);
}

// No charge left: the demo company's own charges removed, so a test's
// charges are the only ones.
inline void NoCharges(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable t;
  Open(modules, t, "Scargosfijos");
  for (t.First(); !t.Eof();) t.Delete();
  t.Close();
}

// Charge `product` × `quantity` of `customer` at level 1 with `cuotas`
// instalments (0 unlimited) of which `aplicadas` were billed.
inline void Charge(TKelvoDataModules& modules, const std::string& customer, const std::string& product, int cuotas,
                   int aplicadas, int quantity = 1) {
  nuxtor::TNUXTORTable t;
  Open(modules, t, "Scargosfijos");
  t.Append();
  posting::TRowWriter w{t};
  w.I("FCF_TIPO", 0);
  w.S("FCF_CLIENTE", customer);
  w.S("FCF_CODIGOPRODUCTO", product);
  w.B("FCF_VISIBLE", true);
  w.B("FCF_STATUS", true);
  w.C("FCF_CANTIDAD", Currency::FromInteger(quantity));
  w.I("FCF_PRECIO", 0);
  w.I("FCF_CUOTAS", cuotas);
  w.I("FCF_CUOTASAPLICADAS", aplicadas);
  t.Post();
  t.Close();
}

// The customer's last cut date and billing frequency.
inline void Billing(TKelvoDataModules& modules, const std::string& customer, TDateTime last_cut, int frequency) {
  nuxtor::TNUXTORTable fixed;
  Open(modules, fixed, "SFixed" + Settings().PREFIJOINV);
  fixed.SetIndexName("");
  if (fixed.FindKey({nuxtor::Variant(std::string("9")), nuxtor::Variant(customer)})) {
    fixed.Edit();
  } else {
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("9");
    fixed.FieldByName("FX_CODIGO")->SetAsString(customer);
  }
  fixed.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(last_cut);
  fixed.Post();
  fixed.Close();
  nuxtor::TNUXTORTable customers;
  Open(modules, customers, "Sclientes");
  customers.SetIndexName("");
  if (customers.FindKey({nuxtor::Variant(customer)})) {
    customers.Edit();
    customers.FieldByName("FC_FRECUENCIA")->SetAsInteger(frequency);
    customers.Post();
  }
  customers.Close();
}

// A field of the customer's running-totals row or of its charge of `product`.
inline TDateTime LastCut(TKelvoDataModules& modules, const std::string& customer) {
  nuxtor::TNUXTORTable fixed;
  Open(modules, fixed, "SFixed" + Settings().PREFIJOINV);
  fixed.SetIndexName("");
  const TDateTime cut = fixed.FindKey({nuxtor::Variant(std::string("9")), nuxtor::Variant(customer)})
                            ? fixed.FieldByName("FX_ULTIMOCORTE")->AsDateTime()
                            : 0;
  fixed.Close();
  return cut;
}

inline int Applied(TKelvoDataModules& modules, const std::string& customer, const std::string& product) {
  nuxtor::TNUXTORTable t;
  Open(modules, t, "Scargosfijos");
  int applied = -1;
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName("FCF_CLIENTE")->AsString() == customer &&
        t.FieldByName("FCF_CODIGOPRODUCTO")->AsString() == product)
      applied = t.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger();
  t.Close();
  return applied;
}

}  // namespace charges_seed
