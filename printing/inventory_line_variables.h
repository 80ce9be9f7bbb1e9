// The values of the remaining document families: the lines of the
// inventory documents (transfer, charge, discharge, requisition, quotation
// request), the serialisation and delivery documents, assembly orders, VAT
// withholding vouchers and the guide lines of a dispatch guide. No amount
// of these families is converted to another currency; a value that cannot
// be computed leaves its component as it was.
#pragma once

#include "printing/report/layout_document.h"

class TPrintJob;

// Kinds 1, 2, 3, 30, 31: line variables 0–38 of the line at `position`.
void AssignVariablesDetalleInventario(TPrintJob& job, int position, int index, LayoutComponent& component);
// Kinds 16, 34: header 0–8, lines 0–15.
void AssignVariablesOperacionSerializacion(TPrintJob& job, int index, LayoutComponent& component);
void AssignVariablesDetalleSerializacion(TPrintJob& job, int position, int index, LayoutComponent& component);
// Kind 28: header 0–26, lines 0–10 (the line at the job's PosItem).
void AssignVariablesOperacionesEnsamble(TPrintJob& job, int index, LayoutComponent& component);
void AssignVariablesDetalleEnsamblaje(TPrintJob& job, int index, LayoutComponent& component);
// Kind 35: header 0–7; lines 0–14 of entry PosItem (counted from 0) of
// the job's ListaRetencionesIVA.
void AssignVariablesRetencionIVA(TPrintJob& job, int index, LayoutComponent& component);
void AssignVariablesDetalleRetencionIVA(TPrintJob& job, int index, LayoutComponent& component);
// Kind 27: lines 0–4 of the guide line ActualIndexGDespacho of
// ListaPartesLoadGuia.
void AssignVariablesDetalleGuia(TPrintJob& job, int index, LayoutComponent& component);

// Registers the routines above, and the worksheet lines (kinds 4 and 17).
void RegisterInventoryLineVariables();
