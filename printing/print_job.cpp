/*
 * Carries one print job from its format entry to a printer, a preview, an export file or a mail.
 * Run guards LoadAndPrint, which loads the layout, wires a ReportRunner to the before and after
 * handlers, lets the installed binder attach the band values, and then picks the output. Each
 * output asks RunPass for a complete run of the report, so one job may make several passes; the
 * handlers reset totals and restore line quantities between them. ContinuarImpresion is the shared
 * stop flag that a cancelled pass lowers and later steps check. Source tables are opened apart
 * from Run, by ActiveFileOperation, and are positioned on the header's records at the first pass.
 */
#include "printing/print_job.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/engine_utilities.h"
#include "printing/export.h"
#include "printing/report/file_stamp.h"
#include "printing/report/layout_cache.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/stored_formats.h"
#include "printing/value_binder.h"
#include "printing/variable_registry.h"

namespace {

// A function-local static is built on first use, so a binder registered while other globals are
// still being constructed finds it ready.
TBandBinder& InstalledBinder() {
  static TBandBinder binder;
  return binder;
}

// Holds a plain pointer: the installer keeps ownership and must clear or replace it before the
// mailer is destroyed.
TDocumentMailer*& InstalledMailer() {
  static TDocumentMailer* mailer = nullptr;
  return mailer;
}

// "%16.<n>N"; the usual few are made once.
QString Mask(int decimals) {
  static const std::array<QString, 11> kMasks = [] {
    std::array<QString, 11> masks;
    // arg() replaces the lowest-numbered marker, here %1, and leaves "%16" alone because it reads
    // as marker 16. With n = 2 the result is "%16.2N"; a second arg() on the same string would eat
    // the width.
    for (int n = 0; n < 11; ++n) masks[static_cast<std::size_t>(n)] = QStringLiteral("%16.%1N").arg(n);
    return masks;
  }();
  if (decimals >= 0 && decimals < 11) return kMasks[static_cast<std::size_t>(decimals)];
  return QStringLiteral("%16.%1N").arg(decimals);
}

bool KindIn(int kind, std::initializer_list<int> kinds) {
  for (int k : kinds)
    if (k == kind) return true;
  return false;
}

bool KindBetween(int kind, int low, int high) { return kind >= low && kind <= high; }

// Kinds whose header routine writes the condition values.
bool HasHeaderRoutine(int kind) {
  return KindBetween(kind, 1, 24) || KindIn(kind, {28, 30, 31, 34, 35});
}

// A name fit for a file; "." and ".." are no names.
QString SanitisedFileName(const QString& name) {
  QString result = SafeFileName(name);
  if (result == QLatin1String(".") || result == QLatin1String("..")) result.replace(u'.', u'_');
  return result;
}

// Stored paths of the layout root as file-system paths. Resolving looks
// at every folder of the path for its case; a job resolves the same few
// paths again and again, so an answer is kept while it stays true: the file
// still exists, or (for a file that did not) its folder has not changed.
// `stamp` receives what the file's entry says now (read once per call, so
// callers need not look at the file again).
std::string ResolvedPath(const std::string& stored, bool* exists = nullptr, FileStamp* stamp = nullptr) {
  struct Entry {
    std::string path;
    std::string folder;
    bool existed = false;
    FileStamp folder_stamp;
  };
  static std::map<std::string, Entry> cache;
  // The base directory is part of the key because the same stored path resolves elsewhere once
  // that directory changes.
  const std::string key = PathMapper().BaseDirectory() + '\n' + stored;
  const auto found = cache.find(key);
  if (found != cache.end()) {
    const Entry& entry = found->second;
    // A remembered file that has since disappeared falls through to a fresh resolve; a remembered
    // absence holds only while the folder's stamp is the same, since adding the file changes its
    // folder.
    if (entry.existed) {
      const FileStamp now = FileStamp::Of(entry.path);
      if (now.exists) {
        if (exists) *exists = true;
        if (stamp) *stamp = now;
        return entry.path;
      }
    } else if (FileStamp::Of(entry.folder) == entry.folder_stamp) {
      if (exists) *exists = false;
      if (stamp) *stamp = FileStamp();
      return entry.path;
    }
  }
  Entry entry;
  entry.path = ResolvePath(stored);
  const FileStamp now = FileStamp::Of(entry.path);
  entry.existed = now.exists;
  entry.folder = QFileInfo(QString::fromStdString(entry.path)).path().toStdString();
  entry.folder_stamp = FileStamp::Of(entry.folder);
  cache[key] = entry;
  if (exists) *exists = entry.existed;
  if (stamp) *stamp = now;
  return entry.path;
}

// The formula list of a file, read again only when the file's entry says
// it changed.
const std::vector<std::string>& FormulaList(const std::string& path, const FileStamp& stamp) {
  struct Entry {
    FileStamp stamp;
    std::vector<std::string> formulas;
  };
  static std::map<std::string, Entry> cache;
  // Map nodes stay in place, so the returned reference stays valid, but a later call for the same
  // path may refill the list behind it; a caller that needs it stable must copy it.
  Entry& entry = cache[path];
  // A file that does not exist is read again on each call, because its empty stamp could equal
  // that of a newly made entry.
  if (!(entry.stamp == stamp) || !stamp.exists) {
    entry.formulas = ReadFormulaListFile(path);
    entry.stamp = stamp;
  }
  return entry.formulas;
}

// Whether a layout shows formula values (value components of group 10),
// the only readers of the formula list; kept per layout file while its
// stamp stays.
bool UsesFormulas(const std::string& path, const FileStamp& stamp, const LayoutDocument& document) {
  struct Entry {
    FileStamp stamp;
    bool uses = false;
  };
  static std::map<std::string, Entry> cache;
  const auto found = cache.find(path);
  // The stamp must be the one the document was loaded under, or the answer of one version of the
  // file would be kept for another.
  if (found != cache.end() && found->second.stamp == stamp) return found->second.uses;
  bool uses = false;
  for (const LayoutBand& band : document.Bands)
    for (const LayoutComponent& component : band.Components) {
      const TComponentReading reading = ReadComponent(component);
      uses = uses || (reading.Role == TComponentRole::Value && reading.Group == 10);
    }
  cache[path] = Entry{stamp, uses};
  return uses;
}

QString FolderPath(const std::string& setting) {
  return QString::fromStdString(ResolvePath(CompanyFolder(setting)));
}

}  // namespace

