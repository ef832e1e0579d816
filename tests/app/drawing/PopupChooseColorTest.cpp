// The colour picker: cells, marks, the two purposes and re-application on show; and the board.
#include <gtest/gtest.h>

#include <set>

#include "app/drawing/ChooseColorPalette.h"
#include "app/drawing/ChooseColorUI.h"
#include "app/drawing/ColorBoard.h"
#include "app/ui/UIGroup.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/app/drawing/DrawingTestSupport.h"

namespace {

using eng::Color;
using Qor::ColorBoard;
using Qor::PopupChooseColor;

// Drives the colour picker by pointer and checks what a pick changes. The helpers turn a cell's
// column and row into a screen point, and the tests tap it and then read the game state, the mark,
// the tool panel and the canvas pixels. Cells are numbered row by row from the bottom-left, twelve
// to a row, so column 5 of row 4 is 12 * 4 + 5 = 53, and -1 stands for no pick yet. The picker
// must be open before a tap, and hidden again before a stroke on the canvas. The tests at the end
// leave the picker out and check the board's colours and texture directly.
class Picker : public drawtest::Playground {
protected:
    // The purpose is set before the popup is shown, so it is already known when the popup opens.
    // The wait of 0.4 seconds runs 24 frames; cell centres are computed from the board's current
    // transform, so a tap must wait until the scaling is over.
    void Open(bool background) {
        picker->SetState(background);
        Qor::Pool::Find<Qor::UIGroup>()->ShowScreen(picker);
        Seconds(0.4);  // the scale-in
    }
    eng::RectTransform* board() { return picker->m_ColorBoard->rectTransform(); }
    // Screen point of a point of the board, measured from its bottom-left corner in units.
    eng::Vector2 OnBoard(float x, float y) {
        // The rect's x and y are the bottom-left corner in local space, so adding them turns a
        // corner-based point into the local one that LocalToScreen takes.
        eng::Rect r = board()->rect();
        return board()->LocalToScreen({r.x + x, r.y + y});
    }
    eng::Vector2 CellCentre(int column, int row) {
        // Adding 0.5 aims at the middle of the cell, away from borders where rounding could pick a
        // neighbour. Row 0 is the bottom row.
        return OnBoard(picker->m_CellSize.x * (column + 0.5f), picker->m_CellSize.y * (row + 0.5f));
    }
    eng::Image* mark() { return picker->choose.Get(); }
    bool MarkShown() { return mark()->gameObject().activeSelf(); }
    float MarkRotation() { return mark()->rectTransform()->localEulerAngles().z; }
    // Compares bytes in steps of four per pixel and ignores the fourth, alpha. A single differing
    // pixel is enough for false.
    bool AllPixels(Color c) {
        auto px = Pixels();
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] != c.R8() || px[i + 1] != c.G8() || px[i + 2] != c.B8()) return false;
        return true;
    }
};

TEST_F(Picker, FirstOpeningForThePen) {
    Open(false);
    EXPECT_TRUE(picker->IsShow());
    EXPECT_EQ(picker->title->text(), "Color");
    EXPECT_FALSE(MarkShown());
    EXPECT_EQ(picker->colorChoose->color(), Color::White());
    EXPECT_EQ(game().penColorId, -1);
    EXPECT_EQ(picker->m_SizeBoardInt, (Qor::Vector2Int{12, 10}));
    EXPECT_FLOAT_EQ(picker->m_CellSize.x, picker->m_SizeBoard.x / 12);
    EXPECT_FLOAT_EQ(picker->m_CellSize.y, picker->m_SizeBoard.y / 10);
}

TEST_F(Picker, BackgroundTitle) {
    Open(true);
    EXPECT_EQ(picker->title->text(), "Background Color");
}

// The four corner cells use their own sprite and a fixed rotation. Cells on an edge but not in a
// corner, such as (0, 4) and (6, 9), count as inner cells.
TEST_F(Picker, CellsMarksAndRotations) {
    Open(false);
    const float inner = 33;  // a rotation an inner cell must leave alone
    struct Case {
        int column, row, id;
        bool corner;
        float rotation;
    } cases[] = {{0, 0, 0, true, 90},       {11, 9, 119, true, 270},  {11, 0, 11, true, 180},
                 {0, 9, 108, true, 0},      {5, 4, 53, false, inner}, {0, 4, 48, false, inner},
                 {6, 9, 114, false, inner}, {11, 5, 71, false, inner}};
    for (auto& c : cases) {
        // Seeded before each tap, because the mark keeps its rotation between taps. Without it the
        // fifth case would start from the 0 left by the corner (0, 9), not from 33.
        mark()->rectTransform()->SetRotation(inner);
        Tap(CellCentre(c.column, c.row));
        EXPECT_EQ(game().penColorId, c.id) << c.column << "," << c.row;
        EXPECT_TRUE(MarkShown());
        EXPECT_EQ(mark()->sprite(), c.corner ? picker->chooseCorner : picker->chooseCenter) << c.id;
        EXPECT_FLOAT_EQ(MarkRotation(), c.rotation) << c.id;
        // The mark sits on the cell's centre.
        eng::Vector2 expected{picker->m_CellSize.x * (c.column + 0.5f) - picker->m_SizeBoard.x / 2,
                              picker->m_CellSize.y * (c.row + 0.5f) - picker->m_SizeBoard.y / 2};
        // The anchored position is measured from the board's centre, hence the half board
        // subtracted: cell (0, 0) lies 5.5 cells left of it and 4.5 cells below.
        EXPECT_EQ(mark()->rectTransform()->anchoredPosition(), expected) << c.id;
        EXPECT_EQ(game().currentPenColor, ColorBoard::CellColor(c.column, c.row)) << c.id;
        EXPECT_EQ(picker->colorChoose->color(), game().currentPenColor);
    }
}

