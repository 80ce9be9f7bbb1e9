/*
 * Builds a new company inside a program folder: the folders, the report formats, the tables, the
 * company record and, on request, demo data. InstallCompany drives the run, while a rollback
 * object and a journal on disk let a failed or killed run be undone by the top-level names it
 * added. Rows are appended through TTableWriter, and the seeding functions return how many they
 * added. The public demo functions open a company that already exists at the default paths and add
 * to it or change it, some of them relying on rows that another one wrote.
 */
#include "core/schema/company_installer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "core/branch_config.h"
#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/environment.h"
#include "core/matrix_cells.h"
#include "core/menu_tables.h"
#include "core/maintenance/stock_totals_repair.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/schema/master_screens_installer.h"
#include "core/schema/schema_registry.h"
#include "core/schema/schema_version.h"
#include "core/schema/table_writer.h"
#include "core/schema/upgrade_tables.h"
#include "core/settings.h"
#include "core/startup/user_key.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_table.h"

namespace fs = std::filesystem;

namespace {

// The full menu visibility as the bytes of a BLOB.
std::vector<uint8_t> MenuVisibilityBytes() {
  // The text goes in byte for byte, with no length prefix or terminator, so the size of the BLOB
  // is what marks its end.
  const std::string lines = DesignedMenuVisibility();
  return std::vector<uint8_t>(lines.begin(), lines.end());
}

// The journal of a run in progress (kPendingInstall) holds one line per
// entry the folder held before the run. A run that is killed cannot undo
// itself; the journal it leaves tells the next run what to remove (only
// what the killed run made) before that one starts.

// Removes what an interrupted run made in `folder`, as its journal tells.
void UndoInterruptedRun(const fs::path& folder) {
  const fs::path journal = folder / kPendingInstall;
  std::error_code error;
  // No journal means that no run was cut short after Begin, so there is nothing to undo.
  if (!fs::is_regular_file(journal, error)) return;
  std::set<fs::path> before;
  {
    // The enclosing block closes this stream before the journal is removed at the end, since
    // Windows does not normally delete a file that is still open.
    std::ifstream in(journal, std::ios::binary);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) before.insert(fs::path(line));
    // A read error would cut the list short, and the loop below would then delete entries that
    // were there before the run, so the clean-up stops here.
    if (in.bad()) throw EInstallError("No se pudo leer " + journal.string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::path name = entry.path().filename();
    // Only top-level names are compared: an entry in the journal is left alone with its contents,
    // any other goes whole. The journal itself is spared, so that a clean-up that is interrupted
    // in turn can be repeated by the next run.
    if (name != kPendingInstall && !before.contains(name)) fs::remove_all(entry.path(), error);
    if (error) throw EInstallError("No se pudo quitar " + entry.path().string() + ", de una instalación interrumpida: " +
                                   error.message());
  }
  // This is set when the folder could not be opened: the loop then runs zero times, and only this
  // test tells that case from an empty folder.
  if (error) throw EInstallError("No se pudo leer la carpeta " + folder.string() + ": " + error.message());
  fs::remove(journal, error);
  if (error) throw EInstallError("No se pudo quitar " + journal.string() + ": " + error.message());
}

// Undoes a run that did not finish: every entry of the program folder that
// was not there before goes, and the folder itself when the run made it.
class TInstallRollback {
 public:
  // The object must be built before the run creates anything, because the names it finds now are
  // the ones it will spare later.
  explicit TInstallRollback(fs::path folder) : folder_(std::move(folder)), existed_(fs::exists(folder_)) {
    if (!existed_) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) before_.insert(entry.path().filename());
  }
  // Runs on every exit without Commit, exceptions included. Errors are swallowed because a throw
  // from here while another exception unwinds would end the program. The journal goes with the
  // rest, as it is not among the earlier names.
  ~TInstallRollback() {
    if (committed_) return;
    std::error_code ignored;
    // The run made the folder itself, so nothing in it can be older than the run.
    if (!existed_) {
      fs::remove_all(folder_, ignored);
      return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ignored)) {
      if (!before_.contains(entry.path().filename())) fs::remove_all(entry.path(), ignored);
    }
  }
  TInstallRollback(const TInstallRollback&) = delete;
  TInstallRollback& operator=(const TInstallRollback&) = delete;

  // Writes the journal once the folder exists, before anything else is made.
  // It is written whole under another name and then renamed: a journal cut
  // short by a kill would list too little, and the next run would remove
  // what the folder held before.
  void Begin() {
    const fs::path journal = folder_ / kPendingInstall;
    fs::path partial = journal;
    partial += ".tmp";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      // One name per line, the form UndoInterruptedRun reads back. A folder that was empty gives
      // an empty journal, whose presence alone still marks the run as unfinished and every other
      // entry as its work.
      for (const fs::path& name : before_) out << name.string() << "\n";
      // Flushing here brings out a write error, such as a full disk, before the rename turns the
      // list into the journal.
      if (!out.flush()) throw EInstallError("No se pudo escribir " + partial.string());
    }
    std::error_code error;
    fs::rename(partial, journal, error);
    if (error) throw EInstallError("No se pudo escribir " + journal.string() + ": " + error.message());
  }

  void Commit() {
    std::error_code error;
    // The journal goes first and the flag is set second: if the removal fails, the throw leaves
    // committed_ false and the destructor undoes the run. A journal left beside a finished company
    // would make the next run delete that company.
    fs::remove(folder_ / kPendingInstall, error);
    if (error) throw EInstallError("No se pudo quitar " + (folder_ / kPendingInstall).string() + ": " + error.message());
    committed_ = true;
  }

 private:
  // Must stay declared ahead of existed_, whose initialiser reads it.
  fs::path folder_;
  bool existed_;
  std::set<fs::path> before_;
  bool committed_ = false;
};

// A folder without a case of its own falls to the data database, so a new kind of folder shares
// that one until it is given a case.
nuxtor::TDataDirectory* Database(const TInstallSession& session, TSchemaFolder folder) {
  switch (folder) {
    case TSchemaFolder::Local:
      return session.Local();
    case TSchemaFolder::Config:
      return session.Config();
    case TSchemaFolder::Sucursales:
      return session.Sucursales();
    default:  // the history folder is the data folder of a new company
      return session.Data();
  }
}


std::string TableName(const TSchemaTable& table) {
  // A new company has no inventory suffix and views no closed period.
  return SchemaFileName(table, "", "", "");
}

std::vector<std::string> IndexNames(const TSchemaTable& table) {
  std::vector<std::string> names;
  for (const TSchemaIndex& index : table.Indexes) names.push_back(index.Name);
  return names;
}

// Name and structure both come from the schema entry, which also supplies the table and index
// names that the final check in InstallCompany asks for.
void CreateTable(nuxtor::TDataDirectory* database, const TSchemaTable& table) {
  nuxtor::TTableCreateParams params = SchemaCreateParams(table);
  CreateEngineTable(database, TableName(table), params);
}

