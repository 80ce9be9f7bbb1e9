// The sales reports' month: March 2024 of the demo company, 16 % tax.
//
//   invoice 00000001, 04/03 09:15, C0001, seller 01, "CAJA1", machine Z1,
//     zone CENTRO, class 3, series A: P0001 × 10 at 1.50 (cost 1.20) and
//     P0003 × 2 at 3.80 (3.00); base 22.60, tax 3.62, total 26.22; paid
//     30.00 cash, change 3.78.
//   invoice 00000002, 04/03 16:40, C0002, seller 02, "CAJA2", machine Z1,
//     zone ESTE, warehouse 2, user 2, in currency 2 at factor 10: P0004 × 1
//     at 0.56 (0.45); 0.56, 0.09, 0.65 stored (5.60, 0.90, 6.50 local), on
//     credit.
//   return 00000001, 05/03 10:00, C0001, seller 02, authorised 7, cost
//     centre CC9, machine Z1: P0001 × 2 at 1.50; 3.00, 0.48, 3.48.
//   a pending quote for C0003 of 40.00 (34.48 + 5.52), paid by card VISA.
//   an annulled invoice of C0001 and an invoice of April.
// P0003 is moved to department LIC as a service; P0001 comes from PR001.
#pragma once

#include <QProcess>
#include <filesystem>

#include "core/data/table_paths.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/vat_book_variables.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/sales_reports.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace reports_test {

