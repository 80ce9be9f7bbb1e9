// Codes 0 and 20: the general listing of customers or suppliers, and the
// authorised persons of the customers alone.
#include <map>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/ledger_source.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;
using nuxtor::TNUXTORTable;

// Trailing spaces and colons are cut from the block's caption, so "Código : " becomes "Código". A
// caption made only of those characters ends up empty and gives way to the fallback, the same as
// one left blank.
std::string Title(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = b.Text(field);
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
  return text.empty() ? fallback : text;
}

// A column the table does not have gives an empty string, which lets the listings read optional
// fields without testing for them first.
std::string Text(TNUXTORTable& t, const char* name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr ? std::string() : f->AsString();
}

// One set of parties serves two layouts. With alone_ unset there is a row per party with optional
// detail rows beneath it; with alone_ set there is a row per authorised person, grouped by party.
class TCustomerListing : public TReportContent {
 public:
  explicit TCustomerListing(bool authorised_only) : alone_(authorised_only) {}

  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    std::vector<std::string> options;
    const std::string name = r.Block.Text(Dll_NameOferta).empty() ? "Autorizados" : r.Block.Text(Dll_NameOferta);
    if (r.Block.Flag(Dll_IncludeLotes)) options.push_back("Detallar " + name);
    if (r.Block.Flag(Dll_IncludeTallas)) options.push_back("Detallar Cargos Automáticos");
    if (r.Block.Flag(Dll_IncludeSeriales)) options.push_back("Detallar Convenios Especiales de Precios y Descuentos");
    if (alone_) options.push_back(name + " sin detallar");
    return TLedgerSource(r.Block).SheetLines(options);
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    TLedgerSource source(b);
    const std::vector<TLedgerParty> parties = source.Parties(progress);
    TReportTable table;
    // A cancelled run returns here with a table that has neither columns nor rows.
    if (progress.Cancelled()) return table;
    const bool C = source.Clientes();
    if (alone_) return Authorised(b, parties, progress);