void SetBandBinder(TBandBinder binder) { InstalledBinder() = std::move(binder); }

void TDocumentMailer::Install(TDocumentMailer* mailer) { InstalledMailer() = mailer; }

TDocumentMailer* TDocumentMailer::Installed() { return InstalledMailer(); }

// The stored copy count, back once the job ends (invariant 3).
struct TPrintJob::SavedNCopias {
  // Reads the count at construction, so the guard has to be made before NCopias is overwritten. It
  // refers to the entry, which must outlive it.
  explicit SavedNCopias(RegLoadFormatos& entry) : entry_(entry), stored_(entry.DataFile.NCopias) {}
  ~SavedNCopias() { entry_.DataFile.NCopias = stored_; }
  SavedNCopias(const SavedNCopias&) = delete;
  SavedNCopias& operator=(const SavedNCopias&) = delete;

 private:
  RegLoadFormatos& entry_;
  int32_t stored_;
};

TPrintJob::TPrintJob(PrintJobOptions options, TKelvoDataModules* data) : options_(options), data_(data) {
  // Everything below dereferences the entry, so a job without one is refused here rather than in
  // Run, whose handler would turn the error into a message.
  if (!options_.format) throw std::invalid_argument("TPrintJob: no format entry");
  NodoLocal = options_.format;
  const RegConfigPrint& config = NodoLocal->DataFile;
  const TKelvoSettings& s = Settings();
  // Zero decimals in the format means "use the program's setting", not "print none":
  // DecimalesMonto 3 gives "%16.3N", while 0 with a setting of 2 gives "%16.2N".
  FormatNumero = Mask(config.DecimalesMonto != 0 ? config.DecimalesMonto : s.DecimalAllowMto);
  FormatExistencia = Mask(config.DecimalesCantidad != 0 ? config.DecimalesCantidad : s.DecimalAllowCtd);
  needs_confirmation_ = (config.ConfirmPrint || config.MakePausa) && !options_.suppressConfirmation;
  // The same twelve names for every job while the extension stays.
  static std::string extension;
  static QStringList names;
  // Rebuilt only when the data extension differs from the one the list was made with.
  if (names.isEmpty() || extension != s.EXTDATOS) {
    extension = s.EXTDATOS;
    names.clear();
    for (const char* table : {"Scategoria", "Sinventario", "Sdepositos", "Sproveedor", "Sclientes", "Sautorizados",
                              "Starjetas", "Szonas", "Svendedores", "Sbancos", "Sconceptos", "Sbeneficiario"})
      names << QString::fromStdString(table + extension).toUpper();
  }
  LocalFileListaName = names;
}

TPrintJob::~TPrintJob() = default;

// The job's own rate wins whenever it is set, even when it is zero; only an unset one falls back
// to the settings.
Currency TPrintJob::Rate1() const { return TaxRate1 ? *TaxRate1 : Settings().MtoIva1; }
Currency TPrintJob::Rate2() const { return TaxRate2 ? *TaxRate2 : Settings().MtoIva2; }

