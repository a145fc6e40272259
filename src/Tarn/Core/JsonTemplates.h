#pragma once

// The JSON library's reading and writing machinery (lexer, parser and serializer) for the two
// document types in use, each input the sources read from (a string, a range of characters, a
// stream): compiled once, in JsonTemplates.cpp, instead of again in every batch of sources that
// reads or writes JSON, where it was most of the machine code the optimiser had to make. Every
// batch of a unity build includes this header first (cmake/TarnBuildSpeed.cmake); a source
// compiled on its own makes its own copies as before, and the linker keeps one.

#include <nlohmann/json.hpp>

#include <istream>
#include <string>

NLOHMANN_JSON_NAMESPACE_BEGIN

// The two document types' own members (the value's constructors, copies, look-ups and
// conversions that are not templates): a batch still inlines the small ones, but no longer
// optimises and writes its own copy of every one it calls. It took a tenth to a fifth off the
// batches that read and write the most JSON (the project file's library and tests, the server)
// and about 6 % off the fourteen costliest batches in all; JsonTemplates.cpp takes about 20 CPU-s
// more for them, once.
extern template class basic_json<>;
extern template class basic_json<ordered_map>;

namespace detail {

extern template class serializer<json>;
extern template class serializer<ordered_json>;

#define TARN_JSON_READER_TEMPLATES(prefix, Json)                                                   \
    prefix template class lexer<Json, iterator_input_adapter<std::string::const_iterator>>;        \
    prefix template class lexer<Json, iterator_input_adapter<const char*>>;                        \
    prefix template class lexer<Json, input_stream_adapter>;                                       \
    prefix template class parser<Json, iterator_input_adapter<std::string::const_iterator>>;       \
    prefix template class parser<Json, iterator_input_adapter<const char*>>;                       \
    prefix template class parser<Json, input_stream_adapter>;

TARN_JSON_READER_TEMPLATES(extern, json)
TARN_JSON_READER_TEMPLATES(extern, ordered_json)

} // namespace detail
NLOHMANN_JSON_NAMESPACE_END
