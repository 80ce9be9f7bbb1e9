// The services of the system data module besides opening tables: error
// numbers, the VAT-reduction scale, the warehouse audit, pictures, the
// point-of-sale change log, the account mask and text-message telephones.
#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>

#include "core/data/sistema_files.h"
#include "core/data/table_paths.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

using nuxtor::TNUXTORTable;

// The result starts at the first "#" and runs over blanks, further "#" signs and digits, stopping
// at the first other character. For example, "Fallo #11010 en tabla" gives "Error:#11010". A
// message without "#" comes back whole and without the "Error:" prefix.
std::string TSistemaFiles::GetErrorNumero(bool, const std::string& message) {
  const size_t hash = message.find('#');
  if (hash == std::string::npos) return message;
  size_t end = hash;
  while (end < message.size() && (message[end] == ' ' || message[end] == '#' || (message[end] >= '0' && message[end] <= '9')))
    ++end;
  // Blanks inside the run stay, so "#10 25 x" yields "#10 25"; only those at the end are cut.
  std::string number = message.substr(hash, end - hash);
  while (!number.empty() && number.back() == ' ') number.pop_back();
  return "Error:" + number;
}

std::string TSistemaFiles::RevisarRangoDocumentos(const std::string&, const std::string& message,
                                                  const std::vector<int32_t>&) {
  return message;
}

// ---- VAT-reduction scale -------------------------------------------------------

void TSistemaFiles::LoadListaReduccionIVA(int32_t station, int mode, std::unique_ptr<TListaReduccionIVA>& list) {
  // Mode 1 leaves a null list, for which GetValueDescuentoIVA answers 0. Any other mode loads.
  if (mode == 1) {
    list.reset();
    return;
  }
  // The new list replaces the old one before anything can fail, so each early return below leaves
  // an empty list and not the previous station's steps.
  list = std::make_unique<TListaReduccionIVA>();
  const TKelvoSettings& settings = Settings();
  const std::string folder = settings.DATABASEPATH + settings.DATAPATH;
  const std::string name = "SEscalaDctoIVA" + settings.EXTDATOS;
  // Openfiles treats an absent file as a broken installation and may stop the program. The scale
  // is optional, so its absence has to be caught here first.
  if (!FileExists(WithPathDelimiter(folder) + name)) return;
  TDateTime working_date = 0;
  TryStrToDate(settings.FechaSistema, working_date);
  TNUXTORTable table;
  Openfiles(table, name, folder, nullptr, true);
  if (!table.Active()) return;
  table.SetIndexName("FS_INDEXESTACION");
  // Equal lower and upper bounds keep just this station's rows. The order in which the index
  // delivers them becomes the list order, which decides between overlapping steps in
  // GetValueDescuentoIVA.
  table.SetRange({nuxtor::Variant(station)}, {nuxtor::Variant(station)});
  for (table.First(); !table.Eof(); table.Next()) {
    TNodoReduccionIVA node;
    node.TipoPersona = static_cast<uint8_t>(table.FieldByName("FES_TIPOC")->AsInteger());
    node.BaseInicio = table.FieldByName("FES_DESDE")->AsFloat();
    node.BaseFinal = table.FieldByName("FES_HASTA")->AsFloat();
    node.MontoDcto = table.FieldByName("FES_DESCUENTO")->AsFloat();
    // A null date is stored as 0, the value both the filter below and GetValueDescuentoIVA read as
    // "no limit".
    node.Vencimiento = table.FieldByName("FES_FECHA")->IsNull() ? 0 : table.FieldByName("FES_FECHA")->AsDateTime();
    node.IndexFactory = table.FieldByName("FES_INDEXFACTORY")->AsString();
    node.IndexBMC = table.FieldByName("FES_INDEXBMC")->AsString();
    node.IndexBematech = table.FieldByName("FES_INDEXBEMATECH")->AsString();
    node.IndexVMax = table.FieldByName("FES_INDEXVMAX")->AsString();
    node.IndexEpsonNew = table.FieldByName("FES_INDXEPSONNEW")->AsString();
    // The comparison is strict: a step whose date equals the working date is still loaded.
    if (node.Vencimiento != 0 && node.Vencimiento < working_date) continue;
    list->push_back(std::move(node));
  }
  table.Close();
}

