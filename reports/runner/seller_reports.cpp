/*
 * Builds the sales-person reports as tables from the sales documents, their item lines and the
 * seller and customer masters. Except for the plain seller list, each Select first calls Read,
 * which rewrites the request's block in the sales block's terms, loads the documents through a
 * TSalesDocumentSource, filters them by seller and kind, and only then loads the lines. The result
 * stays in source_, which ConditionOf and the rest of Select work on, so Read has to succeed
 * first. When it returns false, Select hands back a table without columns or rows. Sellers are
 * matched by trimmed, upper-case code throughout.
 */
#include "reports/runner/seller_reports.h"

#include <algorithm>
#include <map>

#include "core/document_kinds.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

constexpr const char* kLibrary = "QZDLL05.DLL";
// Dll_Operaciones' digits: invoices, returns, layaways, quotes, orders,
// batch invoices (stored as invoices), delivery notes.
constexpr int kBatch = 15;
// Position i answers digit i + 1 of the block, and the same order ranks a seller's documents in
// code 3. The value 15 exists only in this file: the source marks a batch invoice as kind 11 with
// its Batch flag set, and Read changes the kind afterwards.
constexpr int kSellerKindOrder[] = {11, 12, 14, 9, 10, kBatch, 13};
// Dll_FechaVencimiento's digits: in transit, pending, processed, annulled.
constexpr int kSellerStatusOrder[] = {4, 2, 1, 5};

// Strips spaces only, not tabs or line ends. A text of nothing but spaces comes back empty, so
// callers can test a padded field with empty().
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
// The comparison key for codes and names: " v01 " and "V01" give the same key. Each map keyed by
// seller must be filled and searched through it, or a document whose code is typed in another case
// would lose its seller.
std::string Up(const std::string& text) { return AnsiUpperCase(Trim(text)); }

// The seller block in the sales block's terms, for the document source:
// the fields the two blocks use differently are cleared or moved.
std::vector<uint8_t> SalesBlockOf(const TReportBlock& seller) {
  std::vector<uint8_t> bytes(seller.Bytes().begin(), seller.Bytes().end());
  // This block edits `bytes` in place, which is why the vector is returned and not the block. The
  // values moved are read from `seller`, which stays unchanged, so the order of the SetText calls
  // doesn't matter.
  TReportBlock b(bytes);
  // The seller range is applied later by Read from its map of sellers, so the source gets no
  // seller filter of its own.
  b.SetText(Dll_FilterVendedor, "");
  b.SetText(Dll_Field0, seller.Text(Dll_Field1));  // the cost centre's code
  b.SetText(Dll_Field1, "");                        // no station
  b.SetText(Dll_FilterProveedor, "");               // an e-mail title here
  b.SetText(Dll_TitleField1, "");                   // no series
  b.SetText(Dll_FechaVencimiento, "");              // no hours
  b.SetText(Dll_FilterCodeUnidad, "");
  b.SetText(Dll_StatusOperaciones, "2");            // the condition is the report's
  return bytes;
}

struct TSeller {
  std::string Code, Name, Address, Phones, Email;
};

// The sales persons of the range and status, in the block's order.
std::vector<TSeller> ReadSellers(const TReportBlock& b) {
  // The one flag chooses both the field the range is compared with and the sort order, so the
  // range bounds must be names when it is 1 and codes otherwise.
  const bool by_name = b.Byte(Dll_IndexName) == 1;
  const std::string from = Up(b.Text(Dll_FiltroDesde)), to = Up(b.Text(Dll_FiltroHasta));
  const std::string active = b.Text(Dll_FiltroClasifica);
  std::vector<TSeller> sellers;
  nuxtor::TNUXTORTable table;
  OpenReportMaster(table, b, "Svendedores");
  for (table.First(); !table.Eof(); table.Next()) {
    TSeller s{Trim(table.FieldByName("FV_CODIGO")->AsString()), Trim(table.FieldByName("FV_DESCRIPCION")->AsString()),
              Trim(table.FieldByName("FV_DIRECCION")->AsString()), Trim(table.FieldByName("FV_TELEFONOS")->AsString()),
              Trim(table.FieldByName("FV_EMAIL")->AsString())};
    const std::string key = Up(by_name ? s.Name : s.Code);
    // Both bounds are inclusive and an empty one leaves that side open. The comparison is by whole
    // text: with "M" as the upper bound, "LUIS" and "M" stay but "MARIA" is left out, since a
    // longer text sorts after its own prefix.
    if (!from.empty() && key < from) continue;
    if (!to.empty() && key > to) continue;
    const bool on = table.FieldByName("FV_STATUS")->AsBoolean();
    // Two ticks, active first and inactive second: "10" and "11" keep the active sellers, "01" the
    // inactive ones, "00" everybody. A text shorter than two characters doesn't filter at all.
    if (active.size() >= 2 && active[0] == '1' && !on) continue;
    if (active.size() >= 2 && active[1] == '1' && active[0] != '1' && on) continue;
    sellers.push_back(std::move(s));
  }
  // Stable, so sellers with equal keys keep the order in which the master gave them.
  std::stable_sort(sellers.begin(), sellers.end(), [by_name](const TSeller& x, const TSeller& y) {
    return by_name ? Up(x.Name) < Up(y.Name) : Up(x.Code) < Up(y.Code);
  });
  return sellers;
}

