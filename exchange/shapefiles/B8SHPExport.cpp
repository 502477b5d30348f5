#include "exchange/shapefiles/B8SHPExport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QSHPFileWriter.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "exchange/shapefiles/SHPTempFile.h"
#include "foundation/base/QCaptions.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/Files.h"

namespace {

// The collection's block in NZTM's numbers, which the shapefile writer
// converts from: a layer edited in the Web map keeps Web Mercator's. Nil
// when its places cannot be had in NZTM.
const uint8_t* ShapefileBlockInNZTM(TQCBaseMO* collection) {
    int32_t size = 0;
    const uint8_t* block = collection->GetMapData(size);
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    if (block && proxy && KeptProjectionOf(collection) != mpNZTM && !proxy->GetMapDataIn(mpNZTM, block))
        return nullptr;
    return block;
}

bool ParseExportNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

TQDbfFieldKind KindOfLetter(const std::string& letter, bool& known) {
    known = true;
    switch (letter.empty() ? '\0' : std::toupper(static_cast<unsigned char>(letter[0]))) {
    case 'C': return dfkText;
    case 'L': return dfkLogical;
    case 'D': return dfkDate;
    case 'N': return dfkNumber;
    case 'F': return dfkFloat;
    default: known = false; return dfkText;
    }
}

// Text fields take the row's width, the others their kind's default.
int FieldWidthOf(TQDbfFieldKind kind, const std::string& length) {
    return kind == dfkText ? std::atoi(length.c_str()) : DbfDefaultFieldWidth(kind);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The collection's field names and values, looked up by table field.
struct FieldSource {
    TQStringList Names, Values;

    explicit FieldSource(TQCItem* item) {
        auto* user = dynamic_cast<TB8UserQMO*>(item);
        if (!user) return;
        TQStringList displayNames, letters, lengths;
        ParseFieldSpec(user->GetUserFieldDefs(), Names, displayNames, letters, lengths);
        SplitFieldValues(user->GetUserFieldValues(), Values, int32_t(Names.size()));
    }

    // Every field but "Idx" takes the value of the collection's field of the
    // name it was asked for by (not the one the table cut or changed it to),
    // or stays without value.
    void Fill(TQDbfIIIWriter& table, const TQDbfWriterField* idx) const {
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            TQDbfWriterField* field = table.GetField(f);
            if (field == idx) continue;
            field->Clear();
            const std::string& name = field->GetFullName();
            for (size_t i = 0; i < Names.size() && i < Values.size(); ++i) {
                if (!SameNameIgnoringCase(Names[i], name) || Values[i].empty()) continue;
                Assign(*field, Values[i]);
                break;
            }
        }
    }

    static void Assign(TQDbfWriterField& field, const std::string& text) {
        switch (field.GetKind()) {
        case dfkText: field.SetText(text); break;
        case dfkDate: {
            std::string digits;
            for (char c : text)
                if (c >= '0' && c <= '9') digits += c;
            if (digits.size() < 8) break;
            const int y = std::atoi(digits.substr(0, 4).c_str());
            const int m = std::atoi(digits.substr(4, 2).c_str());
            const int d = std::atoi(digits.substr(6, 2).c_str());
            static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1]) break;
            if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) break;
            field.SetNumber(EncodeDate(y, m, d));
            break;
        }
        case dfkNumber:
        case dfkFloat: {
            double v;
            if (ParseExportNumber(text, v)) field.SetNumber(v);
            break;
        }
        case dfkLogical: {
            const char c = char(std::toupper(static_cast<unsigned char>(text[0])));
            field.SetBoolean(c == '1' || c == 'T' || c == 'Y');
            break;
        }
        default: break;
        }
    }
};

} // namespace

