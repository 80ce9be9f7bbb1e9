/*
 * Checks the texts and constant names that belong to numeric codes. FormatErrorMessage picks a
 * text by error code and fills its placeholders from a TErrorContext, and the tests go from chosen
 * samples to the whole list of known codes and the length limit. The last two tests cover the
 * translation of error and request codes into constant names, where an empty string means that the
 * code has none.
 */
#include "engine/storage/error_messages.h"

#include <gtest/gtest.h>

#include "engine/storage/data_engine.h"
#include "engine/storage/request_names.h"

namespace nuxtor {
namespace {

// The names all differ, so a placeholder filled from the wrong field prints a visibly wrong word.
TErrorContext FullContext() {
  TErrorContext context;
  context.RemoteName = "srv";
  context.UserName = "ana";
  context.DatabaseName = "conta";
  context.TableName = "customer";
  context.FieldName = "rif";
  context.IndexName = "byname";
  context.Message = "bad token";
  context.ProcedureName = "cierre";
  context.EventName = "nightly";
  context.Line = 3;
  context.Column = 14;
  context.OSErrorNumber = 11047;
  return context;
}

// Texts as the engine must print them, written out independently of the table.
TEST(ErrorMessages, RepresentativeTextsFilledFromContext) {
  // The order of the placeholders depends on the code: 9729 takes the index and then the table,
  // while 10023 takes the field, the index and the table. Some texts, such as 11016, take nothing
  // from the context.
  struct Case {
    uint16_t code;
    const char* expected;
  } cases[] = {
      {8705, "Beginning of table 'customer' unexpectedly encountered"},
      {9480, "The database 'conta' is full and cannot contain any more tables"},
      {9729, "Duplicate key found in the index 'byname' of the table 'customer'"},
      {9732, "A value must be provided for the field 'rif' in the table 'customer'"},
      {10023, "Invalid field number 'rif' specified in the index 'byname' for the table 'customer'"},
      {10031, "The table 'customer' is already in use"},
      {10051, "Filter error for the table 'customer' - bad token at line 3, column 14"},
      {10229, "Transaction cannot lock the database 'conta'"},
      {11016, "There is insufficient operating system memory available for the current operation"},
      {11047, "An unknown operating system error 11047 occurred with the table or backup file 'customer'"},
      {11279, "An unknown error ('bad token') occurred with the connection to the database server at 'srv', "
              "please check the server log"},
      {11288, "The user 'ana' is not authorized to perform this operation with the database 'conta' on the "
              "database server at 'srv'"},
      {11290, "The user name is either invalid or blank"},
      {11297, "The database user 'ana' does not exist for the database 'conta' on the database server at 'srv'"},
      {11303, "The procedure user 'ana' does not exist for the database 'cierre' on the database server at 'srv'"},
      {11306, "The event 'nightly' does not exist on the database server at 'srv'"},
      {11312, "An error occurred during the loading of a stream into the table 'customer' - bad token"},
      {11949, "SQL parsing error - bad token at line 3, column 14"},
      {11950, "SQL execution error - bad token"},
      {12292, "Invalid field 'rif' specified for the index 'byname' in the table 'customer'"},
      {15001, "Error compressing data"},
      {15002, "Error uncompressing data"},
      {15878, "The locale support for the table 'customer' is not available or installed"},
  };
  const TErrorContext context = FullContext();
  for (const Case& c : cases) EXPECT_EQ(FormatErrorMessage(c.code, context), c.expected) << c.code;
}

TEST(ErrorMessages, EveryTextTakesAllItsPlaceholders) {
  const TErrorContext context = FullContext();
  const std::vector<uint16_t> codes = KnownErrorCodes();
  // A code added to or removed from the table must change this count too.
  EXPECT_EQ(codes.size(), 112u);
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) {
      // The comparison is strict, so a code listed twice fails as well as one out of order.
      EXPECT_LT(codes[i - 1], codes[i]) << "table must stay sorted";
    }
    const std::string text = FormatErrorMessage(codes[i], context);
    // No value in the context contains a percent sign, so one found in the text can only come from
    // the text itself, as a placeholder left unfilled.
    EXPECT_EQ(text.find('%'), std::string::npos) << codes[i] << ": " << text;
    EXPECT_FALSE(text.empty());
  }
}