// Makes the job's own list on the first call and points ArrayItems at it. Later calls return the
// same list with its contents, and the list lives as long as the job.
TDocumentEntries& TPrintJob::PrivateItems() {
  if (!private_items_) private_items_ = std::make_unique<TDocumentEntries>();
  ArrayItems = private_items_.get();
  return *private_items_;
}

int TPrintJob::InitialCopies() const { return options_.copies > 0 ? options_.copies : NodoLocal->DataFile.NCopias; }

// ---- Conditions.

double TPrintJob::GetMontoCondicional(const std::string& expression) {
  // An absent operand counts as 0, which is how OkCondicionales reads the missing lines of a short
  // file.
  if (expression.empty()) return 0;
  if (expression.size() < 4 || !std::isdigit(static_cast<unsigned char>(expression[2])) ||
      !std::isdigit(static_cast<unsigned char>(expression[3])))
    throw std::invalid_argument("condición sin número de variable: " + expression);
  // The variable number is the two digits at positions 2 and 3, so an expression with "07" there
  // asks for variable 7. The size test above keeps both reads in range.
  const int variable = (expression[2] - '0') * 10 + (expression[3] - '0');
  if (!HasHeaderRoutine(SourceOpePrint)) return 0;
  const TVariableRoutines* routines = TVariableRegistry::Shared().Find(SourceOpePrint);
  if (!routines || !routines->Header) return 0;
  LayoutComponent label;
  // The value is obtained by letting the kind's header routine write into a throwaway label, as it
  // would on the page, and then stripping the mask from the caption to get a number back.
  routines->Header(*this, TVariableCall{2, variable, 0, false, false}, label);
  if (label.Caption.isEmpty()) return 0;
  const std::string plain = Convert_Mask(label.Caption.toStdString(), 0);
  double value = 0;
  if (!TryStrToFloat(plain, value)) throw std::invalid_argument("valor de condición no numérico: " + plain);
  return value;
}

bool TPrintJob::OkCondicionales() {
  if (!NodoLocal->Condicionales || NodoLocal->Condicionales->empty()) return true;
  const std::vector<std::string>& lines = *NodoLocal->Condicionales;
  // Missing lines read as empty, so a short file keeps its first comparison.
  const auto line = [&lines](std::size_t n) { return n < lines.size() ? lines[n] : std::string(); };
  const auto compare = [](double a, double b, const std::string& op) {
    switch (op.empty() ? '\0' : op[0]) {
      case '0': return CompareNumber(a, b, 2);
      case '1': return CompareNumber(a, b, 3);
      case '2': return CompareNumber(a, b, 4);
      case '3': return CompareNumber(a, b, 5);
      case '4': return CompareNumber(a, b, 0);
      case '5': return CompareNumber(a, b, 1);
      // An empty or unknown operator lets the comparison hold, so it does not stop the document.
      default: return true;
    }
  };
  bool result = true;
  try {
    // All four operands are evaluated before either comparison. If one of them throws, even in the
    // second group, nothing has been compared yet and the result is still true.
    const double a = GetMontoCondicional(line(0));
    const double b = GetMontoCondicional(line(2));
    const double c = GetMontoCondicional(line(4));
    const double d = GetMontoCondicional(line(6));
    if (!line(0).empty()) result = compare(a, b, line(1));
    if (!line(4).empty()) {
      const bool second = compare(c, d, line(5));
      const std::string joiner = line(3);
      if (joiner.starts_with('0')) result = result && second;
      else if (joiner.starts_with('1')) result = result || second;
    }
  } catch (const std::exception&) {
    // The evaluation ends where it failed; the result stands.
  }
  return result;
}

// ---- Formula list.

QString TPrintJob::FormulaListName(int kind, int* family) {
  struct Entry {
    std::initializer_list<int> kinds;
    const char* name;
    int family;
  };
  // Kinds that share a formula file also share its family number: 5, 8 and 23 all give family 6. A
  // kind not in the table, such as 12, takes the sales list and family 11.
  static const Entry kTable[] = {
      {{1, 2, 3, 4, 17, 30, 31}, "VIMP_INVENTARIOF", 1}, {{5, 6, 7, 8, 23}, "VIMP_COMPRASF", 6},
      {{16, 34}, "VIMP_SERIALIZACIONF", 16},            {{18}, "VIMP_BANCOSF", 18},
      {{19}, "VIMP_CUENTASCXCF", 19},                   {{20}, "VIMP_CUENTASCXPF", 20},
      {{21}, "VIMP_ETIQUETASINVF", 21},                 {{22}, "VIMP_ETIQUETASCLIEF", 22},
      {{25}, "VIMP_LIBROCOMPRASF", 25},                 {{26}, "VIMP_LIBROVENTASF", 26},
      {{27}, "VIMP_GUIADESPACHOF", 27},                 {{28}, "VIMP_ENSAMBLEF", 28}};
  for (const Entry& entry : kTable)
    if (KindIn(kind, entry.kinds)) {
      if (family) *family = entry.family;
      return QString::fromLatin1(entry.name);
    }
  if (family) *family = 11;
  return QStringLiteral("VIMP_VENTASF");
}