std::string SHPProjectionText(const std::string& shortName) {
    if (shortName == "NZMG")
        return "PROJCS[\"GD_1949_New_Zealand_Map_Grid\",GEOGCS[\"GCS_New_Zealand_1949\",DATUM[\"D_New_Zealand_1949\","
               "SPHEROID[\"International_1924\",6378388.0,297.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
               "0.0174532925199433]],PROJECTION[\"New_Zealand_Map_Grid\"],PARAMETER[\"False_Easting\",2510000.0],"
               "PARAMETER[\"False_Northing\",6023150.0],PARAMETER[\"Longitude_Of_Origin\",173.0],"
               "PARAMETER[\"Latitude_Of_Origin\",-41.0],UNIT[\"Meter\",1.0]]";
    if (shortName == "NZTM")
        return "PROJCS[\"NZGD_2000_New_Zealand_Transverse_Mercator\",GEOGCS[\"GCS_NZGD_2000\",DATUM[\"D_NZGD_2000\","
               "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
               "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",1600000.0],"
               "PARAMETER[\"False_Northing\",10000000.0],PARAMETER[\"Central_Meridian\",173.0],"
               "PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    // The writer stores longitude and latitude in degrees for this choice,
    // so the file describes geographic WGS 84, not a metric grid.
    if (shortName == "WGS84")
        return "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
               "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    return std::string();
}

std::string SHPFileNameFromDisplayName(const std::string& name) { return FileNameFromText(name); }

namespace {

// What the user calls an object of the block's kind.
std::string ObjectKindName(const uint8_t* block, int32_t index) {
    switch (GetMapObjectKind(block, index)) {
    case mokPolygon: return "polygon";
    case mokPolyline: return "line";
    case mokPolypoint: return "points object";
    case mokTextPoint: return MapObjectHasIcon(GetMapObjectEntry(block, index)) ? "icon" : "text";
    case mokStretchedText: return "text";
    default: return "other object";
    }
}

std::string Plural(const std::string& name, int32_t n) {
    if (n == 1) return name;
    if (name == "points object") return "points objects";
    if (name == "other object") return "other objects";
    return name + "s";
}

} // namespace

