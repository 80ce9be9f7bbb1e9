/*
 * Writes a parsed query as indented text, one property per line, for reading. Dumper::Query prints
 * the parts in a fixed order through its private helpers, which append to one shared stream, and
 * then calls itself one level deeper for merged queries and sub-queries. Most parts that were not
 * given are left out, so a missing line means an empty, unset or default property.
 * DumpQueryStatement adds the parameter count after the dump of its query.
 */
#include "engine/sql/query_dump.h"

#include <sstream>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"

namespace nuxtor {

namespace {

const char* JoinName(TJoinType type) {
  switch (type) {
    case jtInner: return "INNER";
    case jtLeftOuter: return "LEFT OUTER";
    case jtRightOuter: return "RIGHT OUTER";
    case jtFullOuter: return "FULL OUTER";
    default: return "NONE";
  }
}

const char* CalculationName(TResultCalculation calculation) {
  // Indexed by the value of the enumeration, so the order here must match TResultCalculation and a
  // new calculation needs its name at the same position. The check against rcList keeps values
  // past the last name from reading outside the table.
  static const char* const kNames[] = {"", "SUM", "RUNSUM", "MIN", "MAX", "AVG", "STDDEV", "STDDEVSUM", "COUNT", "LIST"};
  return calculation <= rcList ? kNames[calculation] : "";
}

// Control characters are written as #n, as the language writes them.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // The cast matters where char is signed: bytes from 128 up would be negative there and pass
    // for control characters. A tab is written as #9.
    if (static_cast<unsigned char>(c) < 32)
      quoted += "#" + std::to_string(static_cast<unsigned char>(c));
    else
      quoted += c;
  }
  return quoted + "\"";
}

std::string Text(const TExpToken* token) { return BuildExpressionLiteral(token); }

class Dumper {
 public:
  explicit Dumper(std::ostringstream& out) : out_(out) {}

  void Query(const TDataQuery& query, int depth) {
    // Each level indents by two spaces and its properties by two more: at depth 1 the query line
    // starts after 2 spaces, its properties after 4 and list entries after 6.
    const std::string pad(static_cast<size_t>(depth) * 2, ' ');
    const std::string item = pad + "  ";
    out_ << pad << "query: " << InternalStatementTypeToString(query.FQueryType) << "\n";
    out_ << item << "text: " << query.FStatementText << "\n";
    if (query.FMergeType != mtNone) out_ << item << "merge: " << MergeTypeName(query.FMergeType) << "\n";
    // These lines tell a nested query's role, since merged queries and sub-queries are otherwise
    // printed alike and at the same depth.
    if (query.FSubSelectType == stInsertSelect) out_ << item << "sub-select: INSERT\n";
    if (query.FSubSelectType == stSubSelect) out_ << item << "sub-select: IN\n";
    Flags(query, item);
    if (!query.FResultTableName.empty()) out_ << item << "table: " << query.FResultTableName << "\n";
    if (!query.FNewResultTableName.empty()) out_ << item << "new table: " << query.FNewResultTableName << "\n";
    if (!query.FResultIndexName.empty()) out_ << item << "index name: " << query.FResultIndexName << "\n";
    if (!query.FResultFile.empty()) out_ << item << "file: " << query.FResultFile << "\n";
    Tables(query, item);
    if (!query.FJoinExpressions.empty()) {
      out_ << item << "joins:\n";
      // The target table of each join is read without a check, so the joins must already be bound
      // to their tables.
      for (const auto& join : query.FJoinExpressions)
        out_ << item << "  " << JoinName(join->FJoinType) << " " << join->FTargetTable->FAliasName << " ON "
             << Text(join->FJoinTokens.get()) << "\n";
    }
    if (query.FWhereExpressionTokens) out_ << item << "where: " << Text(query.FWhereExpressionTokens.get()) << "\n";
    Columns(query, item);
    if (!query.FGroupByFields.empty()) {
      out_ << item << "group by:\n";
      for (const auto& field : query.FGroupByFields) {
        out_ << item << "  " << field->FExpressionLiteral;
        Position(field->FAliasName, field->FFieldName, field->FFieldNum);
        out_ << "\n";
      }
    }
    if (query.FHavingExpressionTokens)
      out_ << item << "having: " << Text(query.FHavingExpressionTokens.get()) << "\n";
    if (!query.FOrderByFields.empty()) {
      // "(implied)" marks an order that comes from FAutoOrderedResult, so it can be told from one
      // written in the statement.
      out_ << item << "order by" << (query.FAutoOrderedResult ? " (implied)" : "")
           << (query.FOrderByCaseInsensitive ? " NOCASE" : "") << ":\n";
      for (const auto& field : query.FOrderByFields) {
        out_ << item << "  " << field->FExpressionLiteral << (field->FDescending ? " DESC" : "");
        Position(field->FAliasName, field->FFieldName, field->FFieldNum);
        out_ << "\n";
      }
    }
    Updates(query, item);
    CreateFields(query, item);
    Indexes(query, item);
    Options(query, item);
    // Merged queries come before sub-queries, each with its own merged queries and sub-queries
    // below it. The recursion ends at queries that have neither, so the queries must form a tree.
    for (const auto& merged : query.FMergeQueries) Query(*merged, depth + 1);
    for (const auto& sub : query.FSubQueries) Query(*sub, depth + 1);
  }