// Appends the one row of the company table. The folders are written as the defaults hold them, not
// resolved through the path mapper, so the row does not depend on where the program folder lies.
void WriteCompanyRecord(TTableWriter& empresas, const TKelvoSettings& defaults, bool demo) {
  empresas.New()
      .Text("FE_CODIGO", "EMPRE001")
      .Text("FE_DESCRIPCION", demo ? "Comercial Demostración, C.A." : "Empresa 001")
      .Text("FE_DIRDATOS", defaults.FIXDATAPATH)
      .Text("FE_DIRHISTORIA", defaults.FIXHISTORICOPATH)
      .Text("FE_DIRFORMAS", defaults.FIXSYSTEMPATH)
      .Text("FE_DIRSISTEMA", defaults.FIXCONFIGPATH)
      .Text("FE_DIRLOCAL", defaults.FIXTMPPATH)
      .Text("FE_DIRREPORTES", defaults.FIXREPORTPATH)
      .Text("FE_DIRFORMATOS", defaults.FIXREPORTCONFIGPATH)
      .Boolean("FE_TIPOCONEXION", false)
      .Boolean("FE_STATUS", false);
  // These two must come before Append, while the row begun by New is still open.
  if (demo) empresas.Text("FE_RIF", "J-00000000-0").Text("FE_TELEFONO", "0212-0000000");
  empresas.Append();
}

// --- Demo company ---

constexpr const char* kMonths[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                   "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// 36 short texts of 40 characters: the months of the three statistics
// years, oldest first.
std::vector<uint8_t> PeriodDescriptions(int year) {
  std::vector<uint8_t> blob(36 * 41, 0);
  for (int slot = 0; slot < 36; ++slot) {
    // With year 2024, slot 0 gives "Enero 2022" and slot 35 gives "Diciembre 2024", since 35 % 12
    // = 11 and 2022 + 35 / 12 = 2024.
    const std::string text =
        Utf8ToWin1252(std::string(kMonths[slot % 12]) + " " + std::to_string(year - 2 + slot / 12));
    // Each slot is 41 bytes, the length and then the text. The longest text, such as "Septiembre
    // 2024", has 15 bytes, so none runs into the next slot.
    blob[static_cast<std::size_t>(slot * 41)] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), blob.begin() + slot * 41 + 1);
  }
  return blob;
}

// Cost and Price are decimal texts for Currency::Parse, which keeps binary fractions out of the
// amounts. Stock counts whole units.
struct TDemoProduct {
  const char* Code;
  const char* Description;
  const char* Cost;
  const char* Price;
  int Stock;
};

// Other seeds depend on these codes: the batch charges use P0001 and P0004, AddDemoComposite
// builds its combo from the same two and repeats their costs, and SeedDemoSupplierLinks names all
// five.
constexpr TDemoProduct kProducts[] = {
    {"P0001", "Harina de maíz 1 kg", "1.20", "1.50", 120}, {"P0002", "Arroz blanco 1 kg", "1.10", "1.40", 80},
    {"P0003", "Aceite vegetal 1 l", "3.00", "3.80", 45},   {"P0004", "Café molido 500 g", "4.50", "5.60", 30},
    {"P0005", "Azúcar refinada 1 kg", "1.00", "1.30", 60},
};

// The stored cost record of a product: its cost, the six price levels
// from its price with 16 % VAT, hidden as every stored record is.
std::vector<uint8_t> CostRecordImage(const TDemoProduct& product) {
  RegCostos costos;
  const Currency cost = Currency::Parse(product.Cost);
  const Currency price = Currency::Parse(product.Price);
  // Current, previous and average cost start out equal, as a new product has only the one cost.
  costos.CostoActualBs = cost;
  costos.CostoAnteriorBs = cost;
  costos.CostoPromedioBs = cost;
  costos.MImpuesto1 = Currency::FromInteger(16);
  costos.PorcentImp1 = true;
  costos.VImpuesto1 = true;
  for (RegUnPrecio& level : costos.Precios) {
    level.SinImpuesto = price;
    // P0001 at 1.50 gives 1.50 × 16 / 100 = 0.24 of tax, a total of 1.74 and a Utilidad of 1.50 -
    // 1.20 = 0.30, which is an amount and not a percentage. The 16 has to agree with MImpuesto1
    // above and with MTO_IMPUESTO1 in SeedDemo. All levels get the same price.
    level.MtoImpuesto1 = Currency::MulDiv(price, Currency::FromInteger(16), Currency::FromInteger(100));
    level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1;
    level.Utilidad = price - cost;
  }
  const auto image = FixedCostosImage(costos);
  return {image.begin(), image.end()};
}

// What a supervisor holds in every operation: the authorisations a
// supervisor key gives (kinds 0 and 3, price changes by cost, kind 2), and
// in the document kinds the deletion of stored documents and the void of
// open ones from the documents browser (DeleteGuardadas, basic flag 31).
void GrantSupervisor(TUserRecords& rights) {
  // These are bits 21 and 27. They are OR-ed in below, so the default rights already in the record
  // stay.
  constexpr int32_t kAutorizaciones = 0x200000 | 0x8000000;
  constexpr int kDocumentSlots = 15;
  for (std::size_t slot = 0; slot < rights.size(); ++slot) {
    RegUsersConfigEspecial& record = rights[slot];
    record.ValoresDefecto |= kAutorizaciones;
    record.UpdatePreciosCosto = true;
    // Bit 31 is the sign bit of the 32-bit field, hence the unsigned constant and the cast. Slots
    // 0 to 14 get it, the later ones do not.
    if (slot < kDocumentSlots) record.ValoresNulos |= static_cast<int32_t>(0x80000000u);
  }
}