void TPrintJob::LoadVariablesFormulas() {
  if (formulas_loaded_) return;
  // Set before the file is looked for, so a missing list is not searched for again on later
  // passes; ListaFormulas then stays empty.
  formulas_loaded_ = true;
  const TKelvoSettings& s = Settings();
  const QString name = FormulaListName(SourceOpePrint, &ActualTipoFormula);
  bool exists = false;
  FileStamp stamp;
  const std::string path =
      ResolvedPath(s.DATABASEPATH + s.REPORTCONFIGPATH + name.toStdString() + s.PRINTCFG, &exists, &stamp);
  ListaFormulas.clear();
  if (exists) ListaFormulas = FormulaList(path, stamp);
}

// ---- Printers.

namespace {

// A printer name upper-cased without blanks and punctuation.
QString PlainPrinterName(const QString& text) {
  QString result;
  result.reserve(text.size());
  // Makes names comparable whatever their spacing and case: "Caja-1 (sala)" becomes "CAJA1SALA".
  for (const QChar c : text.toUpper())
    if (c.isLetterOrNumber()) result += c;
  return result;
}

}  // namespace

// A prefix test on the plain names: "Caja-1 (sala)" matches "caja 1", but so does "Caja 10". The
// order of the arguments matters, as the stored name must be the shorter one.
bool TPrintJob::PrinterMatches(const QString& printer, const QString& printer_name) {
  return PlainPrinterName(printer).startsWith(PlainPrinterName(printer_name));
}

void TPrintJob::PrinterSetupKelvo() {
  TPrinterCatalogue& catalogue = Catalogue ? *Catalogue : TPrinterCatalogue::Shared();
  const QString wanted = QString::fromStdString(NodoLocal->DataFile.PrinterName.str());
  const QString plain_wanted = PlainPrinterName(wanted);
  // The first printer in catalogue order wins, and the alias is consulted only when none matches.
  // If both fail, report_printer_ keeps what it had, which AssignPrinterDefault has already filled
  // with the application's printer.
  for (const QString& printer : catalogue.Printers())
    if (PlainPrinterName(printer).startsWith(plain_wanted)) {
      report_printer_ = printer;
      return;
    }
  const QString alias = catalogue.AliasFor(wanted);
  if (!alias.isEmpty()) report_printer_ = alias;
}

void TPrintJob::AssignPrinterDefault() {
  TPrinterCatalogue& catalogue = Catalogue ? *Catalogue : TPrinterCatalogue::Shared();
  if (report_printer_.isEmpty()) report_printer_ = catalogue.ApplicationPrinter();
  if (NodoLocal->DataFile.UsePredeterminada) {
    report_printer_ = catalogue.ApplicationPrinter();
    return;
  }
  PrinterSetupKelvo();
}

// ---- Source tables.

void TPrintJob::OpenSource(nuxtor::TNUXTORTable& target, const std::string& table, bool inventory_table) {
  const TKelvoSettings& s = Settings();
  // The stored name is the table name, the inventory prefix for inventory tables only, and the
  // data extension.
  data_->SistemaFiles.Openfiles(target, table + (inventory_table ? s.PREFIJOINV : std::string()) + s.EXTDATOS,
                                DataFolder(), &data_->SistemaFiles.qzDataBaseI, true);
}