 private:
  void Flags(const TDataQuery& query, const std::string& item) {
    // Collected first, because the heading is written only when at least one flag is set. The
    // vector holds pointers to string literals, which live as long as the program.
    std::vector<const char*> flags;
    if (query.FUsingParentheses) flags.push_back("parentheses");
    if (query.FIdentityOnly) flags.push_back("identity-only");
    if (query.FDistinctResult) flags.push_back("distinct");
    if (query.FSelectAllColumns) flags.push_back("select-all");
    if (query.FJoinedResult) flags.push_back("joined");
    if (query.FGroupedResult) flags.push_back("grouped");
    if (query.FHasExpressions) flags.push_back("expressions");
    if (query.FHasAggregateCalcs) flags.push_back("aggregates");
    if (query.FWantLiveResult) flags.push_back("live-wanted");
    if (query.FUniqueIndex) flags.push_back("unique-index");
    if (query.FNoCaseIndex) flags.push_back("nocase-index");
    if (query.FOnlyIfExists) flags.push_back("if-exists");
    if (query.FOnlyIfNotExists) flags.push_back("if-not-exists");
    if (flags.empty()) return;
    out_ << item << "flags:";
    for (const char* flag : flags) out_ << " " << flag;
    out_ << "\n";
  }

  void Tables(const TDataQuery& query, const std::string& item) {
    if (query.FSourceTables.empty()) return;
    out_ << item << "tables:\n";
    for (const auto& table : query.FSourceTables) {
      out_ << item << "  " << table->FOutputOrder << ": " << table->FTableName << " AS " << table->FAliasName
           << " in " << table->FDirectoryName << " at " << table->FLine << ":" << table->FColumn
           << (table->FExclusive ? " EXCLUSIVE" : "") << "\n";
    }
  }

  // Finishes a GROUP BY or ORDER BY entry. An entry with a field name prints it, with the alias if
  // there is one, as in " -> field c.Name"; without a name the number stands for it, as in " ->
  // position 2". The caller ends the line.
  void Position(const std::string& alias, const std::string& field, uint16_t number) {
    if (!field.empty())
      out_ << " -> field " << (alias.empty() ? "" : alias + ".") << field;
    else
      out_ << " -> position " << number;
  }

  // Writes one whole line: literal, calculation, source, then result name. A SUM over field Total
  // of alias o continues after its literal with " -> SUM field o.Total", and a name that was not
  // made automatically ends in "(given)".
  void Column(const TResultField& field, const std::string& prefix) {
    out_ << prefix << field.FExpressionLiteral;
    if (field.FCalculationType != rcNone) out_ << " -> " << CalculationName(field.FCalculationType);
    if (!field.FIsExpression)
      out_ << " field " << (field.FAliasName.empty() ? "" : field.FAliasName + ".") << field.FFieldName;
    else if (field.FIsAggregateExpression)
      out_ << " aggregate expression";
    else
      out_ << " expression";
    // The separator belongs to LIST alone. Quoting makes blanks and line breaks in it visible.
    if (field.FCalculationType == rcList) out_ << " separator " << Quoted(field.FListSeparator);
    out_ << " name " << Quoted(field.FResultName) << (field.FAutoResultName ? "" : " (given)") << "\n";
  }

  void Columns(const TDataQuery& query, const std::string& item) {
    if (query.FResultFields.empty()) return;
    out_ << item << "columns:\n";
    int n = 0;
    for (const auto& field : query.FResultFields) Column(*field, item + "  " + std::to_string(++n) + ": ");
    // Hidden columns are counted from 1 again, so their numbers are not positions in the visible
    // list. They are printed only if there are visible columns too.
    n = 0;
    for (const TResultField* field : query.FHiddenResultFields)
      Column(*field, item + "  hidden " + std::to_string(++n) + ": ");
  }

