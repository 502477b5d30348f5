#pragma once
// Our side of liborcus's import interfaces: the book it fills as it reads an
// .xlsx, .ods or .csv file (sheets, cells, shared strings, formulas and the
// shared ones, merges), its styles and formats applied once it is read.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/files/OrcusStyles.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <orcus/spreadsheet/import_interface.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::sheet::files {

// Days from 30 December 1899, the time of day as the fraction.
double SerialDate(int y, int m, int d, int hh, int mm, double ss);

class Factory;
struct OdsCellStyles;

class SharedStrings final : public os::iface::import_shared_strings {
public:
    // Held as the cells hold them. Equal strings share their letters, so
    // that a column of a few texts written inline (a string a cell) costs
    // each text once; every index still names its own entry.
    std::vector<formula::StoredText> Strings;
    std::string Segments;
    // An .xlsx's texts: their "_xHHHH_" escapes given back.
    bool Ooxml = false;
    size_t append(std::string_view s) override;
    size_t add(std::string_view s) override { return append(s); }
    // A text another list made, appended as append would have made it.
    size_t Adopt(const formula::StoredText& text) { return Intern(text.View(), &text); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(os::color_elem_t, os::color_elem_t, os::color_elem_t, os::color_elem_t) override {}
    void append_segment(std::string_view s) override { Segments += s; }
    size_t commit_segments() override {
        size_t i = append(Segments);
        Segments.clear();
        return i;
    }

private:
    // The distinct texts met, in an open table of their hash and the text
    // itself (sharing its letters): a text met before is found reading its
    // slot and its letters, where a map would reach them through a bucket
    // and a node of its own, each a miss once a sheet of many texts has
    // pushed them out of the cache.
    struct KnownText {
        size_t Hash = 0;
        formula::StoredText Text;  // empty: a free slot
    };
    std::vector<KnownText> Known;  // a power of two of slots, or none
    size_t KnownCount = 0;
    void GrowKnown();
    // Appends the text, sharing the letters of an equal one met before;
    // `made` (if any) holds it already and lends its letters when new.
    size_t Intern(std::string_view text, const formula::StoredText* made);
};

class Sheet;

// A defined name as the file gives it: for the book (Sheet -1) or one
// sheet; its text in the file's grammar, turned into a formula as typed.
class NamedExpression final : public os::iface::import_named_expression {
public:
    Factory* Owner = nullptr;
    int Sheet = -1;
    bool Odf = false;
    std::string Name, Text;
    bool Range = false;
    // Where the name's relative parts count from (an .ods name's base cell).
    int32_t BaseCol = 0, BaseRow = 0;
    void set_base_position(const os::src_address_t& base) override {
        BaseCol = int32_t(base.column);
        BaseRow = int32_t(base.row);
    }
    // A name and its formula are taken as they stand, as a cell's formula.
    void set_named_expression(std::string_view name, std::string_view expression) override {
        Name = FromFile(name);
        Text = FromFile(expression);
        Range = false;
    }
    void set_named_range(std::string_view name, std::string_view range) override {
        Name = FromFile(name);
        Text = FromFile(range);
        Range = true;
    }
    void commit() override;
};

class Formula final : public os::iface::import_formula {
public:
    Sheet* Owner = nullptr;
    int32_t Row = 0, Col = 0;
    // "=" and the file's text: a cell's input is most often the text as it
    // came, and is then copied from here once. The buffer serves every
    // formula of the file.
    std::string Text = "=";
    bool Odf = false;
    bool HasShared = false;
    size_t SharedIndex = 0;
    // The result the file stored with the formula, shown until it is computed.
    bool HasResult = false;
    ResultKind ResultAs = ResultKind::Number;
    double ResultNumber = 0;
    std::string ResultText;
    void Reset() {
        Row = Col = 0;
        Text.assign(1, '=');
        Odf = HasShared = false;
        SharedIndex = 0;
        HasResult = false;
        ResultText.clear();
    }
    void set_position(os::row_t row, os::col_t col) override {
        Row = row;
        Col = col;
    }
    void set_formula(os::formula_grammar_t grammar, std::string_view formula) override {
        Text.assign(1, '=');
        if (std::all_of(formula.begin(), formula.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            Text.append(formula);
        else
            Text += FromFile(formula);
        Odf = grammar == os::formula_grammar_t::ods;
    }
    void set_shared_formula_index(size_t index) override {
        HasShared = true;
        SharedIndex = index;
    }
    void set_result_string(std::string_view value) override;
    void set_result_value(double value) override {
        HasResult = std::isfinite(value);
        ResultAs = ResultKind::Number;
        ResultNumber = value;
    }
    void set_result_bool(bool value) override {
        HasResult = true;
        ResultAs = ResultKind::Boolean;
        ResultNumber = value ? 1 : 0;
    }
    void set_result_empty() override { HasResult = false; }
    // An error result as the file writes it ("#DIV/0!").
    void SetResultError(std::string_view text);
    void commit() override;
};

// An array formula: its range and its text, made at the sheet's end (the
// cells' values the file keeps come after the formula and would replace it).
class ArrayFormula final : public os::iface::import_array_formula {
public:
    Sheet* Owner = nullptr;
    CellRange Range;
    std::string Text;
    bool Odf = false;
    void Reset() {
        Range = {};
        Text.clear();
        Odf = false;
    }
    void set_range(const os::range_t& range) override {
        Range = {range.first.column, range.first.row, range.last.column, range.last.row};
    }
    void set_formula(os::formula_grammar_t grammar, std::string_view formula) override {
        Text = FromFile(formula);
        Odf = grammar == os::formula_grammar_t::ods;
    }
    void set_result_string(os::row_t, os::col_t, std::string_view) override {}
    void set_result_value(os::row_t, os::col_t, double) override {}
    void set_result_bool(os::row_t, os::col_t, bool) override {}
    void set_result_empty(os::row_t, os::col_t) override {}
    void commit() override;
};

class SheetProps final : public os::iface::import_sheet_properties {
public:
    Sheet* Owner = nullptr;
    void set_column_width(os::col_t, double, orcus::length_unit_t) override {}
    void set_column_hidden(os::col_t, bool) override {}
    void set_row_height(os::row_t, double, orcus::length_unit_t) override {}
    void set_row_hidden(os::row_t, bool) override {}
    void set_merge_cell_range(const os::range_t& range) override;
};

// While a book's sheets are read side by side, their cells and formats
// are counted against the book's budget together, a batch at a time, and
// a sheet that fails stops the others.
struct SharedBudget {
    static constexpr size_t kBatch = 4096;
    std::atomic<size_t> Cells{0}, Formats{0};
    std::atomic<bool> Stop{false};
};

class Sheet final : public os::iface::import_sheet {
public:
    // Set while the sheet is read beside others: its counts are its own.
    SharedBudget* Budget = nullptr;
    size_t OwnCells = 0, OwnFormats = 0;
    Factory& F;
    int Index;
    Formula Form;
    ArrayFormula Arr;
    // The array formulas read, each "=..." over its range.
    std::vector<std::pair<CellRange, std::string>> Arrays;
    SheetProps Props;
    // The merges as read, checked against one another once the sheet is in.
    std::vector<CellRange> Merges;
    void KeepMerges(std::vector<CellRange>& kept);
    // The master text (its references found once) and position of each
    // shared formula.
    std::unordered_map<size_t, std::tuple<MovableFormula, int32_t, int32_t>> Shared;
    // Columns of formulas filled down share their form.
    detail::FormulaForms Forms;
    NamedExpression Names;
    Sheet(Factory& f, int index);
    os::iface::import_named_expression* get_named_expression() override { return &Names; }
    os::iface::import_sheet_properties* get_sheet_properties() override { return &Props; }
    os::iface::import_formula* get_formula() override {
        Form.Reset();
        return &Form;
    }
    os::iface::import_array_formula* get_array_formula() override {
        Arr.Reset();
        return &Arr;
    }
    CellData& At(os::row_t row, os::col_t col);
    // A cell past the sheet's last row or column: left out, and noted.
    bool Outside(os::row_t row, os::col_t col);
    void set_auto(os::row_t row, os::col_t col, std::string_view s) override {
        if (s.empty() || Outside(row, col)) return;
        std::string t = FromFile(s);
        CellData& d = At(row, col);
        double v = 0;
        d.ClearInput();
        if (t.size() > 1 && t[0] == '=') {
            d.Kind = CellKind::Formula;
            d.SetInput(t);
        } else if (CsvField(d, t)) {
        } else if (ParseNumberText(t, v)) {
            d.Kind = CellKind::Number;
            d.SetValue(v);
        } else {
            d.Kind = t.empty() ? CellKind::Empty : CellKind::Text;
            d.SetInput(t);
        }
    }
    // A CSV file's field, quoted or not, as a spreadsheet in New Zealand
    // reads it: amounts, percentages, dates and times as the cell's editor
    // reads them (with the format they bring), else a text (TRUE and FALSE
    // too: a file holds no kinds, and the words the data link wrote stay).
    // False when the file is none.
    bool CsvField(CellData& d, const std::string& t);
    void set_string(os::row_t row, os::col_t col, os::string_id_t sindex) override;
    void set_value(os::row_t row, os::col_t col, double value) override {
        CellData& d = At(row, col);
        d.ClearInput();
        d.Kind = std::isfinite(value) ? CellKind::Number : CellKind::Text;
        d.SetValue(std::isfinite(value) ? value : 0);
        if (!std::isfinite(value)) d.SetInput("#NUM!");
    }
    void set_bool(os::row_t row, os::col_t col, bool value) override {
        CellData& d = At(row, col);
        d.ClearInput();
        d.Kind = CellKind::Boolean;
        d.SetValue(value ? 1 : 0);
    }
    void set_date_time(os::row_t row, os::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || year > 9999) return;
        double v = SerialDate(year, month, day, hour, minute, std::isfinite(second) ? second : 0);
        set_value(row, col, v);
    }
    void set_format(os::row_t row, os::col_t col, size_t xf_index) override;
    void set_format(os::row_t row_start, os::col_t col_start, os::row_t row_end, os::col_t col_end,
                    size_t xf_index) override {
        if (row_end < row_start || col_end < col_start) return;
        if (size_t(row_end - row_start + 1) * size_t(col_end - col_start + 1) > kMaxCells) throw std::runtime_error("too many cells");
        for (os::row_t r = row_start; r <= row_end; ++r)
            for (os::col_t c = col_start; c <= col_end; ++c) set_format(r, c, xf_index);
    }
    void fill_down_cells(os::row_t, os::col_t, os::row_t) override {}
    std::vector<std::tuple<int32_t, int32_t, size_t>> Formats;
    std::vector<std::tuple<int32_t, int32_t, size_t>> StringCells;
    void ApplyFormats();
    os::range_size_t get_sheet_size() const override { return {kMaxRows, kMaxCols}; }
};

// "A1", "$B$2", "Sheet!C3" and "A1:B2" as orcus hands them over.
class RefResolver final : public os::iface::import_reference_resolver {
public:
    static os::src_address_t Parse(std::string_view a) {
        if (!a.empty() && a.front() == '[') a.remove_prefix(1);
        if (!a.empty() && a.back() == ']') a.remove_suffix(1);
        if (auto bang = a.find_last_of("!."); bang != std::string_view::npos) a.remove_prefix(bang + 1);
        size_t i = 0;
        int64_t col = 0, row = 0;
        if (i < a.size() && a[i] == '$') ++i;
        size_t l0 = i;
        while (i < a.size() && std::isalpha(static_cast<unsigned char>(a[i])) && i - l0 < 3)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(a[i++])) - 'A' + 1);
        if (i < a.size() && a[i] == '$') ++i;
        size_t d0 = i;
        while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])) && i - d0 < 7) row = row * 10 + (a[i++] - '0');
        if (i == l0 || d0 == i || i != a.size() || col < 1 || col > kMaxCols || row < 1 || row > kMaxRows)
            throw std::invalid_argument("bad cell address");
        return {0, os::row_t(row - 1), os::col_t(col - 1)};
    }
    os::src_address_t resolve_address(std::string_view address) override { return Parse(address); }
    os::src_range_t resolve_range(std::string_view range) override {
        if (!range.empty() && range.front() == '[') range.remove_prefix(1);
        if (!range.empty() && range.back() == ']') range.remove_suffix(1);
        auto colon = range.find(':');
        if (colon == std::string_view::npos) {
            auto a = Parse(range);
            return {a, a};
        }
        return {Parse(range.substr(0, colon)), Parse(range.substr(colon + 1))};
    }
};