    table.Columns = {{Title(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 10},
                     {Title(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {Title(b, Dll_TitleField3, "R.I.F.") + " / " + Title(b, Dll_TitleField4, "N.I.T."),
                      TReportColumnKind::Text, 14},
                     {Title(b, Dll_TitleField2, "Teléfono"), TReportColumnKind::Text, 14},
                     {Title(b, Dll_TitleField5, "E-mail"), TReportColumnKind::Text, 18},
                     {Title(b, Dll_TitleField1, "Dirección"), TReportColumnKind::Text, 24},
                     {Title(b, Dll_TitleActivo, "Status"), TReportColumnKind::Text, 6}};
    // This one flag decides both the birth date heading and its cell in each row, so the two
    // cannot drift apart.
    const bool birth = C && !b.Text(Dll_FechaVencimiento).empty();
    if (C) {
      table.Columns.push_back({Title(b, Dll_TitleVendedor, "Vendedor"), TReportColumnKind::Text, 8});
      table.Columns.push_back({Title(b, Dll_TitleUnidad, "Zona"), TReportColumnKind::Text, 8});
      if (birth) table.Columns.push_back({Title(b, Dll_TitleField6, "Nacimiento"), TReportColumnKind::Text, 10});
    }
    // The balance follows the optional columns. The row loop below pushes its cells in this same
    // order, so a column added here needs its cell added at the same place there.
    table.Columns.push_back({"Saldo", TReportColumnKind::Amount, 14});

    // Each detail table is read once and keyed by customer code, so the party loop looks its
    // details up instead of scanning the table per customer. Entries with the same code keep the
    // order in which they were read. For suppliers the maps stay empty.
    std::multimap<std::string, std::string> authorised, charges, agreements;
    if (C && b.Flag(Dll_IncludeLotes)) Read(b, "Sautorizados", "FCA_CODIGOCLIENTE", authorised, [](TNUXTORTable& t) {
        return Text(t, "FCA_CODIGOAUTORIZADO") + " " + Text(t, "FCA_DESCRIPCION") + " " + Text(t, "FCA_CEDULA");
      });
    if (C && b.Flag(Dll_IncludeTallas)) Read(b, "Scargosfijos", "FCF_CLIENTE", charges, [](TNUXTORTable& t) {
        return "Cargo " + Text(t, "FCF_CODIGOPRODUCTO") + " x " + Text(t, "FCF_CANTIDAD");
      });
    if (C && b.Flag(Dll_IncludeSeriales)) Read(b, "Sconvenios", "FCV_CLIENTE", agreements, [](TNUXTORTable& t) {
        return "Convenio " + Text(t, "FCV_DPTOPRODUCTO");
      });

    for (const TLedgerParty& p : parties) {
      std::vector<TReportCell> cells = {{p.Code, {}},  {p.Name, {}},    {Join(p.Rif, p.Nit), {}},
                                        {p.Phone, {}}, {p.Email, {}},   {p.Address, {}},
                                        {p.Active ? "Si" : "No", {}}};
      if (C) {
        cells.push_back({p.Seller, {}});
        cells.push_back({p.Zone, {}});
        if (birth) cells.push_back({LedgerDayText(p.Birth), {}});
      }
      cells.push_back({{}, p.Balance});
      table.AddRow({}, std::move(cells));
      for (const auto* details : {&authorised, &charges, &agreements}) {
        const auto [from, to] = details->equal_range(p.Code);
        for (auto it = from; it != to; ++it) {
          // The detail row gets as many blank cells as there are columns, however many optional
          // ones were added, and its text goes under the description. It carries no amount and is
          // kept out of the sums.
          std::vector<TReportCell> note(table.Columns.size());
          note[1].Text = "   " + it->second;
          table.AddRow({}, std::move(note)).Summed = false;
        }
      }
    }
    return table;
  }

 private:
  // The separator appears only when both parts exist: "A" and "B" give "A / B", while "A" and an
  // empty string give just "A".
  static std::string Join(const std::string& a, const std::string& b) {
    return a.empty() ? b : (b.empty() ? a : a + " / " + b);
  }
  // Fills the map with one described entry per record. An exception on opening or halfway through
  // the reading empties the map, so the details are either complete or absent.
  template <typename F>
  static void Read(const TReportBlock& b, const char* name, const char* key, std::multimap<std::string, std::string>& out,
                   F describe) {
    try {
      TNUXTORTable t;
      OpenReportMaster(t, b, name);
      for (t.First(); !t.Eof(); t.Next()) out.emplace(Text(t, key), describe(t));
    } catch (const std::exception&) {
      out.clear();  // a company without the table has nothing to detail
    }
  }

  // Reads the persons' table once, matches each record to a selected party and then puts the
  // persons into party order. Unlike Read, it lets an exception from opening the table reach the
  // caller.
  TReportTable Authorised(const TReportBlock& b, const std::vector<TLedgerParty>& parties, TReportProgress& progress) {
    TReportTable table;
    table.Columns = {{"Código", TReportColumnKind::Text, 8},   {"Nombre", TReportColumnKind::Text, 30},
                     {"Cédula", TReportColumnKind::Text, 14},  {"Teléfono", TReportColumnKind::Text, 14},
                     {Title(b, Dll_TitleCode, "Cliente"), TReportColumnKind::Text, 10},
                     {Title(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30}};
    table.GroupLevels = {"Cliente"};
    std::map<std::string, std::size_t> order;
    // Maps a party code to its position in the selection, which serves both to find the party and
    // as the sort key later.
    for (std::size_t i = 0; i < parties.size(); ++i) order[parties[i].Code] = i;
    struct TPerson {
      std::size_t Party;
      std::vector<TReportCell> Cells;
    };
    std::vector<TPerson> people;
    TNUXTORTable t;
    OpenReportMaster(t, b, "Sautorizados");
    int64_t done = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      // Stopping here discards the persons gathered so far and returns an empty table without
      // columns.
      if (!progress.Step(++done, -1)) return {};
      const auto found = order.find(Text(t, "FCA_CODIGOCLIENTE"));
      // Persons whose customer is not among the selected parties are dropped, so the filters on
      // the parties hold for their persons too.
      if (found == order.end()) continue;
      const TLedgerParty& p = parties[found->second];
      people.push_back({found->second,
                        {{Text(t, "FCA_CODIGOAUTORIZADO"), {}}, {Text(t, "FCA_DESCRIPCION"), {}},
                         {Text(t, "FCA_CEDULA"), {}}, {Text(t, "FCA_TELEFONO"), {}}, {p.Code, {}}, {p.Name, {}}}});
    }
    // Sorting by position brings each party's persons together in the order of the selection, and
    // stability keeps the table order within a party. With parties A (0) and B (1), records B-x,
    // A-y, B-z come out as A-y, B-x, B-z.
    std::stable_sort(people.begin(), people.end(), [](const TPerson& x, const TPerson& y) { return x.Party < y.Party; });
    for (TPerson& person : people) {
      const TLedgerParty& p = parties[person.Party];
      table.AddRow({{p.Code, p.Name}}, std::move(person.Cells));
    }
    return table;
  }

  bool alone_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeCustomerListing(bool authorised_only) {
  return std::make_unique<TCustomerListing>(authorised_only);
}
