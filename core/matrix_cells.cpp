#include "core/matrix_cells.h"

std::vector<std::string> MatrixCellTitles(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  if (x.empty()) return y;
  if (y.empty()) return x;
  std::vector<std::string> cells;
  cells.reserve(x.size() * y.size());
  for (const std::string& across : x)
    for (const std::string& down : y) cells.push_back(across + "/" + down);
  return cells;
}

std::string MatrixDescription(const std::string& x_title, const std::string& y_title) {
  if (!x_title.empty() && !y_title.empty()) return x_title + "/" + y_title;
  return x_title + y_title;
}

std::vector<std::string> AxisValues(const std::string& stored) {
  std::vector<std::string> values;
  std::string line;
  for (char ch : stored) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      if (!line.empty()) values.push_back(line);
      line.clear();
      continue;
    }
    line += ch;
  }
  if (!line.empty()) values.push_back(line);
  return values;
}
