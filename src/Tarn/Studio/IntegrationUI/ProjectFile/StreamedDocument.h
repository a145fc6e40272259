#pragma once

// Writing a JSON document whose long arrays (a project's stages, layers and items, a feature
// collection's features) are written element by element as the text goes out, so that the whole
// tree never exists at once. Only the project-file library's sources include this header: it
// brings in the whole of nlohmann/json.hpp.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/RecordWriter.h"

namespace Tarn::Studio::IntegrationUI::Json {

/**
 * A document being written as text with four spaces of indentation, byte for byte as
 * `nlohmann::ordered_json::dump(4)` writes the whole tree (as DumpJsonText(tree, 4) writes it when
 * a text is not UTF-8), while writers leave their long arrays to it: an array member becomes a mark that names the sources of its elements, and the elements
 * are made, written and freed one at a time when the text reaches the mark.
 *
 * Writers do not know whether a document is being streamed: they fill arrays through
 * AppendElements, which builds the array at once when no streamed document is being written on
 * the calling thread. The sources run later, while the document is written, so what they read
 * (the project, the export context) must live until write() returns.
 *
 * Usage:
 *     StreamedDocument document;
 *     StreamedDocument::Scope scope(document);
 *     nlohmann::ordered_json value;
 *     ProjectFileWriter<Project>{}.Write(project, value);   // arrays left as marks
 *     document.write(value, text, error);                    // text == value.dump(4) as before
 */
class StreamedDocument {
public:
    using OrderedValue = nlohmann::ordered_json;
    /// Receives one element of an array; the element may be moved from.
    using Emit = std::function<void(OrderedValue& element)>;
    /// Gives the elements of one part of an array, in order, to the emit function.
    using Source = std::function<void(const Emit& emit)>;
    /// Writes the elements of one part of an array, in order, each as one value of `out`
    /// (straight into the text while the document is written).
    using RecordSource = std::function<void(RecordWriter& out)>;
    /// Takes the text written so far (to write it out and clear it); called between elements.
    using Flush = std::function<void(std::string& text)>;

    /// flush: called once the text holds at least flushBytes bytes, and at the end; without it
    /// the whole text stays in the output string.
    explicit StreamedDocument(Flush flush = {}, std::size_t flushBytes = std::size_t(1) << 20);
    ~StreamedDocument();
    StreamedDocument(const StreamedDocument&) = delete;
    StreamedDocument& operator=(const StreamedDocument&) = delete;

    /// Makes the document the one writers on this thread leave their arrays to, for the scope.
    class Scope {
    public:
        explicit Scope(StreamedDocument& document);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StreamedDocument* mPrevious;
    };

    /// The document of the running Scope on this thread, or null.
    static StreamedDocument* Current();

    /// Makes `member` a mark of an array whose elements `source` gives (appended after the
    /// sources it already has when it is a mark; an array already holding elements keeps them
    /// in front).
    void appendSource(OrderedValue& member, Source source);
    /// The same for a source that writes its elements as records.
    void appendRecords(OrderedValue& member, RecordSource source);

    /**
     * Appends the text of `value` to `text`, every mark written as the array of its sources'
     * elements. Writers the sources call run as nested writers of this one: a writer's fault
     * ends the whole write, which logs it ("Serializer<1>::serialize() -> ...") and returns
     * false, with the reason in `error`. A text that JSON cannot carry (invalid UTF-8) does not
     * end the write: it is written with replacement characters U+FFFD as DumpJsonText writes
     * it, and `replaced` (when given) receives the description of the first such text; it is
     * emptied when every text was UTF-8. The text written up to a failure stays in `text` (and
     * may have been flushed).
     */
    bool write(const OrderedValue& value, std::string& text, std::string* error = nullptr,
               std::string* replaced = nullptr);

private:
    struct Writer;

    std::vector<std::vector<RecordSource>> mArrays; // the sources of each mark, by its number
    Flush mFlush;
    std::size_t mFlushBytes;
};

/**
 * Appends the elements `source` gives to the array `object[key]` (made an array first when it
 * is not one): at once, or, while a streamed document is written on this thread, when the
 * document's text reaches the array.
 */
void AppendElements(nlohmann::ordered_json& object, const char* key,
                    StreamedDocument::Source source);
/// The same for a source that writes its elements as records: into the array's tree at once, or
/// straight into the text while a streamed document is written on this thread.
void AppendRecords(nlohmann::ordered_json& object, const char* key,
                   StreamedDocument::RecordSource source);

} // namespace Tarn::Studio::IntegrationUI::Json
