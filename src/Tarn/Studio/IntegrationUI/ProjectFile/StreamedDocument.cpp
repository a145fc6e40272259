#include "Tarn/Studio/IntegrationUI/ProjectFile/StreamedDocument.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/TreeRecordWriter.h"

namespace Tarn::Studio::IntegrationUI::Json {

namespace {

thread_local StreamedDocument* tCurrent = nullptr;

// Whether the library writes `text` as it is between its quotes: printable ASCII without a quote
// or a backslash (what needs no escape and no UTF-8 check).
bool IsPlainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7F || byte == '"' || byte == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

// The text of a value as the library's pretty printer lays it out (members and elements one to
// a line, four more spaces per level, "{}" and "[]" when empty); scalars and keys are written by
// the library's own serializer, so numbers and escapes come out the same. A text that is not
// UTF-8 is written as DumpJsonText writes it, with replacement characters. The records that
// sources write arrive through the RecordWriter calls and are laid out the same way.
struct StreamedDocument::Writer final : RecordWriter {
    using Serializer = nlohmann::detail::serializer<OrderedValue>;

    StreamedDocument& document;
    std::string& out;
    Serializer serializer;
    OrderedValue keyText = std::string();
    std::string replaced; // the description of the first text that is not UTF-8

    Writer(StreamedDocument& d, std::string& o)
        : document(d), out(o), serializer(nlohmann::detail::output_adapter<char, std::string>(o),
                                          ' ', nlohmann::detail::error_handler_t::strict) {}

    void indent(unsigned columns) { out.append(columns, ' '); }

    // A container being written through the record calls: its indentation, whether it has no
    // value yet, and whether it is a streamed array (its finished elements may be flushed).
    struct Level {
        unsigned at;
        bool first;
        bool streamed;
    };
    std::vector<Level> levels;
    bool keyed = false; // a key was written: its value follows on the same line

    // A text the library would copy as it is, written at once; false when it needs the library.
    bool plainText(std::string_view text) {
        if (!IsPlainText(text)) {
            return false;
        }
        out += '"';
        out += text;
        out += '"';
        return true;
    }

    // The scalars whose text is plain: texts without escapes, integers, booleans and null,
    // written as the library writes them. Floating-point numbers and other texts go to the
    // library.
    bool plainScalar(const OrderedValue& v) {
        using nlohmann::detail::value_t;
        switch (v.type()) {
        case value_t::string: return plainText(v.get_ref<const std::string&>());
        case value_t::number_integer:
        case value_t::number_unsigned: {
            char digits[24];
            const auto [end, ec] =
                    v.type() == value_t::number_integer
                            ? std::to_chars(digits, digits + sizeof(digits),
                                            v.get<OrderedValue::number_integer_t>())
                            : std::to_chars(digits, digits + sizeof(digits),
                                            v.get<OrderedValue::number_unsigned_t>());
            if (ec != std::errc()) {
                return false;
            }
            out.append(digits, end);
            return true;
        }
        case value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
        case value_t::null: out += "null"; return true;
        default: return false;
        }
    }

    void flushIfFull() {
        if (document.mFlush && out.size() >= document.mFlushBytes) {
            document.mFlush(out);
        }
    }

    // A key or a scalar element. The strict serializer refuses a text that is not UTF-8: what it
    // wrote of that text is taken back and the text written again by DumpJsonText, so that the
    // document holds what the whole tree's DumpJsonText would.
    void scalar(const OrderedValue& v, unsigned at) {
        const std::size_t start = out.size();
        try {
            serializer.dump(v, true, false, 4, at);
            return;
        } catch (const nlohmann::json::type_error&) {
            out.resize(start);
        }
        std::string reason;
        out += DumpJsonText(v, 4, &reason);
        if (replaced.empty()) {
            replaced = std::move(reason);
        }
    }

    void value(const OrderedValue& v, unsigned at) {
        switch (v.type()) {
        case nlohmann::detail::value_t::object: {
            const auto& members = v.get_ref<const OrderedValue::object_t&>();
            if (members.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& [name, member] : members) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                indent(at + 4);
                if (!plainText(name)) {
                    keyText.get_ref<std::string&>() = name;
                    scalar(keyText, at + 4);
                }
                out += ": ";
                value(member, at + 4);
            }
            out += '\n';
            indent(at);
            out += '}';
            return;
        }
        case nlohmann::detail::value_t::array: {
            const auto& elements = v.get_ref<const OrderedValue::array_t&>();
            if (elements.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const OrderedValue& element : elements) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                indent(at + 4);
                value(element, at + 4);
            }
            out += '\n';
            indent(at);
            out += ']';
            return;
        }
        case nlohmann::detail::value_t::binary: {
            // A mark: the array its sources give, each element written as it comes.
            const std::size_t mark = std::size_t(v.get_binary().subtype());
            std::vector<RecordSource> sources = std::move(document.mArrays.at(mark));
            out += '[';
            levels.push_back({at, true, true});
            for (const RecordSource& source : sources) {
                source(*this);
            }
            const Level level = levels.back();
            levels.pop_back();
            if (!level.first) {
                out += '\n';
                indent(at);
            }
            out += ']';
            return;
        }
        default:
            if (!plainScalar(v)) {
                scalar(v, at);
            }
            return;
        }
    }

    // --- the record calls ----------------------------------------------------------------

    // Starts a value after its key, or as the next element of the array being written; the
    // value's indentation.
    unsigned startValue() {
        if (keyed) {
            keyed = false;
            return levels.back().at + 4;
        }
        if (levels.empty()) {
            return 0;
        }
        Level& level = levels.back();
        separate(level);
        return level.at + 4;
    }