// Fills the tables of a demo company and returns the number of rows appended. Each block keeps its
// own writers and adds up their counts, while the SFixed writer stays open across all the blocks
// because many master rows need a companion row there. The tables must exist already, as
// InstallCompany sees to before the call.
int SeedDemo(const TInstallSession& session, bool supervisor) {
  const TDateTime today = Date();
  int year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  int records = 0;
  auto writer = [&](TSchemaFolder folder, const char* table) {
    return std::make_unique<TTableWriter>(Database(session, folder), table);
  };
  TTableWriter fixed(Database(session, TSchemaFolder::Data), "SFixed");
  // Begins the SFixed companion of a master row and returns the writer with that row still open:
  // the caller may add fields and must end with Append before the next row is begun. The kinds
  // used below include "1" department, "3" warehouse, "4" currency, "5" seller, "6" bank account,
  // "9" customer, "A" supplier and "B" product.
  auto fixed_row = [&](const char* kind, const std::string& code) -> TTableWriter& {
    return fixed.New().Text("FX_TIPO", kind).Text("FX_CODIGO", code).Boolean("FX_VISIBLE", true);
  };

  {
    auto sistema = writer(TSchemaFolder::Data, "SSistema");
    sistema->New();
    // Each integer field whose name begins with NO_ starts at 1, except those with RANGO in the
    // name. Walking the schema means that a field added there later is covered without a change
    // here.
    for (const TSchemaField& field : FindSchemaTable("SSistema")->Fields) {
      if (field.Name.starts_with("NO_") && field.Type == nuxtor::ftInteger &&
          field.Name.find("RANGO") == std::string::npos) {
        sistema->Integer(field.Name, 1);
      }
    }
    // Names the price levels that CostRecordImage fills, from "Precio 1" to "Precio 6".
    for (int level = 1; level <= 6; ++level) {
      sistema->Text("NOMBRE_PRECIO" + std::to_string(level), "Precio " + std::to_string(level));
    }
    // The three ESTADANO fields hold the current year and the two before it, whatever year their
    // names carry: seeded in 2025 they get 2025, 2024 and 2023. These are the same three years
    // that PeriodDescriptions labels, there with the oldest first.
    sistema->Text("MONEDA_DEFECTO", "1")
        .Boolean("ACTIVAR_IMPUESTO1", true)
        .Text("IMPUESTO1", "I.V.A.")
        .Amount("MTO_IMPUESTO1", Currency::FromInteger(16))
        .Boolean("MTO_IMPUESTO1P", true)
        .Boolean("ACTIVAR_IMPUESTO2", false)
        .Text("IMPUESTO2", "I.V.A.")
        .Boolean("MTO_IMPUESTO2P", true)
        .Text("IDENTIDADFISCAL1", "N.I.T.")
        .Text("IDENTIDADFISCAL2", "R.I.F.")
        // Sales keep their cents: no rounding of a sale's net to whole units.
        .Boolean("UTILIZARCTMOSVENTAS", true)
        .Integer("DECIMALESXDEFECTO", 2)
        .Integer("DECIMALES_CANTIDAD", 2)
        .Text("ESTADANO2000", std::to_string(year))
        .Text("ESTADANO1999", std::to_string(year - 1))
        .Text("ESTADANO1998", std::to_string(year - 2))
        .Text("NAMEPERIODO", "Período " + std::to_string(year))
        .Date("FECHA_INICIOPERIODO", EncodeDate(year, 1, 1))
        .Date("FECHA_FINALPERIODO", EncodeDate(year, 12, 31))
        .Blob("DESCRIPCIONPERIODOS", PeriodDescriptions(year))
        .Amount("UNIDAD_TRIBUTARIA", Currency::FromInteger(20))
        .Text("UTILIZA_FACTOR", "2")  // dollars pay in the newer payment window
        .Append();
    records += sistema->Appended();
  }
  {
    // Two withholding types for taxpayer type 1: fees at a flat 3 % with
    // numbered receivable vouchers, and services on brackets of tax units
    // (0-500: 0 %, 501-2,000: 5 %, 2,001-99,999: 7 %) over 90 % of the base,
    // less 8.5 tax units. The bracket table is six records of 16 bytes:
    // lower and upper bound (32-bit integers), percentage (double).
    std::vector<uint8_t> brackets(96, 0);
    struct Bracket {
      int32_t From, To;
      double Percent;
    };
    std::size_t offset = 0;
    // The three brackets land at offsets 0, 16 and 32. Bytes 48 to 95 stay zero, which leaves the
    // other three records of the table empty.
    for (const Bracket& b : {Bracket{0, 500, 0}, Bracket{501, 2000, 5}, Bracket{2001, 99999, 7}}) {
      nuxtor::WriteI32(brackets, offset, b.From);
      nuxtor::WriteI32(brackets, offset + 4, b.To);
      nuxtor::WriteDouble(brackets, offset + 8, b.Percent);
      offset += 16;
    }
    auto tipos = writer(TSchemaFolder::Data, "STipoRetencion");
    tipos->New()
        .Text("FRET_CODIGO", "1")
        .Text("FRET_DESCRIPCION", "Honorarios")
        .Boolean("FRET_ACTIVARCORRELATIVO", true)
        .Integer("FRET_CORRELATIVO", 1)
        .Integer("FRET_CORRELATIVOCXP", 1)
        .Append();
    tipos->New()
        .Text("FRET_CODIGO", "2")
        .Text("FRET_DESCRIPCION", "Servicios")
        .Integer("FRET_CORRELATIVO", 1)
        .Integer("FRET_CORRELATIVOCXP", 1)
        .Append();
    // The detail rows belong to the types above through FRET_CODIGO, so the codes "1" and "2" must
    // be the same in both tables.
    auto detalle = writer(TSchemaFolder::Data, "STipoRetencionDetalle");
    detalle->New()
        .Text("FRET_CODIGO", "1")
        .Integer("FRETD_TIPOPERSONA", 1)
        .Text("FRETD_CODECLASIFICA", "1")
        .Text("FRETD_REFERENCIA", "HON")
        .Amount("FRETD_BASE", Currency::FromInteger(100))
        .Amount("FRETD_PORCENTAJE", Currency::FromInteger(3))
        .Append();
    // FRETD_PORCENTAJE is not set here because the rates are in the bracket table. With
    // UNIDAD_TRIBUTARIA at 20, the 8.5 units to subtract come to 170.
    detalle->New()
        .Text("FRET_CODIGO", "2")
        .Integer("FRETD_TIPOPERSONA", 1)
        .Text("FRETD_CODECLASIFICA", "1")
        .Text("FRETD_REFERENCIA", "SER")
        .Amount("FRETD_BASE", Currency::FromInteger(90))
        .Amount("FRETD_SUSTRAENDO", Curr("8.5"))
        .Integer("FRETD_TIPOSUSTRAENDO", 1)
        .Blob("FRETD_TABLARETENCION", brackets)
        .Append();
    records += tipos->Appended() + detalle->Appended();
  }
  {
    auto monedas = writer(TSchemaFolder::Data, "Smoneda");
    struct Moneda {
      const char* Description;
      const char* Symbol;
      const char* Factor;
    };
    // The other rows refer to bolívares as "1" and to dollars as "2", although no code is written
    // here, so this order must be kept and a further currency belongs at the end.
    for (const Moneda& m : {Moneda{"Bolívares", "Bs", "1"}, Moneda{"Dólares", "US$", "36.5"}}) {
      monedas->New()
          .Integer("FM_TIPO", 0)
          .Text("FM_DESCRIPCION", m.Description)
          .Boolean("FM_STATUS", true)
          .Text("FM_SIMBOLO", m.Symbol)
          .Amount("FM_FACTOR", Currency::Parse(m.Factor))
          .Amount("FM_LASTFACTOR", Currency::Parse(m.Factor))
          .Date("FM_LASTUPDATE", today)
          .Append();
    }
    records += monedas->Appended();
    for (const char* code : {"1", "2"}) fixed_row("4", code).Append();
  }
  {
    auto depositos = writer(TSchemaFolder::Data, "Sdepositos");
    // Warehouse 1, the first name, receives all the demo stock below. The second has no stock
    // rows.
    for (const char* name : {"Almacén principal", "Depósito de tienda"}) {
      depositos->New().Boolean("FDP_STATUS", true).Text("FDP_DESCRIPCION", name).Append();
    }
    records += depositos->Appended();
    for (const char* code : {"1", "2"}) fixed_row("3", code).Append();
  }
  {
    auto categorias = writer(TSchemaFolder::Data, "Scategoria");
    categorias->New()
        .Text("FD_CODIGO", "GEN")
        .Text("FD_DESCRIPCION", "Víveres")
        .Boolean("FD_STATUS", true)
        .Boolean("FD_DEPOSITOS", true)
        .Append();
    records += categorias->Appended();
    fixed_row("1", "GEN").Append();
  }
  {
    auto productos = writer(TSchemaFolder::Data, "Sinventario");
    auto existencias = writer(TSchemaFolder::History, "SinvDep");
    for (const TDemoProduct& p : kProducts) {
      productos->New()
          .Text("FI_CODIGO", p.Code)
          .Text("FI_DESCRIPCION", p.Description)
          .Text("FI_CATEGORIA", "GEN")
          .Boolean("FI_STATUS", true)
          .Text("FI_UNIDAD", "UND")
          .Text("FI_MONEDA", "1")
          .Boolean("FI_DEPOSITOS", true)
          .Date("FI_CREACION", today)
          .Append();
      // Stock is held twice, here for warehouse 1 and as the product's total in FX_EXISTENCIA
      // below. Both take p.Stock, and they must stay equal because InstallCompany records the
      // totals of a new company as already correct.
      existencias->New()
          .Integer("FT_TIPO", 4)
          .Text("FT_CODIGOPRODUCTO", p.Code)
          .Integer("FT_CODIGODEPOSITO", 1)
          .Integer("FT_LOTEAUTOINCREMENT", 0)
          .Boolean("FT_VISIBLE", true)
          .Amount("FT_EXISTENCIA", Currency::FromInteger(p.Stock))
          // Loose units come only from opened packages of products sold by
          // the unit inside them: a new company holds none.
          .Amount("FT_EXISTENCIADETALLADA", Currency())
          .Append();
      fixed_row("B", p.Code)
          .Amount("FX_EXISTENCIA", Currency::FromInteger(p.Stock))
          .Amount("FX_EXISTENCIADETALLADA", Currency())
          .Blob("FX_COSTOS", CostRecordImage(p))
          .Append();
    }
    records += productos->Appended() + existencias->Appended();
  }
  {
    auto clientes = writer(TSchemaFolder::Data, "Sclientes");
    struct Party {
      const char* Code;
      const char* Name;
      const char* Rif;
    };
    constexpr Party kClientes[] = {{"C0001", "Inversiones La Esquina, C.A.", "J-30000001-1"},
                                   {"C0002", "Bodega El Sol", "V-10000002-2"},
                                   {"C0003", "Distribuidora Oriente, S.R.L.", "J-30000003-3"}};
    // The counter seller, who serves the first customer.
    auto vendedores = writer(TSchemaFolder::Data, "Svendedores");
    vendedores->New()
        .Text("FV_CODIGO", "01")
        .Text("FV_DESCRIPCION", "Vendedor de Mostrador")
        .Boolean("FV_STATUS", true)
        .Append();
    records += vendedores->Appended();
    fixed_row("5", "01").Append();
    // Two customers billed by batch: C0002 monthly (P0004 x 1 at the
    // first price), C0003 biweekly (P0001 x 2, three instalments), both
    // with this month's first day as the start of their unbilled period.
    struct Charge {
      const char* Customer;
      int Frecuencia;
      const char* Product;
      int Quantity;
      int Cuotas;
    };
    constexpr Charge kCargos[] = {{"C0002", 2, "P0004", 1, 0}, {"C0003", 1, "P0001", 2, 3}};
    // Seeded on 17 May, this is 1 May, and it becomes FX_ULTIMOCORTE for the two customers with a
    // charge.
    const TDateTime first_of_month = EncodeDate(year, month, 1);
    auto cargos = writer(TSchemaFolder::Data, "Scargosfijos");
    for (const Party& c : kClientes) {
      // Stays null for a customer without a charge, here C0001, who then gets frequency 0, no
      // FX_ULTIMOCORTE and no row in Scargosfijos.
      const Charge* charge = nullptr;
      // Turning one side into a std::string makes this compare the characters. Two plain char
      // pointers would compare addresses.
      for (const Charge& k : kCargos)
        if (std::string(k.Customer) == c.Code) charge = &k;
      clientes->New()
          .Text("FC_CODIGO", c.Code)
          .Text("FC_DESCRIPCION", c.Name)
          .Boolean("FC_STATUS", true)
          .Text("FC_RIF", c.Rif)
          .Text("FC_MONEDA", "1")
          .Text("FC_VENDEDOR", std::string(c.Code) == "C0001" ? "01" : "")
          .Date("FC_FECHAINICIO", today)
          .Integer("FC_FRECUENCIA", charge != nullptr ? charge->Frecuencia : 0)
          .Integer("FC_DIACORTE", 1)
          .Text("FC_MONEDACARGOSFIJO", "0")
          .Append();
      if (charge == nullptr) {
        fixed_row("9", c.Code).Append();
        continue;
      }
      fixed_row("9", c.Code).Date("FX_ULTIMOCORTE", first_of_month).Append();
      cargos->New()
          .Integer("FCF_TIPO", 0)
          .Text("FCF_CLIENTE", c.Code)
          .Text("FCF_CODIGOPRODUCTO", charge->Product)
          .Boolean("FCF_STATUS", true)
          .Boolean("FCF_VISIBLE", true)
          .Integer("FCF_CUOTAS", charge->Cuotas)
          .Integer("FCF_CUOTASAPLICADAS", 0)
          .Amount("FCF_CANTIDAD", Currency::FromInteger(charge->Quantity))
          .Integer("FCF_PRECIO", 0)
          .Boolean("FCF_EDITPRECIO", true)
          .Integer("FCF_LINEA", 0)
          .Text("FCF_AUTORIZADO", "")
          .Append();
    }
    records += clientes->Appended() + cargos->Appended();
    auto proveedores = writer(TSchemaFolder::Data, "Sproveedor");
    constexpr Party kProveedores[] = {{"PR001", "Alimentos del Centro, C.A.", "J-40000001-1"},
                                      {"PR002", "Molinos Nacionales, S.A.", "J-40000002-2"},
                                      {"PR003", "Importadora Caribe, C.A.", "J-40000003-3"}};
    for (const Party& s : kProveedores) {
      proveedores->New()
          .Text("FP_CODIGO", s.Code)
          .Text("FP_DESCRIPCION", s.Name)
          .Boolean("FP_STATUS", true)
          .Text("FP_RIF", s.Rif)
          .Text("FP_MONEDA", "1")
          .Date("FP_FECHAINICIO", today)
          .Append();
      fixed_row("A", s.Code).Append();
    }
    records += proveedores->Appended();
  }
  {
    // The administrator the README names: "ADMIN" with key "1234", every
    // day and hour, valid from today to the end of 2099, default rights,
    // every menu item visible, and allowed to print (a preview's "Imprimir"
    // and "&Imprimir Forma"; the field's name says the opposite of its use),
    // and the system command of every window (Ctrl+S, "&Sistema").
    TUserRecords rights{};
    // The defaults go in first, and the grants below build on them, so this call has to stay ahead
    // of them.
    InitTransaccionParameters(rights, true, -1);
    if (supervisor) GrantSupervisor(rights);
    // The demo shows what the sales windows offer: statistics, templates
    // and automatic charges, which default rights keep hidden.
    for (RegUsersConfigEspecial& record : rights)
      record.AllowEstadisticasVta = record.ActivarPlantillasVta = record.AllowCargoAutomatico = true;
    // ... and the purchase windows' "Planifica" (AllowPlanificaCompras): no
    // window of the program grants a user's rights, so the demo's one user
    // holds it. Slot and advanced-flag position per purchase kind.
    constexpr std::pair<int, int> kPlanifica[] = {{10, 15}, {11, 25}, {13, 14}, {14, 14}};
    // The pair {10, 15}, for example, sets bit 15 (0x8000) in slot 10. The OR leaves the other
    // flags of the slot as they were.
    for (auto [slot, bit] : kPlanifica) rights[slot].ValoresEspecial |= int32_t{1} << bit;
    auto usuarios = writer(TSchemaFolder::Data, "Susuarios");
    // Horario has 7 × 24 = 168 characters, one for each hour of the week, and Jornada has one for
    // each day. FlagTransaccion is made from the rights last, after all the changes above.
    usuarios->New()
        .Text("Nombre", "ADMIN")
        .Text("Clave", HashUserKey("1234"))
        .Integer("Status", 0)
        .Text("Jornada", "1111111")
        .Text("Horario", std::string(168, '1'))
        .Date("FechaCreación", today)
        .Date("FechaCaduca", EncodeDate(2099, 12, 31))
        .Boolean("AccesoAdm", true)
        .Boolean("HIDEPRINTER", true)
        .Boolean("ALLOWSYSTEM", true)
        .Blob("NameMenuADM", MenuVisibilityBytes())
        .Blob("FlagTransaccion", FlagTransaccionImage(rights))
        .Append();
    records += usuarios->Appended();
  }
  {
    auto clasificaciones = writer(TSchemaFolder::Data, "Sclasificacion");
    clasificaciones->New().Text("FCL_NOMBRE", "General").Append();
    records += clasificaciones->Appended();
  }
  {
    // What the payment windows offer beside the built-in kinds: a financial
    // institution, a card, a bank account in the local currency, a mobile
    // payment that needs a reference used once, and payment in dollars.
    auto instituciones = writer(TSchemaFolder::Data, "SInstitucion");
    instituciones->New()
        .Text("FIF_CODIGO", "BCO01")
        .Text("FIF_DESCRIPCION", "Banco de Venezuela")
        .Text("FIF_TELEFONOSCONFORMACION", "0500-0000000")
        .Append();
    auto tarjetas = writer(TSchemaFolder::Data, "Starjetas");
    tarjetas->New().Integer("FTJ_TIPO", 0).Text("FTJ_DESCRIPCION", "Visa").Boolean("FTJ_STATUS", true).Append();
    auto bancos = writer(TSchemaFolder::Data, "Sbancos");
    bancos->New()
        .Text("FB_NOCUENTA", "0102-0000-00-0000000001")
        .Text("FB_DESCRIPCION", "Banco de Venezuela")
        .Text("FB_MONEDA", "1")
        .Integer("FB_TIPOCUENTA", 0)
        .Boolean("FB_STATUS", true)
        .Text("FB_CODIGO", "0102")
        .Append();
    auto formas = writer(TSchemaFolder::Data, "SFormasPago");
    formas->New()
        .Text("PG_CODE", "1")
        .Text("PG_DESCRIPCION", "Pago Móvil")
        .Integer("PG_ORIGENPAGO", 1)
        .Boolean("PG_TRANSACCIONES", true)
        .Boolean("PG_USUARIO", true)
        .Boolean("PG_UNICO", true)
        .Boolean("PG_PUNTOVENTA", true)
        .Append();
    // PG_MONEDA "2" is the dollar row of Smoneda, so this payment form depends on the order in
    // which the currencies were added.
    formas->New()
        .Text("PG_CODE", "2")
        .Text("PG_DESCRIPCION", "Divisas")
        .Integer("PG_ORIGENPAGO", 3)
        .Text("PG_MONEDA", "2")
        .Integer("PG_MONEDATIPO", 0)
        .Integer("PG_MONEDAMODO", 0)
        .Boolean("PG_TRANSACCIONES", true)
        .Boolean("PG_USUARIO", true)
        .Boolean("PG_PUNTOVENTA", true)
        .Append();
    records += instituciones->Appended() + tarjetas->Appended() + bancos->Appended() + formas->Appended();
    // The key of this row is the account number and must match FB_NOCUENTA above character for
    // character.
    fixed_row("6", "0102-0000-00-0000000001").Append();
    fixed_row("C", "1").Append();
  }
  // The SFixed rows are counted once, here, because their writer served all the blocks.
  return records + fixed.Appended();
}

}  // namespace

