/*
 * Decides from the bytes received so far whether one HTTP request is complete, needs more bytes or
 * must be refused. Nothing is kept between calls, so Inspect() can be run again on the grown
 * buffer and reads the head afresh. It finds the end of the head, compares the target with the
 * upload path, checks the header lines one by one and then settles the rules that span several
 * fields. The body comes last: an upload is ready without it, a chunked one goes through
 * scanChunks(), and a plain one is measured against its Content-Length.
 */
#include "Server/RequestFraming.h"

#include "Server/HeadReader.h"
#include "Tarn/Core/AsciiCase.h"

#include <cctype>

namespace Tarn::Server {

namespace {

/// Room for the chunk framing around a small body.
constexpr std::size_t kChunkFramingRoom = 4096;

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// can hold.
bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
    }
}

// Strips spaces and tabs alone; the result is a view into the same bytes, empty when nothing else
// was there.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// -1 marks a character that is no hex digit, so callers test the sign before calculating with the
// result.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The path of a request target, its percent-escapes decoded (as the HTTP layer routes it).
std::string decodedPath(std::string_view target) {
    // The query is cut off before decoding, so an escaped "%3F" in the path is not taken for its
    // start.
    target = target.substr(0, target.find('?'));
    std::string path;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // Both digits must lie inside the target: "%2F" gives 2 * 16 + 15 = 47, a slash. A "%"
        // without two hex digits after it is kept as it stands.
        if (target[i] == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 &&
            hexValue(target[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
            i += 2;
        } else {
            path += target[i];
        }
    }
    return path;
}

/// One line from at, without its LF (and CR); npos in next while it has not all arrived.
std::string_view lineAt(std::string_view bytes, std::size_t at, std::size_t& next) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) {
        next = std::string_view::npos;
        return {};
    }
    next = end + 1;
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

/// Where a chunked body that starts at `at` ends, or why it cannot be taken.
RequestFraming::Verdict scanChunks(std::string_view bytes, std::size_t at, std::size_t limit,
                                   std::size_t& end) {
    const std::size_t start = at;
    while (true) {
        // The bound covers data and framing together: with a limit of 16384, the scan gives up
        // once it has moved more than 20480 bytes past the start.
        if (at - start > limit + kChunkFramingRoom) return RequestFraming::Verdict::TooLarge;
        std::size_t next = 0;
        std::string_view line = lineAt(bytes, at, next);
        if (next == std::string_view::npos) {
            return bytes.size() - start > limit + kChunkFramingRoom
                           ? RequestFraming::Verdict::TooLarge
                           : RequestFraming::Verdict::Incomplete;
        }
        // A chunk extension after ";" is ignored, so "1a;x" gives 1 * 16 + 10 = 26. Eight digits
        // reach at most 0xFFFFFFFF, so the size cannot overflow.
        std::string_view digits = line.substr(0, line.find(';'));
        if (digits.empty() || digits.size() > 8) return RequestFraming::Verdict::Malformed;
        std::size_t size = 0;
        for (char c : digits) {
            int value = hexValue(c);
            if (value < 0) return RequestFraming::Verdict::Malformed;
            size = size * 16 + static_cast<std::size_t>(value);
        }
        at = next;
        if (size == 0) {
            // The trailer fields, up to an empty line.
            while (true) {
                std::string_view trailer = lineAt(bytes, at, next);
                if (next == std::string_view::npos) return RequestFraming::Verdict::Incomplete;
                at = next;
                if (trailer.empty()) {
                    // This is the one place where end is set: just past the empty line that closes
                    // the trailer.
                    end = at;
                    return RequestFraming::Verdict::Ready;
                }
                if (at - start > limit + kChunkFramingRoom) {
                    return RequestFraming::Verdict::TooLarge;
                }
            }
        }
        // The announced size is enough to refuse the chunk, without waiting for its data.
        if (size > limit) return RequestFraming::Verdict::TooLarge;
        // The extra byte is the first of the line ending after the data; when it is a CR, one more
        // is needed to see its LF.
        if (bytes.size() < at + size + 1) return RequestFraming::Verdict::Incomplete;
        at += size;
        if (bytes[at] == '\n') {
            at += 1;
        } else if (bytes[at] == '\r') {
            if (bytes.size() < at + 2) return RequestFraming::Verdict::Incomplete;
            if (bytes[at + 1] != '\n') return RequestFraming::Verdict::Malformed;
            at += 2;
        } else {
            return RequestFraming::Verdict::Malformed;
        }
    }
}

} // namespace