// The common base: the period's fields, the heading lines, and the reading of documents that the
// derived reports share. Each call to Read replaces the block, the source and the documents of the
// call before.
class TSellerContent : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_InitPeriodo, Dll_FinPeriodo};
  }
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    // Blank values give no line, so the heading lists just the filters in use.
    const auto add = [&](const std::string& caption, const std::string& value) {
      if (!Trim(value).empty()) lines.push_back(caption + " " + Trim(value));
    };
    add("Desde:", b.Text(Dll_FiltroDesde));
    add("Hasta:", b.Text(Dll_FiltroHasta));
    add("Tipos:", b.Text(Dll_NameOferta));
    add("Cliente:", b.Text(Dll_FilterCliente));
    add("Zona:", b.Text(Dll_FilterMarca));
    add("Depósito:", b.Text(Dll_FilterDepositoName));
    add("Tarjeta:", b.Text(Dll_FilterTarjetas));
    add("Usuario:", b.Text(Dll_FiltroActivo));
    add("Centro de costo:", b.Text(Dll_Field0));
    // The classification and the currency are shown by name but tested by code: with code 0 no
    // filter is set, and whatever text is left in the name field must not print.
    if (b.Integer(Dll_CodeClasificacion) != 0) add("Clasificación:", b.Text(Dll_Clasificacion));
    if (b.Integer(Dll_FilterCodeMoneda) != 0) add("Moneda:", b.Text(Dll_FilterMoneda));
    add("Departamento:", b.Text(Dll_FilterCategoria));
    add("Producto:", b.Text(Dll_PreciosIncluidos));
    add("Documento:", b.Text(Dll_DocumentoOrigen));
    return lines;
  }

 protected:
  // The documents of `kinds` (batch invoices apart) and statuses of the
  // sellers given (all when null), with the block's filters.
  bool Read(const TReportRequest& request, TReportProgress& progress, const std::vector<int>& kinds,
            const std::set<int>& statuses, const std::map<std::string, std::string>* sellers, bool lines) {
    // Each step rests on the one before: the block works on sales_bytes_ and the source is built
    // from the block, so all three are members and outlive this call. request.Dates is
    // dereferenced without a test, so callers must have the period filled in.
    sales_bytes_ = SalesBlockOf(request.Block);
    sales_block_ = std::make_unique<TReportBlock>(sales_bytes_);
    source_ = std::make_unique<TSalesDocumentSource>(*sales_block_, *request.Dates);
    // Batch and plain invoices are one kind to the source, so ticking either of them asks for 11.
    // The loop below separates them again.
    for (int k : kinds) source_->Kinds.insert(k == kBatch ? 11 : k);
    source_->Statuses = statuses;
    source_->WithPayments = false;  // no seller report prints them (the card filter reads its own)
    if (!source_->ReadDocuments(progress)) return false;
    // These two remember which sort of invoice was really asked for. With only batch invoices
    // ticked, kinds holds 15 and not 11: plain is false, batch is true, and ordinary invoices are
    // dropped below although the source was asked for kind 11.
    const bool plain = std::find(kinds.begin(), kinds.end(), 11) != kinds.end();
    const bool batch = std::find(kinds.begin(), kinds.end(), kBatch) != kinds.end();
    std::vector<TSalesDocument> kept;
    for (TSalesDocument& d : source_->Documents) {
      // A document whose seller is outside the range, blank or unknown to the master is dropped
      // here. The reports that pass a map rely on this when they call sellers.at() with the
      // document's code.
      if (sellers && !sellers->contains(Up(d.Seller))) continue;
      if (d.Kind == 11 && d.Batch) {
        if (!batch) continue;
        // From here on a batch invoice has kind 15, so code that looks for invoices has to test
        // both 11 and kBatch, as ConditionOf does.
        d.Kind = kBatch;
      } else if (d.Kind == 11 && !plain) {
        continue;
      }
      kept.push_back(std::move(d));
    }
    // The filtered list must be in place before ReadLines, because each line refers to its
    // document by position in Documents. Filtering or sorting the vector after the lines are read
    // would tie them to the wrong documents.
    source_->Documents = std::move(kept);
    return !lines || source_->ReadLines(progress);
  }
  // Maps the upper-case code to the name. The map orders by code, so the name order of ReadSellers
  // is lost here and the document reports come out by code. If two sellers share a code, the later
  // one's name stays.
  static std::map<std::string, std::string> SellerNames(const TReportBlock& b) {
    std::map<std::string, std::string> names;
    for (const TSeller& s : ReadSellers(b)) names[Up(s.Code)] = s.Name;
    return names;
  }
  // 0 and 1 choose a condition and 2 means both; any other character counts as 2. What 0 and 1
  // stand for is up to the report: code 1 compares them with ConditionOf, code 5 reads them in its
  // own way.
  static int Condition(const TReportBlock& b) {
    const char c = b.Digit(Dll_StatusOperaciones, 1);
    return c >= '0' && c <= '2' ? c - '0' : 2;
  }
  // Cash (0) or credit (1): a return goes with its invoice.
  int ConditionOf(const TSalesDocument& d) const {
    // The invoice is looked for among the documents Read kept, by number against the return's
    // Origin. If it isn't there, for example because it falls outside the period, the return is
    // judged by its own balance. The search runs through the whole list for each return.
    if (d.Kind == 12) {
      for (const TSalesDocument& i : source_->Documents)
        if ((i.Kind == 11 || i.Kind == kBatch) && Up(i.Number) == Up(d.Origin)) return i.Balance > Currency() ? 1 : 0;
    }
    return d.Balance > Currency() ? 1 : 0;
  }

  // Declared in order of dependence: members are destroyed in reverse, so the source goes before
  // its block and the block before its bytes.
  std::vector<uint8_t> sales_bytes_;
  std::unique_ptr<TReportBlock> sales_block_;
  std::unique_ptr<TSalesDocumentSource> source_;
};