// Adds the department CMP and the combo K0001 made of two parts, and returns 6: one department,
// one product, two parts and two SFixed rows. P0001 and P0004 must come from the demo seed, as
// nothing here looks them up. Rows are appended without a search for earlier ones, so it is meant
// to run once per company.
int AddDemoComposite(const std::string& program_folder) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  // Resolve turns the stored default paths into real ones under this folder, so the base has to be
  // set before the session is opened.
  mapper.SetBaseDirectory(program_folder);
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  nuxtor::TDataDirectory* data = Database(session, TSchemaFolder::Data);
  const TDateTime today = Date();
  int records = 0;
  {
    TTableWriter categorias(data, "Scategoria");
    categorias.New()
        .Text("FD_CODIGO", "CMP")
        .Text("FD_DESCRIPCION", "Combos")
        .Boolean("FD_STATUS", true)
        .Integer("FD_CLASIFICACION", 2)
        .Integer("FD_MANEJOINVENTARIO", 0)
        .Append();
    records += categorias.Appended();
  }
  {
    TTableWriter productos(data, "Sinventario");
    // FI_CLASIFICACION 2 and FI_MANEJOINVENTARIO 0 repeat the values of the department CMP above.
    productos.New()
        .Text("FI_CODIGO", "K0001")
        .Text("FI_DESCRIPCION", "Combo desayuno")
        .Text("FI_CATEGORIA", "CMP")
        .Boolean("FI_STATUS", true)
        .Text("FI_UNIDAD", "UND")
        .Text("FI_MONEDA", "1")
        .Integer("FI_CLASIFICACION", 2)
        .Integer("FI_MANEJOINVENTARIO", 0)
        .Date("FI_CREACION", today)
        .Append();
    records += productos.Appended();
  }
  {
    // Two flour packs and a coffee: 2 × 1.20 + 4.50 = 6.90.
    TTableWriter partes(data, "Scompuesto");
    int line = 0;
    // The costs are copies of those in kProducts. If one changes there, it has to change here and
    // in the combo's cost record below. FC_NOL numbers the parts from 0.
    for (const auto& [part, quantity, cost] : {std::tuple{"P0001", 2, "1.20"}, std::tuple{"P0004", 1, "4.50"}}) {
      partes.New()
          .Text("FC_CODIGOC", "K0001")
          .Text("FC_CODIGOP", part)
          .Amount("FC_CANTIDAD", Currency::FromInteger(quantity))
          .Amount("FC_LASTCOSTO", Currency::Parse(cost))
          .Boolean("FC_VISIBLE", true)
          .Integer("FC_NOL", line++)
          .Integer("FC_TIPO", 1)
          .Integer("FC_CLASIFICACION", 0)
          .Append();
    }
    records += partes.Appended();
  }
  TTableWriter fixed(data, "SFixed");
  fixed.New().Text("FX_TIPO", "1").Text("FX_CODIGO", "CMP").Boolean("FX_VISIBLE", true).Append();
  // A price of 8.50 gives 1.36 of tax, a total of 9.86 and a Utilidad of 8.50 - 6.90 = 1.60. The
  // stock of 0 in the temporary product is not read by CostRecordImage, and no stock amount is
  // written to this row.
  fixed.New()
      .Text("FX_TIPO", "B")
      .Text("FX_CODIGO", "K0001")
      .Boolean("FX_VISIBLE", true)
      .Blob("FX_COSTOS", CostRecordImage({"K0001", "Combo desayuno", "6.90", "8.50", 0}))
      .Append();
  return records + fixed.Appended();
}