int WriteSHPExport(TQCItem* selected, const TB8SHPExportChoice& choice, std::vector<std::string>& errors) {
    const TB8ProjectionInfo* record = GetProjectionRecord(choice.ProjectionIndex);
    // A dBASE record holds at most 65,535 bytes (its length is stored in 16
    // bits): a wider field table is refused before any file is touched.
    {
        int64_t recordLength = 1;
        const size_t rows = std::min({choice.FieldNames.size(), choice.FieldTypes.size(), choice.FieldLengths.size()});
        for (size_t r = 0; r < rows; ++r) {
            bool known = false;
            const TQDbfFieldKind kind = KindOfLetter(choice.FieldTypes[r], known);
            if (known) recordLength += DbfFieldWidth(kind, FieldWidthOf(kind, choice.FieldLengths[r]));
        }
        if (recordLength > kDbfMaxRecordLength) {
            errors.push_back("The attribute fields are too wide for a dBASE table: a record would take " +
                             std::to_string(recordLength) + " bytes, at most " +
                             std::to_string(kDbfMaxRecordLength) + " are possible. Remove or shorten some fields.");
            return 0;
        }
    }
    int written = 0;
    bool committed = false;
    const bool earlier = platform::FileExists(ChangeFileExt(choice.Target, ".shp")) ||
                         platform::FileExists(ChangeFileExt(choice.Target, ".shx")) ||
                         platform::FileExists(ChangeFileExt(choice.Target, ".dbf"));
    TQSHPFileWriter shapes;
    shapes.SetProjection(record);
    std::string errorText;
    shapes.Open(choice.Target, true, errorText);
    if (!errorText.empty()) {
        errors.push_back(errorText);
    } else {
        TQDbfIIIWriter table;
        const size_t rows = std::min({choice.FieldNames.size(), choice.FieldTypes.size(), choice.FieldLengths.size()});
        for (size_t r = 0; r < rows; ++r) {
            bool known = false;
            const TQDbfFieldKind kind = KindOfLetter(choice.FieldTypes[r], known);
            if (!known) continue;
            table.AddField(choice.FieldNames[r], kind, 0, FieldWidthOf(kind, choice.FieldLengths[r]));
        }
        TQDbfWriterField* idx = nullptr;
        if (table.GetFieldCount() == 0) idx = table.AddField("Idx", dfkNumber, 0, DbfDefaultFieldWidth(dfkNumber));
        const std::string tableName = ChangeFileExt(choice.Target, ".dbf");
        const bool tableOpen = table.Open(tableName);
        if (!tableOpen) errors.push_back("Unable to create the attribute table " + tableName);
        auto addRow = [&](int32_t index, const FieldSource& source) {
            if (!tableOpen) return;
            if (idx) idx->SetNumber(index);
            source.Fill(table, idx);
            table.WriteRecord();
        };
        bool unplaced = false; // objects whose places have no NZTM numbers
        // What was left out, by kind, for the user.
        std::map<std::string, int32_t> leftOut;
        std::string fileHolds;
        if (auto* user = dynamic_cast<TB8UserQMO*>(selected)) {
            const FieldSource source(user);
            const uint8_t* block = ShapefileBlockInNZTM(user);
            unplaced = !block && user->GetObjectCount() > 0;
            const int32_t count = block ? GetMapObjectCount(block) : 0;
            const auto pointCount = [&](int32_t i) {
                int32_t n = 0;
                return GetMapObjectPoints(block, i, n) ? n : 0;
            };
            // The Export Type chosen decides the file's kind: "Polygons" the
            // polygons, "Polylines" the lines; a layer of points objects and
            // no line goes out as its points.
            uint8_t wanted = choice.Polygons ? uint8_t(mokPolygon) : uint8_t(mokPolyline);
            if (!choice.Polygons) {
                bool lines = false, points = false;
                for (int32_t i = 1; i <= count; ++i) {
                    const uint8_t kind = GetMapObjectKind(block, i);
                    lines = lines || (kind == mokPolyline && pointCount(i) > 0);
                    points = points || (kind == mokPolypoint && pointCount(i) > 0);
                }
                if (!lines && points) wanted = mokPolypoint;
            }
            fileHolds = wanted == mokPolygon ? "polygons" : wanted == mokPolyline ? "lines" : "points";
            for (int32_t i = 1; i <= count; ++i) {
                const uint8_t kind = GetMapObjectKind(block, i);
                int32_t n = 0;
                const uint8_t* data = GetMapObjectPoints(block, i, n);
                const bool placed = kind == mokPolygon || kind == mokPolyline || kind == mokPolypoint;
                if (placed && (!data || n < 1)) continue; // an object without a point is nothing to write
                if (kind != wanted) {
                    ++leftOut[ObjectKindName(block, i)];
                    continue;
                }
                std::vector<TPoint> points(static_cast<size_t>(n));
                for (int32_t p = 0; p < n; ++p) points[size_t(p)] = ReadBlockPoint(data, p);
                if (kind == mokPolypoint) {
                    // A points object goes out as its points, each a point
                    // record with the object's attributes (read back, they
                    // make one points object again).
                    int32_t put = 0;
                    for (int32_t p = 0; p < n; ++p)
                        if (shapes.WritePoint(points[size_t(p)])) {
                            addRow(i, source);
                            ++put;
                        }
                    if (put > 0) ++written;
                    continue;
                }
                const bool ok = kind == mokPolygon ? shapes.WritePolygon(points.data(), n)
                                                   : shapes.WritePolyline(points.data(), n);
                if (!ok) continue;
                ++written;
                addRow(i, source);
            }
        } else if (selected) {
            for (TQCFastTraveler t(selected); !t.Done; t.Next()) {
                auto* collection = dynamic_cast<TQCBaseMO*>(t.Current);
                if (!collection || collection->GetObjectCount() < 1) continue;
                const uint8_t* block = ShapefileBlockInNZTM(collection);
                unplaced = unplaced || !block;
                const bool ok = block && (choice.Polygons ? shapes.WriteBlockPolygons(block) : shapes.WriteBlockPolylines(block));
                if (!ok) continue;
                ++written;
                addRow(0, FieldSource(collection));
            }
        }
        std::string leftOutText;
        if (!leftOut.empty() && written > 0) {
            int32_t total = 0;
            std::string kinds;
            size_t k = 0;
            for (const auto& [name, n] : leftOut) {
                total += n;
                kinds += (k == 0 ? "" : k + 1 == leftOut.size() ? " and " : ", ") + std::to_string(n) + " " +
                         Plural(name, n);
                ++k;
            }
            leftOutText = std::to_string(total) + (total == 1 ? " object was" : " objects were") + " left out: " +
                          kinds + ". The shapefile holds " + fileHolds +
                          (fileHolds == "points" ? " (the layer holds no lines)" : ", the Export Type chosen") +
                          ", and a shapefile holds one kind of shape.";
        }
        // Nothing to write makes no files (those of an earlier export stay
        // as they were), and the user is told why rather than left with an
        // empty shapefile.
        const bool nothing = written == 0;
        if (nothing && errors.empty()) {
            const std::string name = selected ? "\"" + selected->GetDisplayName() + "\"" : std::string("The selection");
            errors.push_back(unplaced ? "Nothing was exported: the places of " + name +
                                            " could not be converted to NZTM. No file was written."
                                      : "Nothing was exported: " + name + " holds no " +
                                            (choice.Polygons ? "polygons" : "lines or points objects") +
                                            ". No file was written.");
        }
        // The files go in place together, and only when all are whole:
        // a failure on the way leaves the files of an earlier export as they were.
        const bool tableWhole = !nothing && tableOpen && table.Finish();
        if (!nothing && tableOpen && !tableWhole)
            errors.push_back("Unable to write the attribute table " + tableName +
                             (table.GetError().empty() ? std::string() : ": " + table.GetError()));
        const bool shapesWhole = !nothing && shapes.Finish();
        if (!nothing && !shapesWhole) errors.push_back("Unable to write SHP/SHX files");
        std::vector<std::string> stranded;
        if (tableWhole && shapesWhole) {
            // All or none: a table never stands beside shapes of another
            // export, nor beside the code page file of another table.
            committed = TSHPTempFile::CommitAll(
                {&table.WorkFile(), &table.CodePageWorkFile(), &shapes.ShxWorkFile(), &shapes.ShpWorkFile()}, &stranded);
            if (!committed) errors.push_back("Unable to put the exported files in place beside " + choice.Target);
            // What the files written do not hold, told once they are in place.
            if (committed && !leftOutText.empty()) errors.push_back(leftOutText);
            // Fields whose name the table could not hold as asked are named,
            // and so are texts that did not fit even a widened field.
            for (const TQDbfIIIWriter::TRenamed& r : committed ? table.GetRenamed()
                                                               : std::vector<TQDbfIIIWriter::TRenamed>())
                errors.push_back("The field \"" + r.Field + "\" is named \"" + r.Name + "\" in the attribute table " +
                                 tableName + ": a field name there takes at most 10 bytes and differs from every other.");
            for (const TQDbfIIIWriter::TCut& cut : committed ? table.GetCuts() : std::vector<TQDbfIIIWriter::TCut>())
                errors.push_back("The attribute table " + tableName + " holds at most 254 bytes of text in a field: " +
                                 std::to_string(cut.Count) + (cut.Count == 1 ? " text" : " texts") + " of the field \"" +
                                 cut.Field + (cut.Count == 1 ? "\" was" : "\" were") +
                                 " cut to fit, the first in record " + std::to_string(cut.FirstRecord) + ".");
        }
        if (!committed) {
            table.Discard();
            shapes.Discard();
            if (!errors.empty() && !stranded.empty()) {
                errors.back() += " (the files already there were kept as";
                for (size_t i = 0; i < stranded.size(); ++i) errors.back() += (i ? ", " : " ") + stranded[i];
                errors.back() += ")";
            } else if (!errors.empty() && earlier) {
                errors.back() += " (the files already there were kept)";
            }
        }
    }
    // The projection file belongs to the files just written; an export that
    // failed leaves the one beside the earlier files.
    if (!committed) return 0;
    const std::string prj = ChangeFileExt(choice.Target, ".prj");
    platform::DeleteFile(prj);
    const std::string text = SHPProjectionText(record ? record->ShortName : "");
    if (!text.empty() && !platform::WriteFileSafely(prj, text + "\n"))
        errors.push_back("Unable to write the projection file " + prj);
    return written;
}