// Which masters are opened depends on the kind, and the FSOURCE members are slots, not fixed
// tables: FSOURCE_CLIE holds customers, suppliers or beneficiaries. Code that reads a slot must
// know the kind. Warehouses are opened for each kind.
void TPrintJob::ActiveFileOperation() {
  if (!data_) return;
  TDataModuleTrans& t = data_->DataModuleTrans;
  const int kind = SourceOpePrint;
  OpenSource(t.FSOURCE_DEP, "Sdepositos", false);
  const auto sales_masters = [&] {
    OpenSource(t.FSOURCE_CLIE, "Sclientes", false);
    OpenSource(t.FSOURCE_AUTO, "Sautorizados", false);
    OpenSource(t.FSOURCE_VEN, "Svendedores", false);
    OpenSource(t.FSOURCE_ZON, "Szonas", false);
  };
  if (KindBetween(kind, 1, 4) || KindIn(kind, {16, 17, 30, 34, 28, 21})) {
    OpenSource(t.FSOURCE_INV, "Sinventario", true);
  } else if (KindBetween(kind, 5, 8) || KindIn(kind, {20, 23, 35, 31})) {
    OpenSource(t.FSOURCE_INV, "Sinventario", true);
    OpenSource(t.FSOURCE_CLIE, "Sproveedor", false);
  } else if (KindBetween(kind, 9, 15) || KindIn(kind, {19, 27, 22})) {
    OpenSource(t.FSOURCE_INV, "Sinventario", true);
    sales_masters();
    // A customer-label job with a filter is narrowed to that single code by using it as both ends
    // of the range.
    if (kind == 22 && !OutFiltro.isEmpty() && t.FSOURCE_CLIE.Active()) {
      const nuxtor::Variant code(OutFiltro.toStdString());
      t.FSOURCE_CLIE.SetRange({code}, {code});
    }
  } else if (kind == 18) {
    // For kind 18 the slots change meaning: the product slot holds banks, the customer slot
    // beneficiaries and the authorised-person slot concepts. PositionSources relies on the same
    // arrangement.
    OpenSource(t.FSOURCE_INV, "Sbancos", false);
    OpenSource(t.FSOURCE_CLIE, "Sbeneficiario", false);
    OpenSource(t.FSOURCE_AUTO, "Sconceptos", false);
  } else if (kind == 25) {
    OpenSource(t.FSOURCE_CLIE, "Sproveedor", false);
  } else if (kind == 26) {
    sales_masters();
  }
}

void TPrintJob::DeActiveFileOperation() {
  if (!data_) return;
  TDataModuleTrans& t = data_->DataModuleTrans;
  for (nuxtor::TNUXTORTable* table : {&t.FSOURCE_INV, &t.FSOURCE_CLIE, &t.FSOURCE_VEN, &t.FSOURCE_ZON, &t.FSOURCE_DEP})
    table->Close();
}

// Moves each open master to the record the document header names, so that field components read
// the right one. Tables that were not opened are passed over.
void TPrintJob::PositionSources() {
  if (!data_) return;
  TDataModuleTrans& t = data_->DataModuleTrans;
  const int kind = SourceOpePrint;
  const auto position = [](nuxtor::TNUXTORTable& table, const std::string& key) {
    if (table.Active()) FindProveedorCliente(table, key, {});
  };
  // For optional header codes: an empty one leaves the table where it is instead of searching for
  // an empty key.
  const auto position_if_given = [&](nuxtor::TNUXTORTable& table, const std::string& key) {
    if (!key.empty()) position(table, key);
  };
  if (KindBetween(kind, 5, 8) || KindIn(kind, {20, 23, 35})) {
    position(t.FSOURCE_CLIE, FormatEnc.Responsable);
  } else if (KindBetween(kind, 9, 15) || kind == 19) {
    position(t.FSOURCE_CLIE, FormatEnc.Responsable);
    position_if_given(t.FSOURCE_AUTO, FormatEnc.Total_Autorizado);
    position_if_given(t.FSOURCE_VEN, FormatEnc.Total_VendedorActivo.str());
    position_if_given(t.FSOURCE_ZON, FormatEnc.ZonaVenta);
  } else if (kind == 18) {
    // Follows the slots of kind 18, so Responsable is looked up among the banks and AutorizadoPor
    // among the beneficiaries.
    position(t.FSOURCE_INV, FormatEnc.Responsable);
    position(t.FSOURCE_CLIE, FormatEnc.AutorizadoPor);
  } else if (kind == 27) {
    position_if_given(t.FSOURCE_VEN, FormatEnc.Total_VendedorActivo.str());
    position_if_given(t.FSOURCE_ZON, FormatEnc.ZonaVenta);
  } else if (kind == 31) {
    position(t.FSOURCE_CLIE, CodeSolicitud.toStdString());
  } else if (kind == 22) {
    position_if_given(t.FSOURCE_AUTO, FormatEnc.Total_Autorizado);
  }
  if (FormatEnc.Dep_Source > 0 && t.FSOURCE_DEP.Active())
    FindInTable(t.FSOURCE_DEP, nuxtor::Variant(FormatEnc.Dep_Source));
}

// ---- Passes.

void TPrintJob::InitBandaTallas(int mode) {
  if (!ArrayItems) return;
  for (TDocumentEntry& entry : *ArrayItems) {
    if (!entry.Item) continue;
    if (mode == 0) {
      entry.Item->RecordYaProcesado = false;
      entry.Item->CantOriginal = entry.Item->Cantidad;
    } else {
      entry.Item->Cantidad = entry.Item->CantOriginal;
    }
  }
}