namespace {

// A demo table writer on the folder its schema gives it.
std::unique_ptr<TTableWriter> DemoWriter(const TInstallSession& session, const char* table) {
  // Taking the folder from the schema spares the caller from naming it. The table must be one the
  // schema knows, because the look-up result is used directly.
  return std::make_unique<TTableWriter>(Database(session, FindSchemaTable(table)->Folder), table);
}

// The cost record of a lot or matrix product: 16 % VAT, prices from its lots
// or cells.
std::vector<uint8_t> ExtraCostImage(const char* cost, const char* price) {
  // CostRecordImage reads only the cost and the price, so code, description and stock can stay
  // blank.
  const TDemoProduct product{"", "", cost, price, 0};
  return CostRecordImage(product);
}

}  // namespace

// Adds a product kept by lot and one kept by size and colour, with their departments, and returns
// 10: two departments, two products, two lots and four SFixed rows. It writes neither stock rows
// nor cells of the matrix.
int SeedDemoLotsAndMatrix(const std::string& program_folder) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  const TDateTime today = Date();
  auto fixed = DemoWriter(session, "SFixed");
  auto fixed_row = [&](const char* kind, const std::string& code) -> TTableWriter& {
    return fixed->New().Text("FX_TIPO", kind).Text("FX_CODIGO", code).Boolean("FX_VISIBLE", true);
  };
  auto categorias = DemoWriter(session, "Scategoria");
  // Medicines kept by lot; clothes in sizes S, M, L and colours red and blue.
  categorias->New()
      .Text("FD_CODIGO", "MED")
      .Text("FD_DESCRIPCION", "Medicinas")
      .Boolean("FD_STATUS", true)
      .Integer("FD_MANEJOINVENTARIO", 1)
      .Boolean("FD_VENCIMIENTO", true)
      .Append();
  // Both axes are kept in named strings because the spans given to Blob below only point at their
  // bytes.
  const std::string sizes = EncodeAxis({"S", "M", "L"});
  const std::string colours = EncodeAxis({"Rojo", "Azul"});
  // FD_TALLAS_EJEX 3 and FD_TALLAS_EJEY 2 are the numbers of sizes and colours encoded above and
  // have to change along with those lists.
  categorias->New()
      .Text("FD_CODIGO", "ROPA")
      .Text("FD_DESCRIPCION", "Ropa")
      .Boolean("FD_STATUS", true)
      .Integer("FD_MANEJOINVENTARIO", 2)
      .Text("FD_TALLAS_DESCRX", "Tallas")
      .Text("FD_TALLAS_DESCRY", "Colores")
      .Integer("FD_TALLAS_EJEX", 3)
      .Integer("FD_TALLAS_EJEY", 2)
      .Blob("FD_DETALLE_EJEX", std::span(reinterpret_cast<const uint8_t*>(sizes.data()), sizes.size()))
      .Blob("FD_DETALLE_EJEY", std::span(reinterpret_cast<const uint8_t*>(colours.data()), colours.size()))
      .Append();
  fixed_row("1", "MED").Append();
  fixed_row("1", "ROPA").Append();
  auto productos = DemoWriter(session, "Sinventario");
  struct Extra {
    const char* Code;
    const char* Description;
    const char* Category;
    const char* Cost;
    const char* Price;
    int32_t Handling;  // the category's, as the product screen's save copies it
  };
  // The last number must equal FD_MANEJOINVENTARIO of the product's department: 1 for MED, 2 for
  // ROPA.
  for (const Extra& p : {Extra{"P0006", "Jarabe para la tos 120 ml", "MED", "7.00", "10.00", 1},
                         Extra{"P0007", "Franela de algodón", "ROPA", "5.00", "8.00", 2}}) {
    productos->New()
        .Text("FI_CODIGO", p.Code)
        .Text("FI_DESCRIPCION", p.Description)
        .Text("FI_CATEGORIA", p.Category)
        .Integer("FI_MANEJOINVENTARIO", p.Handling)
        .Boolean("FI_STATUS", true)
        .Text("FI_UNIDAD", "UND")
        .Text("FI_MONEDA", "1")
        .Date("FI_CREACION", today)
        .Append();
    fixed_row("B", p.Code).Blob("FX_COSTOS", ExtraCostImage(p.Cost, p.Price)).Append();
  }
  auto lotes = DemoWriter(session, "Sinvlote");
  struct Lot {
    const char* Lote;
    int32_t Random;
    const char* Cost;
    const char* Price;
    const char* Tax;
    int Month;
  };
  int year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  // A100 has a tax of 1.60 on 10.00, so FL_PRECIO is 11.60 and FL_UTILIDAD is 10.00 - 7.00 = 3.00,
  // an amount, as FL_PORCENTUTILIDAD is false. The tax is typed in and not worked out, so it must
  // follow a changed price: for B200, 11.50 × 16 / 100 = 1.84.
  for (const Lot& l : {Lot{"A100", 1001, "7.00", "10.00", "1.60", 6}, Lot{"B200", 2002, "8.00", "11.50", "1.84", 12}}) {
    // Expiry falls in the following year, so both lots are in date when they are made: seeded in
    // 2025, A100 expires on 1 June 2026 and B200 on 1 December 2026.
    lotes->New()
        .Text("FL_CODIGO", "P0006")
        .Text("FL_LOTE", l.Lote)
        .Integer("FL_RANDOM", l.Random)
        .Integer("FL_TIPO", 3)
        .Boolean("FL_STATUS", true)
        .Boolean("FL_VISIBLE", true)
        .Date("FL_VENCIMIENTO", EncodeDate(year + 1, l.Month, 1))
        .Amount("FL_COSTO", Currency::Parse(l.Cost))
        .Amount("FL_PRECIOSINIMPUESTO", Currency::Parse(l.Price))
        .Amount("FL_MONTOIMPUESTO1", Currency::Parse(l.Tax))
        .Amount("FL_PRECIO", Currency::Parse(l.Price) + Currency::Parse(l.Tax))
        .Amount("FL_UTILIDAD", Currency::Parse(l.Price) - Currency::Parse(l.Cost))
        .Boolean("FL_PORCENTUTILIDAD", false)
        .Boolean("FL_IMPUESTO1VISIBLE", true)
        .Append();
  }
  return categorias->Appended() + productos->Appended() + lotes->Appended() + fixed->Appended();
}

