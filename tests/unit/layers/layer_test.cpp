// The layer list and composition: z order, dirty marking by moves, opacity and drawing,
// backgrounds (nine-slice, tile, colour), image replacement, resizing, slot references that
// outlive their slot, and the layer opcodes.
#include <gtest/gtest.h>

#include <cstring>

#include "layers_test_util.h"
#include "script/opcodes.h"

using namespace layers_test;

namespace {

using LayerList = LayerFixture;

TEST_F(LayerList, EqualZShownLaterIsOnTopAndReshowingBringsToTop) {
    grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 10, -5);
    Layer* a = grey_layer(2, 20, 20, 10, 10, 100, 3);
    grey_layer(3, 20, 20, 10, 10, 200, 3);
    grey_layer(4, 20, 20, 10, 10, 50, 2);  // a lower z shown last stays below both
    screen_update();
    EXPECT_EQ(screen_at(25, 25), 200);
    EXPECT_EQ(screen_at(5, 5), 10);

    layer_set_visible(a, false);
    layer_set_visible(a, true);
    screen_update();
    EXPECT_EQ(screen_at(25, 25), 100);

    // The list order itself: z ascending, a after b.
    std::vector<int> order;
    for (Layer* l = g_layers.head; l; l = l->next) order.push_back(l->buffer_number);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 2}));
    std::vector<int> reverse;
    for (Layer* l = g_layers.tail; l; l = l->previous) reverse.push_back(l->buffer_number);
    EXPECT_EQ(reverse, (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(LayerList, MovingMarksOldAndNewAreaAndLeavesNoTrail) {
    grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 10, 0);
    Layer* l = grey_layer(2, 10, 10, 20, 20, 200, 1);
    screen_update();
    ASSERT_EQ(screen_at(15, 15), 200);
    layer_move(l, 50, 40);
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{10, 10, 70, 60})) << show(g_layers.screen_dirty);
    screen_update();
    EXPECT_EQ(screen_at(15, 15), 10);
    EXPECT_EQ(screen_at(29, 29), 10);
    EXPECT_EQ(screen_at(50, 40), 200);
    EXPECT_EQ(screen_at(69, 59), 200);
    EXPECT_EQ(screen_at(70, 60), 10);
    EXPECT_TRUE(rect_empty(g_layers.screen_dirty));
}

TEST_F(LayerList, OnlyTheDirtyRectangleIsRecomposed) {
    grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 10, 0);
    screen_update();
    // Pixels outside the dirty rectangle keep whatever the screen holds.
    std::memset(px(g_window.screen, 0, 0), 77, 3);
    std::memset(px(g_window.screen, 60, 60), 77, 3);
    g_layers.screen_dirty = Rect{50, 50, 70, 70};
    screen_update();
    EXPECT_EQ(screen_at(0, 0), 77);
    EXPECT_EQ(screen_at(60, 60), 10);
    EXPECT_TRUE(same_rect(g_window.screen->dirty, Rect{0, 0, 0, 0})) << "presented and emptied";
}

TEST_F(LayerList, DirtyRectangleOutsideTheScreenOrWithoutLayers) {
    // No layers: nothing at all happens, the rectangle is kept.
    g_layers.screen_dirty = Rect{0, 0, 10, 10};
    std::memset(px(g_window.screen, 5, 5), 77, 3);
    screen_update();
    EXPECT_EQ(screen_at(5, 5), 77);
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{0, 0, 10, 10}));

    // A layer far off screen, moved further: nothing on screen to recompose.
    Layer* l = grey_layer(1, 2000000000, -2000000000, 300, 300, 50, 0);
    layer_move(l, INT32_MAX - 5, INT32_MIN);
    g_layers.screen_dirty = Rect{0, 0, 0, 0};
    layer_mark_dirty(l, true);
    EXPECT_EQ(g_layers.screen_dirty.right, INT32_MAX) << "saturated, not wrapped";
    screen_update();
    EXPECT_EQ(screen_at(5, 5), 77);
}

