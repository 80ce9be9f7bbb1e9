/*
 * Converts the records that need more than a field-by-field division. ConvertEspecial picks a rule
 * by the kind's number, and the rule works on the table's current record through TRecord. The
 * rules combine three treatments: an amount in local money is converted, a foreign-currency record
 * keeps its amounts and takes a new exchange factor, and a derived value is worked out again from
 * its parts. Offers and lots also read the product's cost record from the lookup table to
 * recompute their taxes.
 */
#include "closing/reconversion_special.h"

#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_steps.h"
#include "core/cost_record.h"
#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/batch/template_prices.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TField;
using nuxtor::TNUXTORTable;

namespace {

// The record being converted and its rules.
class TRecord {
 public:
  TRecord(TReconversionContext& context, TNUXTORTable& table, std::string name)
      : c_(context), t_(table), name_(std::move(name)) {}

  // Null when the table has no such column. The readers below then give an empty text, zero or
  // false, and the setters do nothing, so a rule can name a column that some tables lack.
  TField* Field(const std::string& name) const { return t_.FindField(name); }
  std::string Text(const std::string& name) const {
    TField* f = Field(name);
    return f == nullptr ? std::string() : f->AsString();
  }
  int Int(const std::string& name) const {
    TField* f = Field(name);
    return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
  }
  bool Bool(const std::string& name) const {
    TField* f = Field(name);
    return f != nullptr && !f->IsNull() && f->AsBoolean();
  }
  Currency Amount(const std::string& name) const {
    TField* f = Field(name);
    return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
  }
  double Float(const std::string& name) const {
    TField* f = Field(name);
    return f == nullptr || f->IsNull() ? 0 : f->AsFloat();
  }
  void Set(const std::string& name, Currency value) const {
    if (TField* f = Field(name)) f->SetAsCurrency(value);
  }
  // A factor may be kept in a float or in a currency column. Only the float column takes the
  // double as it is; the other holds what Currency can represent.
  void SetFactor(const std::string& name, double value) const {
    TField* f = Field(name);
    if (f == nullptr) return;
    if (f->DataType() == nuxtor::ftFloat) {
      f->SetAsFloat(value);
    } else {
      f->SetAsCurrency(Currency::FromDouble(value));
    }
  }
  // Converted by the amount rule (the factor rule for factor fields).
  void Convert(const std::string& name) const {
    if (TField* f = Field(name)) c_.Amounts.Convert(*f, name_);
  }
  void Convert(std::initializer_list<const char*> names) const {
    for (const char* name : names) Convert(name);
  }
  // For amounts packed inside a binary field, which have no TField of their own; the table and
  // field names are still handed to the amount rule.
  Currency Converted(Currency value, const std::string& field) const { return c_.Amounts.Amount(value, name_, field); }
  bool Local(const std::string& code) const { return code == c_.Conditions.LocalCurrency; }
  // The field := the new factor of the currency in `currency_field`.
  void NewFactor(const std::string& field, const std::string& currency_field) const {
    SetFactor(field, TSpecialConversions::GetNewFactor(c_, Text(currency_field), Float(field)));
  }
  const std::string& Name() const { return name_; }
  TReconversionContext& Context() const { return c_; }

