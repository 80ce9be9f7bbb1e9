// The records of the VAT book tests and benchmark held as plain values
// (documents, entries, customers or suppliers), and rows and vouchers built
// from them as the report launcher and the voucher loader build them.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/date_time.h"
#include "core/money.h"
#include "printing/vat_book.h"

namespace vat_book_test {

using Record = std::map<std::string, QString>;

// The records of a book: origin 1 documents, 2 entries, by key; the
// customers or suppliers by code.
class FakeBookSource : public TVatBookSource {
 public:
  // Makes the record current for its origin, for Amount and Text to read. A miss clears that slot,
  // so a row without a record reads as empty instead of showing the previous row's values.
  bool LoadRecord(int origen, int32_t key) override {
    const auto found = records_.find(Key(origen, key));
    current_[origen == 1 ? 0 : 1] = found == records_.end() ? nullptr : &found->second;
    return found != records_.end();
  }
  bool FindMaster(const QString& code) override {
    // The pointer kept here stays valid while other masters are added, since map nodes do not
    // move; erasing the found master would leave it dangling.
    const auto found = masters.find(code);
    master_ = found == masters.end() ? nullptr : &found->second;
    return master_ != nullptr;
  }
  Currency Amount(int origen, std::string_view field) const override {
    Currency value;
    // The parse result is ignored, so a missing field or a text that is no number raises no error
    // here.
    Currency::TryParse(Text(origen, field).toStdString(), value);
    return value;
  }
  QString Text(int origen, std::string_view field) const override {
    // Documents and entries have separate slots, so loading an entry leaves the current document
    // readable.
    const Record* record = current_[origen == 1 ? 0 : 1];
    return Read(record, field);
  }
  QString MasterText(std::string_view field) const override { return Read(master_, field); }

  // Stores without selecting: LoadRecord must still be called before the fields can be read.
  // Adding the same origin and key again replaces the record.
  void Add(int origen, int32_t key, Record record) { records_[Key(origen, key)] = std::move(record); }
  std::map<QString, Record> masters;