// Code 0: the sales persons, with their customers under digit 2.
class TSellerList : public TSellerContent {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress&) override {
    const TReportBlock& b = request.Block;
    // The block may bring its own column titles; a blank one falls back to the Spanish default.
    const auto title = [&b](std::size_t field, const char* fallback) {
      const std::string t = Trim(b.Text(field));
      return t.empty() ? std::string(fallback) : t;
    };
    TReportTable table;
    table.Columns = {{title(Dll_TitleCode, "Código"), TReportColumnKind::Text, 10},
                     {title(Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {title(Dll_TitleVendedor, "Dirección"), TReportColumnKind::Text, 30},
                     {title(Dll_TitleUnidad, "Teléfonos"), TReportColumnKind::Text, 16},
                     {title(Dll_FilterProveedor, "E-mail"), TReportColumnKind::Text, 24}};
    const bool customers = b.DigitOn(Dll_StatusOperaciones, 2);
    // Customers are keyed by their seller's code, and those of one seller keep the order of the
    // customer table. A customer whose seller isn't listed below doesn't print.
    std::multimap<std::string, std::vector<std::string>> by_seller;
    if (customers) {
      nuxtor::TNUXTORTable clients;
      OpenReportMaster(clients, b, "Sclientes");
      for (clients.First(); !clients.Eof(); clients.Next()) {
        const auto f = [&clients](const char* name) { return Trim(clients.FieldByName(name)->AsString()); };
        by_seller.emplace(Up(f("FC_VENDEDOR")),
                          std::vector<std::string>{f("FC_CODIGO"), f("FC_DESCRIPCION"), f("FC_TELEFONO"), f("FC_EMAIL")});
      }
    }
    for (const TSeller& s : ReadSellers(b)) {
      table.AddRow({}, {{s.Code, {}}, {s.Name, {}}, {s.Address, {}}, {s.Phones, {}}, {s.Email, {}}});
      auto [first, last] = by_seller.equal_range(Up(s.Code));
      for (auto it = first; it != last; ++it) {
        const std::vector<std::string>& c = it->second;
        // Customer rows are indented by two spaces and kept out of the totals, so they read as
        // notes under their seller.
        table.AddRow({}, {{"  " + c[0], {}}, {c[1], {}}, {{}, {}}, {c[2], {}}, {c[3], {}}}).Summed = false;
      }
    }
    return table;
  }
};

// The sums of invoices against returns.
struct TSalesSums {
  // Returns are kept apart and not taken off Gross, Discounts, Tax or Net; Cost alone is netted at
  // once. An invoice with total 116, base 100 and cost 60 and a return with total 58, base 50 and
  // cost 30 give Documents 1, Net 116, Returns 58 and Cost 30. Net sales are then 58 and the
  // profit is 100 - 50 - 30 = 20.
  Currency Documents, Gross, Discounts, Tax, Net, Returns, Cost, Base, ReturnBase;
  void Add(const TSalesDocument& d) {
    if (d.Kind == 12) {
      Returns += d.Total;
      ReturnBase += d.Base;
      Cost -= d.Cost;
      return;
    }
    Documents += kUno;
    Gross += d.Gross;
    Discounts += d.Discounts;
    Tax += d.Tax;
    Net += d.Total;
    Base += d.Base;
    Cost += d.Cost;
  }
};

// Codes 1 (by seller) and 6 (by customer, no seller range).
class TSellerSales : public TSellerContent {
 public:
  explicit TSellerSales(bool by_customer) : by_customer_(by_customer) {}

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    // By customer the map stays empty and a null pointer goes to Read, so documents of all sellers
    // count, including those with no seller. Status 1 alone is read: the processed documents.
    const std::map<std::string, std::string> sellers = by_customer_ ? std::map<std::string, std::string>{} : SellerNames(b);
    const bool products = by_customer_ && b.DigitOn(Dll_StatusOperaciones, 3);
    TReportTable table;
    if (!Read(request, progress, {11, kBatch, 12}, {1}, by_customer_ ? nullptr : &sellers, products)) return table;
    const int condition = by_customer_ ? 2 : Condition(b);
    const bool costs = b.Flag(Dll_IncludeCosto);
    const bool customers = !by_customer_ && b.DigitOn(Dll_StatusOperaciones, 2);