void TPrintJob::QuickReportBeforePrint() {
  // Counters and formula totals start again on each pass; otherwise printing from a preview would
  // add a second run to the first.
  FormatEnc.TotalItems = 0;
  RealTotalItems = 0;
  ListaTotalFormulas.clear();
  IxActRetencion = 1;
  // A worksheet's total is the sum of the lines this pass prints; a reprint
  // keeps the stored one.
  TotalCostoLinea = 0;
  const bool worksheet = FromFileUpdate && SourceOpePrint != 21 && SourceOpePrint != 22;
  if (worksheet && !ReimpresionDeAjustes) FormatEnc.TotalCosto = Currency();
  if (first_pass_done_) {
    // Quantities are restored before they are saved again, so a pass that stopped before its
    // after-print step cannot leave reduced quantities as the new originals.
    if (InsideReporte) InitBandaTallas(1);
    InitBandaTallas(0);
    return;
  }
  first_pass_done_ = true;
  if (FromFileUpdate && data_) {
    TDataModuleTrans& t = data_->DataModuleTrans;
    if (SourceOpePrint == 21) {
      // Label jobs walk the product or customer master itself as their worksheet. Here TableAjuste
      // only borrows the table; the other kinds open a temporary one that the job owns through
      // table_ajuste_.
      TableAjuste = &t.FSOURCE_INV;
    } else if (SourceOpePrint == 22) {
      TableAjuste = &t.FSOURCE_CLIE;
    } else {
      table_ajuste_ = std::make_unique<nuxtor::TNUXTORTable>();
      const TKelvoSettings& s = Settings();
      data_->SistemaFiles.Openfiles(*table_ajuste_, FromFileName.toStdString() + s.EXTDATOS,
                                    s.DATABASEPATH + s.TMPPATH, nullptr, true);
      TableAjuste = table_ajuste_.get();
    }
  }
  PositionSources();
  InitBandaTallas(0);
  // A layout without formula values needs no formula list.
  if (uses_formulas_) LoadVariablesFormulas();
  InsideReporte = true;
}

void TPrintJob::QuickReportAfterPrint(int page_count) {
  TotalPaginas = page_count;
  InitBandaTallas(1);
  ListaTotalFormulas.clear();
  // The next pass walks the worksheet from its first record again.
  if (FromFileUpdate && TableAjuste && SourceOpePrint != 21 && SourceOpePrint != 22) TableAjuste->First();
}

void TPrintJob::QuickReportStartPage() {}

PreparedPages TPrintJob::RunPass(ReportRunner::Mode mode) {
  // Runs the whole report, before and after handlers included. A cancelled pass lowers
  // ContinuarImpresion, and nothing in this class raises it again, so later copies and outputs are
  // skipped too.
  PreparedPages pages = runner_->Run(mode);
  if (pages.Cancelled) ContinuarImpresion = false;
  return pages;
}

void TPrintJob::SendToPrinter(const PreparedPages& pages, int copies) {
  if (!ContinuarImpresion || pages.Cancelled) return;
  // When a sink is set it receives the pages instead of the printer catalogue.
  if (PrintSink) {
    PrintSink(pages, report_printer_, GetDocumentoName(), copies);
    return;
  }
  TPrinterCatalogue& catalogue = Catalogue ? *Catalogue : TPrinterCatalogue::Shared();
  catalogue.PrintPages(pages, report_printer_, GetDocumentoName(), copies);
}

void TPrintJob::ExportAndMail(bool mail) {
  // The copy loop calls this once per copy, but one file and one mail are enough: with NCopias 3
  // the second and third calls return here. The flag is set before exporting, so a failed export
  // is not repeated either.
  if (exported_) return;
  exported_ = true;
  const QString name = GetDocumentoName();
  const QString file = ExportReport(NSalidaDisco, name);
  ExportedFile = file;
  if (mail && ContinuarImpresion && !file.isEmpty()) EnviarCorreo(FolderPath(Settings().REPORTPATH), name, file);
}

void TPrintJob::Preview() {
  const PreparedPages pages = RunPass(ReportRunner::Mode::Preview);
  if (!ContinuarImpresion) return;
  // The preview's "Imprimir" runs inside the preview's own event handling:
  // its error is carried out and raised once the preview is closed.
  QString print_error;
  const bool shown = ShowPreview(pages, QString::fromStdString(NodoLocal->DataFile.NameReport.str()), true,
                                 [this, &print_error] {
                                   try {
                                     AssignPrinterDefault();
                                     // Printing makes a new pass instead of reusing the previewed
                                     // pages. LoadAndPrint leaves report_copies_ at 1 when it
                                     // previews, so one copy is sent.
                                     SendToPrinter(RunPass(ReportRunner::Mode::Print), report_copies_);
                                   } catch (const std::exception& e) {
                                     print_error = QString::fromUtf8(e.what());
                                   }
                                 });
  if (!shown) throw std::runtime_error("La vista preliminar no está disponible");
  if (!print_error.isEmpty()) throw std::runtime_error(print_error.toStdString());
}