// Links PR001 to five products and PR002 to two, and leaves PR003 without any, so it returns 7.
// P0006 and P0007 are written by SeedDemoLotsAndMatrix, which therefore belongs before this call.
// The codes are not looked up here.
int SeedDemoSupplierLinks(const std::string& program_folder) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  auto links = DemoWriter(session, "Sprovinvent");
  struct Link {
    const char* Supplier;
    const char* Product;
  };
  for (const Link& l : {Link{"PR001", "P0001"}, Link{"PR001", "P0002"}, Link{"PR001", "P0003"}, Link{"PR001", "P0006"},
                        Link{"PR001", "P0007"}, Link{"PR002", "P0004"}, Link{"PR002", "P0005"}}) {
    links->New()
        .Integer("FTP_TIPO", 0)
        .Text("FTP_CODEPRODUCTO", l.Product)
        .Text("FTP_CODPROVEEDOR", l.Supplier)
        .Integer("FTP_MONEDAOP", 1)
        .Amount("FTP_FACTORCAMBIO", kUno)
        .Append();
  }
  return links->Appended();
}

// Sets FD_OFERTAS on the department GEN and returns 1, or 0 when no such row is found. It goes
// through a cursor because it changes a row that is already there, where the other seeds append
// new ones.
int AllowDemoOffers(const std::string& program_folder) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  nuxtor::TDataCursor cursor(Database(session, FindSchemaTable("Scategoria")->Folder));
  cursor.SetTableName("Scategoria");
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
  const nuxtor::TFieldDefinition& code_field = cursor.GetFieldDefinitionByName("FD_CODIGO");
  // The buffer takes the larger of the two lengths, and the two spare zero bytes keep the text
  // terminated even when a code fills the field.
  std::vector<uint8_t> code(static_cast<std::size_t>(std::max(code_field.Length, code_field.DataSize)) + 2, 0);
  uint8_t yes[2] = {};
  // The new value is handed to the engine as a 16-bit 1, two bytes in its own byte order.
  nuxtor::WriteI16(yes, 0, 1);
  int changed = 0;
  cursor.SetToBegin();
  // Zero means that a record was read. Any other result, the end of the table included, ends the
  // scan.
  while (cursor.GetNextRecord(record.data()) == 0) {
    bool blank = false;
    // Cleared for each row, so that a short code cannot be followed by the tail of a longer one
    // before it: "MED" after "ROPA" could otherwise read as "MEDA".
    std::fill(code.begin(), code.end(), uint8_t{0});
    cursor.GetFieldByName("FD_CODIGO", record.data(), blank, code.data());
    if (blank || std::string(reinterpret_cast<const char*>(code.data())) != "GEN") continue;
    // ModifyRecord takes the whole record, so the buffer must hold the row's current content
    // before the one field is replaced.
    cursor.GetCurrentRecord(record.data(), true);
    cursor.PutFieldByName("FD_OFERTAS", record.data(), yes);
    cursor.ModifyRecord(record.data());
    ++changed;
    // Only one department is wanted, so the scan stops here and does not go on from a row it has
    // just changed.
    break;
  }
  cursor.CloseCursor(false);
  return changed;
}