 private:
  static int64_t Key(int origen, int32_t key) {
    // The origin fills the upper 32 bits and the key the lower ones: origin 2, key 7 gives
    // 8589934599. The unsigned cast stops a negative key from spreading its sign bits over the
    // origin.
    return (static_cast<int64_t>(origen) << 32) | static_cast<uint32_t>(key);
  }
  static QString Read(const Record* record, std::string_view field) {
    // No current record and an absent field both give an empty text, so a test cannot tell one
    // from the other.
    if (!record) return {};
    const auto found = record->find(std::string(field));
    return found == record->end() ? QString() : found->second;
  }
  std::unordered_map<int64_t, Record> records_;
  // These point into records_ and own nothing. A copied source would still point at the records of
  // the one it was copied from.
  const Record* current_[2] = {nullptr, nullptr};
  const Record* master_ = nullptr;
};

// The book settings of a test: "MODO_IVA", one row per tax, the purchase
// voucher prefix.
inline TVatBookSettings Modo(const std::string& modo, bool always = false, const QString& prefijo = {}) {
  TVatBookSettings settings;
  settings.ModoIva = modo;
  settings.AlwaysMonedaNacional = always;
  settings.PrefijoFechaRet = prefijo;
  return settings;
}

// The day comes first, the reverse of EncodeDate: Day(31, 7) is 31 July 2021 and Day(3) is 3
// August 2021.
inline TDateTime Day(int day, int month = 8, int year = 2021) { return EncodeDate(year, month, day); }

// A document of the documents query and its row (sales: kinds 11, 12;
// purchases: 6, 7). `fields` adds to or replaces the defaults.
struct Doc {
  // Amounts are texts, as a record holds them. {1, "C1", "00000101", Day(3), 11, "1160", "1000",
  // "160", "16"} is a net of 1160 over a base of 1000 with 160 of tax at 16%. Nothing checks that
  // the figures add up.
  Doc(int32_t key_, QString code_, QString number_, TDateTime date_, int kind_, QString net_, QString base1_ = "0",
      QString tax1_ = "0", QString rate1_ = "0", QString base2_ = "0", QString tax2_ = "0", QString rate2_ = "0",
      QString serie_ = {})
      : key(key_), code(std::move(code_)), number(std::move(number_)), date(date_), kind(kind_), net(std::move(net_)),
        base1(std::move(base1_)), tax1(std::move(tax1_)), rate1(std::move(rate1_)), base2(std::move(base2_)),
        tax2(std::move(tax2_)), rate2(std::move(rate2_)), serie(std::move(serie_)) {}
  int32_t key = 0;
  QString code;
  QString number;
  TDateTime date = 0;
  int kind = 11;
  QString net, base1 = "0", tax1 = "0", rate1 = "0", base2 = "0", tax2 = "0", rate2 = "0";
  QString serie;
  Record fields;
};

// Stores the record under origin 1 and returns the matching row, which the caller must put into
// the book, in the order wanted. The customer or supplier is not created: `masters` needs an entry
// under the same code.
inline TNodoLibro AddDocument(FakeBookSource& source, const Doc& d) {
  Record record{{"FTI_AUTOINCREMENT", QString::number(d.key)},
                {"FTI_TIPO", QString::number(d.kind)},
                {"FTI_DOCUMENTO", d.number},
                {"FTI_RESPONSABLE", d.code},
                {"FTI_TOTALNETO", d.net},
                {"FTI_TOTALBRUTO", d.net},
                {"FTI_FACTORCAMBIO", "1"},
                {"FTI_BASEIMPONIBLE", d.base1},
                {"FTI_IMPUESTO1MONTO", d.tax1},
                {"FTI_IMPUESTO1PORCENT", d.rate1},
                {"FTI_BASEIMPONIBLE2", d.base2},
                {"FTI_IMPUESTO2MONTO", d.tax2},
                {"FTI_IMPUESTO2PORCENT", d.rate2},
                {"FTI_NUMEROCONTROL", "00-" + d.number}};
  // Overrides reach the record but not the row below, which is built from the plain members.
  // Replacing "FTI_DOCUMENTO" here would make the two disagree.
  for (const auto& [field, value] : d.fields) record[field] = value;
  source.Add(1, d.key, record);
  TNodoLibro row;
  row.OrigenFile = 1;
  row.AutoIncremento = d.key;
  row.Codigo = d.code;
  row.DocumentoOrigen = row.DocumentoNo = d.number;
  row.TipoDctoOrigen = QString::number(d.kind);
  row.TipoDocumento = d.kind;
  row.FechaOperacion = d.date;
  row.NSerie = d.serie;
  row.NodoImpuesto1 = Curr(d.tax1.toStdString());
  row.NodoImpuesto2 = Curr(d.tax2.toStdString());
  return row;
}

// A receivable ("FCC_") or payable ("FCP_") entry and its row.
struct Entry {
  // Unlike a document, an entry carries a single base, tax and rate; a second one has to go
  // through `fields`.
  Entry(int32_t key_, QString code_, QString number_, TDateTime date_, int type_, QString amount_,
        QString base1_ = "0", QString tax1_ = "0", QString rate1_ = "0", QString number2_ = {},
        bool sin_credito_ = false)
      : key(key_), code(std::move(code_)), number(std::move(number_)), date(date_), type(type_),
        amount(std::move(amount_)), base1(std::move(base1_)), tax1(std::move(tax1_)), rate1(std::move(rate1_)),
        number2(std::move(number2_)), sin_credito(sin_credito_) {}
  int32_t key = 0;
  QString code;
  QString number;
  TDateTime date = 0;
  int type = 1;
  QString amount, base1 = "0", tax1 = "0", rate1 = "0";
  QString number2;
  bool sin_credito = false;
  Record fields;
};

inline TNodoLibro AddEntry(FakeBookSource& source, const std::string& prefix, const Entry& e) {
  // The prefix must bring its underscore: "FCC_" and "NUMERO" make "FCC_NUMERO".
  const auto f = [&prefix](const char* name) { return prefix + name; };
  Record record{{f("CODIGOUNICO"), QString::number(e.key)}, {f("CODIGO"), e.code},
                {f("NUMERO"), e.number},                     {f("NUMERO2"), e.number2},
                {f("TIPOTRANSACCION"), QString::number(e.type)},
                {f("MONTODOCUMENTO"), e.amount},             {f("MONTOORIGINAL"), e.amount},
                {f("BASEIMPONIBLE"), e.base1},               {f("MTOIMPUESTO1"), e.tax1},
                {f("IMPUESTO1"), e.rate1},                   {f("CONTROL"), "00-" + e.number}};
  for (const auto& [field, value] : e.fields) record[field] = value;
  // Origin 2 keeps entries apart from documents, so an entry and a document may share a key.
  source.Add(2, e.key, record);
  TNodoLibro row;
  row.OrigenFile = 2;
  row.AutoIncremento = e.key;
  row.Codigo = e.code;
  row.DocumentoOrigen = row.DocumentoNo = e.number;
  row.DocumentoAuxiliar = e.number2;
  row.TipoDctoOrigen = QString::number(e.type);
  row.TipoDocumento = e.type;
  row.FechaOperacion = e.date;
  row.SignoCredito = e.sin_credito ? 1 : 0;
  row.NodoImpuesto1 = Curr(e.tax1.toStdString());
  return row;
}

// The voucher goes into no source; the caller adds it to ListaOutRetenciones. `tax1` is the
// invoice's tax, not the amount withheld: 161.13 at 75 percent is 120.8475, which the book shows
// as 120.85.
inline TNodoRetencionIVA Voucher(const QString& code, const QString& document, const QString& type, TDateTime date,
                                 const QString& number, const QString& tax1, const QString& percent,
                                 const QString& serie = {}) {
  TNodoRetencionIVA v;
  v.Code = code;
  v.Documento = document;
  v.TipoDocumento = type;
  v.FechaDocumento = v.FechaLibroRET = date;
  v.NoRetencion = number;
  v.MtoImpuesto01 = Curr(tax1.toStdString());
  v.PorcentajeRetenido = Curr(percent.toStdString());
  v.NoSerie = serie;
  return v;
}

}  // namespace vat_book_test