void TPrintJob::LoadAndPrint() {
  const TKelvoSettings& s = Settings();
  const QString file_name = QString::fromStdString(NodoLocal->FileName);
  FileStamp stamp;
  const QString path =
      QString::fromStdString(ResolvedPath(s.DATABASEPATH + s.REPORTCONFIGPATH + NodoLocal->FileName, nullptr, &stamp));
  // Held by value, so the header and footer switches changed below affect this job's document and
  // not the cached one.
  LayoutDocument document = LayoutCache::Shared().Get(path, file_name, stamp);
  // Has to come before the document is moved into the runner.
  uses_formulas_ = UsesFormulas(path.toStdString(), stamp, document);
  if (FromReimpresion) FuenteDocumento = QStringLiteral("Reimpresión");
  report_copies_ = 1;
  FormatEnc.TotalItems = 0;
  RealTotalItems = 0;
  document.FirstPageHeader = false;
  document.LastPageFooter = false;
  if (!Measurer) {
    own_measurer_ = std::make_unique<FontTextMeasurer>();
    Measurer = own_measurer_.get();
  }
  runner_ = std::make_unique<ReportRunner>(std::move(document), *Measurer);
  runner_->BeforePrint = [this](ReportRunner&) { QuickReportBeforePrint(); };
  runner_->AfterPrint = [this](ReportRunner& runner) { QuickReportAfterPrint(runner.PageCount()); };
  runner_->OnStartPage = [this](ReportRunner&) { QuickReportStartPage(); };
  runner_->OnProgress = [this](int) {
    if (Pump) Pump();
  };
  // The binder runs last, when the runner already has its handlers, and before the first pass, so
  // the bands are bound in time.
  if (InstalledBinder()) InstalledBinder()(*this, *runner_);

  const RegConfigPrint& config = NodoLocal->DataFile;
  const bool to_disk = config.SalidaADisco || ForzarADisco;
  // A preview request comes before any copy setting. Only the format's own SalidaADisco turns it
  // into an export; ForzarADisco alone still shows the preview.
  if (BeforePreview) {
    // Copies play no part: one preview, or one export without mail.
    if (config.SalidaADisco) ExportAndMail(false);
    else Preview();
  } else if (config.SupportMultiplesCopias) {
    // One pass is made and the printer is asked for the copies, so all of them read the same,
    // unlike in the loop below.
    report_copies_ = config.NCopias;
    AssignPrinterDefault();
    if (to_disk) ExportAndMail(true);
    else SendToPrinter(RunPass(ReportRunner::Mode::Print), report_copies_);
  } else {
    // Each copy is a pass of its own so that its text can differ: with NCopias 3 the first keeps
    // the original FuenteDocumento and the next two say "Copia", while a reprint keeps
    // "Reimpresión". A count of 0 prints nothing and is not an error.
    for (int copy = 0; copy < config.NCopias && ContinuarImpresion; ++copy) {
      AssignPrinterDefault();
      if (to_disk) ExportAndMail(true);
      else SendToPrinter(RunPass(ReportRunner::Mode::Print), 1);
      if (!FromReimpresion) FuenteDocumento = QStringLiteral("Copia");
    }
  }
}

void TPrintJob::DisposeResource() {
  if (disposed_) return;
  // Set before OnDispose is called, so a callback that ends up here again returns at once.
  disposed_ = true;
  table_ajuste_.reset();
  TableAjuste = nullptr;
  if (OnDispose) OnDispose();
}

void TPrintJob::Fail(const QString& message) {
  ErrorPrintMsg = message;
  OkImpresion = false;
}