// Writes the role into FE_TIPOSUCURSAL of each company row and returns how many rows it changed,
// which is 1 for a company as InstallCompany leaves it. The role is stored as given, without a
// range check.
int SetBranchRole(const std::string& program_folder, int16_t role) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  nuxtor::TDataCursor cursor(Database(session, FindSchemaTable("Sempresas")->Folder));
  cursor.SetTableName("Sempresas");
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
  uint8_t value[2] = {};
  // The same two bytes serve every row, so they are prepared once, ahead of the loop.
  nuxtor::WriteI16(value, 0, role);
  int changed = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    cursor.GetCurrentRecord(record.data(), true);
    cursor.PutFieldByName("FE_TIPOSUCURSAL", record.data(), value);
    cursor.ModifyRecord(record.data());
    ++changed;
  }
  cursor.CloseCursor(false);
  return changed;
}

// Turns the demo company into a head office in three steps: role 1 in its company row, the RECIBOS
// folder of the branch exchange, and the qzMatConfig register with a new identity.
void StoreDemoHeadOffice(const std::string& program_folder) {
  SetBranchRole(program_folder, 1);
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  TRegCasaMatriz record;
  record.DepositoMatriz = "1";
  record.PoliticasMaestras = std::string(36, '1');
  record.TransaccionesAllow = std::string(19, '1');
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::random_device device;
  // Builds 20 hexadecimal digits, one of 16^20 values, so that separate installs get different
  // identities. With a 32-bit random value, the remainder by 16 favours no digit.
  for (int i = 0; i < 20; ++i) record.IdentidadMatriz += kDigits[device() % 16];
  const std::string folder = defaults.DATAPATH + defaults.SUCURSALPATH;
  std::error_code error;
  // This also makes missing parent folders, and a folder that exists already is no error.
  fs::create_directories(mapper.Resolve(folder + "RECIBOS\\"), error);
  if (error) throw EInstallError("No es posible crear la carpeta " + mapper.Resolve(folder + "RECIBOS\\") + ".");
  const std::string written =
      GrabarRegCasaMatriz(mapper.Resolve(folder + "qzMatConfig" + defaults.EXTCONFIG), record);
  // The call reports a failure as text, and an empty text means that the register was written.
  if (!written.empty()) throw EInstallError(written);
}