// Walks the whole list without stopping at a match, so when several steps fit, the last one gives
// the result. A selector other than 0 or 1 yields 0, the same answer as when no step fits.
double TSistemaFiles::GetValueDescuentoIVA(bool flag, uint8_t selector, double base, double date) const {
  if (base <= 0 || !ListaReduccionIVA) return 0;
  double result = 0;
  for (const TNodoReduccionIVA& node : *ListaReduccionIVA) {
    // With the flag true, steps of type 1 and 2 pass; with it false, those of type 0 and 2.
    const bool person = node.TipoPersona == 2 || node.TipoPersona == (flag ? 1 : 0);
    if (!person) continue;
    if (!CompareNumber(base, node.BaseInicio, 3) || !CompareNumber(base, node.BaseFinal, 5)) continue;
    // The date test applies only if the step has a limit and the caller gave a date; passing 0 as
    // the date switches it off.
    if (node.Vencimiento != 0 && date != 0 && !(node.Vencimiento > date)) continue;
    if (selector == 0) result = node.BaseFinal;
    if (selector == 1) result = node.MontoDcto;
  }
  return result;
}

// ---- Warehouse audit -------------------------------------------------------------

void TSistemaFiles::InsertAuditoria(const std::string& module, int32_t line, int32_t value, int32_t incident,
                                    int32_t operation) {
  // Positive values are no incident, so callers can pass every value without testing it first.
  if (value > 0) return;
  const TKelvoSettings& settings = Settings();
  const std::string folder = settings.DATABASEPATH + settings.DATAPATH;
  // A caller that opened the table (to write it inside its transaction)
  // keeps it open: closing it there would leave the entry out of the commit.
  const bool opened_here = !FAuditoria.Active();
  if (opened_here) {
    // Checked before Openfiles for the same reason as the VAT scale: a company without the audit
    // table must not run into the missing-file stop.
    if (!FileExists(WithPathDelimiter(folder) + "qzAuditDepositos.Dat")) return;
    Openfiles(FAuditoria, "qzAuditDepositos.Dat", folder, &qzDataBaseI, true);
  }
  if (!FAuditoria.Active()) return;
  try {
    FAuditoria.Insert();
    FAuditoria.FieldByName("FAU_MODULO")->SetAsString(module);
    FAuditoria.FieldByName("FAU_LINEA")->SetAsInteger(line);
    FAuditoria.FieldByName("FAU_VALORDEPOSITO")->SetAsInteger(value);
    FAuditoria.FieldByName("FAU_TIPOINCIDENCIA")->SetAsInteger(incident);
    FAuditoria.FieldByName("FAU_TIPOOPERCION")->SetAsInteger(operation);
    FAuditoria.Post();
  } catch (...) {
    // A table opened here is closed on the error path too; one the caller opened stays open. The
    // error goes on, so the caller learns that the entry was not written.
    if (opened_here) FAuditoria.Close();
    throw;
  }
  if (opened_here) FAuditoria.Close();
}

// ---- Pictures --------------------------------------------------------------------

std::vector<uint8_t> TSistemaFiles::LoadImagen(nuxtor::TField& field) {
  if (field.IsNull()) return {};
  return field.AsBytes();
}

void TSistemaFiles::BlobFixedCostos(TNUXTORTable& table, const std::string& field_name, uint8_t* buffer,
                                    std::size_t size) {
  // Clearing first makes the tail defined when the BLOB is shorter than the buffer: with size 8
  // and 5 stored bytes, the last 3 stay zero. A longer BLOB is cut at size.
  std::memset(buffer, 0, size);
  const std::vector<uint8_t> bytes = table.FieldByName(field_name)->AsBytes();
  std::memcpy(buffer, bytes.data(), std::min(size, bytes.size()));
}

