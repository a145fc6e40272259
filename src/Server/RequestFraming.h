#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarn::Server {

/**
 * How a request that starts a byte stream is framed, and whether it is all here: the one reading
 * of a request's length that the server and anything in front of it can agree on. A request is
 * refused (400) when its framing could be read in two ways: a Content-Length that is not digits
 * alone, several Content-Length fields or a list in one, a Transfer-Encoding other than "chunked"
 * alone (or beside a Content-Length), a field name with white space before its colon, a line
 * folded onto the one before, or chunks that do not parse.
 *
 * The body of every request but the asset upload is small: it is complete when ready() says so
 * (it is in the bytes already), and one larger than the small limit is refused (413). An asset
 * upload is ready once its head is: its body is read by the thread that stores it.
 */
struct RequestFraming {
    enum class Verdict {
        Incomplete, ///< more bytes are needed
        Ready,      ///< the head (and a small body) is here
        Malformed,  ///< 400: framing that can be read in more than one way, or none
        TooLarge,   ///< 413: a small body beyond its limit
    };
    Verdict verdict = Verdict::Incomplete;
    const char* reason = "";     ///< why it was refused, for the reply
    std::size_t headSize = 0;    ///< bytes of the request line, fields and the empty line
    std::size_t requestSize = 0; ///< head and body, once a small body is complete
    bool upload = false;         ///< the asset upload, whose body the head reader leaves alone
    bool chunked = false;
    bool expectsContinue = false; ///< "Expect: 100-continue", the body not here yet
    std::size_t expectLine = 0;   ///< where that field's line starts, and its length
    std::size_t expectLineSize = 0;
    std::uint64_t contentLength = 0;

    /// Reads the request at the start of bytes: its head must be there whole (FindHeadEnd).
    static RequestFraming Inspect(std::string_view bytes, std::string_view uploadPath,
                                  std::size_t smallBodyBytes);
};

} // namespace Tarn::Server
