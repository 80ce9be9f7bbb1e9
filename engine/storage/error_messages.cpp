/*
 * Turns an engine error code and the context recorded with it into readable text, and answers
 * simple questions about the codes themselves. It all rests on one constant table sorted by code,
 * whose rows hold a constant name, a message pattern and the ordered context fields that fill the
 * pattern. Lookups by code go through FindEntry, and FormatErrorMessage then walks the pattern,
 * taking values from the context through TextField and NumberField. A code without a row gets a
 * fallback answer, not an exception, and no result of one call affects the next.
 */
#include "engine/storage/error_messages.h"

#include <algorithm>

namespace nuxtor {

namespace {

// One row of the table. The placeholders in Message and the fields in Context pair up by position,
// and the compiler does not check this. With too few fields the leftover placeholder is printed as
// it stands, and surplus fields are ignored.
struct TErrorEntry {
  // The search key, written as a plain number in each row. Nothing ties it to the constants in
  // error_codes.h at compile time, so a changed value has to be changed in both places.
  uint16_t Code;
  // Must not be nullptr, because ErrorConstantName builds a string_view from it and that needs a
  // valid C string. Hence the empty literal for codes such as 11299.
  const char* Constant;  // "" when the code has no constant name
  // Here nullptr and "" differ: nullptr selects the unknown-error text, while an empty literal
  // would produce an empty message. The patterns know two placeholders, %s for text and %u for
  // numbers, without widths or a %% escape.
  const char* Message;   // nullptr when the code has no text of its own
  // The order is that of the placeholders, not of the members of TErrorContext. The list owns no
  // elements, it refers to an array that lives as long as the table row it initialises, so a row
  // built locally and returned from a function would be left with a dangling list.
  std::initializer_list<TErrorField> Context;
};

// Sorted by code. Where a raiser records a context field that the text has
// no placeholder for (the server name of 11290, 11293, ...), it is not shown.
// 11303 and 11304 say "database" but print the procedure name.
const TErrorEntry kErrorTable[] = {
    {0, "NUXTOR_NONE", nullptr, {}},
    {8705, "NUXTOR_BOF", "Beginning of table '%s' unexpectedly encountered", {TErrorField::TableName}},
    {8706, "NUXTOR_EOF", "End of table '%s' unexpectedly encountered", {TErrorField::TableName}},
    {8708, "NUXTOR_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", {TErrorField::TableName}},
    {8709, "NUXTOR_NOCURRREC", "No current record in the table '%s'", {TErrorField::TableName}},
    {8710, "NUXTOR_RECNOTFOUND", "Record not found in the table '%s'", {TErrorField::TableName}},
    {8711, "NUXTOR_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely", {TErrorField::TableName}},
    {8961, "NUXTOR_HEADERCORRUPT", "Header information corrupt in the table '%s'", {TErrorField::TableName}},
    {8962, "NUXTOR_FILECORRUPT", "Data record buffers corrupt in the table '%s'", {TErrorField::TableName}},
    {8963, "NUXTOR_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", {TErrorField::TableName}},
    {8965, "NUXTOR_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", {TErrorField::TableName}},
    {9217, "NUXTOR_READERR", "Error reading from the table or backup file '%s'", {TErrorField::TableName}},
    {9218, "NUXTOR_WRITEERR", "Error writing to the table or backup file '%s'", {TErrorField::TableName}},
    {9477, "NUXTOR_RECTOOBIG", "Maximum record size exceeded in the table '%s'", {TErrorField::TableName}},
    {9479, "NUXTOR_TABLEFULL", "The table '%s' is full and cannot contain any more data", {TErrorField::TableName}},
    {9480, "NUXTOR_DATABASEFULL", "The database '%s' is full and cannot contain any more tables", {TErrorField::DatabaseName}},
    {9482, "NUXTOR_INTERNALLIMIT", "Too many filters defined for the table '%s'", {TErrorField::TableName}},
    {9487, "NUXTOR_INDEXLIMIT", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'", {TErrorField::TableName}},
    {9492, "NUXTOR_FLDLIMIT", "Maximum or minimum limits on number of fields exceeded in the table '%s'", {TErrorField::TableName}},
    {9494, "NUXTOR_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", {TErrorField::TableName}},
    {9498, "NUXTOR_BLOBLIMIT", "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", {TErrorField::TableName}},
    {9729, "NUXTOR_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", {TErrorField::IndexName, TErrorField::TableName}},
    {9730, "NUXTOR_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", {TErrorField::FieldName, TErrorField::TableName}},
    {9731, "NUXTOR_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", {TErrorField::FieldName, TErrorField::TableName}},
    {9732, "NUXTOR_REQDERR", "A value must be provided for the field '%s' in the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {9985, "NUXTOR_OUTOFRANGE", "Invalid field number or name '%s' specified for the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {9993, "NUXTOR_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again", {TErrorField::TableName}},
    {9998, "NUXTOR_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table '%s' specified", {TErrorField::TableName}},
    {10000, "NUXTOR_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {10006, "NUXTOR_INVALIDVCHKSTRUCT", "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {10010, "NUXTOR_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'", {TErrorField::TableName}},
    {10015, "NUXTOR_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", {TErrorField::TableName}},
    {10022, "NUXTOR_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", {TErrorField::IndexName, TErrorField::TableName}},
    {10023, "NUXTOR_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", {TErrorField::FieldName, TErrorField::IndexName, TErrorField::TableName}},
    {10026, "NUXTOR_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", {TErrorField::IndexName, TErrorField::TableName}},
    {10027, "NUXTOR_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", {TErrorField::IndexName, TErrorField::TableName}},
    {10029, "NUXTOR_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", {TErrorField::TableName}},
    {10030, "NUXTOR_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table '%s' specified", {TErrorField::TableName}},
    {10031, "NUXTOR_TABLEOPEN", "The table '%s' is already in use", {TErrorField::TableName}},
    {10038, "NUXTOR_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {10050, "NUXTOR_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", {TErrorField::TableName}},
    {10051, "NUXTOR_INVALIDFILTER", "Filter error for the table '%s' - %s at line %u, column %u", {TErrorField::TableName, TErrorField::Message, TErrorField::Line, TErrorField::Column}},
    {10221, "NUXTOR_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", {TErrorField::DatabaseName}},
    {10222, "NUXTOR_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", {TErrorField::DatabaseName}},
    {10223, "NUXTOR_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", {TErrorField::DatabaseName}},
    {10224, "NUXTOR_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database '%s'", {TErrorField::DatabaseName}},
    {10225, "NUXTOR_READLOCK", "Cannot read lock the table '%s'", {TErrorField::TableName}},
    {10226, "NUXTOR_READUNLOCK", "Cannot read unlock the table '%s'", {TErrorField::TableName}},
    {10227, "NUXTOR_WRITELOCK", "Cannot write lock the table '%s'", {TErrorField::TableName}},
    {10228, "NUXTOR_WRITEUNLOCK", "Cannot write unlock the table '%s'", {TErrorField::TableName}},
    {10229, "NUXTOR_TRANSLOCK", "Transaction cannot lock the database '%s'", {TErrorField::DatabaseName}},
    {10230, "NUXTOR_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", {TErrorField::DatabaseName}},
    {10241, "NUXTOR_LOCKED", "Cannot lock the table '%s'", {TErrorField::TableName}},
    {10242, "NUXTOR_UNLOCKFAILED", "Cannot unlock the table or record in the table '%s'", {TErrorField::TableName}},
    {10253, "NUXTOR_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", {TErrorField::TableName}},
    {10258, "NUXTOR_RECLOCKFAILED", "Cannot lock record in the table '%s'", {TErrorField::TableName}},
    {10498, "NUXTOR_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", {TErrorField::TableName}},
    {10753, "NUXTOR_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", {TErrorField::FieldName, TErrorField::TableName}},
    {11010, "NUXTOR_OSENOENT", "Table or backup file '%s' does not exist", {TErrorField::TableName}},
    {11012, "NUXTOR_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", {TErrorField::TableName}},
    {11013, "NUXTOR_OSEACCES", "Access denied to table or backup file '%s'", {TErrorField::TableName}},
    {11014, "NUXTOR_OSEBADF", "Invalid operating system file handle for the table '%s'", {TErrorField::TableName}},
    {11016, "NUXTOR_OSENOMEM", "There is insufficient operating system memory available for the current operation", {}},
    {11023, "NUXTOR_OSENODEV", "Access denied to logical operating system device for the table '%s'", {TErrorField::TableName}},
    {11025, "NUXTOR_OSENOTSAM", "The table or backup file '%s' has been moved", {TErrorField::TableName}},
    {11047, "NUXTOR_OSUNKNOWN", "An unknown operating system error %u occurred with the table or backup file '%s'", {TErrorField::OSErrorNumber, TErrorField::TableName}},
    {11276, "NUXTOR_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", {TErrorField::RemoteName}},
    {11277, "NUXTOR_REMOTEENCRYPTREQ", "The database server at '%s' requires an encrypted connection", {TErrorField::RemoteName}},
    {11279, "NUXTOR_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", {TErrorField::Message, TErrorField::RemoteName}},
    {11280, "NUXTOR_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", {TErrorField::RemoteName}},
    {11281, "NUXTOR_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", {TErrorField::RemoteName}},
    {11282, "NUXTOR_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", {TErrorField::RemoteName}},
    {11283, "NUXTOR_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", {TErrorField::RemoteName}},
    {11284, "NUXTOR_REMOTECALLBACK", nullptr, {}},
    {11285, "NUXTOR_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", {TErrorField::RemoteName}},
    {11286, "NUXTOR_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", {TErrorField::RemoteName}},
    {11287, "NUXTOR_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", {TErrorField::RemoteName}},
    {11288, "NUXTOR_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", {TErrorField::UserName, TErrorField::DatabaseName, TErrorField::RemoteName}},
    {11289, "NUXTOR_REMOTENOTADMIN", "The user '%s' is not authorized to perform administration functions on the database server at '%s'", {TErrorField::UserName, TErrorField::RemoteName}},
    {11290, "NUXTOR_REMOTEINVUSER", "The user name is either invalid or blank", {}},
    {11291, "NUXTOR_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", {TErrorField::UserName, TErrorField::RemoteName}},
    {11292, "NUXTOR_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", {TErrorField::UserName, TErrorField::RemoteName}},
    {11293, "NUXTOR_REMOTEINVDB", "The database name or directory is either invalid or blank", {}},
    {11294, "NUXTOR_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", {TErrorField::DatabaseName, TErrorField::RemoteName}},
    {11295, "NUXTOR_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", {TErrorField::DatabaseName, TErrorField::RemoteName}},
    {11296, "NUXTOR_REMOTEINVDBUSER", "The database user name is either invalid or blank", {}},
    {11297, "NUXTOR_REMOTENODBUSER", "The database user '%s' does not exist for the database '%s' on the database server at '%s'", {TErrorField::UserName, TErrorField::DatabaseName, TErrorField::RemoteName}},
    {11298, "NUXTOR_REMOTEDUPDBUSER", "The database user '%s' already exists for the database '%s' on the database server at '%s'", {TErrorField::UserName, TErrorField::DatabaseName, TErrorField::RemoteName}},
    {11299, "", "The procedure name is either invalid or blank", {}},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", {TErrorField::ProcedureName, TErrorField::RemoteName}},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", {TErrorField::ProcedureName, TErrorField::RemoteName}},
    {11302, "", "The procedure user name is either invalid or blank", {}},
    {11303, "", "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'", {TErrorField::UserName, TErrorField::ProcedureName, TErrorField::RemoteName}},
    {11304, "", "The procedure user '%s' already exists for the database '%s' on the database server at '%s'", {TErrorField::UserName, TErrorField::ProcedureName, TErrorField::RemoteName}},
    {11305, "", "The event name is either invalid or blank", {}},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", {TErrorField::EventName, TErrorField::RemoteName}},
    {11307, "", "The event '%s' already exists on the database server at '%s'", {TErrorField::EventName, TErrorField::RemoteName}},
    {11308, "NUXTOR_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", {TErrorField::RemoteName}},
    {11309, "NUXTOR_IMPORTERROR", "An error occurred during the import into the table '%s' - %s", {TErrorField::TableName, TErrorField::Message}},
    {11310, "NUXTOR_EXPORTERROR", "An error occurred during the export from the table '%s' - %s", {TErrorField::TableName, TErrorField::Message}},
    {11312, "NUXTOR_LOADSTREAMERROR", "An error occurred during the loading of a stream into the table '%s' - %s", {TErrorField::TableName, TErrorField::Message}},
    {11313, "NUXTOR_SAVESTREAMERROR", "An error occurred during the saving of the table '%s' to a stream - %s", {TErrorField::TableName, TErrorField::Message}},
    {11314, "NUXTOR_TRIGGERERROR", "An error occurred during a trigger on the table '%s' - %s", {TErrorField::TableName, TErrorField::Message}},
    {11949, "NUXTOR_SQLPARSE", "SQL parsing error - %s at line %u, column %u", {TErrorField::Message, TErrorField::Line, TErrorField::Column}},
    {11950, "NUXTOR_SQLEXEC", "SQL execution error - %s", {TErrorField::Message}},
    {12035, "NUXTOR_OLDVERSION", "The table '%s' is not the correct version", {TErrorField::TableName}},
    {12036, "NUXTOR_BADSIGNATURE", "The table or backup file '%s' is not valid", {TErrorField::TableName}},
    {12292, "NUXTOR_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", {TErrorField::FieldName, TErrorField::IndexName, TErrorField::TableName}},
    {13060, "NUXTOR_TABLEEXISTS", "The table '%s' already exists", {TErrorField::TableName}},
    {15001, "NUXTOR_COMPRESS", "Error compressing data", {}},
    {15002, "NUXTOR_UNCOMPRESS", "Error uncompressing data", {}},
    {15878, "NUXTOR_CANNOTLOADLDDRV", "The locale support for the table '%s' is not available or installed", {TErrorField::TableName}},
};

// Finds the row for a code by binary search, or gives nullptr when there is none. The rows must
// stay in ascending order, since a misplaced one could be missed and could hide its neighbours as
// well. The pointer leads into the constant table, so it stays valid and the caller must not free
// it.
const TErrorEntry* FindEntry(uint16_t code) {
  const auto end = std::end(kErrorTable);
  // The lambda compares a row with a bare number, so no dummy row has to be built for the search.
  // The result is the first row whose code is not below the one sought.
  const auto found = std::lower_bound(std::begin(kErrorTable), end, code,
                                      [](const TErrorEntry& entry, uint16_t value) { return entry.Code < value; });
  // The search gives a position even when the code is absent, so both tests are needed. For 8707
  // it stops at the row of 8708, which is not equal, and the answer is nullptr. For 16000 it
  // reaches the end, which must not be dereferenced.
  return (found != end && found->Code == code) ? found : nullptr;
}

// Picks the text member that a %s placeholder stands for. The result is a reference into the
// caller's context, not a copy, so it must not outlive that context.
const std::string& TextField(const TErrorContext& context, TErrorField field) {
  // Static so that the default case can return a reference that remains valid after the call.
  static const std::string kEmpty;
  switch (field) {
    case TErrorField::RemoteName: return context.RemoteName;
    case TErrorField::UserName: return context.UserName;
    case TErrorField::DatabaseName: return context.DatabaseName;
    case TErrorField::TableName: return context.TableName;
    case TErrorField::FieldName: return context.FieldName;
    case TErrorField::IndexName: return context.IndexName;
    case TErrorField::Message: return context.Message;
    case TErrorField::ProcedureName: return context.ProcedureName;
    case TErrorField::EventName: return context.EventName;
    // The numeric fields Line, Column and OSErrorNumber end up here, so a row that pairs one of
    // them with %s prints nothing in its place. A new text field needs its own case above, and
    // because of this default the compiler may not point out that it is absent.
    default: return kEmpty;
  }
}

// "%u" prints the value as the unsigned 32-bit number it is stored as.
uint32_t NumberField(const TErrorContext& context, TErrorField field) {
  // The counterpart of TextField for %u. The members are signed, so a negative value wraps: a Line
  // of -1 is printed as 4294967295.
  switch (field) {
    case TErrorField::Line: return static_cast<uint32_t>(context.Line);
    case TErrorField::Column: return static_cast<uint32_t>(context.Column);
    case TErrorField::OSErrorNumber: return static_cast<uint32_t>(context.OSErrorNumber);
    // A text field paired with %u by mistake gives 0 rather than an error.
    default: return 0;
  }
}

}  // namespace

// Builds the message in one pass over the pattern, copying plain characters and replacing
// placeholders in turn. For 9729 with IndexName "ByName" and TableName "orders" the result is:
// Duplicate key found in the index 'ByName' of the table 'orders'. A context field left empty
// simply leaves an empty pair of quotes.
std::string FormatErrorMessage(uint16_t code, const TErrorContext& context) {
  const TErrorEntry* entry = FindEntry(code);
  // Two cases share this answer: a code without a row, such as 8707, and a row without a text,
  // such as 0 or 11284. It is returned directly and does not pass the length limit below.
  if (entry == nullptr || entry->Message == nullptr) return std::string(kUnknownErrorText);
  std::string result;
  // Advances once for each placeholder replaced, which is what pairs the n-th placeholder with the
  // n-th field.
  auto next_field = entry->Context.begin();
  for (const char* p = entry->Message; *p != '\0'; ++p) {
    // Looking at p[1] stays in bounds even for a % at the very end, because the terminating zero
    // is then read and matches neither letter. The last test keeps next_field from being
    // dereferenced past the list.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && next_field != entry->Context.end()) {
      // The inserted value is appended to the result and not scanned again, so a table name that
      // itself contains %s appears unchanged and uses up no field.
      if (p[1] == 's')
        result += TextField(context, *next_field);
      else
        result += std::to_string(NumberField(context, *next_field));
      ++next_field;
      // Skips the letter of the placeholder, and the loop's own step then moves past it. Without
      // this the s or u would be printed after the value.
      ++p;
    } else {
      // Also takes a % that starts no known placeholder, and any placeholder met after the fields
      // have run out.
      result += *p;
    }
    // Stop early: a table name can be arbitrarily long.
    if (result.size() >= kMaxErrorStringLength) break;
  }
  // The check in the loop runs after a whole value has been added, so one long name can carry the
  // result past the limit. This cut brings it back to exactly kMaxErrorStringLength bytes, and a
  // result that just reaches the limit is left alone.
  if (result.size() > kMaxErrorStringLength) result.resize(kMaxErrorStringLength);
  return result;
}

// Gives the constant's name as a view of a string literal, so it needs no copy and stays valid for
// the whole run.
std::string_view ErrorConstantName(uint16_t code) {
  const TErrorEntry* entry = FindEntry(code);
  // An unknown code and a known code without a name, such as 11299, both give an empty view. A
  // caller that must tell them apart has to ask IsKnownErrorCode.
  return entry == nullptr ? std::string_view() : std::string_view(entry->Constant);
}

// Known means that the table has a row, not that there is something to show. It is true for 0,
// which is no error, and for 11284, which has no text.
bool IsKnownErrorCode(uint16_t code) { return FindEntry(code) != nullptr; }

// Lists the codes in table order, which is ascending, in a new vector that belongs to the caller.
// The first element is 0, so a caller that wants failures alone has to skip it.
std::vector<uint16_t> KnownErrorCodes() {
  std::vector<uint16_t> codes;
  // Takes each row as it is, so 11308 appears once although two constants carry that value, and
  // codes without a name or text are listed too.
  for (const TErrorEntry& entry : kErrorTable) codes.push_back(entry.Code);
  return codes;
}

}  // namespace nuxtor