    // A value is finished: between the elements of a streamed array, the text may go out.
    void endValue() {
        if (!levels.empty() && levels.back().streamed) {
            flushIfFull();
        }
    }

    void open(char bracket) {
        const unsigned at = startValue();
        out += bracket;
        levels.push_back({at, true, false});
    }

    void close(char bracket) {
        const Level level = levels.back();
        levels.pop_back();
        if (!level.first) {
            out += '\n';
            indent(level.at);
        }
        out += bracket;
        endValue();
    }

    template <class Number> void digits(Number number) {
        startValue();
        char text[24];
        const auto result = std::to_chars(text, text + sizeof(text), number);
        out.append(text, result.ptr);
        endValue();
    }

    // The line break (after a comma past the first value) and indentation of the next value
    // in a container.
    void separate(Level& level) {
        if (!level.first) {
            out += ',';
        }
        level.first = false;
        out += '\n';
        indent(level.at + 4);
    }

    void key(std::string_view name) override {
        Level& level = levels.back();
        separate(level);
        if (!plainText(name)) {
            keyText.get_ref<std::string&>().assign(name.data(), name.size());
            scalar(keyText, level.at + 4);
        }
        out += ": ";
        keyed = true;
    }
    void beginObject() override { open('{'); }
    void endObject() override { close('}'); }
    void beginArray() override { open('['); }
    void endArray() override { close(']'); }
    void null() override {
        startValue();
        out += "null";
        endValue();
    }
    void boolean(bool on) override {
        startValue();
        out += on ? "true" : "false";
        endValue();
    }
    void integer(std::int64_t number) override { digits(number); }
    void unsignedInteger(std::uint64_t number) override { digits(number); }
    void number(double number) override {
        startValue();
        if (std::isfinite(number)) {
            // The library's own shortest round-trip form (Grisu2), as its serializer writes it.
            char text[64];
            out.append(text, nlohmann::detail::to_chars(text, text + sizeof(text), number));
        } else {
            out += "null";
        }
        endValue();
    }
    void text(std::string_view text) override {
        const unsigned at = startValue();
        if (!plainText(text)) {
            scalar(OrderedValue(std::string(text)), at);
        }
        endValue();
    }
    void tree(const OrderedValue& v) override {
        const unsigned at = startValue();
        value(v, at);
        endValue();
    }
};

StreamedDocument::StreamedDocument(Flush flush, std::size_t flushBytes)
    : mFlush(std::move(flush)), mFlushBytes(flushBytes) {}

StreamedDocument::~StreamedDocument() = default;

StreamedDocument::Scope::Scope(StreamedDocument& document) : mPrevious(tCurrent) {
    tCurrent = &document;
}

StreamedDocument::Scope::~Scope() { tCurrent = mPrevious; }

StreamedDocument* StreamedDocument::Current() { return tCurrent; }

void StreamedDocument::appendSource(OrderedValue& member, Source source) {
    appendRecords(member, [source = std::move(source)](RecordWriter& out) {
        source([&out](OrderedValue& element) {
            out.tree(element);
            element = nullptr;
        });
    });
}

void StreamedDocument::appendRecords(OrderedValue& member, RecordSource source) {
    if (!member.is_binary()) {
        // Elements already in the array stay in front of what the source gives.
        std::vector<RecordSource> sources;
        if (member.is_array() && !member.empty()) {
            sources.push_back([kept = std::move(member)](RecordWriter& out) mutable {
                for (OrderedValue& element : kept) {
                    out.tree(element);
                    element = nullptr;
                }
            });
        }
        member = OrderedValue::binary({}, std::uint64_t(mArrays.size()));
        mArrays.push_back(std::move(sources));
    }
    mArrays.at(std::size_t(member.get_binary().subtype())).push_back(std::move(source));
}

bool StreamedDocument::write(const OrderedValue& value, std::string& text, std::string* error,
                             std::string* replaced) {
    struct Call {
        Writer writer;
        const OrderedValue& value;
        bool jsonFailed = false;
        std::string reason;
    } call{Writer(*this, text), value, false, std::string()};
    // The elements' writers run nested in this one, as they would inside the document's own.
    const bool written = RunWriter(
            kFileFormatVersion,
            [](void* context) {
                Call& c = *static_cast<Call*>(context);
                try {
                    c.writer.value(c.value, 0);
                } catch (const nlohmann::json::exception& exception) {
                    c.jsonFailed = true;
                    c.reason = exception.what();
                }
            },
            &call);
    mArrays.clear();
    if (written && !call.jsonFailed && mFlush && !text.empty()) {
        mFlush(text);
    }
    if (error != nullptr) {
        *error = written ? call.reason : std::string("a writer failed");
    }
    if (replaced != nullptr) {
        *replaced = std::move(call.writer.replaced);
    }
    return written && !call.jsonFailed;
}

void AppendElements(nlohmann::ordered_json& object, const char* key,
                    StreamedDocument::Source source) {
    if (StreamedDocument* document = StreamedDocument::Current()) {
        document->appendSource(object[key], std::move(source));
        return;
    }
    nlohmann::ordered_json& array = MakeArray(object, key);
    source([&array](nlohmann::ordered_json& element) { array.push_back(std::move(element)); });
}

void AppendRecords(nlohmann::ordered_json& object, const char* key,
                   StreamedDocument::RecordSource source) {
    if (StreamedDocument* document = StreamedDocument::Current()) {
        document->appendRecords(object[key], std::move(source));
        return;
    }
    TreeRecordWriter out(MakeArray(object, key), TreeRecordWriter::Elements{});
    source(out);
}

} // namespace Tarn::Studio::IntegrationUI::Json
