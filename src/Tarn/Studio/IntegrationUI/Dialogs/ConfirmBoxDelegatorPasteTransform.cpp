/*
 * Reads a transform from pasted text into `matrix`. parse() runs in the constructor and again
 * whenever onRender() sees the text, layout or z-up box change; it collects the numbers, fills a
 * matrix by the chosen layout, and commits it with `valid` only when the count fits.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorPasteTransform.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

namespace {

using filament::math::mat4;

/// Up to 16 numbers from the start of the text: commas are skipped, reading stops at the end,
/// after 16 numbers, at anything that is not a number, or at a number out of a double's range.
int ReadNumbers(const std::string& text, double (&numbers)[16]) {
    int count = 0;
    const char* p = text.c_str();
    while (count < 16 && *p) {
        if (*p == ',') {
            ++p;
            continue;
        }
        char* end = nullptr;
        // strtod() skips leading white space, line feeds included, and sets errno on a range error
        // without ever clearing it, hence the reset before each call.
        errno = 0;
        const double value = std::strtod(p, &end);
        if (end == p || errno == ERANGE) break;
        numbers[count++] = value;
        p = end;
    }
    return count;
}

/// The right-handed rotation by an angle about the x axis.
mat4 RotationX(double radians) {
    mat4 m;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // Indexed m[column][row], so m[1][2] = s turns y towards z for a positive angle; the other
    // entries stay those of the identity.
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
    return m;
}

} // namespace

ConfirmBoxDelegatorPasteTransform::ConfirmBoxDelegatorPasteTransform(Callback callback)
    : text("1.0 0.0 0.0 0.0\n0.0 1.0 0.0 0.0\n0.0 0.0 1.0 0.0\n0.0 0.0 0.0 1.0"),
      mCallback(std::move(callback)) {
    parse();
}

void ConfirmBoxDelegatorPasteTransform::parse() {
    valid = false;
    double a[16] = {};
    const int count = ReadNumbers(text, a);
    mat4 m; // identity
    // In column-major text the translation is at a[3], a[7] and a[11], in row-major text at a[12]
    // to a[14]; both land in m[3].
    if ((layout == ColumnMajor || layout == RowMajor) && count == 16) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                m[c][r] = layout == ColumnMajor ? a[4 * r + c] : a[4 * c + r];
        }
    } else if (layout == PositionQuaternion && count == 7) {
        const double w = a[3], x = a[4], y = a[5], z = a[6];
        const double norm = w * w + x * x + y * y + z * z;
        // Scaling by 2 / norm spares normalising: (w, x, y, z) = (1, 0, 0, 1) has norm 2, so s =
        // 1, m[0][0] = 0 and m[0][1] = 1, a quarter turn about z. Four zeros give s = 0 and no
        // rotation.
        const double s = norm > 0.0 ? 2.0 / norm : 0.0;
        // m[column][row]
        m[0][0] = 1 - s * (y * y + z * z);
        m[1][0] = s * (x * y - w * z);
        m[2][0] = s * (x * z + w * y);
        m[0][1] = s * (x * y + w * z);
        m[1][1] = 1 - s * (x * x + z * z);
        m[2][1] = s * (y * z - w * x);
        m[0][2] = s * (x * z - w * y);
        m[1][2] = s * (y * z + w * x);
        m[2][2] = 1 - s * (x * x + y * y);
        m[3][0] = a[0];
        m[3][1] = a[1];
        m[3][2] = a[2];
    } else {
        return; // keeps the last valid matrix
    }
    // Changes the frame on both sides: (x, y, z) in z-up is (x, z, -y) in y-up, so a translation
    // of (1, 2, 3) becomes (1, 3, -2).
    if (zUp) m = RotationX(-M_PI / 2) * m * RotationX(M_PI / 2);
    matrix = m;
    valid = true;
}

void ConfirmBoxDelegatorPasteTransform::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::Text("%s", Localize("Paste"));
    bool changed = ImGuiEx::InputText("##input", &text, 0, 4);
    changed |= ImGui::RadioButton(Localize("Column-major"), &layout, ColumnMajor);
    changed |= ImGui::RadioButton(Localize("Row-major"), &layout, RowMajor);
    changed |= ImGui::RadioButton(Localize("XYZ-QWQXQYQZ"), &layout, PositionQuaternion);
    changed |= ImGui::Checkbox(Localize("Is Matrix Z-up"), &zUp);
    if (changed) parse();
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorPasteTransform::onClose(int result) {
    if (mCallback) mCallback(*this, result);
}

} // namespace Tarn::Studio::IntegrationUI
