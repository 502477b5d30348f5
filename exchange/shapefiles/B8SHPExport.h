#pragma once
// The writing half of the shapefile export: user map data out as ".shp",
// ".shx", ".dbf" and ".prj" in the chosen coordinate system, with the
// attribute fields the user chose. The dialog and the overwrite question
// come before it (TB8ControlerSHPConverter::ExportSHP).
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"

class TQCItem;

struct TB8SHPExportChoice {
    std::string Target;       // the ".shp" file
    int ProjectionIndex = 0;  // GetProjectionRecord
    bool Polygons = true;     // else polylines (and polypoints)
    // One table field per row: name, type letter (C, L, D, N, F) and width
    // (used by text fields). No rows give one numeric field "Idx".
    TQStringList FieldNames, FieldTypes, FieldLengths;
};

// Writes the four files; the texts in errors are for the user's error box
// (the export still ran to its end). ".shp", ".shx", ".dbf" and the
// table's ".cpg" are put in place together when all are
// whole, then the ".prj"; after a failure no file beside the target has
// changed. Nothing to write (no object of the chosen kind, or no places in
// NZTM) writes no file and says so in errors. Answers the number of shapes
// written (0 when nothing was put in place).
int WriteSHPExport(TQCItem* selected, const TB8SHPExportChoice& choice, std::vector<std::string>& errors);

// The ".prj" text for a coordinate system's short name; empty for a system
// that gets no projection file (NZGD49).
std::string SHPProjectionText(const std::string& shortName);

// A display name made fit for a file name: characters outside 32..127, the
// double quote and * / : < > ? \ | removed.
std::string SHPFileNameFromDisplayName(const std::string& name);
