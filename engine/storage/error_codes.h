// Engine error codes. The high byte groups a code by kind (0x22 navigation,
// 0x23 corruption, 0x24 input/output, 0x25 limits, 0x26 integrity, 0x27
// invalid request and locking, 0x29 rights, 0x2A BLOB field, 0x2B operating
// system, 0x2C remote and server, 0x2E SQL, 0x2F version and signature, 0x30
// index field, 0x33 table exists, 0x3A compression, 0x3E locale); the low
// byte numbers the case within the kind. 0 means no error.
#pragma once

#include <cstdint>

namespace nuxtor {

// Zero has a row in the message table with a constant name but no text. IsKnownErrorCode therefore
// accepts it, while FormatErrorMessage answers it with the unknown-error text.
inline constexpr uint16_t NUXTOR_NONE = 0;
// 8705 is 0x2201: kind 0x22 (34 * 256 = 8704) plus case 1. A new code also needs its own row in
// kErrorTable, at its place in numeric order, or it has neither name nor text.
inline constexpr uint16_t NUXTOR_BOF = 8705;
inline constexpr uint16_t NUXTOR_EOF = 8706;
inline constexpr uint16_t NUXTOR_KEYORRECDELETED = 8708;
inline constexpr uint16_t NUXTOR_NOCURRREC = 8709;
inline constexpr uint16_t NUXTOR_RECNOTFOUND = 8710;
inline constexpr uint16_t NUXTOR_ENDOFBLOB = 8711;
inline constexpr uint16_t NUXTOR_HEADERCORRUPT = 8961;
inline constexpr uint16_t NUXTOR_FILECORRUPT = 8962;
// The message for this code speaks of BLOB block buffers, not memos.
inline constexpr uint16_t NUXTOR_MEMOCORRUPT = 8963;
inline constexpr uint16_t NUXTOR_INDEXCORRUPT = 8965;
// TEngineFile::Read uses this one code for a file that is not open, an OS failure and an unwanted
// short read, so the code alone does not tell them apart.
inline constexpr uint16_t NUXTOR_READERR = 9217;
inline constexpr uint16_t NUXTOR_WRITEERR = 9218;
inline constexpr uint16_t NUXTOR_RECTOOBIG = 9477;
inline constexpr uint16_t NUXTOR_TABLEFULL = 9479;
inline constexpr uint16_t NUXTOR_DATABASEFULL = 9480;
// The name is general, but the message reports too many filters on a table.
inline constexpr uint16_t NUXTOR_INTERNALLIMIT = 9482;
inline constexpr uint16_t NUXTOR_INDEXLIMIT = 9487;
inline constexpr uint16_t NUXTOR_FLDLIMIT = 9492;
inline constexpr uint16_t NUXTOR_OPENBLOBLIMIT = 9494;
inline constexpr uint16_t NUXTOR_BLOBLIMIT = 9498;
inline constexpr uint16_t NUXTOR_KEYVIOL = 9729;
inline constexpr uint16_t NUXTOR_MINVALERR = 9730;
inline constexpr uint16_t NUXTOR_MAXVALERR = 9731;
inline constexpr uint16_t NUXTOR_REQDERR = 9732;
// The offending field is reported through FieldName, which holds a name or a number written as
// text.
inline constexpr uint16_t NUXTOR_OUTOFRANGE = 9985;
inline constexpr uint16_t NUXTOR_PRIMARYKEYREDEFINE = 9993;
inline constexpr uint16_t NUXTOR_INVALIDBLOBOFFSET = 9998;
inline constexpr uint16_t NUXTOR_INVALIDFLDTYPE = 10000;
inline constexpr uint16_t NUXTOR_INVALIDVCHKSTRUCT = 10006;
inline constexpr uint16_t NUXTOR_INDEXNAMEREQUIRED = 10010;
inline constexpr uint16_t NUXTOR_INVALIDPASSWORD = 10015;
inline constexpr uint16_t NUXTOR_INVALIDINDEXNAME = 10022;
inline constexpr uint16_t NUXTOR_INVALIDIDXDESC = 10023;
inline constexpr uint16_t NUXTOR_INVALIDKEY = 10026;
inline constexpr uint16_t NUXTOR_INDEXEXISTS = 10027;
inline constexpr uint16_t NUXTOR_INVALIDBLOBLEN = 10029;
inline constexpr uint16_t NUXTOR_INVALIDBLOBHANDLE = 10030;
inline constexpr uint16_t NUXTOR_TABLEOPEN = 10031;
inline constexpr uint16_t NUXTOR_INVALIDFIELDNAME = 10038;
inline constexpr uint16_t NUXTOR_NOSUCHFILTER = 10050;
inline constexpr uint16_t NUXTOR_INVALIDFILTER = 10051;
// The codes 10221 to 10224 concern a database's lock file and print DatabaseName. 10225 to 10228
// concern a table and print TableName, and the transaction pair 10229 and 10230 goes back to
// DatabaseName.
inline constexpr uint16_t NUXTOR_LOCKREADLOCK = 10221;
inline constexpr uint16_t NUXTOR_LOCKREADUNLOCK = 10222;
inline constexpr uint16_t NUXTOR_LOCKWRITELOCK = 10223;
inline constexpr uint16_t NUXTOR_LOCKWRITEUNLOCK = 10224;
inline constexpr uint16_t NUXTOR_READLOCK = 10225;
inline constexpr uint16_t NUXTOR_READUNLOCK = 10226;
inline constexpr uint16_t NUXTOR_WRITELOCK = 10227;
inline constexpr uint16_t NUXTOR_WRITEUNLOCK = 10228;
inline constexpr uint16_t NUXTOR_TRANSLOCK = 10229;
inline constexpr uint16_t NUXTOR_TRANSUNLOCK = 10230;
// 10241 is 0x2801, so this code and the next three have the high byte 0x28 and fall outside a test
// for kind 0x27.
inline constexpr uint16_t NUXTOR_LOCKED = 10241;
inline constexpr uint16_t NUXTOR_UNLOCKFAILED = 10242;
inline constexpr uint16_t NUXTOR_NEEDEXCLACCESS = 10253;
inline constexpr uint16_t NUXTOR_RECLOCKFAILED = 10258;
inline constexpr uint16_t NUXTOR_NOTSUFFTABLERIGHTS = 10498;
inline constexpr uint16_t NUXTOR_NOTABLOB = 10753;
inline constexpr uint16_t NUXTOR_OSENOENT = 11010;
inline constexpr uint16_t NUXTOR_OSEMFILE = 11012;
// OpenFile also raises this for a clash over exclusive use, so it does not prove that file
// permissions are the cause.
inline constexpr uint16_t NUXTOR_OSEACCES = 11013;
inline constexpr uint16_t NUXTOR_OSEBADF = 11014;
inline constexpr uint16_t NUXTOR_OSENOMEM = 11016;
inline constexpr uint16_t NUXTOR_OSENODEV = 11023;
inline constexpr uint16_t NUXTOR_OSENOTSAM = 11025;
// The message prints OSErrorNumber next to the table name, so a raiser has to fill that field or
// the text shows error 0.
inline constexpr uint16_t NUXTOR_OSUNKNOWN = 11047;
inline constexpr uint16_t NUXTOR_REMOTECOMMLOST = 11276;
inline constexpr uint16_t NUXTOR_REMOTEENCRYPTREQ = 11277;
inline constexpr uint16_t NUXTOR_REMOTEUNKNOWN = 11279;
inline constexpr uint16_t NUXTOR_REMOTECONNECT = 11280;
inline constexpr uint16_t NUXTOR_REMOTENOLOGIN = 11281;
inline constexpr uint16_t NUXTOR_REMOTEMAXCONNECT = 11282;
inline constexpr uint16_t NUXTOR_REMOTEADDRESSBLOCK = 11283;
// The table gives this code a name but no message, so formatting it yields the unknown-error text.
inline constexpr uint16_t NUXTOR_REMOTECALLBACK = 11284;
inline constexpr uint16_t NUXTOR_REMOTECALLBACKERR = 11285;
inline constexpr uint16_t NUXTOR_REMOTEVERSION = 11286;
inline constexpr uint16_t NUXTOR_REMOTEINVLOGIN = 11287;
inline constexpr uint16_t NUXTOR_REMOTENOTAUTH = 11288;
inline constexpr uint16_t NUXTOR_REMOTENOTADMIN = 11289;
inline constexpr uint16_t NUXTOR_REMOTEINVUSER = 11290;
inline constexpr uint16_t NUXTOR_REMOTENOUSER = 11291;
inline constexpr uint16_t NUXTOR_REMOTEDUPUSER = 11292;
inline constexpr uint16_t NUXTOR_REMOTEINVDB = 11293;
inline constexpr uint16_t NUXTOR_REMOTENODB = 11294;
inline constexpr uint16_t NUXTOR_REMOTEDUPDB = 11295;
inline constexpr uint16_t NUXTOR_REMOTEINVDBUSER = 11296;
inline constexpr uint16_t NUXTOR_REMOTENODBUSER = 11297;
inline constexpr uint16_t NUXTOR_REMOTEDUPDBUSER = 11298;
// NUXTOR_UNSUPPORTED below has this same value. The two cannot be told apart once raised, and
// cannot both be case labels in one switch.
inline constexpr uint16_t NUXTOR_REMOTEINVREQUEST = 11308;
// This code and the next four share the high byte 0x2C with the server codes, although their texts
// name a table and end with the free Message.
inline constexpr uint16_t NUXTOR_IMPORTERROR = 11309;
inline constexpr uint16_t NUXTOR_EXPORTERROR = 11310;
inline constexpr uint16_t NUXTOR_LOADSTREAMERROR = 11312;
inline constexpr uint16_t NUXTOR_SAVESTREAMERROR = 11313;
inline constexpr uint16_t NUXTOR_TRIGGERERROR = 11314;
// The text needs Message, Line and Column, whereas the execution error after it prints Message
// alone.
inline constexpr uint16_t NUXTOR_SQLPARSE = 11949;
inline constexpr uint16_t NUXTOR_SQLEXEC = 11950;
inline constexpr uint16_t NUXTOR_OLDVERSION = 12035;
inline constexpr uint16_t NUXTOR_BADSIGNATURE = 12036;
// The message reports an invalid field for an index and needs FieldName, IndexName and TableName.
inline constexpr uint16_t NUXTOR_SEARCHCOLREQD = 12292;
inline constexpr uint16_t NUXTOR_TABLEEXISTS = 13060;
inline constexpr uint16_t NUXTOR_COMPRESS = 15001;
inline constexpr uint16_t NUXTOR_UNCOMPRESS = 15002;
inline constexpr uint16_t NUXTOR_CANNOTLOADLDDRV = 15878;

// Server administration codes for procedures and events. They have no
// translatable constant name (TranslateErrorConstant gives empty text).
inline constexpr uint16_t NUXTOR_REMOTEINVPROC = 11299;
// These values lie between 11298 and 11308, so their rows stand in the middle of the message
// table, not at its end as the order here may suggest.
inline constexpr uint16_t NUXTOR_REMOTENOPROC = 11300;
inline constexpr uint16_t NUXTOR_REMOTEDUPPROC = 11301;
inline constexpr uint16_t NUXTOR_REMOTEINVPROCUSER = 11302;
inline constexpr uint16_t NUXTOR_REMOTENOPROCUSER = 11303;
inline constexpr uint16_t NUXTOR_REMOTEDUPPROCUSER = 11304;
// The text for a bad event name is fixed. The two event codes after it print EventName and
// RemoteName.
inline constexpr uint16_t NUXTOR_REMOTEINVEVENT = 11305;
inline constexpr uint16_t NUXTOR_REMOTENOEVENT = 11306;
inline constexpr uint16_t NUXTOR_REMOTEDUPEVENT = 11307;

// Raised for a request whose serving subsystem is not available in this
// build (no expression engine, no remote client or server installed).
inline constexpr uint16_t NUXTOR_UNSUPPORTED = NUXTOR_REMOTEINVREQUEST;

}  // namespace nuxtor