// Gives each test a private copy of the installed company, with the March documents and the sales
// reports registered. Derived tests build a block with MarchBlock, adjust it and pass it to Select
// or Sheet. Further documents are written with Add.
class SalesReportFixture : public ReportFixture {
 protected:
  // Without `seed` the company has none of the March documents below.
  explicit SalesReportFixture(bool seed = true) {
    const std::filesystem::path company = kelvo_test::SharedInstalledCompany(true);
    // The installed company is shared between tests, so it is copied to the test's own folder
    // before anything is written.
    std::filesystem::copy(company, dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
    // Must come after UseCompany, because the tables are located through the paths it puts in
    // Settings.
    if (seed) Seed();
    RegisterSalesReports();
  }
  ~SalesReportFixture() override {
    // The registry outlives the fixture. A code added to the sales reports has to be added here
    // too, or it would stay registered for the next test.
    for (int code : {0, 1, 2, 3, 4, 7, 13, 14, 15, 92}) UnregisterReportContent("QZDLL03.DLL", code);
    // Runs after the destructors of the derived fixtures, so whatever they hold on the engine must
    // already be released.
    nuxtor::FreeDefaultComponents();
  }

  static void Open(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
    // Builds the full file name from folder, table name and the configured extension.
    // LocateTableFile then splits it into the directory and the table name that the engine
    // expects.
    const TTableLocation location = LocateTableFile(WithPathDelimiter(folder) + name + Settings().EXTDATOS);
    table.SetSessionName("");
    table.SetDatabaseName(location.Directory + "/");
    table.SetTableName(location.TableName);
    table.Open();
  }
  std::string History() const { return Settings().DATABASEPATH + Settings().HISTORIADATAPATH; }
  std::string Data() const { return Settings().DATABASEPATH + Settings().DATAPATH; }

  // Amounts are text and go through Curr, so they reach the tables as exact decimals. Price, Cost
  // and UnitTax are per unit: 1.50 at 16 % is 0.24.
  struct TLineSpec {
    const char* Product;
    int Quantity;
    const char* Price;
    const char* Cost;
    const char* UnitTax;
    const char* Commission = "0";
    bool CommissionPaid = false;
    const char* Rate = nullptr;  // a percentage tax 1 (FDI_IMPUESTO1), else the unit tax alone
  };
  // The defaults describe a processed invoice, kind 11 with status 1, in currency 1 at factor 1. A
  // test names just what differs.
  struct TDocSpec {
    int Kind = 11, Status = 1;
    const char* Number = "";
    TDateTime When = 0;
    const char* Customer = "", *Seller = "", *Station = "", *Machine = "", *Zone = "", *Serie = "", *Centre = "";
    int Warehouse = 1, User = 1, Authorised = 0, Class = 0, Moneda = 1;
    int Sucursal = 0;  // FTI_SUCURSALORIGEN
    const char* Origin = "", *Batch = "", *Collection = "0";
    // Amounts are stored in the document's own currency, and the reports multiply them by this:
    // 0.65 at factor 10 counts as 6.50.
    const char* Factor = "1";
    const char* Base = "0", *Tax = "0", *Total = "0", *Balance = "0", *Cost = "0";
    // A null Cash or Card means that there was no such payment, which is different from a payment
    // of zero.
    const char* Cash = nullptr, *Card = nullptr, *Change = "0";
    const char* Discount1 = "0";  // FTI_DESCUENTO1PORCENT
    std::vector<TLineSpec> Lines;
  };
  // Into the period's tables, or those of the stored folder `folder`.
  int32_t Add(const TDocSpec& d, const std::string& folder = {}) {
    nuxtor::TNUXTORTable headers, lines;
    Open(headers, folder.empty() ? History() : folder, "SOperacionInv");
    Open(lines, folder.empty() ? History() : folder, "SDetalleVenta");
    headers.Insert();
    const auto f = [&headers](const char* name) { return headers.FieldByName(name); };
    f("FTI_TIPO")->SetAsInteger(d.Kind);
    f("FTI_STATUS")->SetAsInteger(d.Status);
    f("FTI_VISIBLE")->SetAsBoolean(true);
    f("FTI_DOCUMENTO")->SetAsString(d.Number);
    f("FTI_FECHAEMISION")->SetAsDateTime(d.When);
    // The whole part of a TDateTime is the day and the fraction is the time. For 09:15 that leaves
    // 9.25 / 24, about 0.385.
    f("FTI_HORA")->SetAsDateTime(d.When - std::floor(d.When));
    f("FTI_RESPONSABLE")->SetAsString(d.Customer);
    f("FTI_VENDEDORASIGNADO")->SetAsString(d.Seller);
    f("FTI_MACHINENAME")->SetAsString(d.Station);
    f("FTI_MAQUINAFISCAL")->SetAsString(d.Machine);
    f("FTI_ZONAVENTA")->SetAsString(d.Zone);
    f("FTI_SERIE")->SetAsString(d.Serie);
    f("FTI_CTOCOSTO")->SetAsString(d.Centre);
    f("FTI_DOCUMENTOORIGEN")->SetAsString(d.Origin);
    f("FTI_FACTURASLOTERANDOM")->SetAsString(d.Batch);
    f("FTI_COMISIONCOBROS")->SetAsCurrency(Curr(d.Collection));
    f("FTI_DEPOSITOSOURCE")->SetAsInteger(d.Warehouse);
    f("FTI_USER")->SetAsInteger(d.User);
    f("FTI_AUTORIZADOS")->SetAsInteger(d.Authorised);
    f("FTI_CLASIFICACION")->SetAsInteger(d.Class);
    f("FTI_MONEDA")->SetAsInteger(d.Moneda);
    f("FTI_SUCURSALORIGEN")->SetAsInteger(d.Sucursal);
    f("FTI_FACTORCAMBIO")->SetAsCurrency(Curr(d.Factor));
    f("FTI_TOTALBRUTO")->SetAsCurrency(Curr(d.Base));
    // The gross total and the taxable base receive the same amount, so no document built here has
    // an exempt part.
    f("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr(d.Base));
    // The rate on the header is fixed at 16, whatever tax the document gives, so Tax has to be
    // worked out to match.
    f("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
    f("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr(d.Tax));
    f("FTI_TOTALNETO")->SetAsCurrency(Curr(d.Total));
    f("FTI_DESCUENTO1PORCENT")->SetAsCurrency(Curr(d.Discount1));
    f("FTI_SALDOOPERACION")->SetAsCurrency(Curr(d.Balance));
    f("FTI_TOTALCOSTOREAL")->SetAsCurrency(Curr(d.Cost));
    f("FTI_VUELTO")->SetAsCurrency(Curr(d.Change));
    // Slot 0 is for cash and slot 1 for the card, so a document can have both. The empty braces
    // leave the other slots at their defaults, and the whole array is stored as one binary field.
    AFormadePago payments{};
    if (d.Cash) payments[0].MontoPago = Curr(d.Cash);
    if (d.Card) {
      payments[1].TipoPago = 3;
      payments[1].BancoTarjeta = std::string("VISA");
      payments[1].MontoPago = Curr(d.Card);
    }
    f("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(payments));
    headers.Post();
    // Read after Post and before any other insert, while the header just written is still the
    // current record.
    const int32_t key = f("FTI_AUTOINCREMENT")->AsInteger();
    int number = 0;
    for (const TLineSpec& l : d.Lines) {
      lines.Insert();
      const auto g = [&lines](const char* name) { return lines.FieldByName(name); };
      g("FDI_TIPOOPERACION")->SetAsInteger(d.Kind);
      g("FDI_CODIGO")->SetAsString(l.Product);
      // Lines are numbered from 1 in the order given.
      g("FDI_LINEA")->SetAsInteger(++number);
      g("FDI_DOCUMENTO")->SetAsString(d.Number);
      // Ties the line to its header by key. The number alone would not do, since an invoice, a
      // return and a quote here are all 00000001.
      g("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
      g("FDI_STATUS")->SetAsInteger(d.Status);
      g("FDI_VISIBLE")->SetAsBoolean(true);
      g("FDI_CANTIDAD")->SetAsFloat(l.Quantity);
      g("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr(l.Price));
      g("FDI_COSTODEVENTAS")->SetAsCurrency(Curr(l.Cost));
      g("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr(l.UnitTax));
      if (l.Rate != nullptr) {
        g("FDI_IMPUESTO1")->SetAsCurrency(Curr(l.Rate));
        g("FDI_PORCENTIMPUESTO1")->SetAsBoolean(true);
      }
      g("FDI_MONEDA")->SetAsInteger(d.Moneda);
      g("FDI_FACTORCAMBIO")->SetAsCurrency(Curr(d.Factor));
      // The line keeps the day without the hour, unlike the header.
      g("FDI_FECHAOPERACION")->SetAsDateTime(std::floor(d.When));
      g("FDI_MONTOCOMISION")->SetAsCurrency(Curr(l.Commission));
      g("FDI_COMISIONYAPAGADA")->SetAsBoolean(l.CommissionPaid);
      lines.Post();
    }
    return key;
  }
  static TDateTime At(int day, int hour, int minute = 0, int month = 3) {
    return EncodeDate(2024, month, day) + EncodeTime(hour, minute, 0, 0);
  }

  void Seed() {
    TDocSpec i1;
    i1.Number = "00000001";
    i1.When = At(4, 9, 15);
    i1.Customer = "C0001";
    i1.Seller = "01";
    i1.Station = "CAJA1";
    i1.Machine = "Z1";
    i1.Zone = "CENTRO";
    i1.Class = 3;
    i1.Serie = "A";
    // 10 × 1.50 + 2 × 3.80 = 22.60, the tax is 3.616 rounded to 3.62, and the cost is 10 × 1.20 +
    // 2 × 3.00 = 18.00. Cash of 30.00 less 26.22 gives the change of 3.78.
    i1.Base = "22.60", i1.Tax = "3.62", i1.Total = "26.22", i1.Cost = "18.00";
    i1.Cash = "30.00", i1.Change = "3.78";
    i1.Lines = {{"P0001", 10, "1.50", "1.20", "0.24"}, {"P0003", 2, "3.80", "3.00", "0.608"}};
    Invoice1 = Add(i1);

    TDocSpec i2;
    i2.Number = "00000002";
    i2.When = At(4, 16, 40);
    i2.Customer = "C0002";
    i2.Seller = "02";
    i2.Station = "CAJA2";
    i2.Machine = "Z1";
    i2.Zone = "ESTE";
    i2.Warehouse = 2;
    i2.User = 2;
    i2.Moneda = 2;
    i2.Factor = "10";
    // The tax is 0.56 × 0.16 = 0.0896, stored as 0.09. The balance equals the total because
    // nothing has been paid.
    i2.Base = "0.56", i2.Tax = "0.09", i2.Total = "0.65", i2.Balance = "0.65", i2.Cost = "0.45";
    i2.Lines = {{"P0004", 1, "0.56", "0.45", "0.0896"}};
    Invoice2 = Add(i2);

    TDocSpec r1;
    r1.Kind = 12;
    // The same number as the first invoice on purpose: reports must tell them apart by kind. The
    // amounts are stored positive, and the books turn them negative.
    r1.Number = "00000001";
    r1.When = At(5, 10);
    r1.Customer = "C0001";
    r1.Seller = "02";
    r1.Authorised = 7;
    r1.Centre = "CC9";
    r1.Machine = "Z1";
    r1.Base = "3.00", r1.Tax = "0.48", r1.Total = "3.48", r1.Cost = "2.40";
    r1.Lines = {{"P0001", 2, "1.50", "1.20", "0.24"}};
    Add(r1);

    TDocSpec q;
    q.Kind = 9;
    // Kind and status both differ from those of an invoice. The tax is 34.48 × 0.16 = 5.5168,
    // stored as 5.52, which makes 40.00.
    q.Status = 2;
    q.Number = "00000001";
    q.When = At(6, 11);
    q.Customer = "C0003";
    q.Base = "34.48", q.Tax = "5.52", q.Total = "40.00", q.Card = "40.00";
    q.Lines = {{"P0001", 1, "34.48", "20.00", "5.5168"}};
    Add(q);

    // A full copy of the first invoice, lines and payment included. If a report counted it, the
    // March total would rise by 26.22, from 29.24 to 55.46.
    TDocSpec annulled = i1;
    annulled.Status = 5;
    annulled.Number = "00000003";
    Add(annulled);
    TDocSpec april = i1;
    april.Number = "00000004";
    // The first day after the March range, so a wrong upper limit would show up at once.
    april.When = At(1, 9, 0, 4);
    Add(april);

    nuxtor::TNUXTORTable inventory;
    Open(inventory, Data(), "Sinventario");
    for (inventory.First(); !inventory.Eof(); inventory.Next()) {
      // The table is walked to the end and other products are left untouched.
      if (inventory.FieldByName("FI_CODIGO")->AsString() != "P0003") continue;
      inventory.Edit();
      inventory.FieldByName("FI_CATEGORIA")->SetAsString("LIC");
      inventory.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
      inventory.Post();
    }
    nuxtor::TNUXTORTable links;
    Open(links, Data(), "Sprovinvent");
    links.Insert();
    links.FieldByName("FTP_TIPO")->SetAsInteger(0);
    links.FieldByName("FTP_CODEPRODUCTO")->SetAsString("P0001");
    links.FieldByName("FTP_CODPROVEEDOR")->SetAsString("PR001");
    links.Post();
  }

  // The block of a March run: invoices and returns, processed, grouping 1,
  // condition "Ambas", costs on.
  std::vector<uint8_t> MarchBlock() {
    // The block starts zeroed, so a field that is not set below reads as empty, zero or false.
    std::vector<uint8_t> bytes(dll_block::kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "General de Ventas";
    FillCommonPart(b, Settings(), fields);
    using namespace dll_block;
    b.SetText(Dll_MonedaLocal, "1");
    b.SetText(Dll_FiltroDesde, "01/03/2024");
    b.SetText(Dll_FiltroHasta, "31/03/2024");
    // The first two digits are invoices and returns, in the block's order of kinds and not in the
    // launcher's.
    b.SetText(Dll_Operaciones, "1100000");
    b.SetText(Dll_FiltroOrden, "0010");
    // Thirty digits, of which the leading 2 is the condition. SetDigit changes single positions of
    // this text afterwards.
    b.SetText(Dll_StatusOperaciones, "200000000000000000000000000000");
    b.SetText(Dll_FiltroClasifica, "1");
    b.SetText(Dll_Field6, "0");
    b.SetFlag(Dll_IncludeCosto, true);
    // The block is a view over this vector, so the caller makes a new TReportBlock over the
    // returned bytes to read or change them.
    return bytes;
  }
  // The position counts from 1, hence the subtraction. The text must already be that long, which
  // MarchBlock ensures for 1 to 30.
  static void SetDigit(TReportBlock& b, int position, char digit) {
    std::string text = b.Text(dll_block::Dll_StatusOperaciones);
    text[static_cast<std::size_t>(position - 1)] = digit;
    b.SetText(dll_block::Dll_StatusOperaciones, text);
  }

  TReportTable Select(int code, const std::vector<uint8_t>& bytes) {
    // A block needs bytes it can write to, so the caller's constant vector is copied and stays
    // unchanged.
    std::vector<uint8_t> copy = bytes;
    TReportBlock block(copy);
    std::unique_ptr<TReportContent> content = CreateReportContent("QZDLL03.DLL", code);
    std::string wrong;
    const auto dates = ReadReportDates(block, dll_block::Dll_FiltroDesde, dll_block::Dll_FiltroHasta, wrong);
    // Reports unreadable dates without stopping. An ASSERT is not possible here, because it
    // returns without a value and this function must return a table.
    EXPECT_TRUE(dates.has_value()) << wrong;
    TScriptedProgress progress(-1);
    const TReportRequest request{block, code, true, dates};
    return content->Select(request, progress);
  }
  // Returns the lines of the parameter sheet for the same kind of request, without selecting data.
  std::vector<std::string> Sheet(int code, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    TReportBlock block(copy);
    std::string wrong;
    const TReportRequest request{block, code, true,
                                 ReadReportDates(block, dll_block::Dll_FiltroDesde, dll_block::Dll_FiltroHasta, wrong)};
    return CreateReportContent("QZDLL03.DLL", code)->SheetLines(request);
  }
  // The text cells of a column.
  static std::vector<std::string> Texts(const TReportTable& table, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }
  static std::size_t Column(const TReportTable& table, const std::string& title) {
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
      if (table.Columns[c].Title == title) return c;
    // A missing title fails the test by name, and the 0 returned lets it go on with the first
    // column, so later failures may follow from this one.
    ADD_FAILURE() << "no column " << title;
    return 0;
  }
  static std::string Money(Currency value) { return value.ToFixedString(2); }

  // The stored-layout engine's band events and the book's variables, as
  // the program registers them at start-up.
  static void RegisterBookPrinting() {
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterVatBookVariables();
  }
  // The text of the PDF a run wrote (output 6), its columns kept apart.
  static std::string PdfText(const TReportBlock& block) {
    QProcess text;
    // The layout option keeps the columns apart as on the page, and the dash sends the text to
    // standard output, where it is read below.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ReportOutputPath(block, 6), QStringLiteral("-")});
    // On a timeout or when the tool cannot start, a marker is returned, so the search for expected
    // text fails with a readable cause.
    if (!text.waitForFinished(30000)) return "<pdftotext no terminó>";
    return QString::fromUtf8(text.readAllStandardOutput()).toStdString();
  }

  // Keys of the two seeded invoices, for tests that need to find their records. They stay 0 when
  // the fixture is built without the seed.
  int32_t Invoice1 = 0, Invoice2 = 0;
};

}  // namespace reports_test
