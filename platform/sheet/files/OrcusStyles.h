/*
 * Gathers style records that arrive piece by piece and joins them into complete cell styles. The
 * setters fill one pending record of each kind, and the matching commit stores it, makes the
 * pending record ready for the next one and answers the index by which later records refer to it.
 * A cell format therefore holds little more than indices, and these are not checked as they
 * arrive. StyleOf follows them once the records are committed and leaves the default wherever an
 * index points nowhere.
 */
#pragma once
// The styles liborcus reads (fonts, fills, borders, number formats and the
// cell formats that name them), kept by their index until a cell's format
// asks for its style.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/sheet/files/FileReading.h"

#include <orcus/spreadsheet/import_interface.hpp>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace platform::sheet::files {

namespace os = orcus::spreadsheet;

// Font, Fill and Border are positions in the lists of Styles, while NumberFormat is a key of its
// NumberFormats map. An index left unset is 0, which names the first record.
struct Xf {
    size_t Font = 0, Fill = 0, Border = 0, NumberFormat = 0;
    HAlign Align = HAlign::General;
};

// These values hold until a setter changes them, and commit_font brings them back. Colour is
// 0xRRGGBB, or -1 where the font names none.
struct FontRec {
    std::string Name = "Arial";
    double Size = 10;
    bool Bold = false, Italic = false, Underline = false;
    int32_t Colour = -1;
};

class Styles final : public os::iface::import_styles {
public:
    std::vector<FontRec> Fonts;
    // 0xRRGGBB, or -1 for a cell without a fill.
    std::vector<int32_t> Fills;
    // One line style for each side, at the position Side gives it.
    std::vector<std::array<uint8_t, 4>> Borders;
    std::vector<Xf> CellXfs;
    // Whether each cell format wraps its text (read beside liborcus).
    std::vector<bool> XfWrap;
    FontRec CurFont;
    int32_t CurFill = -1;
    bool CurSolid = false;
    std::array<uint8_t, 4> CurBorder{};
    // Widths in points, kept beside the line styles until commit_border weighs the two together.
    std::array<double, 4> CurWidth{};
    Xf CurXf;

