#include "shell/sidebar/pages/B8SidebarPageLayout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPalette>

#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/B8Treeview.h"

QBoxLayout* PageColumn(QWidget* host)
{
    if (auto* box = qobject_cast<QBoxLayout*>(host->layout()))
        return box;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* PagePlainPanel(QWidget* host, bool top, int height, int width)
{
    auto* panel = new QFrame(host);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(height);
    panel->setMinimumWidth(width);
    QBoxLayout* column = PageColumn(host);
    if (top)
        column->insertWidget(0, panel);
    else
        column->addWidget(panel);
    return panel;
}

void SetBaseColour(QWidget* widget, TColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    widget->setPalette(palette);
}

TB8Treeview* NewPageTree(QWidget* host, TColor colour)
{
    auto* tree = new TB8Treeview(host);
    tree->setFrameShape(QFrame::NoFrame);
    SetBaseColour(tree, colour);
    return tree;
}

TColor PageTreeColour()
{
    auto* settings = TB8ControlerSettings::AccessInstance(0);
    return settings ? settings->TreeviewColor : 0xF0FBFF;
}

TColor PageTreeStaticTextColour()
{
    auto* settings = TB8ControlerSettings::AccessInstance(0);
    return settings ? settings->TreeviewStaticTextColor : 0xC0C0C0;
}