TEST_F(LayerList, OpacityZeroIsSkippedButMarksAndTranslucencyBlends) {
    grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 100, 0);
    Layer* top = grey_layer(2, 0, 0, 40, 40, 200, 1);
    screen_update();
    layer_set_opacity(top, 0);
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{0, 0, 40, 40})) << show(g_layers.screen_dirty);
    screen_update();
    EXPECT_EQ(screen_at(20, 20), 100);
    // T[128][200] + T[127][100] = 100 + 50.
    layer_set_opacity(top, 128);
    screen_update();
    EXPECT_EQ(screen_at(20, 20), 150);
}

TEST_F(LayerList, TranslucentLayersBuildOnWhatTheScreenHeld) {
    // Nothing clears the screen: a translucent layer alone blends with the old pixels, and an
    // opaque layer above hides what lies below it.
    Layer* glass = grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 200, 0);
    layer_set_opacity(glass, 128);
    std::memset(g_window.screen->pixels, 100, size_t(g_window.screen->pitch) * SCREEN_H);
    screen_update();
    EXPECT_EQ(screen_at(1, 1), 150);
    grey_layer(2, 0, 0, SCREEN_W, SCREEN_H, 30, 1);
    Layer* over = grey_layer(3, 0, 0, 10, 10, 200, 2);
    layer_set_opacity(over, 128);
    screen_update();
    EXPECT_EQ(screen_at(1, 1), 100 + 15) << "T[128][200] + T[127][30]";
    EXPECT_EQ(screen_at(50, 50), 30);
    // A whole-screen layer with an alpha plane hides nothing where its alpha is 0.
    Layer* clear = grey_layer(4, 0, 0, SCREEN_W, SCREEN_H, 250, 3);
    image_alpha_at(clear->image, 0, 0);
    std::memset(clear->image->alpha, 0, size_t(image_alpha_pitch(SCREEN_W)) * SCREEN_H);
    Layer* below = layer(2);
    fill_rect(below->image, 0, 0, SCREEN_W, SCREEN_H, 60, 60, 60, 255, 0);
    layer_mark_dirty(clear, true);
    screen_update();
    EXPECT_EQ(screen_at(50, 50), 60);
}

TEST_F(LayerList, DrawingReachesTheScreenOnlyWhenVisible) {
    grey_layer(1, 0, 0, SCREEN_W, SCREEN_H, 10, 0);
    Layer* l = grey_layer(2, 30, 20, 20, 20, 0, 1, false);
    screen_update();
    // Drawing into a hidden layer costs the screen nothing until it is shown.
    Rect r = fill_rect(l->image, 2, 3, 4, 5, 90, 90, 90, 255, 0);
    g_layer_hooks.changed(l, r);
    EXPECT_TRUE(rect_empty(g_layers.screen_dirty));
    layer_set_visible(l, true);
    screen_update();
    EXPECT_EQ(screen_at(32, 23), 90);
    EXPECT_EQ(screen_at(31, 23), 0);

    // A visible layer passes the drawn area on, offset by its position.
    r = fill_rect(l->image, 10, 10, 2, 2, 60, 60, 60, 255, 0);
    g_layer_hooks.changed(l, r);
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{40, 30, 42, 32})) << show(g_layers.screen_dirty);
    EXPECT_TRUE(rect_empty(l->image->dirty));
}

// ---- Backgrounds -------------------------------------------------------------------------------

// Source pixel (x, y) holds red x, green y, blue 7.
Image* coordinate_image(int number, int32_t w, int32_t h, bool with_alpha) {
    Image* s = image_create(w, h, with_alpha);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = px(s, x, y);
            p[0] = 7, p[1] = uint8_t(y), p[2] = uint8_t(x);
            if (with_alpha) s->alpha[size_t(y) * image_alpha_pitch(w) + x] = uint8_t(x + y);
        }
    buffer_store(&g_script.global[number], BK_IMAGE, s, 0);
    return s;
}

