// The offers and presentations of one product without their window: the
// entry as the list keeps it, the weekday list, the hour rule, and when two
// entries are the same offer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}
class TKelvoDataModules;
class OfferPriceModel;

// Every offer and presentation row of the offers table has this FO_TIPO.
inline constexpr int32_t kOfferRowType = 8;

// One entry of the list: an offer (a special price or a discount) or a
// presentation, with the row it was loaded from.
struct TOfferNode {
  std::string _Code;        // description, at most 50
  bool EnPresenta = false;  // presentation (FO_TIPOPRECIO 1), else offer
  int ActivePrice = 0;      // offer kind: 0 price, 1 discount
  int DCorte = 0;           // offers: start hour P.M.; presentations: 1 detailed
  int PmDia = 0;            // offers: end hour P.M.
  int Cuotas = 0;           // rounding kind
  bool Status = true;       // active for sales
  Currency SinImpuesto;     // price without tax
  Currency Impuesto1;
  Currency Impuesto2;
  Currency Total;
  Currency Descarga = Currency::FromInteger(1);  // units discharged per unit sold
  Currency Descuento;       // discount amount or percentage
  bool PorcentDesc = false;
  Currency CtdLimitada;     // quantity limit
  Currency CtdMaxima;       // quantity sold so far
  double ExistenciaAct = 0;  // a presentation's price factor
  TDateTime DateS = 0;      // start date, 0 none
  TDateTime DateH = 0;      // end date, 0 none
  int32_t Frecuencia = 0;   // weekday bits
  std::string LoteTalla;    // start and end hour texts joined by "&"
  bool UnicoActivo = false;   // exclusive
  bool ExclusivoPto = false;  // exclusive for the point of sale
  Currency Comision;
  bool PComision = false;
  std::string LocalAutoCode;  // unique associated code
  std::string AntLocalAuto;   // the code as loaded (or last recorded)
  int32_t AutoIncr = 0;       // the row's FO_CODE
  bool OldItem = false;       // the entry has a row

  // A price offer or a presentation: its amounts follow the taxes.
  bool PriceKind() const { return EnPresenta || ActivePrice == 0; }
};

// Whether two entries are the same offer: equal description, units
// discharged, discount, active flag, dates, weekdays, half days, hours,
// unique code, offer kind, rounding kind and amounts. Commission and
// exclusivity do not tell offers apart.
bool SameOffer(const TOfferNode& a, const TOfferNode& b);
// False when `node` is the same as a listed entry (the new entry is then
// refused with kMsgOfertaRepetida).
bool OkNodoOferta(const std::vector<TOfferNode>& list, const TOfferNode& node);

// A time text normalised: every character but digits and the time separator
// becomes "0"; a separator before the third character gets a "0" in front;
// the first five characters.
std::string FillTime(std::string_view text);
// The hour edit left: hours above 12 become 12, minutes of 60 or more 59;
// unreadable parts are 0. "15:75" gives "12:59".
std::string HourExit(std::string_view text);

// The weekday list of the advanced panel: "Inactiva", "Todos los días" and,
// unless one of those two is checked, the seven days.
class TWeekdayList {
 public:
  TWeekdayList();
  const std::vector<std::string>& Items() const { return items_; }
  bool Checked(int index) const { return checked_[index]; }
  // A click on an item's box, which is then `checked`.
  void ClickCheck(int index, bool checked);
  // The list rebuilt from stored bits: the seven days unless bit 1 is set,
  // each item checked by its bit.
  void FromBits(int32_t bits);
  // Bit i set when item i is checked.
  int32_t Bits() const;

 private:
  void Reduce();
  void Expand();
  std::vector<std::string> items_;
  std::vector<bool> checked_;
};

// The tax sources an entry's amounts were computed with, as its row keeps
// them (FO_SOURCEIMP1, FO_SOURCEIMP1VISIBLE, …).
struct TOfferTaxSource {
  std::string Rate1Text;  // "16%", "5"
  std::string Rate2Text;
  bool Active1 = false;  // the tax was on in the company
  bool Active2 = false;
};

// The current row of the offers table written from `node`, as line `line`
// of product `product`. Fields only offers have are left alone on a
// presentation's row. FO_CODE is the table's and is not written.
void WriteOfferRow(nuxtor::TNUXTORTable& table, const TOfferNode& node, const std::string& product, int line,
                   const TOfferTaxSource& taxes);
// The entry of the current row (OldItem set, the unique code also as the
// one loaded); `taxes` receives the row's tax sources.
TOfferNode ReadOfferRow(nuxtor::TNUXTORTable& table, TOfferTaxSource& taxes);

// The tax sources the offer model computes with now.
TOfferTaxSource CurrentTaxSource(const OfferPriceModel& prices);

// The product's list of offers and presentations between its load and the
// product's save, and their rows (SInvOferta, FII_OFERTAS) and unique codes
// (SCodeBar, FDB_CODEBAR).
//
// Invariants:
//  1. Writing (SaveData, ReloadData) changes nothing of the list nor of
//     DeleteList: a save rolled back runs again whole, and the caller clears
//     the store after its commit.
//  2. A row or code row that cannot be written raises: the product's save
//     fails whole. The point-of-sale change log is closed again in every
//     case.
//  3. Rows are never deleted; a deleted entry's row is hidden.
class OffersStore {
 public:
  std::vector<TOfferNode> Lines;       // the list, in order
  std::vector<TOfferNode> DeleteList;  // deleted entries that have rows
  bool _ReadOnly = false;
  bool HasShow = false;  // the window has been shown (new entries exist)
  // The associated-codes editor's check of a unique code (absent: any code
  // is free there).
  std::function<bool(bool show_message, const std::string& code)> CodesCheck;

  // The product's visible rows listed by line; an entry written under
  // another tax activation recomputed with `prices` (unless read-only).
  void LoadData(TKelvoDataModules& modules, const std::string& code, OfferPriceModel& prices);
  // Rows inserted for the entries that have none, and their unique codes.
  void SaveData(TKelvoDataModules& modules, const std::string& code, const TOfferTaxSource& taxes) const;
  // An edited product: rows of listed entries rewritten, of deleted ones
  // hidden; old and removed code rows deleted before new ones are
  // inserted; then SaveData.
  void ReloadData(TKelvoDataModules& modules, const std::string& code, const TOfferTaxSource& taxes) const;
  // Whether line `index` may be deleted: a presentation with a row of a
  // product being edited (`product` not empty) is kept while an assembly
  // template of the product names it ("Existen " + `templates_caption`
  // without its accelerator + " asociadas a esta presentación."). Without
  // the assembly table anything may go.
  bool PuedeBorrarPresentaciones(TKelvoDataModules& modules, const std::string& product, int index,
                                 const std::string& templates_caption) const;
  // Removes line `index`; an entry with a row waits in DeleteList.
  void Remove(int index);
  // The list and DeleteList emptied.
  void CleanForm();
  // The unique-code check of recording line `index` (−1 a new one) whose
  // code was `old_code`: an unchanged code passes; another must pass the
  // codes editor's check (when `check_edit`) and be on no other line
  // (warning "El código único asociado ya existe para " + its description).
  bool OkCodigoUnico(bool show_message, bool check_edit, const std::string& code, int index,
                     const std::string& old_code) const;
};

inline constexpr const char* kMsgSinDescripcion = "Indique descripción para ser incluida.";
inline constexpr const char* kMsgOfertaRepetida = "Una oferta con estas caracteristicas ya ha sido incluida.";