 private:
  TReconversionContext& c_;
  TNUXTORTable& t_;
  std::string name_;
};

// Kinds outside both sets have their amounts converted by Items and Header whatever their
// currency.
bool DocumentKind(int kind) {
  return TransaccionesDeVentas.Contains(kind) || TransaccionesdeCompras.Contains(kind);
}

// The ten payment lines of `field`: `convert` says whether a line that takes
// part (MontoPago > 0) has its amount converted, `base` whether its
// BaseRetencion is too. The field is rewritten only when a line took part.
void PaymentLines(const TRecord& r, const std::string& field, bool convert,
                  const std::function<bool(const RegFormadePago&)>& base = {}) {
  // A missing column or bytes that cannot be decoded raise EReconversionError and so stop the
  // conversion of the record, unlike the plain setters, which pass over a missing column. A null
  // field just has no payments.
  TField* f = r.Field(field);
  if (f == nullptr) throw EReconversionError(ConversionFailedText(r.Name(), field));
  if (f->IsNull()) return;
  AFormadePago lines;
  try {
    lines = DecodeFormasdePago(f->AsBytes());
  } catch (const std::invalid_argument&) {
    throw EReconversionError(ConversionFailedText(r.Name(), field));
  }
  bool took_part = false;
  for (RegFormadePago& line : lines) {
    if (line.MontoPago <= Currency()) continue;
    took_part = true;
    // The line has already been counted, so with `convert` false the field is still encoded again,
    // its amounts unchanged.
    if (!convert) continue;
    line.MontoPago = r.Converted(line.MontoPago, field);
    if (base && base(line)) line.BaseRetencion = r.Converted(line.BaseRetencion, field);
  }
  if (took_part) f->SetAsBytes(EncodeFormasdePago(lines));
}

// The product's cost record from its "B" row of the fixed-balances table;
// zero-filled when there is none.
RegCostos ProductCosts(TNUXTORTable* fixed, const std::string& product) {
  // The search moves the lookup table's cursor and expects its active index to start with the row
  // type and then the product code. A zero-filled result has rate 0, so TaxOf gives no tax for it.
  RegCostos costs{};
  if (fixed == nullptr || !fixed->FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(product)})) return costs;
  TField* field = fixed->FindField("FX_COSTOS");
  if (field == nullptr || field->IsNull()) return costs;
  costs = CostosFromImage(field->AsBytes());
  ReadFixedCostos(costs);
  return costs;
}

// `p` is the column prefix, which lets receivables and payables share one rule; they differ only
// in which payment lines are converted.
void Ledger(const TRecord& r, const std::string& p, bool receivables) {
  // Change: an amount in the local currency, else a factor.
  r.Convert(r.Local(r.Text(p + "MONEDACAMBIO")) ? p + "VUELTOORG" : p + "FACTORVUELTO");
  const Currency foreign = r.Amount(p + "MONTOMONEDAEXT");
  // The factor is derived from the document amount as it stands in the record now: 500 against 20
  // foreign units gives 25. The test also keeps the divisor above zero.
  if (foreign > Currency()) r.Set(p + "FACTORCAMBIO", DivCero(r.Amount(p + "MONTODOCUMENTO"), foreign));
  const int origin = r.Int(p + "VIENEDE");
  const int type = r.Int(p + "TIPOTRANSACCION");
  // A missing or null foreign amount reads as zero, so such a record counts as plain.
  const bool plain = foreign == Currency() || r.Int(p + "VTANAPAGO") == 1;
  bool convert = false;
  if (receivables) {
    // `plain` limits only origin 1. A type 4 record of origin 1 with 20 foreign units has its
    // payments converted when VTANAPAGO is 1 and left alone when it is 0, while origin 2 converts
    // whatever the type.
    convert = (origin == 1 && (type == 4 || type == 6 || type == 11 || type == 54) && plain) || origin == 2 ||
              (origin == 6 && type == 11);
  } else {
    // Here origin 3 converts whatever the type, origin 4 only with type 4, and type 11 has no
    // part.
    convert = (origin == 1 && (type == 4 || type == 6 || type == 54) && plain) || origin == 3 ||
              (origin == 4 && type == 4);
  }
  // Called even when nothing is to be converted, so a missing or undecodable payment field still
  // raises the error.
  PaymentLines(r, p + "FORMAPAGO", convert);
}

// A foreign line keeps its amounts because only the worth of its currency in local money changes:
// 10 units at factor 5000 are 50000, and at a new factor of 5 they are 50. Converting the 10 as
// well would divide the worth twice.
void Items(const TRecord& r, bool lots) {
  if (DocumentKind(r.Int("FDI_TIPOOPERACION")) && !r.Local(r.Text("FDI_MONEDA"))) {
    r.NewFactor("FDI_FACTORCAMBIO", "FDI_MONEDA");
    return;
  }
  r.Convert({"FDI_COSTO", "FDI_COSTOOPERACION", "FDI_ALICUOTAFLETEOTROS", "FDI_MONTOIMPUESTO1", "FDI_MONTOIMPUESTO2",
             "FDI_DESCUENTOPARCIAL", "FDI_PRECIOSINDESCUENTO", "FDI_PRECIOCONDESCUENTO", "FDI_PRECIODEVENTA",
             "FDI_COMISIONFIJA", "FDI_COSTODEVENTAS", "FDI_MONTOCOMISION", "FDI_PRECIOBASECOMISION",
             "FDI_MONTOLIQUIDADO"});
  if (lots) r.Convert("FDI_COSTOACTUALNACIONAL");
}

