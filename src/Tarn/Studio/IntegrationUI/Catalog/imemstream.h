#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

namespace Tarn::Studio::IntegrationUI {

/**
 * An input stream over a fixed byte range, read in place (no copy): built-in CSV and JSON are
 * read through it. Positioning is relative to the range's start, end or the current position;
 * positions are not clamped, callers stay within the range.
 */
class imemstream : public std::istream {
public:
    imemstream(const char* data, std::size_t size);
    imemstream(const imemstream&) = delete;
    imemstream& operator=(const imemstream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(const char* data, std::size_t size);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        char* mBegin;
        char* mEnd;
    };

    Buffer mBuffer;
};

} // namespace Tarn::Studio::IntegrationUI
