/*
 * Feeds text to the paste-transform box and results to the confirm boxes, then checks the parsed
 * matrix and what the callbacks receive. The transform tests set a dialog's fields, call parse()
 * and compare its matrix with one written row by row. They need no ImGui frame, since parsing is
 * apart from drawing. One test does draw a frame, to take an open box through to its callback; the
 * import test calls onClose directly.
 */
#include "HeadlessImGui.h"

#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorPasteTransform.h"
#include "Tarn/Studio/IntegrationUI/PopupImportAssetByType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::mat4;
using Paste = ConfirmBoxDelegatorPasteTransform;

// Compares within 1e-12 because normalising and axis changes round. EXPECT rather than ASSERT lets
// one run list all the wrong elements. The matrix is indexed column first, so [3][1] in a message
// is the y translation.
void ExpectNear(const mat4& actual, const mat4& expected, const std::string& what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12) << what << " [" << c << "][" << r << "]";
    }
}

/// The matrix with element (row r, column c) = value(r, c).
template <typename F> mat4 Rows(F value) {
    // Lets tests write row then column, as on paper, while mat4 stores columns: value(0, 3) lands
    // in m[3][0].
    mat4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[c][r] = value(r, c);
    }
    return m;
}

TEST(PasteTransform, LayoutsReadTheNumbersTheirWay) {
    const std::string sixteen = "0 1 2 3\n4 5 6 7\n8 9 10 11\n12 13 14 15\n  \n";
    struct Case {
        std::string text;
        int layout;
        bool valid;
        mat4 matrix;
    };
    // Under ColumnMajor a line of text is a row of the matrix, so the 3 ending the first line
    // becomes the x translation. RowMajor gives the transpose: the same 3 lands in row 3, column
    // 0.
    const mat4 columnMajor = Rows([](int r, int c) { return 4.0 * r + c; });
    const mat4 rowMajor = Rows([](int r, int c) { return 4.0 * c + r; });
    const Case cases[] = {
        {sixteen, Paste::ColumnMajor, true, columnMajor}, // trailing blanks and line feeds
        {sixteen, Paste::RowMajor, true, rowMajor},
        {sixteen + " 99", Paste::ColumnMajor, true, columnMajor}, // read as 16
        {"0,1,2,3,,4,5,6,7,8,9,10,11,12,13,14,15", Paste::ColumnMajor, true, columnMajor},
        {"1 2 3 0 0 0 0", Paste::PositionQuaternion, true,
         Rows([](int r, int c) { return c == 3 && r < 3 ? r + 1.0 : (r == c ? 1.0 : 0.0); })}, // zero quaternion
        {"1,2,3,4,5,6,7", Paste::ColumnMajor, false, mat4()},
        {"1 2 x 4", Paste::ColumnMajor, false, mat4()},
        {"1e999 " + sixteen, Paste::ColumnMajor, false, mat4()}, // out of range stops the reading
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so a rejected text is compared with the identity and not
        // with the matrix of the case before.
        Paste dialog(nullptr);
        dialog.zUp = false;
        dialog.layout = c.layout;
        dialog.text = c.text;
        dialog.parse();
        EXPECT_EQ(dialog.valid, c.valid) << c.text;
        EXPECT_EQ(dialog.isConfirmEnabled(), c.valid);
        ExpectNear(dialog.matrix, c.matrix, c.text); // invalid keeps the previous (identity)
    }
}

TEST(PasteTransform, PositionAndQuaternionNormaliseTheRotation) {
    Paste dialog(nullptr);
    dialog.zUp = false;
    dialog.layout = Paste::PositionQuaternion;
    dialog.text = "1,2,3,4,5,6,7";
    dialog.parse();
    ASSERT_TRUE(dialog.valid);
    const double n = std::sqrt(16.0 + 25 + 36 + 49);
    // The quaternion follows the position with w first: 4 is w and 5, 6, 7 are x, y, z. Its
    // squared length is 126, so without the division R would not be a rotation.
    const double w = 4 / n, x = 5 / n, y = 6 / n, z = 7 / n;
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    const mat4 expected = Rows([&](int r, int c) {
        if (r == 3) return c == 3 ? 1.0 : 0.0;
        if (c == 3) return r + 1.0;
        return R[r][c];
    });
    ExpectNear(dialog.matrix, expected, "quaternion");
}

TEST(PasteTransform, ZUpTurnsIntoTheYUpFrame) {
    Paste identity(nullptr); // the initial text with z-up on
    EXPECT_TRUE(identity.valid);
    // The change of axes has to act on both sides of the matrix; on one side only, it would turn
    // the identity into a rotation.
    ExpectNear(identity.matrix, mat4(), "identity");

    // A translation along z-up's z (up) becomes one along y.
    Paste dialog(nullptr);
    // The layout stays at its default, which must read lines as rows for the 5 to be the z
    // translation.
    dialog.text = "1 0 0 0\n0 1 0 0\n0 0 1 5\n0 0 0 1";
    dialog.parse();
    ASSERT_TRUE(dialog.valid);
    EXPECT_NEAR(dialog.matrix[3][0], 0.0, 1e-12);
    EXPECT_NEAR(dialog.matrix[3][1], 5.0, 1e-12);
    EXPECT_NEAR(dialog.matrix[3][2], 0.0, 1e-12);
}

TEST(EditorDialogs, CallbackGetsEveryResult) {
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    std::vector<std::pair<int, int>> calls; // (result, mode)
    struct Cancelling : ConfirmBoxDelegatorImportOptions {
        using ConfirmBoxDelegatorImportOptions::ConfirmBoxDelegatorImportOptions;
        // Stands in for a click: the box resolves to Cancelled in the first frame it is drawn.
        void resolveButtons(int* result, bool, bool) override { *result = Cancelled; }
    };
    OpenConfirmBox<Cancelling>(0, nullptr, "Import A Project", "",
                               [&](ConfirmBoxDelegatorImportOptions& box, int result) {
                                   // The mode is read inside the callback, as the box has left the
                                   // list once the frame is done.
                                   calls.emplace_back(result, box.mode);
                               });
    ImGui::NewFrame();
    RenderConfirmBoxes();
    ImGui::Render();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, ConfirmBoxDelegatorImportOptions::Append}}));
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);
}

TEST(EditorDialogs, ImportAssetsHandsTheTickedExtensions) {
    std::vector<std::set<std::string>> sets;
    PopupImportAssetByType dialog([&](PopupImportAssetByType& box, int) { sets.push_back(box.chosenExtensions); });
    ASSERT_FALSE(dialog.extensions.empty());
    EXPECT_EQ(dialog.extensions.front().first, "glb"); // the table's order
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    ASSERT_EQ(sets.size(), 1u);
    // Equal sizes also show that no extension is listed twice, because the set would merge
    // duplicates.
    EXPECT_EQ(sets[0].size(), dialog.extensions.size()); // all ticked at first
    // Bound by reference so the ticks change in the dialog itself. The next onClose must build the
    // set afresh: extensions left from the first call would show beside "png".
    for (auto& [extension, ticked] : dialog.extensions) ticked = extension == "png";
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_EQ(sets[1], std::set<std::string>{"png"});
    for (auto& entry : dialog.extensions) entry.second = false;
    dialog.onClose(ConfirmBoxDelegatorBase::Cancelled); // any result calls back
    EXPECT_TRUE(sets[2].empty());
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