// Follows the same split as Items, so that a document and its lines are treated alike; `financing`
// adds the instalment amounts, which are touched only when the amounts themselves are converted.
void Header(const TRecord& r, bool financing) {
  const int kind = r.Int("FTI_TIPO");
  const std::string currency = r.Text("FTI_MONEDA");
  const bool vta_na_pago = r.Int("FTI_VTANAPAGO") == 1;
  if (DocumentKind(kind) && !r.Local(currency)) {
    r.NewFactor("FTI_FACTORCAMBIO", "FTI_MONEDA");
    // A foreign document's payments are converted when it was paid in another currency or
    // FTI_VTANAPAGO is 1. Otherwise the payment field is not even decoded.
    if (r.Text("FTI_MONEDAPAGO") != currency || vta_na_pago) PaymentLines(r, "FTI_FORMADEPAGO", true);
  } else {
    r.Convert({"FTI_TOTALCOSTO",       "FTI_TOTALCOSTOREAL", "FTI_TOTALBRUTO",      "FTI_DESCUENTO1MONTO",
               "FTI_DESCUENTO2MONTO",  "FTI_DESCUENTOPARCIAL", "FTI_FLETEMONEDA",   "FTI_BASEIMPONIBLE",
               "FTI_BASEIMPONIBLE2",   "FTI_IMPUESTO1MONTO", "FTI_IMPUESTO2MONTO",  "FTI_DESCUENTOCUADRE",
               "FTI_TOTALNETO",        "FTI_SALDOOPERACION", "FTI_TOTALPRECIO",     "FTI_COSTODEVENTA",
               "FTI_COMISIONCOBROS",   "FTI_COMISIONVENTA",  "FTI_MONTOPAGADO",     "FTI_MONTOPERIODO",
               "FTI_VUELTO",           "FTI_FACTORREFERENCIA"});
    if (DocumentKind(kind)) {
      // Every line with a positive payment has that amount converted; its BaseRetencion follows
      // only when FTI_VTANAPAGO is 1 and the line names a currency other than the local one.
      PaymentLines(r, "FTI_FORMADEPAGO", true, [&](const RegFormadePago& line) {
        const std::string code = line.CodeMoneda.str();
        return vta_na_pago && !code.empty() && !r.Local(code);
      });
    }
    if (financing) {
      r.Convert({"FTI_FINICIAL", "FTI_FINTERESES", "FTI_FMANEJO", "FTI_FEXTRAORDINARIA", "FTI_FINTEXTRAORDINARIA",
                 "FTI_FMTOCUOTA", "FTI_FCOBRANZA", "FTI_TOTALFINANCIADO", "FTI_SALDOFINANCIAR",
                 "FTI_CAPITALCUOTAEXTRA", "FTI_IVAINTERESES"});
    }
  }
  // Applies to both branches above, since the change has its own currency, which need not be the
  // document's. An empty currency code is not the local one and leads to the factor.
  r.Convert(r.Local(r.Text("FTI_MONEDACAMBIO")) ? "FTI_VUELTOORG" : "FTI_FACTORVUELTO");
}

