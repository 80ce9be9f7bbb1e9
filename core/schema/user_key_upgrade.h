// The conversion of a company's user keys from the old reversible transform
// to their hashes (core/startup/user_key.h), a step of the schema upgrade.
//
// Every key still in the old form is read once, hashed and written back in
// one engine transaction over the users table: a kill leaves every key as
// it was or every key hashed, and the login accepts either form. The table
// counts as converted when none of its keys is left in the old form, so a
// second run finds nothing and writes nothing.
#pragma once

#include <string>

// How many users of the company in `data_folder` (a file-system path)
// still keep the old form; 0 when it has no users table.
int UserKeysToConvert(const std::string& data_folder);

// Converts them; returns how many. Raises std::runtime_error, with nothing
// written, when the key field is still too narrow for a hash (the
// structure's upgrade comes first); engine errors pass on after the
// transaction is rolled back.
int ConvertUserKeys(const std::string& data_folder);
