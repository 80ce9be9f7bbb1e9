// A golden file of statements and what they give, in blocks:
//   ===            a new case
//   statement lines (joined with line feeds)
//   ---
//   the expected text
// Lines before the first case are the file's header. With
// KELVO_UPDATE_GOLDEN=1 the file is rewritten from what `run` gives;
// review the difference before keeping it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace sql_test {

inline void CheckGoldenCorpus(const std::filesystem::path& path, std::size_t minimum_cases,
                              const std::function<std::string(const std::string&)>& run) {
  struct GoldenCase {
    std::string statement;
    std::string expected;
  };
  std::ifstream in(path);
  std::vector<GoldenCase> cases;
  std::string header, line;
  enum { Header, Statement, Expected } state = Header;
  while (std::getline(in, line)) {
    if (line == "===") {
      cases.emplace_back();
      state = Statement;
    } else if (state == Header) {
      header += line + "\n";
    } else if (state == Statement && line == "---") {
      state = Expected;
    } else if (state == Statement) {
      GoldenCase& current = cases.back();
      current.statement += (current.statement.empty() ? "" : "\n") + line;
    } else {
      cases.back().expected += line + "\n";
    }
  }
  ASSERT_GT(cases.size(), minimum_cases) << "corpus not found at " << path;
  const bool update = std::getenv("KELVO_UPDATE_GOLDEN") != nullptr;
  for (GoldenCase& golden : cases) {
    std::string actual = run(golden.statement);
    if (actual.empty() || actual.back() != '\n') actual += "\n";
    if (update)
      golden.expected = actual;
    else
      EXPECT_EQ(actual, golden.expected) << "statement: " << golden.statement;
  }
  if (update) {
    std::ofstream out(path);
    out << header;
    for (const GoldenCase& golden : cases) out << "===\n" << golden.statement << "\n---\n" << golden.expected;
  }
}

}  // namespace sql_test