class Factory final : public os::iface::import_factory {
public:
    RefResolver Resolver;
    os::iface::import_reference_resolver* get_reference_resolver(os::formula_ref_context_t) override { return &Resolver; }
    Workbook& Book;
    SharedStrings Strings;
    Styles Style;
    std::vector<std::unique_ptr<Sheet>> Sheets;
    std::unordered_map<size_t, uint32_t> XfStyle;
    size_t Cells = 0;
    size_t Formats = 0;
    size_t MaxCells = kMaxCells;
    // The names the file marks hidden (XlsxLook's), each found in its
    // name's time however many there are.
    std::set<std::pair<std::string, int>> HiddenNames;
    void ApplyFormats() {
        for (auto& sh : Sheets) sh->ApplyFormats();
    }
    explicit Factory(Workbook& book) : Book(book) {}

    NamedExpression Names;
    // Whether the file is an OpenDocument one (its names in its own grammar).
    bool Odf = false;
    // Whether it is an .xlsx (its texts may hold "_xHHHH_" escapes).
    bool Ooxml = false;
    // Whether it is a CSV file (its fields read as typed entries), the year
    // its dates without one fall in, and the style each kind of entry brings.
    bool Csv = false;
    // Cells of the file past the sheet's last column, or row, left out.
    bool ColumnsLeftOut = false, RowsLeftOut = false;
    int Year = 0;
    std::unordered_map<int, uint32_t> EntryStyles;
    // Set while liborcus reads an .ods's content without its cells: the
    // formats it gives the probe cells, which stand for the cells' style
    // names, are noted here rather than given to cells (OdsCells.h).
    OdsCellStyles* StyleProbe = nullptr;
    std::string Text(std::string_view s) const { return Ooxml ? FromOoxml(s) : FromFile(s); }
    os::iface::import_named_expression* get_named_expression() override {
        Names.Owner = this;
        Names.Odf = Odf;
        return &Names;
    }
    os::iface::import_shared_strings* get_shared_strings() override { return &Strings; }
    os::iface::import_styles* get_styles() override { return &Style; }
    os::iface::import_sheet* append_sheet(os::sheet_t, std::string_view name) override {
        if (Sheets.size() >= kMaxSheets) throw std::runtime_error("too many sheets");
        int i = detail::LoadSheet(Book, Text(name));
        Sheets.push_back(std::make_unique<Sheet>(*this, i));
        return Sheets.back().get();
    }
    os::iface::import_sheet* get_sheet(std::string_view name) override {
        std::string n = Text(name);
        for (auto& s : Sheets)
            if (Book.SheetName(s->Index) == n) return s.get();
        return nullptr;
    }
    os::iface::import_sheet* get_sheet(os::sheet_t index) override {
        return index >= 0 && size_t(index) < Sheets.size() ? Sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {}

    uint32_t StyleFor(size_t xf) {
        auto it = XfStyle.find(xf);
        if (it != XfStyle.end()) return it->second;
        return XfStyle[xf] = detail::InternStyle(Book, Style.StyleOf(xf));
    }
};

} // namespace platform::sheet::files