TEST_F(LayerList, NineSliceOfThirtyOnNinetyFiveByFifty) {
    coordinate_image(5, 30, 30, true);
    layer_create(1, 95, 50, 1 * 256 + 5, 0);
    const Image* d = layer(1)->image;
    ASSERT_NE(d->alpha, nullptr) << "the frame's alpha values are copied";
    // Destination column or row -> source column or row, worked out by hand: cells of 10, the
    // last column at x = 85 overlapping the ninth (80-89), the last row at y = 40.
    struct Case { int32_t dx, dy, sx, sy; };
    const Case cases[] = {
        {0, 0, 0, 0},   {9, 9, 9, 9},     {10, 0, 10, 0},  {25, 15, 15, 15}, {79, 39, 19, 19},
        {84, 0, 14, 0}, {85, 0, 20, 0},   {94, 49, 29, 29}, {0, 40, 0, 20},  {50, 45, 10, 25},
        {90, 30, 25, 10},
    };
    for (const Case& c : cases) {
        const uint8_t* p = px(d, c.dx, c.dy);
        EXPECT_EQ(p[2], c.sx) << "x at (" << c.dx << "," << c.dy << ")";
        EXPECT_EQ(p[1], c.sy) << "y at (" << c.dx << "," << c.dy << ")";
        EXPECT_EQ(d->alpha[size_t(c.dy) * image_alpha_pitch(95) + c.dx], c.sx + c.sy);
    }
}

TEST_F(LayerList, NineSliceSmallerThanACellAndTinySources) {
    coordinate_image(5, 30, 30, false);
    layer_create(1, 7, 4, 1 * 256 + 5, 0);  // one partial cell: the top-left corner's part
    const Image* d = layer(1)->image;
    EXPECT_EQ(px(d, 6, 3)[2], 6);
    EXPECT_EQ(px(d, 6, 3)[1], 3);
    coordinate_image(6, 2, 2, false);  // no 3 x 3 cell grid: nothing painted
    layer_create(2, 10, 10, 1 * 256 + 6, 0);
    EXPECT_EQ(px(layer(2)->image, 0, 0)[0], 0);
}