    // The unused half of the key is left blank: the seller when listing by customer, the customer
    // when listing sellers alone. With both filled, the map's order puts one seller's customers
    // together, as the group level needs.
    std::map<std::pair<std::string, std::string>, TSalesSums> sums;  // (seller, customer)
    std::map<std::string, std::map<std::string, std::pair<Currency, Currency>>> sold;  // customer → product
    for (std::size_t i = 0; i < source_->Documents.size(); ++i) {
      const TSalesDocument& d = source_->Documents[i];
      if (condition != 2 && ConditionOf(d) != condition) continue;
      const std::string seller = by_customer_ ? std::string() : Up(d.Seller);
      sums[{seller, by_customer_ || customers ? d.Customer : std::string()}].Add(d);
    }
    if (products) {
      // No condition is tested here, unlike in the loop above: products can be true only by
      // customer, and there the condition is fixed at 2. If that changes, the lines have to be
      // filtered like their documents.
      for (const TSalesLine& l : source_->Lines) {
        const TSalesDocument& d = source_->Documents[l.Document];
        auto& [quantity, amount] = sold[d.Customer][l.Product];
        quantity += l.Quantity * d.Sign();
        amount += l.Amount * d.Sign();
      }
    }

    if (by_customer_) table.Columns = {{"Cliente", TReportColumnKind::Text, 10}, {"Nombre", TReportColumnKind::Text, 30}};
    else if (customers) table.Columns = {{"Cliente", TReportColumnKind::Text, 10}, {"Nombre", TReportColumnKind::Text, 30}};
    else table.Columns = {{"Vendedor", TReportColumnKind::Text, 10}, {"Nombre", TReportColumnKind::Text, 30}};
    // The cells below are pushed under the same tests and in the same order as these columns. A
    // column added here needs its cell at the same place there.
    table.Columns.push_back({"Documentos", TReportColumnKind::Quantity, 8});
    table.Columns.push_back({"Bruto", TReportColumnKind::Amount, 13});
    if (!by_customer_) table.Columns.push_back({"Descuentos", TReportColumnKind::Amount, 12});
    table.Columns.push_back({"Impuesto", TReportColumnKind::Amount, 12});
    table.Columns.push_back({"Neto", TReportColumnKind::Amount, 13});
    table.Columns.push_back({"Devoluciones", TReportColumnKind::Amount, 13});
    table.Columns.push_back({"Ventas netas", TReportColumnKind::Amount, 13});
    if (costs && !by_customer_) {
      table.Columns.push_back({"Costo", TReportColumnKind::Amount, 13});
      table.Columns.push_back({"Utilidad", TReportColumnKind::Amount, 13});
    }
    // These two can't both hold, since customers needs the seller mode and products the customer
    // mode. Each row must carry as many group keys as there are levels.
    if (customers) table.GroupLevels = {"Vendedor"};
    if (products) table.GroupLevels = {"Cliente"};