TEST_F(Picker, PointsOnOrPastTheBorderBelongToTheEdgeCells) {
    Open(false);
    const float W = picker->m_SizeBoard.x, H = picker->m_SizeBoard.y;
    struct Case {
        float x, y;  // from the board's centre
        int id;
    } cases[] = {{W / 2, 0, 12 * 5 + 11},      // the right border: column 12 -> 11
                 {0, H / 2, 12 * 9 + 6},       // the top border: row 10 -> 9
                 {W / 2, H / 2, 119},          // the top-right corner point
                 {-W / 2, -H / 2, 0},          // the bottom-left corner point
                 {-W / 2 - 5, 0, 12 * 5 + 0},  // a hair outside on the left
                 {W / 2 + 40, -H / 2 - 40, 11}};
    for (auto& c : cases) {
        // Called directly with a point relative to the centre, so no pointer event has to land
        // outside the board. A y of 0 is the line between rows 4 and 5 and belongs to row 5, which
        // gives 12 * 5 + 11 = 71 at the right border.
        picker->CalculateColorChoose({c.x, c.y});
        EXPECT_EQ(game().penColorId, c.id) << c.x << "," << c.y;
        EXPECT_GE(picker->m_Index.x, 0);
        EXPECT_LT(picker->m_Index.x, 12);
        EXPECT_GE(picker->m_Index.y, 0);
        EXPECT_LT(picker->m_Index.y, 10);
    }
}

TEST_F(Picker, APenColourGoesToThePaletteAndTheNextStroke) {
    Open(false);
    Tap(CellCentre(8, 6));
    const Color chosen = ColorBoard::CellColor(8, 6);
    EXPECT_EQ(game().penColorId, 12 * 6 + 8);
    EXPECT_TRUE(tool->chooseColorPalette->isChoose());
    // The custom palette and the ready-made swatches exclude each other: picking from the board
    // must leave no swatch marked.
    for (auto* s : tool->m_ListChooseColorUI()) EXPECT_FALSE(s->choose->activeSelf());
    EXPECT_EQ(tool->brushConfig->color, chosen);

    picker->Hide();
    Seconds(0.4);
    // The stroke passes through the middle of the canvas, where the pixel is then sampled. The
    // tolerance of one and a half byte steps leaves room for rounding to 8 bits.
    Stroke({OnCanvas(0.4f, 0.5f), OnCanvas(0.5f, 0.5f), OnCanvas(0.6f, 0.5f)});
    Color drawn = shown()->GetPixel(256, 256);
    EXPECT_NEAR(drawn.r, chosen.r, 1.5f / 255);
    EXPECT_NEAR(drawn.g, chosen.g, 1.5f / 255);
    EXPECT_NEAR(drawn.b, chosen.b, 1.5f / 255);
}

TEST_F(Picker, ABackgroundColourReplacesTheCanvasAndItsStrokes) {
    // Drawn first, so that a uniform page afterwards proves the stroke was removed and not merely
    // that the background changed.
    Stroke({OnCanvas(0.2f, 0.2f), OnCanvas(0.8f, 0.8f)});
    Open(true);
    Tap(CellCentre(2, 7));
    const Color chosen = ColorBoard::CellColor(2, 7);
    EXPECT_EQ(game().bgColorId, 12 * 7 + 2);
    EXPECT_EQ(game().currentBGColor, chosen);
    EXPECT_TRUE(AllPixels(chosen)) << "a plain background, the strokes gone";
    EXPECT_EQ(game().penColorId, -1) << "the pen is untouched";
}

