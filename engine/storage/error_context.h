// The context of an engine error: what failed and where. The engine keeps
// the context of the last raised error; every engine error carries a copy.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {

struct TErrorContext {
  uint16_t ErrorNumber = 0;      // engine error code
  int32_t OSErrorNumber = 0;     // engine code of the OS failure behind it, else 0
  int32_t SocketErrorNumber = 0; // socket error number behind it, else 0
  std::string RemoteName;        // database server (address or host), or the server's own name
  std::string UserName;          // server, database or procedure user
  std::string DatabaseName;      // database name or directory
  std::string TableName;         // table name, or backup file name
  std::string FieldName;         // field name or number as text
  std::string IndexName;
  std::string Message;           // free message (filter, import, SQL, trigger, ...)
  std::string ProcedureName;     // server procedure
  std::string EventName;         // scheduled server event
  int32_t Line = 0;              // line in a filter or SQL text
  int32_t Column = 0;            // column in a filter or SQL text
};

}  // namespace nuxtor
