// A statement handle on the in-memory database of an active engine, and the
// parse of one statement as text: the query object's dump, or the error as
// "error <code> at <line>:<column>: <message>".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/query_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"

namespace sql_test {

class SqlStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nuxtor::TDataEngine* engine = nuxtor::DataEngine();
    if (!engine->Initialized()) {
      engine->Initialize("nuxtor.lck");
      started_engine_ = true;
    }
    session_ = std::make_unique<nuxtor::TDataSession>(engine);
    database_ = session_->OpenDataDirectory("Memory", "", false, false, false);
  }

  void TearDown() override {
    session_.reset();  // frees the database and the statements it holds
    if (started_engine_) nuxtor::DataEngine()->Reset();
  }

  // A new statement; the database owns it.
  nuxtor::TQueryStatement& NewStatement() { return *new nuxtor::TQueryStatement(database_); }

  // The dump of `text` parsed by a new statement, or its error.
  std::string Parse(const std::string& text) {
    nuxtor::TQueryStatement& statement = NewStatement();
    try {
      statement.ParseStatement(text, 1, 1);
    } catch (const nuxtor::ENUXTOREngineError& error) {
      return ErrorText(error);
    }
    return nuxtor::DumpQueryStatement(statement);
  }

  // The root query of `text`, which must parse.
  nuxtor::TDataQuery& Query(const std::string& text) {
    nuxtor::TQueryStatement& statement = NewStatement();
    statement.ParseStatement(text, 1, 1);
    return *statement.GetDataQuery();
  }

  static std::string ErrorText(const nuxtor::ENUXTOREngineError& error) {
    return "error " + std::to_string(error.ErrorCode) + " at " + std::to_string(error.ErrorLine) + ":" +
           std::to_string(error.ErrorColumn) + ": " + error.ErrorMessage;
  }

  std::unique_ptr<nuxtor::TDataSession> session_;
  nuxtor::TDataDirectory* database_ = nullptr;

 private:
  bool started_engine_ = false;
};

}  // namespace sql_test