// ---- Point-of-sale change log -----------------------------------------------------

bool TSistemaFiles::OpenDataManager(int mode) {
  // Opens the log directly and not through Openfiles, so a missing or unreadable log only gives
  // false and never reaches the missing-file stop.
  try {
    if (mode == 1) {
      // The flag goes down before the close, so IncludeDataManager stops writing even if Close
      // throws.
      ActivarManager = false;
      FManager.Close();
      return false;
    }
    const TKelvoSettings& settings = Settings();
    const std::string folder = WithPathDelimiter(settings.PATHMANAGER) + "VUZAZU\\";
    const std::string file = folder + std::string(FM_FILEUPDATE) + settings.EXTDATOS;
    if (!FileExists(file)) return false;
    const TTableLocation location = LocateTableFile(file);
    // Closed first so that the database and table names are changed on a closed table, also when
    // the log was already open.
    FManager.Close();
    FManager.SetSessionName("");
    FManager.SetDatabaseName(location.Directory + "/");
    FManager.SetTableName(location.TableName);
    FManager.Open();
    // Set only after Open has succeeded, because IncludeDataManager relies on this flag alone
    // before using the table.
    ActivarManager = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TSistemaFiles::IncludeDataManager(int32_t kind, const std::string& code, const std::string& offer) {
  if (!ActivarManager) return;
  // The stations take the change later; a failure here must never fail the
  // post that recorded it.
  try {
    TDateTime working_date = 0;
    TryStrToDate(Settings().FechaSistema, working_date);
    // These 250 zeros overwrite FM_UPDATEESTACION for new and existing rows alike, so an article
    // changed a second time loses whatever the field held and counts as untaken again.
    const std::string untaken(250, '0');
    FManager.SetIndexName("");
    // An entry already present for the same kind, code and offer is edited again instead of being
    // added a second time.
    if (FManager.FindKey({nuxtor::Variant(kind), nuxtor::Variant(code), nuxtor::Variant(offer)})) {
      FManager.Edit();
      FManager.FieldByName("FM_UPDATE")->SetAsBoolean(false);
    } else {
      FManager.Insert();
      FManager.FieldByName("FM_TIPO")->SetAsInteger(kind);
      FManager.FieldByName("FM_CODE")->SetAsString(code);
      FManager.FieldByName("FM_CODEOFERTA")->SetAsString(offer);
    }
    FManager.FieldByName("FM_UPDATEESTACION")->SetAsString(untaken);
    FManager.FieldByName("FM_ULTFECHA")->SetAsDateTime(working_date);
    FManager.Post();
  } catch (const std::exception&) {
    // Cancel drops the half-made entry so the next call does not find the table in edit state. It
    // can throw as well, hence its own try: an exception leaving this handler would reach the
    // caller's post.
    try {
      if (FManager.Active()) FManager.Cancel();
    } catch (const std::exception&) {
      // Nothing more to undo.
    }
  }
}

// ---- Account mask ----------------------------------------------------------------

std::string TSistemaFiles::GetTheMascara() {
  TKelvoSettings& settings = Settings();
  // CONTABFORMATO serves as the cache. While it is empty, because the file or the company was not
  // found, each call looks again.
  if (!settings.CONTABFORMATO.empty()) return settings.CONTABFORMATO;
  const std::string file = settings.CONTABILIDADPATH + std::string(FC_EMPRESAS) + settings.EXTDATOS;
  if (!FileExists(file)) return settings.CONTABFORMATO;
  const TTableLocation location = LocateTableFile(file);
  DbCONFIG.Close();
  DbCONFIG.SetSessionName("");
  DbCONFIG.SetDatabaseName(location.Directory + "/");
  DbCONFIG.SetTableName(location.TableName);
  DbCONFIG.Open();
  try {
    if (DbCONFIG.FindKey({nuxtor::Variant(settings.CONTABEMPRESAACTIVA)})) {
      std::string mask = DbCONFIG.FieldByName("FORMATO_CUENTA")->AsString();
      const std::string code = DbCONFIG.FieldByName("SEPARADOR")->AsString();
      // The point stays for any code other than "2" to "6".
      char separator = '.';
      if (code == "2") separator = '-';
      if (code == "3") separator = '/';
      if (code == "4") separator = '_';
      if (code == "5") separator = ',';
      if (code == "6") separator = ':';
      // The stored mask is written with points, which are exchanged here: "9.99.999" with code "2"
      // becomes "9-99-999".
      std::replace(mask.begin(), mask.end(), '.', separator);
      settings.CONTABFORMATO = mask;
    }
  } catch (...) {
    DbCONFIG.Close();
    throw;
  }
  DbCONFIG.Close();
  return settings.CONTABFORMATO;
}

// ---- Text-message telephones ------------------------------------------------------

namespace {

// Text made up only of blanks, tabs and line ends gives an empty string, which the callers below
// use as their test for "no value".
std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Splits at LF, drops a CR before it and converts each line from Windows-1252 to UTF-8. A file
// that cannot be opened yields no lines.
std::vector<std::string> ReadLines(const std::string& stored_file) {
  std::vector<std::string> lines;
  std::ifstream in(ResolvePath(stored_file), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Win1252ToUtf8(line));
  }
  return lines;
}

}  // namespace

// Takes the telephones from the record, but their labels and order from the screen layout file. A
// field that the layout does not mention is left out, even when it holds a number.
std::string TSistemaFiles::ConstruirTelefonos(TNUXTORTable& table, const std::string& prefix,
                                              const std::string& index_name) {
  const TKelvoSettings& settings = Settings();
  if (!settings.AllowMensajes) return "";
  const std::string field_stem = "F" + prefix + "_MSGTEXTO";
  bool any = false;
  // Looks at the five possible fields first, so a record without telephones returns before any
  // layout file is read.
  for (int n = 1; n <= 5; ++n) {
    nuxtor::TField* field = table.FindField(field_stem + std::to_string(n));
    if (field != nullptr && !Trimmed(field->AsString()).empty()) any = true;
  }
  if (!any) return "";
  const std::string folder = settings.DATABASEPATH + settings.SYSTEMPATH;
  std::string layout = folder + "SCUSER" + index_name + settings.ActiveUser + settings.EXTSYSTEM;
  // The user's own layout has priority; the FMASTER one serves users who have none.
  if (!FileExists(layout)) layout = folder + "FMASTER" + index_name + settings.EXTSYSTEM;
  const std::vector<std::string> lines = ReadLines(layout);
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t at = lines[i].find(field_stem);
    if (at == std::string::npos) continue;
    // Twelve characters fit a one-letter prefix: with "C" the stem FC_MSGTEXTO has 11 and the
    // twelfth is the field's digit. A longer prefix would push the digit out of this slice.
    const std::string field_name = lines[i].substr(at, 12);
    if (field_name.size() < 12) continue;
    std::string label;
    // The label is whatever follows "=" on the next "9LabelInfo" line below the field, however far
    // down it is. Without such a line it stays empty and the number is still listed.
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].find("9LabelInfo") == std::string::npos) continue;
      const size_t equals = lines[j].find('=');
      label = equals == std::string::npos ? "" : lines[j].substr(equals + 1);
      break;
    }
    nuxtor::TField* field = table.FindField(field_stem + field_name.back());
    if (field == nullptr) continue;
    const std::string value = field->AsString();
    if (Trimmed(value).empty()) continue;
    // A label "Casa" and the value 555 add "Casa@555" and a tab. The label is trimmed, while the
    // value is copied as stored.
    result += Trimmed(label) + "@" + value + "\t";
  }
  return result;
}