    void set_font_count(size_t) override {}
    void set_font_bold(bool b) override { CurFont.Bold = b; }
    void set_font_italic(bool b) override { CurFont.Italic = b; }
    void set_font_name(std::string_view s) override { CurFont.Name = FromFile(s); }
    // A size that is not finite, not above 0, or 1000 and more is ignored, so the pending font
    // keeps the size it had, 10 if none was set.
    void set_font_size(double point) override {
        if (std::isfinite(point) && point > 0 && point < 1000) CurFont.Size = point;
    }
    void set_font_underline(os::underline_t e) override { CurFont.Underline = e != os::underline_t::none; }
    void set_font_underline_width(os::underline_width_t) override {}
    void set_font_underline_mode(os::underline_mode_t) override {}
    // This can switch the underline on but not off: a type of none leaves what set_font_underline
    // has set.
    void set_font_underline_type(os::underline_type_t e) override {
        if (e != os::underline_type_t::none) CurFont.Underline = true;
    }
    void set_font_underline_color(os::color_elem_t, os::color_elem_t, os::color_elem_t, os::color_elem_t) override {}
    // Alpha is dropped and the rest packed as 0xRRGGBB: red 201, green 33, blue 30 becomes
    // 0xC9211E.
    void set_font_color(os::color_elem_t, os::color_elem_t r, os::color_elem_t g, os::color_elem_t b) override {
        CurFont.Colour = (int32_t(r) << 16) | (int32_t(g) << 8) | int32_t(b);
    }
    void set_strikethrough_style(os::strikethrough_style_t) override {}
    void set_strikethrough_type(os::strikethrough_type_t) override {}
    void set_strikethrough_width(os::strikethrough_width_t) override {}
    void set_strikethrough_text(os::strikethrough_text_t) override {}
    size_t commit_font() override {
        Fonts.push_back(CurFont);
        CurFont = {};
        return Fonts.size() - 1;
    }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(os::fill_pattern_t fp) override { CurSolid = fp == os::fill_pattern_t::solid; }
    void set_fill_fg_color(os::color_elem_t, os::color_elem_t r, os::color_elem_t g, os::color_elem_t b) override {
        CurFill = (int32_t(r) << 16) | (int32_t(g) << 8) | int32_t(b);
    }
    // The background counts while no foreground colour is known. Since set_fill_fg_color
    // overwrites without asking, the foreground wins in whichever order the two arrive.
    void set_fill_bg_color(os::color_elem_t, os::color_elem_t r, os::color_elem_t g, os::color_elem_t b) override {
        if (CurFill < 0) CurFill = (int32_t(r) << 16) | (int32_t(g) << 8) | int32_t(b);
    }
    size_t commit_fill() override {
        // A fill that is not solid still takes its place in the list, as -1; leaving it out would
        // shift the index of each fill after it.
        Fills.push_back(CurSolid ? CurFill : -1);
        CurFill = -1;
        CurSolid = false;
        return Fills.size() - 1;
    }
    void set_border_count(size_t) override {}
    // Directions other than the four sides, such as diagonals, give -1, and both callers drop
    // them.
    static int Side(os::border_direction_t d) {
        switch (d) {
        case os::border_direction_t::left: return edLeft;
        case os::border_direction_t::top: return edTop;
        case os::border_direction_t::right: return edRight;
        case os::border_direction_t::bottom: return edBottom;
        default: return -1;
        }
    }
    // Folds the many line styles into none, thin, double and thick. Dashed and dotted lines of
    // ordinary weight end up thin through the default case.
    void set_border_style(os::border_direction_t dir, os::border_style_t style) override {
        int side = Side(dir);
        if (side < 0) return;
        uint8_t e = esThin;
        switch (style) {
        case os::border_style_t::unknown:
        case os::border_style_t::none: e = esNone; break;
        case os::border_style_t::double_border:
        case os::border_style_t::double_thin: e = esDouble; break;
        case os::border_style_t::medium:
        case os::border_style_t::medium_dash_dot:
        case os::border_style_t::medium_dash_dot_dot:
        case os::border_style_t::medium_dashed:
        case os::border_style_t::slant_dash_dot:
        case os::border_style_t::thick: e = esThick; break;
        default: e = esThin; break;
        }
        CurBorder[size_t(side)] = e;
    }
    void set_border_color(os::border_direction_t, os::color_elem_t, os::color_elem_t, os::color_elem_t,
                          os::color_elem_t) override {}
    // Converts to points: 0.06 cm is 0.06 * 72 / 2.54, about 1.7, which commit_border takes as
    // thick. A unit not listed gives 0 and so changes nothing.
    void set_border_width(os::border_direction_t dir, double width, orcus::length_unit_t unit) override {
        int side = Side(dir);
        if (side < 0) return;
        // A solid line wider than 1.5 points reads as thick.
        double pt = unit == orcus::length_unit_t::point ? width
                    : unit == orcus::length_unit_t::inch ? width * 72
                    : unit == orcus::length_unit_t::centimeter ? width * 72 / 2.54
                    : unit == orcus::length_unit_t::millimeter ? width * 72 / 25.4
                                                               : 0;
        CurWidth[size_t(side)] = pt;
    }
    // The width is weighed here and not in the setters because style and width are set by separate
    // calls. It can raise a thin line to thick; none and double stay as they are.
    size_t commit_border() override {
        for (size_t i = 0; i < 4; ++i)
            if (CurBorder[i] == esThin && CurWidth[i] > 1.5) CurBorder[i] = esThick;
        Borders.push_back(CurBorder);
        CurBorder = {};
        CurWidth = {};
        return Borders.size() - 1;
    }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return 0; }
    // Number formats by the number the cell formats name them by: .xlsx
    // gives each its number, .ods takes the one committing answers.
    std::unordered_map<size_t, std::string> NumberFormats;
    size_t CurNumberId = 0;
    bool CurNumberIdSet = false;
    std::string CurNumberCode;
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override {
        CurNumberId = id;
        CurNumberIdSet = true;
    }
    void set_number_format_code(std::string_view s) override { CurNumberCode = FromFile(s); }
    // Without a number from the file the format gets 1000 plus the count so far: 1000 for the
    // first, 1001 for the second. A number committed twice keeps the later code.
    size_t commit_number_format() override {
        if (NumberFormats.size() >= kMaxCells) throw std::runtime_error("too many number formats");
        const size_t id = CurNumberIdSet ? CurNumberId : 1000 + NumberFormats.size();
        NumberFormats[id] = std::move(CurNumberCode);
        // A moved-from string has no specified content, so it is cleared before the next format
        // uses it.
        CurNumberCode.clear();
        CurNumberIdSet = false;
        return id;
    }
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t index) override { CurXf.Font = index; }
    void set_xf_fill(size_t index) override { CurXf.Fill = index; }
    void set_xf_border(size_t index) override { CurXf.Border = index; }
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t index) override { CurXf.NumberFormat = index; }
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(os::hor_alignment_t a) override {
        switch (a) {
        case os::hor_alignment_t::left: CurXf.Align = HAlign::Left; break;
        case os::hor_alignment_t::center: CurXf.Align = HAlign::Center; break;
        case os::hor_alignment_t::right: CurXf.Align = HAlign::Right; break;
        case os::hor_alignment_t::justified:
        case os::hor_alignment_t::distributed: CurXf.Align = HAlign::Justify; break;
        case os::hor_alignment_t::filled: CurXf.Align = HAlign::Fill; break;
        default: CurXf.Align = HAlign::General; break;
        }
    }
    void set_xf_vertical_alignment(os::ver_alignment_t) override {}
    size_t commit_cell_xf() override {
        CellXfs.push_back(CurXf);
        CurXf = {};
        return CellXfs.size() - 1;
    }
    // Style formats and differential ones come through the same set_xf calls as cell formats. They
    // are not kept, but CurXf must be reset here, or their settings would leak into the next cell
    // format.
    size_t commit_cell_style_xf() override {
        CurXf = {};
        return 0;
    }
    size_t commit_dxf() override {
        CurXf = {};
        return 0;
    }
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return 0; }

    // An xf out of range gives a default style. Font, fill and border are each checked on their
    // own, so one bad index does not cost the others.
    CellStyle StyleOf(size_t xf) const {
        CellStyle s;
        if (xf >= CellXfs.size()) return s;
        const Xf& x = CellXfs[xf];
        if (x.Font < Fonts.size()) {
            const FontRec& f = Fonts[x.Font];
            s.FontName = f.Name;
            s.FontSize = f.Size;
            s.Bold = f.Bold;
            s.Italic = f.Italic;
            s.Underline = f.Underline;
            s.FontColour = f.Colour;
        }
        // XfWrap is filled from outside this class and may be shorter than CellXfs; a format
        // beyond its end does not wrap.
        s.Wrap = xf < XfWrap.size() && XfWrap[xf];
        if (x.Fill < Fills.size()) s.Fill = Fills[x.Fill];
        if (x.Border < Borders.size())
            for (size_t i = 0; i < 4; ++i) s.Edges[i] = Borders[x.Border][i];
        s.Align = x.Align;
        const auto code = NumberFormats.find(x.NumberFormat);
        s.NumberFormat = code != NumberFormats.end() ? code->second : BuiltInNumberFormat(x.NumberFormat);
        // General, also after the locale tags a writer puts before it
        // ("[$-1409]General" from LibreOffice in New Zealand English).
        std::string_view bare = s.NumberFormat;
        // Each turn removes one whole tag, so several in a row go too. The test for ']' keeps an
        // unclosed tag from being cut at npos.
        while (bare.size() > 3 && bare.substr(0, 3) == "[$-" && bare.find(']') != std::string_view::npos)
            bare.remove_prefix(bare.find(']') + 1);
        // The code must be exactly this word, in upper or lower case; a longer one that starts
        // with it is kept. An empty code is how General is stored.
        if (bare.size() == 7 && strncasecmp(bare.data(), "General", 7) == 0) s.NumberFormat.clear();
        return s;
    }
};

} // namespace platform::sheet::files
