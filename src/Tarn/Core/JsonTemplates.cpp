/*
 * Provides the definitions behind the header's extern templates; the empty macro prefix turns each
 * declaration into an instantiation.
 */
#include "Tarn/Core/JsonTemplates.h"

NLOHMANN_JSON_NAMESPACE_BEGIN

template class basic_json<>;
template class basic_json<ordered_map>;

namespace detail {

template class serializer<json>;
template class serializer<ordered_json>;

TARN_JSON_READER_TEMPLATES(, json)
TARN_JSON_READER_TEMPLATES(, ordered_json)

} // namespace detail
NLOHMANN_JSON_NAMESPACE_END