TEST(ErrorMessages, CodesWithoutTextAndUnknownCodes) {
  const TErrorContext context = FullContext();
  // 0 and 11284 do have constant names, as a later test shows, but no text, so they get the same
  // fallback as codes that are not known at all.
  for (uint16_t code : {0, 11284, 1, 8704, 11311, 65535})
    EXPECT_EQ(FormatErrorMessage(code, context), "An unknown error occurred") << code;
}

TEST(ErrorMessages, LongTextsAreCutAt254Characters) {
  TErrorContext context;
  context.TableName = std::string(300, 'x');
  const std::string text = FormatErrorMessage(8708, context);
  // The limit applies to the finished text, not to the name: the 91 characters before the name
  // leave room for 163 of its 300, and the closing quote is lost.
  ASSERT_EQ(text.size(), 254u);
  const std::string prefix =
      "Record has been changed or deleted by another user, session, or table cursor in the table '";
  EXPECT_EQ(text, prefix + std::string(254 - prefix.size(), 'x'));

  context.TableName = std::string(254 - prefix.size() - 1, 'y');  // exactly 254 with the closing quote
  // 91 characters of prefix, 162 of name and the quote make 254, so nothing may be cut; a limit
  // one too low would drop the quote.
  EXPECT_EQ(FormatErrorMessage(8708, context).size(), 254u);
  EXPECT_EQ(FormatErrorMessage(8708, context).back(), '\'');
}

TEST(ErrorMessages, ConstantNames) {
  struct Case {
    uint16_t code;
    const char* name;
  } cases[] = {{0, "NUXTOR_NONE"},           {8708, "NUXTOR_KEYORRECDELETED"}, {9729, "NUXTOR_KEYVIOL"},
               {11284, "NUXTOR_REMOTECALLBACK"}, {11298, "NUXTOR_REMOTEDUPDBUSER"}, {11300, ""},
               {11307, ""},                       {11308, "NUXTOR_REMOTEINVREQUEST"}, {15878, "NUXTOR_CANNOTLOADLDDRV"},
               {1, ""},                           {12037, ""}};
  // 11300 and 11307 lie between named codes and still give an empty name, so gaps in the numbering
  // must not borrow a neighbour's name.
  for (const Case& c : cases) EXPECT_EQ(TDataEngine::TranslateErrorConstant(c.code), c.name) << c.code;
}

TEST(RequestNames, KnownAndUnknownCodes) {
  struct Case {
    uint16_t code;
    const char* name;
  } cases[] = {{0, "REQUEST_CONNECTPARAMS"},      {1, "REQUEST_PING"},
               {2, ""},                           {40, "REQUEST_SESSIONPARAMS"},
               {451, "REQUEST_TABLESIZE"},        {490, "REQUEST_REPAIRTABLE"},
               {780, "REQUEST_CALLBACKRESPONSE"}, {840, ""},
               {1181, "REQUEST_GETADMINTHREADCACHESIZE"}, {1251, "REQUEST_PROCEDURE"},
               {1360, "REQUEST_DELETERECORDBLOCK"}, {1361, ""},
               {65535, ""}};
  for (const Case& c : cases) EXPECT_EQ(TDataEngine::TranslateRequestConstant(c.code), c.name) << c.code;

  int named = 0;
  // The counter is wider than the codes because a uint16_t would wrap from 65535 to 0 and the loop
  // would never end.
  for (uint32_t code = 0; code <= 65535; ++code)
    if (!RequestConstantName(static_cast<uint16_t>(code)).empty()) ++named;
  // The total catches names added or lost outside the samples above.
  EXPECT_EQ(named, 153);
}

}  // namespace
}  // namespace nuxtor