TEST_F(Picker, ReopeningForTheBackgroundAppliesTheCellAgain) {
    Open(true);
    Tap(CellCentre(4, 3));
    picker->Hide();
    Seconds(0.4);
    Stroke({OnCanvas(0.2f, 0.5f), OnCanvas(0.8f, 0.5f)});
    // Makes sure the stroke really changed the page; otherwise the last check would pass even if
    // reopening did nothing.
    ASSERT_FALSE(AllPixels(ColorBoard::CellColor(4, 3)));

    // No cell is tapped this time: opening for the background is by itself enough to repaint the
    // page.
    Open(true);
    EXPECT_TRUE(MarkShown());
    EXPECT_EQ(picker->m_Index, (Qor::Vector2Int{4, 3}));
    EXPECT_TRUE(AllPixels(ColorBoard::CellColor(4, 3))) << "shown again, strokes cleared";
}

// Unlike the background case, reopening for the pen must leave the chosen colour as it was; only
// the mark and the preview swatch are checked for coming back.
TEST_F(Picker, ReopeningForThePenShowsTheMarkAndKeepsTheColour) {
    Open(false);
    Tap(CellCentre(10, 2));
    const Color chosen = game().currentPenColor;
    picker->Hide();
    Seconds(0.4);
    Open(false);
    EXPECT_TRUE(MarkShown());
    EXPECT_EQ(picker->m_Index, (Qor::Vector2Int{10, 2}));
    EXPECT_EQ(game().currentPenColor, chosen);
    EXPECT_EQ(game().penColorId, 12 * 2 + 10);
    EXPECT_EQ(picker->colorChoose->color(), chosen);
}

TEST_F(Picker, BothCloseButtonsHideIt) {
    for (auto* close : {picker->btnClose.Get(), picker->btnClose2.Get()}) {
        // Opened anew in each pass, since the button before has hidden the popup.
        Open(false);
        Tap(Centre(close));
        Seconds(0.4);
        EXPECT_FALSE(picker->IsShow());
        EXPECT_FALSE(picker->gameObject().activeSelf());
    }
}

TEST_F(Picker, TheBoardPictureIsReadAtEveryCellCentre) {
    Open(false);
    // Compares the colour read for a cell with the one computed for it, so a pick matches the
    // picture the player sees.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 12; ++column)
            EXPECT_EQ(picker->ColorAt({column, row}), ColorBoard::CellColor(column, row))
                << column << "," << row;
}

// ---- the board's colours ----

TEST(ColorBoardColours, DistinctOpaqueAndOrdered) {
    // Keyed by the 8-bit channels, so two colours that differ by less than a byte step count as
    // the same.
    std::set<std::tuple<int, int, int>> seen;
    // Rec. 709 weights, applied to the channels as they are. Used for rows 1 to 9 only, as the
    // grey row 0 runs from left to right instead.
    auto luminance = [](Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 12; ++column) {
            Color c = ColorBoard::CellColor(column, row);
            EXPECT_EQ(c.a, 1);
            seen.insert({c.R8(), c.G8(), c.B8()});
        }
    EXPECT_EQ(seen.size(), 120u) << "every cell a colour of its own";
    // The bottom row: greys from white to black.
    EXPECT_EQ(ColorBoard::CellColor(0, 0), Color::White());
    EXPECT_EQ(ColorBoard::CellColor(11, 0), Color::Black());
    for (int column = 0; column < 12; ++column) {
        Color c = ColorBoard::CellColor(column, 0);
        EXPECT_EQ(c.R8(), c.G8());
        EXPECT_EQ(c.G8(), c.B8());
        if (column > 0) {
            EXPECT_LT(c.R8(), ColorBoard::CellColor(column - 1, 0).R8());
        }
    }
    // Above it, each column darkens downwards.
    for (int column = 0; column < 12; ++column)
        for (int row = 1; row < 9; ++row)
            EXPECT_LT(luminance(ColorBoard::CellColor(column, row)),
                      luminance(ColorBoard::CellColor(column, row + 1)))
                << column << "," << row;
}

TEST(ColorBoardColours, TheTextureHoldsEachCellFlush) {
    // Ten pixels per cell give 12 * 10 by 10 * 10, the size checked next.
    auto tex = ColorBoard::MakeTexture(10, 3);
    ASSERT_EQ(tex->width(), 120);
    ASSERT_EQ(tex->height(), 100);
    // Texture rows run top to bottom: the top row of cells is row 9.
    EXPECT_EQ(tex->GetPixel(5, 5).WithAlpha(1), ColorBoard::CellColor(0, 9));
    // Pixel (115, 95) is in column 11 and in the tenth row from the top, which is cell row 0.
    EXPECT_EQ(tex->GetPixel(115, 95).WithAlpha(1), ColorBoard::CellColor(11, 0));
    // Pixel (10, 10) is the very first of its cell. Alpha is compared too, so a transparent seam
    // between cells would fail here.
    EXPECT_EQ(tex->GetPixel(10, 10), ColorBoard::CellColor(1, 8)) << "cells meet without a gap";
    EXPECT_LT(tex->GetPixel(0, 0).a, 0.5f) << "rounded outer corner";
    EXPECT_EQ(tex->GetPixel(60, 0).a, 1);
}

}  // namespace
