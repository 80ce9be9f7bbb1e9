// A format's print settings as JSON, field by field under the names of
// RegConfigPrint: how shipped formats are kept in the source tree
// ("<Base>.format.json") and how `layouttool pfg` shows a ".PFG" file.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "core/print_formats.h"

// A settings JSON that cannot be read; what() names the field.
class EFormatJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every field by name; Dummy as hex only when it holds a non-zero byte.
QByteArray ConfigPrintToJson(const RegConfigPrint& config);
// Fields missing from the JSON keep their zero value; an unknown name or a
// value of the wrong type raises EFormatJsonError.
RegConfigPrint ConfigPrintFromJson(const QByteArray& json);
