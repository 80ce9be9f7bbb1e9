// TProductDetails: what the inventory reports list under a product besides
// its own row, read once per run from the company's tables: its stock rows
// (SinvDep kind 4: per warehouse, lot or size/colour cell), its lots'
// expiry and prices (Sinvlote), its offers and presentations (SInvOferta), its serials in stock (Sseriales kind 2), its
// suppliers (Sprovinvent) and a composite's parts (Scompuesto). A table
// that is not there has nothing to list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "reports/runner/report_block.h"

// One stock row of a product.
struct TStockDetail {
  int32_t Deposito = 0;
  std::string Lote;  // lot number or size/colour cell; empty for plain stock
  int32_t LoteNumero = 0;
  Currency Existencia, Detallada;
};

// One lot of a product (Sinvlote), with its price without tax and its taxes.
struct TLotDetail {
  std::string Lote;
  int32_t Numero = 0;
  TDateTime Vencimiento = 0;
  Currency Precio, Impuesto1, Impuesto2;
};

// One offer (kind 0) or presentation (kind 1) of a product (SInvOferta).
struct TOfferDetail {
  int32_t Tipo = 0;
  std::string Descripcion;
  Currency Precio, Impuesto1, Impuesto2;
};

// One part of a composite: the part's code and its quantity.
struct TCompositePart {
  std::string Codigo;
  Currency Cantidad;
};

// The visible parts of every composite, by composite code, in the table's
// order; empty for a company without composites.
std::map<std::string, std::vector<TCompositePart>> CompositeParts(const TReportBlock& block);

class TProductDetails {
 public:
  struct TWhat {
    bool Stock = false, Lots = false, Serials = false, Suppliers = false, Parts = false, Offers = false;
  };
  TProductDetails(const TReportBlock& block, TWhat what);

  // The product's stock rows, in the table's order.
  const std::vector<TStockDetail>& Stock(const std::string& code) const;
  // The lot's expiry; 0 when the lot or its date is not there.
  TDateTime Expiry(const std::string& code, const std::string& lot, int32_t number) const;
  // The product's visible lots, in the table's order.
  const std::vector<TLotDetail>& Lots(const std::string& code) const;
  // The product's visible offers and presentations, in the table's order.
  const std::vector<TOfferDetail>& Offers(const std::string& code) const;
  // The serials of the product in stock, of warehouse `warehouse` (0: any),
  // sorted.
  std::vector<std::string> Serials(const std::string& code, int32_t warehouse) const;
  // "code name" of each supplier of the product, in code order.
  std::vector<std::string> Suppliers(const std::string& code) const;
  const std::vector<TCompositePart>& Parts(const std::string& code) const;
  // A product's or a warehouse's name; the code alone when not found.
  std::string ProductName(const std::string& code) const;
  std::string WarehouseName(int32_t code) const;

 private:
  std::map<std::string, std::vector<TStockDetail>> stock_;
  std::map<std::string, TDateTime> expiry_;  // code \x01 lot \x01 number
  std::map<std::string, std::vector<TLotDetail>> lots_;
  std::map<std::string, std::vector<TOfferDetail>> offers_;
  std::map<std::string, std::vector<std::pair<int32_t, std::string>>> serials_;
  std::map<std::string, std::vector<std::string>> suppliers_;
  std::map<std::string, std::string> supplier_names_, product_names_;
  std::map<int32_t, std::string> warehouse_names_;
  std::map<std::string, std::vector<TCompositePart>> parts_;
};
