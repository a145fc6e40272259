// The schema builder: key grammar, labels, which format each key and value builds, colour
// guessing, templates of arrays and member order.
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatArray.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatColor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatEnum.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatObject.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatScalar.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace Tarn::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;

// One descriptor parses every row in turn, so parse must reset whatever the previous key left: the
// row "//note##float" sets comment and a type flag, and the next key, a lone slash, must come out
// with neither.
TEST(DocumentableSchema, KeyGrammar) {
    struct Case {
        const char* key;
        const char* name;
        // Without an "@" part the caption comes from the name, with a space where a capital
        // follows a lower-case letter: "displayType" gives "Display Type". "URLPath" and
        // "level2Name" get no space, as their inner capitals follow a capital and a digit. An "@"
        // with nothing after it leaves the caption empty.
        const char* label;
        // An unknown type word leaves this 0 and does not spoil the rest of the key:
        // "x##unknown$$!r" still yields its option.
        std::uint32_t type;
        // Marks are read in order and unknown ones skipped. In "C!o!x!e" the pair "C!" is one mark
        // worth 0x200, so the "o" has no "!" left and sets nothing, "!x" is ignored and "!e" adds
        // 0x1. Marks count only after the type part if there is one, hence "name$$!e##int" keeps
        // them in its name.
        std::int32_t options;
        bool comment;
    } cases[] = {
            {"", "", "", 0, 0, false},
            {"displayType##enum%default:3", "displayType", "Display Type", 0x20000, 0, false},
            {"models$$!a", "models", "Models", 0, 0x4, false},
            {"categories$$C!", "categories", "Categories", 0, 0x200, false},
            {"list$$C!o!x!e", "list", "List", 0, 0x200 | 0x1, false},
            {"list$$!oC", "list", "List", 0, 0x10 | 0x100, false},
            {"name$$!e##int", "name$$!e", "Name$$!e", 0x2, 0, false},
            {"a@", "a", "", 0, 0, false},
            {"@Caption", "", "Caption", 0, 0, false},
            {"//note##float", "note", "Note", 0x10, 0, true},
            {"/", "/", "/", 0, 0, false},
            {"x##unknown$$!r", "x", "X", 0, 0x2, false},
            {"URLPath", "URLPath", "URLPath", 0, 0, false},
            {"level2Name", "level2Name", "Level2Name", 0, 0, false},
    };
    DocumentableKeyDescriptor key;
    for (const Case& c : cases) {
        key.parse(c.key);
        EXPECT_EQ(key.name, c.name) << c.key;
        EXPECT_EQ(key.label, c.label) << c.key;
        EXPECT_EQ(key.typeFlags, c.type) << c.key;
        EXPECT_EQ(key.options, c.options) << c.key;
        EXPECT_EQ(key.comment, c.comment) << c.key;
    }
    // The first of two equal argument names wins, the last colon splits name from value ("a:b:c"
    // is "a:b" with "c"), and an entry without a colon is not stored.
    key.parse("f##file%filters:png|jpg,filters:exr,a:b:c,plain");
    EXPECT_EQ(*key.argument("filters"), "png|jpg");
    EXPECT_EQ(*key.argument("a:b"), "c");
    EXPECT_EQ(key.argument("plain"), nullptr);
}