// Failures do not leave this method as exceptions: the text goes to ErrorPrintMsg and OkImpresion
// becomes false, which callers must check. Resources are released on success and failure alike.
void TPrintJob::Run() {
  if (ran_) return;  // one job per engine
  ran_ = true;
  try {
    LoadAndPrint();
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  DisposeResource();
}

void TPrintJob::RunConfirmed(int copies, const QString& printer) {
  // Confirming with no copies ends the job without printing and without marking it cancelled.
  if (copies <= 0) {
    DisposeResource();
    return;
  }
  SavedNCopias saved(*NodoLocal);
  NodoLocal->DataFile.NCopias = copies;
  // Only the copy count is put back by the guard above; the chosen printer stays in the format
  // entry.
  NodoLocal->DataFile.PrinterName = printer.left(255).toStdString();
  Run();
}

void TPrintJob::CancelConfirmation() {
  ImpresionCancelada = true;
  DisposeResource();
}

void TPrintJob::CancelPrinting() {
  ContinuarImpresion = false;
  // The runner exists only once LoadAndPrint has built it; before that, lowering the flag is all
  // there is to do.
  if (runner_) runner_->Cancel();
}

// ---- Files and mail.

QString TPrintJob::GetDocumentoName() const {
  // The leading :: is needed: without it the name would find this method instead of the free
  // function.
  const QString name = ::GetDocumentoName(SourceOpePrint, FileEtiquetasName, FormatEnc.NumeroDocumento.str());
  // A book without a title or a number still needs a file name.
  return SanitisedFileName(name.isEmpty() ? QStringLiteral("FR") : name);
}

QString TPrintJob::ExportReport(int code, const QString& name) {
  // A forced export is always code 6, the PDF, whatever the format asks for. An empty result means
  // that no file was written, because the code is outside 2 to 8, the pass was cancelled or a code
  // 7 file could not be saved.
  if (ForzarADisco) code = 6;
  if (code < 2 || code > 8) return {};
  const TKelvoSettings& s = Settings();
  const QString file_name = SanitisedFileName(name);
  const QString folder = FolderPath(code == 7 ? s.TMPPATH : s.REPORTPATH);
  const QString path =
      QDir(folder).filePath(file_name + (code == 7 ? QString::fromStdString(s.EXTSAVEREPORT) : ExportExtension(code)));
  const auto fail = [&path] { throw std::runtime_error("No se puede escribir el archivo " + path.toStdString()); };
  if (code == 8) {
    // The lines come from the after-print handlers while the pass runs.
    TDataLineExport& lines = Extension<TDataLineExport>();
    lines.Running = true;
    lines.Open = true;
    lines.Lines.clear();
    // Closes the line collector on each way out, including an exception from the pass, so that
    // handlers of a later pass find Open false.
    struct TClose {
      TDataLineExport& lines;
      ~TClose() { lines.Open = false; }
    } close{lines};
    RunPass(ReportRunner::Mode::Export);
    if (!ContinuarImpresion) return {};
    if (!WriteFileReplacing(path, lines.Lines)) fail();
    return path;
  }
  const PreparedPages pages = RunPass(ReportRunner::Mode::Export);
  // Checked before anything is written, so a cancelled export leaves an earlier file of the same
  // name untouched.
  if (!ContinuarImpresion) return {};
  switch (code) {
    case 2:
      if (!WriteFileReplacing(path, ExportTextGrid(pages))) fail();
      break;
    case 3:
      if (!WriteFileReplacing(path, ExportRtf(pages))) fail();
      break;
    case 4:
      if (!WriteFileReplacing(path, ExportSpreadsheet(pages))) fail();
      break;
    case 5:
      if (!WriteFileReplacing(path, ExportHtml(pages))) fail();
      break;
    case 6: {
      // The painter writes beside the file, which is then replaced.
      QDir().mkpath(folder);
      // The temporary lies in the target's own folder because rename cannot move a file between
      // file systems. The old PDF stays whole until the new one is complete.
      const QString temporary = QDir(folder).filePath(QStringLiteral(".") + file_name + QStringLiteral(".pdf.tmp"));
      if (!PagePainter::WritePdf(pages, temporary)) {
        QFile::remove(temporary);
        fail();
      }
      if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        fail();
      }
      break;
    }
    case 7:
      if (!WriteFileReplacing(path, pages.ToJson())) {
        // Unlike the other codes, a failed save here only warns and returns an empty name, so the
        // job itself is not marked as failed.
        if (Warn) Warn(QStringLiteral("El archivo no puede ser grabado."));
        return {};
      }
      break;
  }
  return path;
}

void TPrintJob::EnviarCorreo(const QString& folder, const QString& name, const QString& file) {
  TDocumentMailer* mailer = TDocumentMailer::Installed();
  // Without an installed mailer the sending counts as failed. A failure always leaves some text in
  // ErrorEmailMsg, the general one when the mailer gives none, and it does not touch OkImpresion:
  // the exported file still stands.
  OkSendingEmail = mailer ? mailer->EnviarCorreo(folder, name, file, EMailListEdit) : false;
  ErrorEmailMsg.clear();
  if (!OkSendingEmail) {
    ErrorEmailMsg = mailer ? mailer->UltimoError() : QString();
    if (ErrorEmailMsg.isEmpty()) ErrorEmailMsg = QStringLiteral("El correo no pudo ser enviado.");
  }
}
