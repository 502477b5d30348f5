/*
 * Checks the paint set-up and the map transform's hook getters. Both tests first put values into a
 * struct, then call the set-up or clear function and read back which fields were replaced and
 * which were kept. In the transform, Mode decides which hook answers, so the getters are tried
 * under mode 2, then 1, and the bounds once more after clearing has set it to 0.
 */
#include "mapdata/objects/CMapTypes.h"

#include <gtest/gtest.h>

TEST(PaintStruc, SetUp) {
    TQMOPaintStruc ps;
    ps.FullPass = 0;
    ps.PaintLevel = 9;
    // No canvas lies at this address; the pointer is only compared, so set-up has to store it
    // without using it.
    auto* canvas = reinterpret_cast<platform::TCanvas*>(0x1000);
    InitMapObjectPaintStruct(ps, canvas, {0, 0, 10, 10}, {0, 100, 100, 0}, 0.5, false, nullptr);
    EXPECT_EQ(ps.TargetCanvas, canvas);
    EXPECT_EQ(ps.TargetBitmap, nullptr);
    EXPECT_EQ(ps.CustomDraw, nullptr);
    EXPECT_EQ(ps.ViewInterfaces, nullptr);
    EXPECT_EQ(ps.PixelRect, (TRect{0, 0, 10, 10}));
    EXPECT_EQ(ps.WorldRect, (TRect{0, 100, 100, 0}));
    EXPECT_EQ(ps.Scale, 0.5);
    EXPECT_EQ(ps.ObjectBounds, kEmptyRect);
    EXPECT_EQ(ps.WrapHalfWidth, -1);
    EXPECT_EQ(ps.FullPass, 1);
    EXPECT_EQ(ps.PaintLevel, 5);
    EXPECT_EQ(ps.PaintValue, 10);
    EXPECT_EQ(ps.DrawFactor, 1);
    EXPECT_EQ(ps.TextScale, 1.0);
    EXPECT_EQ(ps.Value3, -1);
    EXPECT_EQ(ps.Value4, 40);

    InitMapObjectPaintStruct(ps, canvas, kEmptyRect, kEmptyRect, 1.0, true, nullptr);
    ASSERT_NE(ps.CustomDraw, nullptr);
    auto& cd = *ps.CustomDraw;
    EXPECT_EQ(cd.GetFlag(), 1);
    const void* parts[] = {cd.GetBrush(), cd.GetFont(), cd.GetPen()};
    EXPECT_NE(parts[0], parts[1]);
    EXPECT_NE(parts[1], parts[2]);
    EXPECT_NE(parts[0], parts[2]);
}

TEST(MapTransform, Hooks) {
    TQMOMapTransform t;
    t.PaintOptions = 77;
    t.Initialised = 1;
    t.Mode = 2;
    // Under mode 2 the rectangle hook supplies the bounds alone: the view rectangle comes back
    // empty and the hook value is -1.
    t.RectHook = [](TRect& r) { r = {1, 2, 3, 4}; };
    TRect r;
    EXPECT_EQ(GetMapTransformHookValue(t), -1);
    GetMapTransformViewRect(t, r);
    EXPECT_EQ(r, kEmptyRect);
    GetMapTransformBounds(t, r);
    EXPECT_EQ(r, (TRect{1, 2, 3, 4}));

    t.Mode = 1;
    t.ViewHook = [](TRect& a, TRect& b, int32_t& v) {
        a = {5, 6, 7, 8};
        b = {9, 10, 11, 12};
        v = 42;
    };
    EXPECT_EQ(GetMapTransformHookValue(t), 42);
    GetMapTransformBounds(t, r);
    EXPECT_EQ(r, (TRect{5, 6, 7, 8}));
    GetMapTransformViewRect(t, r);
    EXPECT_EQ(r, (TRect{9, 10, 11, 12}));

    // Clearing drops mode and hooks but leaves the paint options and the initialised mark.
    ClearMapTransformHooks(t);
    EXPECT_EQ(t.Mode, 0);
    EXPECT_FALSE(t.ViewHook);
    EXPECT_EQ(t.PaintOptions, 77u);
    EXPECT_EQ(t.Initialised, 1);
    GetMapTransformBounds(t, r);
    EXPECT_EQ(r, kEmptyRect);
}