// Works in a fixed order: clear what a killed run left, refuse a folder that is in use, build
// everything under the rollback, and commit last. A throw after the rollback object exists removes
// the entries the run added. The formats may be an empty list, `screens` null and `finish` empty,
// and their steps are then skipped. `supervisor` matters only together with `demo`. The summary
// counts the folders, tables and records made.
TInstallSummary InstallCompany(const std::string& program_folder, bool demo,
                               const std::vector<TInstallFile>& report_formats, const TMasterScreens* screens,
                               bool supervisor, const std::function<int()>& finish) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  // Has to come before the test for an existing company, or the tables left by a killed run would
  // be taken for one and the install refused.
  if (fs::is_directory(program_folder)) UndoInterruptedRun(program_folder);
  auto exists = [&](const std::string& stored) {
    std::error_code ignored;
    return fs::exists(mapper.Resolve(stored), ignored);
  };
  if (exists("Sempresas" + defaults.EXTDATOS) || exists("Empre001")) {
    throw EInstallError("La carpeta " + program_folder + " ya contiene una empresa; no se modificó nada.");
  }
  // The directory test above is false both for a plain file and for a missing path. Only the file
  // is an error, since a missing folder is made below.
  if (fs::exists(program_folder) && !fs::is_directory(program_folder)) {
    throw EInstallError(program_folder + " no es una carpeta.");
  }

  TInstallSummary summary;
  // Declared outside the blocks that hold the sessions, so that on a throw the sessions are
  // destroyed first and the rollback deletes the files afterwards.
  TInstallRollback rollback{fs::path(program_folder)};
  auto make_folder = [&](const std::string& stored) {
    std::error_code error;
    // The call returns false without an error for a folder that is already there, so only new ones
    // are counted. A call that makes several levels at once counts as one.
    if (fs::create_directories(mapper.Resolve(stored), error)) ++summary.Folders;
    if (error) throw EInstallError("No se pudo crear la carpeta " + mapper.Resolve(stored) + ": " + error.message());
  };
  {
    std::error_code error;
    if (fs::create_directories(program_folder, error)) ++summary.Folders;
    if (error) throw EInstallError("No se pudo crear la carpeta " + program_folder + ": " + error.message());
  }
  rollback.Begin();
  for (const std::string& stored :
       {defaults.DATAPATH, defaults.HISTORIADATAPATH, defaults.HISTORICOPATH, defaults.SYSTEMPATH, defaults.CONFIGPATH,
        defaults.TMPPATH, defaults.REPORTPATH, defaults.REPORTCONFIGPATH, defaults.ICONOSPATH, defaults.METRICSPATH,
        defaults.LOCALPATHTMP}) {
    make_folder(stored);
  }
  // The station's fiscal printer set-up and its header and footer lines are
  // written there; without the folder the set-up window cannot save.
  make_folder(defaults.DATAPATH + defaults.PATHFISCAL);
  // The branch exchange's register and stock tables live there.
  make_folder(defaults.DATAPATH + defaults.SUCURSALPATH);
  std::set<std::string> kind_folders;
  // An empty answer is how PrintFormatFolder says that a pair has no folder, so all 65 × 17 =
  // 1,105 pairs are asked. The set keeps a folder shared by several pairs from being made twice.
  for (int kind = 0; kind <= 64; ++kind) {
    for (int sub_kind = 0; sub_kind <= 16; ++sub_kind) {
      const std::string folder = PrintFormatFolder(kind, static_cast<uint8_t>(sub_kind));
      if (!folder.empty()) kind_folders.insert(folder);
    }
  }
  for (const std::string& folder : kind_folders) make_folder(defaults.REPORTCONFIGPATH + folder);
  if (demo) {
    // The demo station prints to PDF files when the machine has no printer.
    std::ofstream station(fs::path(program_folder) / "Impresoras.cfg", std::ios::binary | std::ios::trunc);
    station << "PDF=1\r\n";
    if (!station.flush()) throw EInstallError("No se pudo escribir Impresoras.cfg en " + program_folder);
  }
  for (const TInstallFile& file : report_formats) {
    const std::string stored = defaults.REPORTCONFIGPATH + file.StoredPath;
    // Stored paths use backslashes, so the folder is split off before Resolve: "A\b.fmt" gives
    // "A\", closing backslash included. This also covers formats in folders that the loop over the
    // kinds did not make.
    const std::string::size_type slash = stored.find_last_of('\\');
    if (slash != std::string::npos) make_folder(stored.substr(0, slash + 1));
    std::ofstream out(mapper.Resolve(stored), std::ios::binary | std::ios::trunc);
    out.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
    // The flush brings out a failed open or a full disk, either of which would otherwise leave a
    // missing or shortened format unnoticed.
    if (!out.flush()) throw EInstallError("No se pudo escribir el formato " + mapper.Resolve(stored));
  }

  {
    // The enclosing block ends this session before the annulment tables are made and before
    // `finish` runs, which may open the company itself.
    TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
    for (const TSchemaTable& table : SchemaTables()) {
      // The check at the end of this block must use the same test, or it would look for tables
      // that were not made.
      if (!CompanyTable(table)) continue;
      CreateTable(Database(session, table.Folder), table);
      ++summary.Tables;
    }
    {
      // The block ends this writer before the demo seed and the final check go on with the
      // databases.
      TTableWriter empresas(Database(session, TSchemaFolder::Local), "Sempresas");
      WriteCompanyRecord(empresas, defaults, demo);
      summary.Records += empresas.Appended();
    }
    if (demo) summary.Records += SeedDemo(session, supervisor);
    // A new company has no inventory prefix.
    if (screens != nullptr) InstallMasterScreens(session, mapper.Resolve(defaults.SYSTEMPATH), "", *screens, summary);
    // A new company is at the registry's version: no upgrade is offered.
    RecordSchemaVersion(mapper.Resolve(defaults.DATAPATH), CurrentSchemaVersion());
    // Its products' totals are the sums of their warehouse rows already.
    RecordStockTotalsRepairOffered(mapper.Resolve(defaults.DATAPATH));
    // Every table opens with every index the program sets on it before the
    // company counts as installed.
    for (const TSchemaTable& table : SchemaTables()) {
      // A separate pass after the seeding, so that it opens the tables as the demo rows and the
      // master screens have left them.
      if (CompanyTable(table)) CheckEngineTable(Database(session, table.Folder), TableName(table), IndexNames(table));
    }
  }
  // The annulment folder holds its own copies of the document tables.
  make_folder(defaults.DATAPATH + defaults.ANULARPATH);
  {
    TUpgradeSession annulment;
    nuxtor::TDataDirectory* database = annulment.Folder(mapper.Resolve(defaults.DATAPATH + defaults.ANULARPATH));
    // The copies are built from the same schema entries as the company's own tables, so both have
    // the same fields. Each name in the list must be in the schema.
    for (const std::string_view name : kAnnulmentTables) {
      CreateTable(database, *FindSchemaTable(name));
      ++summary.Tables;
    }
  }
  // Runs once the sessions above are gone and before the commit, so extra seeding can open the
  // company by itself, and a throw from it still undoes the whole install.
  if (finish) summary.Records += finish();
  // Nothing that can fail may follow this call, because the rollback no longer cleans up once it
  // is committed.
  rollback.Commit();
  return summary;
}
