#include "shell/actions/QCoolBarText.h"

#include <QMainWindow>
#include <QToolBar>

#include <charconv>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool ParseWidth(std::string_view text, int32_t& width)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return false;
    width = value;
    return true;
}

} // namespace

std::string CoolBarToText(const std::vector<TQCoolBand>& bands)
{
    std::string text;
    for (const TQCoolBand& band : bands) {
        text += band.Break ? '1' : '0';
        text += band.Visible ? '1' : '0';
        text += std::to_string(band.Width);
        text += '#';
    }
    return text;
}

void TextToCoolBar(std::vector<TQCoolBand>& bands, std::string_view text)
{
    for (TQCoolBand& band : bands) {
        const size_t hash = text.find('#');
        if (hash == std::string_view::npos)
            return; // out of pieces: the rest keep their layout
        const std::string_view piece = Trim(text.substr(0, hash));
        text.remove_prefix(hash + 1);
        if (piece.size() <= 2)
            continue;
        band.Break = piece[0] == '1';
        band.Visible = piece[1] == '1';
        ParseWidth(piece.substr(2), band.Width);
    }
}

std::vector<TQCoolBand> CoolBarBands(QMainWindow& window)
{
    std::vector<TQCoolBand> bands;
    for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        TQCoolBand band;
        band.Break = window.toolBarBreak(bar);
        band.Visible = !bar->isHidden();
        band.Width = bar->width();
        bands.push_back(band);
    }
    return bands;
}

void ApplyCoolBarBands(QMainWindow& window, const std::vector<TQCoolBand>& bands)
{
    const QList<QToolBar*> bars = window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < bars.size() && i < static_cast<qsizetype>(bands.size()); ++i) {
        QToolBar* bar = bars[i];
        const TQCoolBand& band = bands[i];
        if (band.Break && !window.toolBarBreak(bar))
            window.insertToolBarBreak(bar);
        else if (!band.Break && window.toolBarBreak(bar))
            window.removeToolBarBreak(bar);
        bar->setHidden(!band.Visible);
        if (band.Width > 0)
            bar->resize(band.Width, bar->height());
    }
}
