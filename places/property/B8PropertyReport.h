#pragma once
// The property report page: opens the fourteen property tables, collects
// the titles of a parcel or a title number and writes them as one HTML page
// (the parcel's areas, each title with its legal descriptions, estates and
// proprietors, encumbrances and prior titles, then a fixed disclaimer).
// Every value taken from the tables is escaped; the fixed markup is not.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "places/property/B8PropInfo.h"

class TQCrsBinReader;

// The table names, numbered 1 to 14, and the columns each must have an
// index on (comma-separated).
struct TB8PropTableName {
    const char* Name;
    const char* IndexColumns;
};
const TB8PropTableName& PropTableName(int table);

class B8PropertyReportBuilder {
public:
    B8PropertyReportBuilder();
    ~B8PropertyReportBuilder();
    B8PropertyReportBuilder(const B8PropertyReportBuilder&) = delete;
    B8PropertyReportBuilder& operator=(const B8PropertyReportBuilder&) = delete;

    // The last initialization error.
    std::string ErrorText;
    // The audit lines (the window's list; not owned).
    TB8PropLog* Log = nullptr;
    // Where a table file is: the file locator's "Qdb" folder by default.
    std::function<std::string(const std::string& fileName)> FindTable;

    // All fourteen tables are open.
    bool IsReady() const;
    // Opens the set when forced or incomplete; an incomplete set is closed
    // again. Answers IsReady.
    bool Init(bool force);
    // The table opened with its listed indexes, or none (ErrorText says why).
    std::unique_ptr<TQCrsBinReader> OpenTable(const std::string& path, const std::string& tableName,
                                              const std::string& indexColumns);
    void Close();
    // The page for a title number (parcelID 0 or below) or a parcel;
    // answers the result code of the build (2: the tables did not open).
    int Build(int32_t parcelID, const std::string& titleText, std::vector<std::string>& lines);
    void WriteFailure(std::vector<std::string>& lines, const std::string& reason);
    // The table files that are not where the file locator looks for them,
    // and the data folder they belong in (that of the first missing one).
    std::vector<std::string> MissingTableFiles(std::string& folder) const;
    // The page that says the tables are not installed: which files, and
    // the data folder "Qdb" where they belong.
    void WriteNotInstalled(std::vector<std::string>& lines, const std::vector<std::string>& files,
                           const std::string& folder);
    // The page that says the tables are there but cannot serve: ErrorText.
    void WriteUnusable(std::vector<std::string>& lines);
    void WriteReport(std::vector<std::string>& lines, const TB8ParcelPropInfo& info, int32_t parcelID);

    const TB8PropTables& Tables() const { return FTables; }

private:
    void AddLog(const std::string& line);
    std::array<std::unique_ptr<TQCrsBinReader>, cPropTableCount + 1> FReaders;
    TB8PropTables FTables;
};