  // Fields share one line while each value gets its own, since a value can be a long expression.
  // The two lists are tested separately, so either can appear without the other.
  void Updates(const TDataQuery& query, const std::string& item) {
    if (!query.FUpdateFields.empty()) {
      out_ << item << "update fields:";
      for (const auto& field : query.FUpdateFields)
        out_ << " " << (field->FAliasName.empty() ? "" : field->FAliasName + ".") << field->FFieldName;
      out_ << "\n";
    }
    if (!query.FUpdateValues.empty()) {
      out_ << item << "update values:\n";
      for (const auto& value : query.FUpdateValues) out_ << item << "  " << Text(value->FExpressionTokens.get()) << "\n";
    }
  }

  void CreateFields(const TDataQuery& query, const std::string& item) {
    if (query.FCreateFields.empty()) return;
    out_ << item << "create fields:\n";
    for (const auto& field : query.FCreateFields) {
      out_ << item << "  ";
      if (field->FAddField) out_ << "ADD ";
      if (field->FRedefineField) out_ << "REDEFINE ";
      if (field->FDropField) out_ << "DROP ";
      out_ << field->FFieldName;
      if (!field->FNewFieldName.empty()) out_ << " -> " << field->FNewFieldName;
      // The casts print the types as numbers; an enumeration or a byte-sized value could otherwise
      // fail to compile or come out as a character.
      out_ << " type " << static_cast<int>(field->FDataType) << "/" << static_cast<int>(field->FSubType)
           << " length " << field->FLength << " decimals " << static_cast<int>(field->FDecimals);
      if (field->FAtPos != 0) out_ << " at " << field->FAtPos;
      if (field->FOnlyIfExists) out_ << " if-exists";
      if (field->FOnlyIfNotExists) out_ << " if-not-exists";
      // From here on the Set members decide, not the values. A default given as empty text prints
      // as default "", while one that was not given prints nothing.
      if (field->FDescriptionSet) out_ << " description " << Quoted(field->FDescription);
      // Three outcomes: "required", "nullable" when that was stated, and nothing when the
      // definition did not say.
      if (field->FRequiredSet) out_ << (field->FRequired ? " required" : " nullable");
      if (field->FDefaultValueSet) out_ << " default " << Quoted(field->FDefaultValue);
      if (field->FMinimumValueSet) out_ << " min " << Quoted(field->FMinimumValue);
      if (field->FMaximumValueSet) out_ << " max " << Quoted(field->FMaximumValue);
      if (field->FCharCaseSet) out_ << " charcase " << static_cast<int>(field->FCharCase);
      if (field->FCompressionSet) out_ << " compress " << static_cast<int>(field->FCompression);
      out_ << "\n";
    }
  }

  // Serves ordinary indexes and the text index, which differ only in the prefix. An index on Last
  // and First could print as: ByName UNIQUE NOCASE (Last, First DESC).
  void Index(const TCreateIndex& index, const std::string& prefix) {
    out_ << prefix << (index.FIndexName.empty() ? "(unnamed)" : index.FIndexName);
    if (index.FAddIndex) out_ << " ADD";
    if (index.FRedefineIndex) out_ << " REDEFINE";
    if (index.FDropIndex) out_ << " DROP";
    if (index.FUnique) out_ << " UNIQUE";
    if (index.FCaseInsensitive) out_ << " NOCASE";
    out_ << " (";
    for (size_t i = 0; i < index.FFieldsList.size(); ++i)
      out_ << (i ? ", " : "") << index.FFieldsList[i]->FFieldName << (index.FFieldsList[i]->FDescending ? " DESC" : "");
    out_ << ")";
    if (index.FCompressionLevel != 0) out_ << " compress " << static_cast<int>(index.FCompressionLevel);
    if (index.FNoKeyStats) out_ << " NOKEYSTATS";
    if (index.FLine != 0) out_ << " at " << index.FLine << ":" << index.FColumn;
    out_ << "\n";
  }

  void Indexes(const TDataQuery& query, const std::string& item) {
    if (!query.FCreateIndexes.empty()) {
      out_ << item << "indexes:\n";
      for (const auto& index : query.FCreateIndexes) Index(*index, item + "  ");
    }
    // A single optional index, not a list, so it is labelled on its own line and gets no heading.
    if (query.FCreateTextIndex) Index(*query.FCreateTextIndex, item + "text index: ");
  }