void Offer(const TRecord& r, TNUXTORTable* fixed) {
  if (!r.Bool("FO_VISIBLE")) return;
  if (r.Int("FO_TIPOPRECIO") == 1 || r.Int("FO_TIPOOFERTA") == 0) {
    // The price is converted first and the taxes are then worked out from the new price, so the
    // total is exactly the sum of the three stored values. A price of 1000 with one 16 percent tax
    // gives 160 and a total of 1160.
    const RegCostos costs = ProductCosts(fixed, r.Text("FO_PRODUCTO"));
    r.Convert("FO_PRECIODESC");
    const Currency price = r.Amount("FO_PRECIODESC");
    const Currency tax1 = TSpecialConversions::TaxOf(costs, 1, price);
    const Currency tax2 = TSpecialConversions::TaxOf(costs, 2, price);
    r.Set("FO_MTOIMPUESTO1", tax1);
    r.Set("FO_MTOIMPUESTO2", tax2);
    r.Set("FO_MTOTOTAL", price + tax1 + tax2);
  } else if (!r.Bool("FO_PORCENTCHAR")) {
    // With FO_PORCENTCHAR set the value is a percentage, which means the same in either money and
    // must not be divided. The commission below follows the same rule.
    r.Convert("FO_PRECIODESC");
  }
  if (!r.Bool("FO_COMISIONPORCENT")) r.Convert("FO_COMISION");
  if (TField* f = r.Field("FO_TIPOROUND")) f->SetAsInteger(0);
}

void Lot(const TRecord& r, TNUXTORTable* fixed) {
  if (!r.Bool("FL_VISIBLE")) return;
  const RegCostos costs = ProductCosts(fixed, r.Text("FL_CODIGO"));
  // Cost and price must be converted before anything else here, because the margin, the taxes and
  // the final price are all computed from the new values read back below.
  r.Convert({"FL_COSTO", "FL_PRECIOSINIMPUESTO"});
  const Currency cost = r.Amount("FL_COSTO");
  const Currency price = r.Amount("FL_PRECIOSINIMPUESTO");
  if (r.Bool("FL_PORCENTUTILIDAD")) {
    // The margin is a share of the price, not of the cost: cost 60 and price 80 give 60 * 100 / 80
    // = 75, so 25 is stored. A zero price skips the division and yields 100.
    const Currency share = price == Currency() ? Currency() : Currency::MulDiv(cost, kCien, price);
    r.Set("FL_UTILIDAD", kCien - share);
  } else {
    r.Set("FL_UTILIDAD", price - cost);
  }
  const Currency tax1 = TSpecialConversions::TaxOf(costs, 1, price);
  const Currency tax2 = TSpecialConversions::TaxOf(costs, 2, price);
  r.Set("FL_MONTOIMPUESTO1", tax1);
  r.Set("FL_MONTOIMPUESTO2", tax2);
  r.Set("FL_PRECIO", price + tax1 + tax2);
  if (TField* f = r.Field("FL_TIPOROUND")) f->SetAsInteger(0);
}

// Converts every price level packed in the field. The taxes are converted rather than recomputed,
// as no cost record is at hand.
void TemplatePrices(const TRecord& r, const std::string& field_name) {
  TField* f = r.Field(field_name);
  if (f == nullptr) throw EReconversionError(ConversionFailedText(r.Name(), field_name));
  if (f->IsNull()) return;
  TPriceSet set = PriceSetFromImage(f->AsBytes());
  for (RegUnPrecio& level : set) {
    level.TipoRound = 0;
    level.SinImpuesto = r.Converted(level.SinImpuesto, field_name);
    level.MtoImpuesto1 = r.Converted(level.MtoImpuesto1, field_name);
    level.MtoImpuesto2 = r.Converted(level.MtoImpuesto2, field_name);
    // Added up again instead of converted, so that rounding cannot part the total from its pieces.
    // At two decimals and a division by 1000, 1004 and 1004 become 1.00 each and the total 2.00,
    // while 2008 on its own would give 2.01.
    level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
  }
  f->SetAsBytes(PriceSetImage(set));
}

}  // namespace

double TSpecialConversions::GetNewFactor(const TReconversionContext& context, const std::string& code, double own) {
  return context.Options.NewFactorOf(code, own);
}

