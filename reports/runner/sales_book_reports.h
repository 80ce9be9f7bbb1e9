// Codes 13 ("Libro de Ventas, Isla de Margarita") and 15 ("Libro x
// Resumen diario") of the sales library: the rows of the stored-format
// sales book (TVatBookSelection, on the queries the program installed)
// with the book's own arithmetic (TVatBook) for every amount.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeSalesBookIslandReport();
std::unique_ptr<TReportContent> MakeSalesBookDailyReport();
// Code 4 of the sales and of the purchase library ("Libro de Ventas
// I.V.A.", "Libro de Compras I.V.A." with "<Por Defecto>"): the rows of the
// stored-format book printed through the shipped layout compiled in.
std::unique_ptr<TReportContent> MakeSalesBookReport();
std::unique_ptr<TReportContent> MakePurchaseBookReport();
