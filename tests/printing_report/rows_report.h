// The fixture report of the printing tests: Letter, margins 48, title 60,
// page header 40, a SubDetail "Filas" of 20 per row ("Fila n"), page footer
// 40 with "Página n de m", summary 60.
#pragma once

#include <memory>

#include "printing/report/report_runner.h"

LayoutComponent FixtureLabel(const QString& name, const QString& caption, double left, double top, double width,
                             double height);
LayoutDocument LetterLayout();

struct RowsReport {
  RowsReport(int rows, bool options, const TextMeasurer& measurer);

  std::unique_ptr<ReportRunner> runner;
  int rows_band = 0;
  int row = 0;
};

// Runs an external program; its standard output, or an empty text with the
// failure recorded when it cannot run or fails.
QByteArray RunTool(const QString& program, const QStringList& arguments);