RequestFraming RequestFraming::Inspect(std::string_view bytes, std::string_view uploadPath,
                                       std::size_t smallBodyBytes) {
    RequestFraming framing;
    framing.headSize = FindHeadEnd(bytes);
    if (framing.headSize == std::string_view::npos) {
        // Callers see 0 rather than npos while the head is incomplete; the verdict is still its
        // default, Incomplete.
        framing.headSize = 0;
        return framing;
    }
    // Returns a copy of what has been filled in so far, so a refused request may still carry
    // values from earlier lines.
    const auto refuse = [&framing](const char* reason) {
        framing.verdict = Verdict::Malformed;
        framing.reason = reason;
        return framing;
    };
    std::size_t next = 0;
    std::string_view requestLine = lineAt(bytes, 0, next);
    // The request line itself is the HTTP layer's to judge; its target names the route.
    std::size_t firstSpace = requestLine.find(' ');
    std::size_t secondSpace = firstSpace == std::string_view::npos
                                      ? std::string_view::npos
                                      : requestLine.find(' ', firstSpace + 1);
    std::string_view method = requestLine.substr(0, firstSpace);
    if (secondSpace != std::string_view::npos) {
        // The target is decoded before the comparison, uploadPath is not, so it has to be given in
        // its decoded form.
        framing.upload =
                method == "POST" &&
                decodedPath(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1)) ==
                        uploadPath;
    }
    // Fields are counted in the loop and judged after it, since a repeat or a conflict may appear
    // on any later line.
    int lengthFields = 0;
    int codingFields = 0;
    for (std::size_t at = next; at < framing.headSize;) {
        std::size_t lineStart = at;
        std::string_view line = lineAt(bytes, at, next);
        at = next;
        if (line.empty()) break; // the end of the head
        if (line.front() == ' ' || line.front() == '\t') {
            return refuse("a header line may not continue the one before");
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return refuse("a header line needs a name and a colon");
        }
        std::string_view name = line.substr(0, colon);
        // "Content-Length : 5" fails here on its space; otherwise the name would match no known
        // field and the length would be ignored.
        for (char c : name) {
            if (!isTokenChar(static_cast<unsigned char>(c))) {
                return refuse("a header name may not hold white space or separators");
            }
        }
        std::string_view value = trimmed(line.substr(colon + 1));
        if (EqualsIgnoringAsciiCase(name, "Content-Length")) {
            ++lengthFields;
            // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum
            // below cannot wrap. A sign or a list such as "5, 5" fails the digit test.
            if (value.empty() || value.size() > 19) {
                return refuse("Content-Length must be one decimal number");
            }
            std::uint64_t length = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return refuse("Content-Length must be one decimal number");
                length = length * 10 + static_cast<std::uint64_t>(c - '0');
            }
            framing.contentLength = length;
        } else if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
            ++codingFields;
            if (!EqualsIgnoringAsciiCase(value, "chunked")) {
                return refuse("the only transfer coding taken is chunked alone");
            }
            framing.chunked = true;
        } else if (EqualsIgnoringAsciiCase(name, "Expect") &&
                   EqualsIgnoringAsciiCase(value, "100-continue")) {
            framing.expectsContinue = true;
            framing.expectLine = lineStart;
            // The line ending is counted too, so offset and length together cover the whole line.
            framing.expectLineSize = next - lineStart;
        }
    }
    if (lengthFields > 1) return refuse("a request may give one Content-Length");
    if (codingFields > 1) return refuse("a request may give one Transfer-Encoding");
    if (lengthFields > 0 && codingFields > 0) {
        return refuse("a request may give Content-Length or Transfer-Encoding, not both");
    }
    // The HTTP layer reads no body of a GET: one sent anyway would be taken for a request.
    if ((method == "GET" || method == "HEAD") && (framing.chunked || framing.contentLength > 0)) {
        return refuse("a GET request takes no body");
    }
    // Placed after the field checks, so that an upload's framing is judged as well, and before the
    // size checks, which would refuse a large asset. requestSize stays 0 because the end of the
    // body is not looked for.
    if (framing.upload) {
        framing.verdict = Verdict::Ready;
        framing.expectsContinue = false;
        return framing;
    }
    if (framing.chunked) {
        std::size_t end = 0;
        framing.verdict = scanChunks(bytes, framing.headSize, smallBodyBytes, end);
        if (framing.verdict == Verdict::Ready) framing.requestSize = end;
    } else if (framing.contentLength > smallBodyBytes) {
        framing.verdict = Verdict::TooLarge;
    } else if (bytes.size() - framing.headSize >= framing.contentLength) {
        framing.verdict = Verdict::Ready;
        // The length is within smallBodyBytes here, so the cast loses nothing. A head of 100 bytes
        // and a length of 20 give 120; bytes after that are not part of this request.
        framing.requestSize = framing.headSize + static_cast<std::size_t>(framing.contentLength);
    }
    if (framing.verdict == Verdict::Malformed) framing.reason = "the chunks do not parse";
    if (framing.verdict == Verdict::TooLarge) framing.reason = "request too large";
    // The flag survives only while the body is still awaited; once there is a verdict, no interim
    // reply is called for.
    if (framing.verdict != Verdict::Incomplete) framing.expectsContinue = false;
    return framing;
}

} // namespace Tarn::Server
