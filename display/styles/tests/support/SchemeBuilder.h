/*
 * Builds a small legend scheme in memory for tests: 40, 10 and the hidden 77 in one group, 1004
 * with a ramp in another.
 */
#pragma once
// A small legend scheme: two groups, the categories 40 and 10 in the first
// (10 hidden in a copy), 1004 with a ramp in the second.
#include <memory>
#include <string>

#include "display/styles/QLegendCategories.h"

// The group owns the category; the returned pointer lets callers set one more field in the same
// statement.
inline TQLegendCategory* AddCategory(TQC* group, int layer, TColor line) {
    auto* c = static_cast<TQLegendCategory*>(group->AddChildOfClass(&TQLegendCategory::StaticClass()));
    c->SetDisplayName("Layer " + std::to_string(layer));
    c->LayerID = layer;
    c->LineColor = line;
    return c;
}

inline std::unique_ptr<TQLegendCategories> BuildScheme() {
    auto root = NewItem<TQLegendCategories>(nullptr, -1, "Scheme");
    auto* roads = static_cast<TQC*>(root->AddChildOfClass(&TQLegendGroup::StaticClass()));
    roads->SetDisplayName("Roads");
    AddCategory(roads, 40, 0x0000FF)->LineWidth = 3;
    // Listed after 40, so sorting by layer has something to change.
    AddCategory(roads, 10, 0x00FF00)->QuickDraw = true;
    AddCategory(roads, 77, 0x123456)->Visible = false;
    auto* relief = static_cast<TQC*>(root->AddChildOfClass(&TQLegendGroup::StaticClass()));
    relief->SetDisplayName("Relief");
    TQLegendCategory* contours = AddCategory(relief, 1004, 0x8000);
    // 32768 is 0x8000, green, and 16777215 is 0xFFFFFF, white.
    contours->GradientColors = "0,32768,10000,16777215";
    contours->ShowScale = 0.25;
    contours->Opacity = 128;
    return root;
}