TEST_F(LayerList, TileRepeatsTheSourceAndCutsTheLastPieces) {
    coordinate_image(5, 8, 6, false);
    layer_create(1, 20, 13, 2 * 256 + 5, 0);
    const Image* d = layer(1)->image;
    struct Case { int32_t dx, dy, sx, sy; };
    const Case cases[] = {{0, 0, 0, 0}, {7, 5, 7, 5}, {8, 6, 0, 0}, {19, 12, 3, 0}, {17, 11, 1, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(px(d, c.dx, c.dy)[2], c.sx) << "x at (" << c.dx << "," << c.dy << ")";
        EXPECT_EQ(px(d, c.dx, c.dy)[1], c.sy) << "y at (" << c.dx << "," << c.dy << ")";
    }
}

TEST_F(LayerList, WrongOrEmptyBackgroundSourceLeavesTheImageBlack) {
    colour_create(5, 9, 9, 9);
    coordinate_image(6, 30, 30, false);
    const int32_t selectors[] = {1 * 256 + 5, 3 * 256 + 6, 3 * 256 + 7, 4 * 256 + 6, 0};
    for (int32_t selector : selectors) {
        layer_create(1, 10, 10, selector, 0);
        ASSERT_NE(layer(1), nullptr);
        EXPECT_EQ(px(layer(1)->image, 5, 5)[0], 0) << "selector " << selector;
    }
}

TEST_F(LayerList, ResizeRepaintsTheBackgroundEvenAtTheSameSize) {
    colour_create(5, 40, 40, 40);
    layer_create(1, 30, 20, 3 * 256 + 5, 0);
    Layer* l = layer(1);
    fill_rect(l->image, 0, 0, 5, 5, 250, 250, 250, 255, 0);
    layer_resize(l, -1, -1);
    EXPECT_EQ(l->image->width, 30);
    EXPECT_EQ(l->image->height, 20);
    EXPECT_EQ(px(l->image, 1, 1)[0], 40) << "the drawing is discarded";

    // A new colour in the source slot is used: the slot is referenced, not its content.
    colour_create(5, 70, 70, 70);
    layer_resize(l, -1, 33);
    EXPECT_EQ(l->image->width, 30);
    EXPECT_EQ(l->image->height, 33);
    EXPECT_EQ(px(l->image, 29, 32)[0], 70);

    // A size no image can have keeps the image.
    layer_resize(l, 0, 5);
    EXPECT_EQ(l->image->width, 30);
    EXPECT_EQ(l->image->height, 33);
}

TEST_F(LayerList, ResizeKeepsAnAlphaPlaneFreshAndTransparent) {
    coordinate_image(5, 4, 4, true);
    layer_create(1, 4, 4, 0, 0);
    Layer* l = layer(1);
    ASSERT_TRUE(layer_set_image(l, static_cast<Image*>(g_script.global[5].data)));
    ASSERT_NE(l->image->alpha, nullptr);
    layer_resize(l, 6, 6);
    ASSERT_NE(l->image->alpha, nullptr);
    EXPECT_EQ(l->image->alpha[0], 0);
}

TEST_F(LayerList, SetImageTakesSizeAndAlphaOfTheImage) {
    layer_create(1, 10, 10, 0, 0);
    Layer* l = layer(1);
    Image* with_alpha = coordinate_image(5, 6, 4, true);
    ASSERT_TRUE(layer_set_image(l, with_alpha));
    EXPECT_EQ(l->image->width, 6);
    EXPECT_EQ(l->image->height, 4);
    ASSERT_NE(l->image->alpha, nullptr);
    EXPECT_EQ(l->image->alpha[size_t(3) * image_alpha_pitch(6) + 5], 8);
    EXPECT_EQ(px(l->image, 5, 3)[2], 5);

    // Same size without alpha: the pixels change, the layer's own alpha stays.
    Image* plain = image_create(6, 4, false);
    std::memset(plain->pixels, 33, size_t(plain->pitch) * 4);
    ASSERT_TRUE(layer_set_image(l, plain));
    ASSERT_NE(l->image->alpha, nullptr);
    EXPECT_EQ(l->image->alpha[size_t(3) * image_alpha_pitch(6) + 5], 8);
    EXPECT_EQ(px(l->image, 5, 3)[0], 33);
    image_free(plain);

    EXPECT_FALSE(layer_set_image(l, nullptr));
    EXPECT_FALSE(layer_set_image(nullptr, with_alpha));
}

TEST_F(LayerList, BackgroundInALocalSlotOfAnEndedContextDrawsNothing) {
    // Buffer 210 is local to the running context. The script makes a colour there and a layer
    // from it, ends (its locals go away with it), and the layer is repainted afterwards.
    Code c;
    c.op(OP_create_colour, {210, 50, 60, 70}).op(OP_create_layer, {1, 8, 8, 3 * 256 + 210, 0});
    run(c);
    ASSERT_EQ(g_script.current, nullptr);
    Layer* l = layer(1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(px(l->image, 0, 0)[2], 50);
    fill_rect(l->image, 0, 0, 8, 8, 1, 1, 1, 255, 0);
    layer_resize(l, -1, -1);
    EXPECT_EQ(px(l->image, 0, 0)[2], 1) << "the source is gone: the image is left as it is";

    // A global source emptied later: the same.
    colour_create(7, 90, 90, 90);
    layer_create(2, 8, 8, 3 * 256 + 7, 0);
    buffer_release(&g_script.global[7]);
    fill_rect(layer(2)->image, 0, 0, 8, 8, 1, 1, 1, 255, 0);
    layer_fill_background(layer(2));
    EXPECT_EQ(px(layer(2)->image, 0, 0)[2], 1);
}

// ---- Opcodes -----------------------------------------------------------------------------------

using LayerOpcodes = LayerFixture;

TEST_F(LayerOpcodes, ShowLayerReportsTheVisibilityBefore) {
    struct Case { int32_t show; int32_t before; bool visible_after; };
    const Case cases[] = {{1, 0, true}, {1, 1, true}, {0, 1, false}, {0, 0, false}};
    layer_create(1, 10, 10, 0, 0);
    for (const Case& k : cases) {
        Code s;
        s.op(OP_show_layer, {1, k.show});
        g_layers.screen_dirty = Rect{0, 0, 0, 0};
        run(s);
        EXPECT_EQ(g_script.ints[0], k.before) << "show " << k.show;
        EXPECT_EQ(bool(layer(1)->visible), k.visible_after);
        // A change marks the layer's area; no change marks nothing.
        EXPECT_EQ(rect_empty(g_layers.screen_dirty), k.before == int32_t(k.visible_after));
    }
    // Not a layer: the kind is reported and the result is 0.
    g_script.ints[0] = 5;
    Code s;
    s.op(OP_show_layer, {2, 1});
    std::string err = run(s);
    EXPECT_EQ(g_script.ints[0], 0);
    EXPECT_EQ(dialogs(err), 1) << err;
}

TEST_F(LayerOpcodes, CreateMoveOpacityResizeThroughScripts) {
    colour_create(5, 20, 20, 20);
    Code c;
    c.op(OP_create_layer, {1, 30, 20, 3 * 256 + 5, 7})
        .op(OP_show_layer, {1, 1})
        .op(OP_move_layer, {1, -4, 9})
        .op(OP_set_layer_opacity, {1, 300})
        .op(OP_resize_layer, {1, -1, 12});
    std::string err = run(c);
    EXPECT_EQ(dialogs(err), 0) << err;
    Layer* l = layer(1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x, -4);
    EXPECT_EQ(l->y, 9);
    EXPECT_EQ(l->z, 7);
    EXPECT_EQ(l->opacity, 255);
    EXPECT_EQ(l->image->width, 30);
    EXPECT_EQ(l->image->height, 12);
    EXPECT_EQ(l->buffer_number, 1);
    EXPECT_EQ(l->background_kind, 3);

    Code d;
    d.op(OP_set_layer_opacity, {1, -5});
    run(d);
    EXPECT_EQ(l->opacity, 0);

    // Re-creating frees the shown layer (its area is recomposed) and the new one starts hidden.
    g_layers.screen_dirty = Rect{0, 0, 0, 0};
    Code e;
    e.op(OP_create_layer, {1, 5, 5, 0, 0});
    run(e);
    EXPECT_EQ(g_layers.head, nullptr);
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{-4, 9, 26, 21})) << show(g_layers.screen_dirty);
    ASSERT_NE(layer(1), nullptr);
    EXPECT_EQ(layer(1)->visible, 0);
    EXPECT_EQ(layer(1)->opacity, 255);
}

