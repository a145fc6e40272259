#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/**
 * A text that most objects leave empty, such as what an imported feature kept beyond the
 * editor's own fields: one pointer while empty, the text on the heap once it has one.
 *
 * It reads as a `const std::string&` and takes strings as one does; assigning an empty text
 * frees what it held.
 */
class KeptText {
public:
    KeptText() = default;
    KeptText(const KeptText& other)
        : mText(other.mText ? std::make_unique<std::string>(*other.mText) : nullptr) {}
    KeptText(KeptText&&) noexcept = default;
    KeptText& operator=(const KeptText& other) {
        if (this != &other) *this = other.str();
        return *this;
    }
    KeptText& operator=(KeptText&&) noexcept = default;
    KeptText& operator=(std::string text) {
        if (text.empty()) {
            mText.reset();
        } else if (mText) {
            *mText = std::move(text);
        } else {
            mText = std::make_unique<std::string>(std::move(text));
        }
        return *this;
    }
    KeptText& operator=(const char* text) { return *this = std::string(text); }

    const std::string& str() const { return mText ? *mText : Empty(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !mText; }

    friend bool operator==(const KeptText& a, const KeptText& b) { return a.str() == b.str(); }
    friend bool operator==(const KeptText& a, std::string_view b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const KeptText& text) {
        return out << text.str();
    }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }

    std::unique_ptr<std::string> mText;
};

} // namespace Tarn::Studio::IntegrationUI