TEST(DocumentableSchema, BuildsTheFormatOfEachKeyAndValue) {
    // An ordered document is needed because the fields are compared in the order written here; the
    // plain json type would sort the keys.
    const ordered_json schema = ordered_json::parse(R"({
        "b": true, "a##int": 2.9, "C": 1.5, "//comment": {"x": 1},
        "count": 3, "ratio##double": 2, "title": "t", "asset##file%filters:png|jpg,filters:exr": "a.png",
        "e##enum": 3, "s##string": 5, "c##color": "red", "p##float2": [1, 2, 3], "m##mat4d": [1, 2],
        "levels": [1, 2], "many": [1, 2, 3, 4, 5], "tint": [0, 0, 1], "rgbTint": [0, 0, 1],
        "bright": [0, 0, 2], "position": [0.0, 0.7, -5.0], "rgba": [0, 0, 0, 0.5], "names": ["a"],
        "mixed": [1, "a"], "empty": [], "nothing": null,
        "textColor": [114, 114, 114], "kind##enum%default:1": [["None", 0], ["Icon", 1]],
        "child$$!o": {"x": 1}
    })");
    // The builder hands over a raw pointer that the test must own.
    std::unique_ptr<DocumentableFormatBase> root(DocumentableSchema::build(schema));
    ASSERT_NE(root, nullptr);
    const DocumentableFormatObject* object = root->asObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), "");
    std::vector<std::string> names;
    for (const auto& field : object->fields()) names.push_back(field->name());
    const std::vector<std::string> expected{"b",         "a",       "C",      "count",    "ratio",
                                            "title",     "asset",   "c",      "p",        "levels",
                                            "tint",      "rgbTint", "bright", "position", "rgba",
                                            "textColor", "kind",    "child"};
    // Nine of the 27 keys build no field: the comment, "e" and "s" whose values do not suit their
    // type, the matrix with two numbers, the list of five numbers, the string, mixed and empty
    // lists, and null. This fatal check also protects the lookups below, which use the result
    // without a null test.
    ASSERT_EQ(names, expected);
    auto field = [&](const char* name) -> const DocumentableFormatBase* {
        for (const auto& f : object->fields())
            if (f->name() == name) return f.get();
        return nullptr;
    };
    EXPECT_TRUE(field("b")->isBool());
    ASSERT_TRUE(field("a")->isInt());
    // The value is cut, not rounded: 2.9 becomes 2.
    EXPECT_EQ(field("a")->asInt()->defaultValue(), 2);
    EXPECT_TRUE(field("C")->isFloat());
    EXPECT_TRUE(field("count")->isInt());
    EXPECT_TRUE(field("ratio")->isDouble());
    EXPECT_TRUE(field("title")->isString());
    ASSERT_TRUE(field("asset")->isFile());
    // The bars of the key become commas, and the second filters argument is ignored.
    EXPECT_EQ(field("asset")->asFile()->filters(), "png,jpg");
    EXPECT_TRUE(field("c")->isString()) << "a colour word on a string gives a text";
    ASSERT_TRUE(field("p")->isFloat2());
    // Surplus numbers are dropped, so [1, 2, 3] fills a float2 with 1 and 2, whereas too few
    // numbers, as in "m", reject the field.
    EXPECT_EQ(field("p")->asFloat2()->defaultValue(), (std::array<float, 2>{1, 2}));
    EXPECT_TRUE(field("levels")->isDouble2());
    EXPECT_TRUE(field("tint")->isDouble3());
    // The values equal those of "tint", which stays a plain triple, so here the name alone makes
    // the colour.
    EXPECT_TRUE(field("rgbTint")->isColor());
    EXPECT_TRUE(field("bright")->isColor());
    EXPECT_TRUE(field("position")->isDouble3());
    EXPECT_TRUE(field("rgba")->isColor());
    EXPECT_TRUE(field("textColor")->isColor());
    EXPECT_EQ(field("kind")->asEnum()->defaultIndex(), 1);
    EXPECT_EQ(field("child")->options(), DocumentableFormatBase::Closed);
    EXPECT_EQ(field("child")->asObject()->fields().size(), 1u);

    EXPECT_EQ(DocumentableSchema::build(ordered_json::array({1})), nullptr);
    EXPECT_EQ(DocumentableSchema::build(ordered_json(3)), nullptr);
    // Text that does not parse gives null too, and no exception reaches the caller.
    EXPECT_EQ(DocumentableSchema::buildFromText("{ not json"), nullptr);
}

TEST(DocumentableSchema, ArrayTemplatesAndDefaultElements) {
    const ordered_json schema = ordered_json::parse(R"({
        "items$$C": [{"//template": true, "name": "", "size##int": 1}, {"name": "A", "size": 5}, {"name": "B"}],
        "onlyTemplates": [{"//template": 1, "x": 1}, {"//template": 2, "x": 2}]
    })");
    std::unique_ptr<DocumentableFormatBase> root(DocumentableSchema::build(schema));
    const auto& fields = root->asObject()->fields();
    ASSERT_EQ(fields.size(), 2u);
    const DocumentableFormatArray* items = fields[0]->asArray();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->options(), DocumentableFormatBase::Headers);
    const auto* element = items->elementFormat()->asObject();
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->fields().size(), 2u) << "the template's comment key makes no field";
    json out;
    // Elements are matched to the template's fields by name, without its type suffix. "B" has no
    // size and takes the template's 1, and the template itself is not among the defaults.
    items->serialize(out, items->defaultElements());
    EXPECT_EQ(out, json::parse(R"([{"name": "A", "size": 5}, {"name": "B", "size": 1}])"));

    const DocumentableFormatArray* templates = fields[1]->asArray();
    ASSERT_NE(templates, nullptr);
    EXPECT_NE(templates->elementFormat(), nullptr);
    // Both elements are marked as templates, so there is a format for new elements but the list
    // starts empty.
    EXPECT_TRUE(templates->defaultElements()->get<DocumentableValue::List>()->empty());
}