// Zero unless the tax is active in the settings, the product is not exempt, and the tax is a
// percentage with a rate above zero. A price of 250 at rate 16 gives 250 * 16 / 100 = 40 before
// the decimals are limited by DecimalAllowMto. Any `n` other than 1 means the second tax.
Currency TSpecialConversions::TaxOf(const RegCostos& costs, int n, Currency price) {
  const TKelvoSettings& s = Settings();
  const bool active = n == 1 ? s.Impuesto1 : s.Impuesto2;
  const bool exempt = n == 1 ? costs.Excento1 : costs.Excento2;
  const bool percent = n == 1 ? costs.PorcentImp1 : costs.PorcentImp2;
  const Currency rate = n == 1 ? costs.MImpuesto1 : costs.MImpuesto2;
  if (!active || exempt || !percent || rate <= Currency()) return Currency();
  return TruncDecimalAllow(true, Currency::MulDiv(price, rate, kCien), s.DecimalAllowMto, true);
}

// Works on the record the table stands on and calls neither Edit nor Post, so the caller does both
// around it. `lookup` is used only by kinds 29 and 30 and may be null, in which case their taxes
// come out as zero.
void TSpecialConversions::ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind,
                                          TNUXTORTable& record, TNUXTORTable* lookup) {
  const TRecord r(context, record, record.TableName());
  switch (kind.Kind) {
    case 3:
      // Summed again rather than divided, so the total matches its seven parts after rounding. The
      // parts are read as they stand, so they must already be converted by now.
      r.Set("FC_MONTOTOTAL", r.Amount("FC_MONTOEFECTIVO") + r.Amount("FC_MONTOCHEQUE") + r.Amount("FC_MONTOTDEBITO") +
                                 r.Amount("FC_MONTOTCREDITO") + r.Amount("FC_MONTOCESTA1") +
                                 r.Amount("FC_MONTOCESTA2") + r.Amount("FC_MONTOCESTA3"));
      return;
    case 8:
      Ledger(r, "FCC_", true);
      return;
    case 9:
      Ledger(r, "FCP_", false);
      return;
    case 10:
    case 11:
      Items(r, kind.Kind == 11);
      return;
    case 12:
      // A foreign record whose factor is 1 is left as it is.
      if (!r.Local(r.Text("FDC_MONEDA")) && r.Float("FDC_FACTOROPERACION") != 1)
        r.NewFactor("FDC_FACTOROPERACION", "FDC_MONEDA");
      return;
    case 14:
      // Foreign rows take only the new factor, here without looking at the kind of document.
      if (!r.Local(r.Text("FHC_MONEDAOP"))) {
        r.NewFactor("FHC_FACTORCAMBIO", "FHC_MONEDAOP");
      } else {
        r.Convert({"FHC_PRECIOSINIMPUESTO", "FHC_PRECIOCONIMPUESTO", "FHC_DESCUENTO"});
      }
      return;
    case 16:
      // A commission marked as a percentage stays as it is.
      if (r.Amount("FI_MONTOCOMISION") > Currency() && !r.Bool("FI_MONTOCOMISIONP")) r.Convert("FI_MONTOCOMISION");
      return;
    case 23:
      if (!r.Local(r.Text("FTP_MONEDAOP"))) {
        // A factor of 1 stays.
        if (r.Float("FTP_FACTORCAMBIO") != 1) r.NewFactor("FTP_FACTORCAMBIO", "FTP_MONEDAOP");
      } else {
        r.Convert("FTP_ULTCOSTO");
      }
      return;
    case 24:
    case 25: {
      const std::string p = kind.Kind == 24 ? "FCC_" : "FCP_";
      const Currency foreign = r.Amount(p + "MONTOMONEDAEXT");
      if (foreign > Currency()) {
        r.Set(p + "FACTORCAMBIO", DivCero(r.Amount(p + "MONTODOCUMENTO"), foreign));
      } else {
        // The joined names are temporaries that live until the call ends, so the pointers stay
        // valid while Convert runs; they must not be stored in a list first.
        r.Convert({(p + "BASERETENCION").c_str(), (p + "MONTORETENCION").c_str()});
      }
      return;
    }
    case 29:
      Offer(r, lookup);
      return;
    case 30:
      Lot(r, lookup);
      return;
    case 31:
    case 32:
      Header(r, kind.Kind == 31);
      return;
    case 39:
      TemplatePrices(r, "FPV_COSTOS");
      return;
    case 40:
      TemplatePrices(r, "FDP_COSTOS");
      return;
    // Kinds without a rule of their own leave the record unchanged.
    default:
      return;
  }
}