    for (const auto& [key, s] : sums) {
      const auto& [seller, customer] = key;
      std::vector<TReportCell> cells;
      if (by_customer_ || customers) {
        cells = {{customer, {}}, {source_->CustomerName(customer), {}}};
      } else {
        const auto name = sellers.find(seller);
        cells = {{seller, {}}, {name == sellers.end() ? std::string() : name->second, {}}};
      }
      cells.push_back({{}, s.Documents});
      cells.push_back({{}, s.Gross});
      if (!by_customer_) cells.push_back({{}, s.Discounts});
      cells.push_back({{}, s.Tax});
      cells.push_back({{}, s.Net});
      cells.push_back({{}, s.Returns});
      cells.push_back({{}, s.Net - s.Returns});
      if (costs && !by_customer_) {
        cells.push_back({{}, s.Cost});
        // Profit compares amounts before tax: Base less ReturnBase, less a cost that already has
        // the returns' cost taken off.
        cells.push_back({{}, s.Base - s.ReturnBase - s.Cost});
      }
      std::vector<TReportGroupKey> groups;
      if (customers) {
        const auto name = sellers.find(seller);
        groups.push_back({seller, name == sellers.end() ? std::string() : name->second});
      }
      if (products) groups.push_back({customer, source_->CustomerName(customer)});
      table.AddRow(groups, std::move(cells));
      if (products) {
        // The customer's products as notes: quantity in the documents'
        // column, amount in the net sales'.
        for (const auto& [product, qa] : sold[customer]) {
          std::vector<TReportCell> note(table.Columns.size());
          note[0].Text = "  " + product;
          note[1].Text = source_->Product(product).Description;
          note[2].Value = qa.first;
          note.back().Value = qa.second;
          table.AddRow(groups, std::move(note)).Summed = false;
        }
      }
    }
    return table;
  }

 private:
  bool by_customer_;
};

// Digits count from 1. With digits 2 and 6 ticked the result is {12, 15}; the position in this
// list is also the rank of the kind in code 3.
std::vector<int> KindsTicked(const TReportBlock& b) {
  std::vector<int> kinds;
  for (int i = 0; i < 7; ++i)
    if (b.DigitOn(Dll_Operaciones, i + 1)) kinds.push_back(kSellerKindOrder[i]);
  return kinds;
}

std::set<int> StatusesTicked(const TReportBlock& b) {
  std::set<int> statuses;
  for (int i = 0; i < 4; ++i)
    if (b.DigitOn(Dll_FechaVencimiento, i + 1)) statuses.insert(kSellerStatusOrder[i]);
  // One document chosen: whatever its status.
  if (!Trim(b.Text(Dll_Documento)).empty()) statuses = {1, 2, 3, 4, 5};
  return statuses;
}

// Batch invoices get their own text, since kind 15 is known to this file alone.
std::string KindText(int kind) { return kind == kBatch ? "FAC LOTE" : SalesKindAbbreviation(kind); }