  void Options(const TDataQuery& query, const std::string& item) {
    // Gathered before anything is written, so that a query without options gets no heading. The
    // order of the tests below is the order of the output.
    std::vector<std::string> options;
    auto given = [](bool set) { return std::string(set ? " (given)" : ""); };
    // -1 stands for not given, so a limit of 0 still shows as "top 0". FLastAutoInc below follows
    // the same rule.
    if (query.FTopRows != -1) options.push_back("top " + std::to_string(query.FTopRows));
    if (query.FLocaleIDSet) options.push_back("locale " + std::to_string(query.FLocaleID) + given(true));
    if (query.FEncryptedSet)
      options.push_back(std::string("encrypted ") + (query.FEncrypted ? "yes" : "no") + " password " +
                        Quoted(query.FEncryptionPassword) + given(true));
    if (query.FNoJoinOptimizations) options.push_back("nojoinoptimize");
    if (query.FJoinOptimizeCosts) options.push_back("joinoptimizecosts");
    if (query.FCommitIntervalSet) options.push_back("commit interval " + std::to_string(query.FCommitInterval) + given(true));
    if (query.FCommitFlush) options.push_back("commit flush");
    if (query.FDescriptionSet) options.push_back("description " + Quoted(query.FDescription) + given(true));
    if (query.FIndexPageSizeSet) options.push_back("index page size " + std::to_string(query.FIndexPageSize) + given(true));
    if (query.FBlobBlockSizeSet) options.push_back("blob block size " + std::to_string(query.FBlobBlockSize) + given(true));
    if (query.FUserMajorVersionSet) options.push_back("user major version " + std::to_string(query.FUserMajorVersion) + given(true));
    if (query.FUserMinorVersionSet) options.push_back("user minor version " + std::to_string(query.FUserMinorVersion) + given(true));
    if (query.FLastAutoInc != -1) options.push_back("last autoinc " + std::to_string(query.FLastAutoInc));
    if (query.FStructureAltered) options.push_back("structure altered");
    if (query.FNoBackups) options.push_back("nobackup");
    if (query.FForceIndexRebuild) options.push_back("forceindexrebuild");
    if (query.FResultExclusive) options.push_back("exclusive");
    // Import and export settings have no Set members here, so for these two statements they are
    // printed even when they hold defaults.
    if (query.FQueryType == kStatementExportTable || query.FQueryType == kStatementImportTable) {
      // The single character is made into a string so that Quoted can show it; a tab delimiter
      // prints as "#9".
      options.push_back("delimiter " + Quoted(std::string(1, query.FDelimiter)));
      if (query.FHeaders) options.push_back("with headers");
      options.push_back("date " + Quoted(query.FDateFormat));
      options.push_back("time " + Quoted(query.FTimeFormat));
      options.push_back("decimal " + Quoted(std::string(1, query.FDecSeparator)));
    }
    // Tests whether a list is present, not whether it has names: an empty one prints just
    // "columns". The transaction tables below work the same way.
    if (query.FFields) {
      std::string columns = "columns";
      for (const std::string& name : *query.FFields) columns += " " + Quoted(name);
      options.push_back(columns);
    }
    // An empty list that was set explicitly still shows, as "stop words (given)".
    if (query.FStopWordsSet) {
      std::string words = "stop words";
      for (const std::string& word : query.FStopWords) words += " " + Quoted(word);
      options.push_back(words + given(true));
    }
    // Lists the members of a set in ascending byte order, whatever order they were given in. A set
    // of blank and tab yields the tab first and prints as "#9 " once quoted. Byte 0 is kept as
    // well, since std::string can hold it.
    auto characters = [](const std::bitset<256>& set) {
      std::string text;
      for (size_t c = 0; c < set.size(); ++c)
        if (set.test(c)) text += static_cast<char>(c);
      return text;
    };
    if (query.FSpaceCharsSet) options.push_back("space chars " + Quoted(characters(query.FSpaceChars)) + given(true));
    if (query.FIncludeCharsSet)
      options.push_back("include chars " + Quoted(characters(query.FIncludeChars)) + given(true));
    if (query.FTransactionTables) {
      std::string tables = "transaction tables";
      for (const std::string& name : *query.FTransactionTables) tables += " " + Quoted(name);
      options.push_back(tables);
    }
    if (options.empty()) return;
    out_ << item << "options:\n";
    for (const std::string& option : options) out_ << item << "  " << option << "\n";
  }

  // Held by reference, so the stream must outlive the Dumper. Nested queries write to the same
  // stream, which keeps the output in the order of the calls.
  std::ostringstream& out_;
};

}  // namespace

std::string DumpDataQuery(const TDataQuery& query) {
  std::ostringstream out;
  Dumper(out).Query(query, 0);
  return out.str();
}

std::string DumpQueryStatement(const TQueryStatement& statement) {
  // A statement without a data query yields only the parameter line.
  std::string text = statement.GetDataQuery() ? DumpDataQuery(*statement.GetDataQuery()) : std::string();
  return text + "parameters: " + std::to_string(statement.GetParametersCount()) + "\n";
}

}  // namespace nuxtor
