// TPaymentFormList: the payment forms the sales and purchases by currency
// (options 6 and 7 of the comparatives dialog) report, ticked and put in
// order by the user and remembered per option and user in
// EXECPATH + METRICSPATH + "ParamPago" + option + user + ".qz": one line
// "Origen,Tipo,Name" per ticked form, in list order. No window.
//
// The list: the saved forms first, ticked, in their saved order; then the
// built-in forms and the company's SFormasPago rows, unticked. A saved line
// whose first two fields are not whole numbers is skipped (the next save
// drops it); a name is everything after the second comma, so a name with
// commas reloads whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TPaymentForm {
  int Origen = 0;  // 0 built-in, 1 SFormasPago, 2 balance and change
  int64_t Tipo = 0;
  std::string Name;
  bool Ticked = false;
};

class TPaymentFormList {
 public:
  // The code of the change given ("Vuelto").
  static constexpr int64_t kVuelto = 99999999;

  // The stored path of the option's file for the user.
  static std::string FileName(int option, const std::string& user);
  // The lines of a file's text that can be read.
  static std::vector<TPaymentForm> Parse(const std::string& text);

  // Every form offered, unticked, in the list's default order.
  static std::vector<TPaymentForm> AllForms(int option, const std::vector<std::pair<std::string, std::string>>& table,
                                            const std::string& apartados);
  // LoadVentasxDivisas: `table` holds PG_CODE and PG_DESCRIPCION of each
  // SFormasPago row in its order; `apartados` the layaways' caption (option
  // 6 also offers financing and layaways).
  void Load(int option, const std::string& user, const std::vector<std::pair<std::string, std::string>>& table,
            const std::string& apartados);
  std::vector<TPaymentForm>& Entries() { return entries_; }
  const std::vector<TPaymentForm>& Entries() const { return entries_; }
  bool AnyTicked() const;

  // A drag of entry `from` onto entry `to`: it takes that place.
  void Move(int from, int to);
  // The pop-up menu by tag: 0 tick all, 1 untick all, 2 invert.
  void Marcar(int tag);

  // The file's text for the ticked entries.
  std::string Text() const;
  // SaveFormasPago: empty on success, else the reason.
  std::string Save() const;

 private:
  std::vector<TPaymentForm> entries_;
  std::string path_;
};