// Code 3: the documents by seller, their lines under digit 3.
class TSellerOperations : public TSellerContent {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const std::map<std::string, std::string> sellers = SellerNames(b);
    const std::vector<int> kinds = KindsTicked(b);
    const bool lines = b.DigitOn(Dll_StatusOperaciones, 3);
    TReportTable table;
    if (!Read(request, progress, kinds, StatusesTicked(b), &sellers, lines)) return table;
    // Kinds print in the order of the block's digits, not by their numbers: with digits 1 and 4
    // ticked, kind 11 ranks 0 and kind 9 ranks 1, so invoices come before quotes.
    std::map<int, int> rank;
    for (std::size_t i = 0; i < kinds.size(); ++i) rank[kinds[i]] = static_cast<int>(i);
    // Positions are sorted instead of the documents, because the lines find their document by
    // position.
    std::vector<std::size_t> order(source_->Documents.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto& docs = source_->Documents;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      const TSalesDocument &a = docs[x], &c = docs[y];
      return std::tuple(Up(a.Seller), rank[a.Kind], a.Date, a.Number) <
             std::tuple(Up(c.Seller), rank[c.Kind], c.Date, c.Number);
    });
    std::multimap<std::size_t, const TSalesLine*> by_document;
    for (const TSalesLine& l : source_->Lines) by_document.emplace(l.Document, &l);
    table.Columns = {{"Tipo", TReportColumnKind::Text, 8},    {"Número", TReportColumnKind::Text, 10},
                     {"Fecha", TReportColumnKind::Text, 10},  {"Cliente", TReportColumnKind::Text, 24},
                     {"Status", TReportColumnKind::Text, 10}, {"Neto", TReportColumnKind::Amount, 13},
                     {"Costo", TReportColumnKind::Amount, 13}};
    table.GroupLevels = {"Vendedor"};
    for (std::size_t i : order) {
      const TSalesDocument& d = docs[i];
      const std::vector<TReportGroupKey> group{{Up(d.Seller), sellers.at(Up(d.Seller))}};
      // The cast turns a negative status into a very large number, so the one test against the
      // array's size catches both ends and such a status prints blank.
      const std::size_t s = static_cast<std::size_t>(d.Status);
      table.AddRow(group, {{KindText(d.Kind), {}},
                           {d.Number, {}},
                           {SalesDateText(d.Date), {}},
                           {d.Customer + " " + source_->CustomerName(d.Customer), {}},
                           {s < ArrayTransaccion.size() ? ArrayTransaccion[s].str() : std::string(), {}},
                           {{}, d.Total * d.Sign()},
                           {{}, d.Cost * d.Sign()}});
      auto [first, last] = by_document.equal_range(i);
      for (auto it = first; it != last; ++it) {
        const TSalesLine& l = *it->second;
        // The line borrows the document's columns: product under the number, quantity as text
        // under the date, description under the customer. It stays out of the totals because the
        // document's own row already counts its amount and cost.
        table.AddRow(group, {{"", {}},
                             {"  " + l.Product, {}},
                             {l.Quantity.ToFixedString(2), {}},
                             {source_->Product(l.Product).Description, {}},
                             {"", {}},
                             {{}, l.Amount * d.Sign()},
                             {{}, l.Cost * d.Sign()}})
            .Summed = false;
      }
    }
    return table;
  }
};

// Code 4: the item lines by seller and product.
class TSellerProducts : public TSellerContent {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const std::map<std::string, std::string> sellers = SellerNames(b);
    TReportTable table;
    if (!Read(request, progress, KindsTicked(b), StatusesTicked(b), &sellers, true)) return table;
    // Keyed by seller and then product, so the rows come out grouped and sorted by code.
    // Quantities and amounts take the sign of their document before they are added.
    std::map<std::pair<std::string, std::string>, std::pair<Currency, Currency>> sums;
    for (const TSalesLine& l : source_->Lines) {
      const TSalesDocument& d = source_->Documents[l.Document];
      auto& [quantity, amount] = sums[{Up(d.Seller), l.Product}];
      quantity += l.Quantity * d.Sign();
      amount += l.Amount * d.Sign();
    }
    const bool amounts = b.Flag(Dll_IncludeCosto);
    table.Columns = {{"Código", TReportColumnKind::Text, 14},
                     {"Descripción", TReportColumnKind::Text, 36},
                     {"Cantidad", TReportColumnKind::Quantity, 12}};
    if (amounts) table.Columns.push_back({"Monto", TReportColumnKind::Amount, 14});
    table.GroupLevels = {"Vendedor"};
    for (const auto& [key, qa] : sums) {
      std::vector<TReportCell> cells{{key.second, {}}, {source_->Product(key.second).Description, {}}, {{}, qa.first}};
      if (amounts) cells.push_back({{}, qa.second});
      table.AddRow({{key.first, sellers.at(key.first)}}, std::move(cells));
    }
    return table;
  }
};