TEST_F(LayerOpcodes, BadBuffersAreReportedAndChangeNothing) {
    layer_create(1, 10, 10, 0, 0);
    coordinate_image(5, 3, 3, false);
    struct Case { const char* what; Code code; int dialogs; };
    Case cases[] = {
        {"create out of range", Code().op(OP_create_layer, {256, 10, 10, 0, 0}), 1},
        {"create negative", Code().op(OP_create_layer, {-1, 10, 10, 0, 0}), 1},
        {"move an image", Code().op(OP_move_layer, {5, 1, 1}), 1},
        {"set image from a layer", Code().op(OP_set_layer_image, {1, 1}), 1},
        {"set image into an image", Code().op(OP_set_layer_image, {5, 5}), 1},
        {"resize empty", Code().op(OP_resize_layer, {9, 1, 1}), 1},
        {"opacity out of range", Code().op(OP_set_layer_opacity, {300, 1}), 1},
    };
    for (Case& k : cases) {
        std::string err = run(k.code);
        EXPECT_EQ(dialogs(err), k.dialogs) << k.what << ": " << err;
        EXPECT_EQ(layer(1)->image->width, 10) << k.what;
        EXPECT_EQ(layer(1)->x, 0) << k.what;
    }
    // The image opcode with both right copies the image.
    std::string err = run(Code().op(OP_set_layer_image, {1, 5}));
    EXPECT_EQ(dialogs(err), 0) << err;
    EXPECT_EQ(layer(1)->image->width, 3);
}

TEST_F(LayerOpcodes, DrawingOpcodesReachTheLayer) {
    grey_layer(1, 10, 10, 20, 20, 0, 0);
    colour_create(5, 80, 80, 80);
    g_layers.screen_dirty = Rect{0, 0, 0, 0};
    // fill_rect: buffer, x, y, w, h, colour, opacity, mode
    std::string err = run(Code().op(OP_fill_rect, {1, 2, 2, 3, 3, 5, 255, 0}));
    EXPECT_EQ(dialogs(err), 0) << err;
    EXPECT_TRUE(same_rect(g_layers.screen_dirty, Rect{12, 12, 15, 15})) << show(g_layers.screen_dirty);
    screen_update();
    EXPECT_EQ(screen_at(12, 12), 80);
}

}  // namespace