// Code 5: the invoices' sales and collection commissions.
class TSellerCommissions : public TSellerContent {
 public:
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const std::map<std::string, std::string> sellers = SellerNames(b);
    TReportTable table;
    if (!Read(request, progress, {11, kBatch}, {1}, &sellers, true)) return table;
    const int condition = Condition(b);
    const bool without = b.DigitOn(Dll_StatusOperaciones, 5);
    const bool profit = b.Flag(Dll_IncludeCosto);
    // Both vectors run parallel to Documents. The sales commission is the sum over a document's
    // lines, and one line with its commission not yet paid marks the whole document; a document
    // without lines stays unmarked.
    std::vector<Currency> sales(source_->Documents.size());
    std::vector<bool> unpaid(source_->Documents.size(), false);
    for (const TSalesLine& l : source_->Lines) {
      sales[l.Document] += l.Commission;
      if (!l.CommissionPaid) unpaid[l.Document] = true;
    }
    table.Columns = {{"Documento", TReportColumnKind::Text, 10},   {"Fecha", TReportColumnKind::Text, 10},
                     {"Cliente", TReportColumnKind::Text, 24},     {"Base", TReportColumnKind::Amount, 13},
                     {"Comisión venta", TReportColumnKind::Amount, 13}, {"Comisión cobro", TReportColumnKind::Amount, 13},
                     {"Total", TReportColumnKind::Amount, 13}};
    if (profit) table.Columns.push_back({"Utilidad neta", TReportColumnKind::Amount, 13});
    table.GroupLevels = {"Vendedor"};
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < source_->Documents.size(); ++i) order.push_back(i);
    const auto& docs = source_->Documents;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return std::tuple(Up(docs[x].Seller), docs[x].Date) < std::tuple(Up(docs[y].Seller), docs[y].Date);
    });
    for (std::size_t i : order) {
      const TSalesDocument& d = docs[i];
      const bool pending = d.Balance > Currency();
      // Here 0 keeps the invoices that still have a balance, and 1 those fully collected with some
      // line's commission still unpaid. With 2 both tests are passed over.
      if (condition == 0 && !pending) continue;
      if (condition == 1 && (pending || !unpaid[i])) continue;
      const Currency total = sales[i] + d.CollectionCommission;
      // Invoices that earn no commission are left out unless digit 5 asks for them.
      if (total == Currency() && !without) continue;
      std::vector<TReportCell> cells{{d.Number, {}},
                                     {SalesDateText(d.Date), {}},
                                     {d.Customer + " " + source_->CustomerName(d.Customer), {}},
                                     {{}, d.Base},
                                     {{}, sales[i]},
                                     {{}, d.CollectionCommission},
                                     {{}, total}};
      // Net of commissions too: base 1000, cost 600, sales commission 30 and collection commission
      // 20 give a total of 50 and a net profit of 350.
      if (profit) cells.push_back({{}, d.Base - d.Cost - total});
      table.AddRow({{Up(d.Seller), sellers.at(Up(d.Seller))}}, std::move(cells));
    }
    return table;
  }
};

}  // namespace

// Each factory makes a new object, so the documents held by one report aren't shared with another.
// Codes 1 and 6 are the same class, told apart by the constructor's flag.
void RegisterSellerReports() {
  RegisterReportContent(kLibrary, 0, [] { return std::make_unique<TSellerList>(); });
  RegisterReportContent(kLibrary, 1, [] { return std::make_unique<TSellerSales>(false); });
  RegisterReportContent(kLibrary, 3, [] { return std::make_unique<TSellerOperations>(); });
  RegisterReportContent(kLibrary, 4, [] { return std::make_unique<TSellerProducts>(); });
  RegisterReportContent(kLibrary, 5, [] { return std::make_unique<TSellerCommissions>(); });
  RegisterReportContent(kLibrary, 6, [] { return std::make_unique<TSellerSales>(true); });
}
