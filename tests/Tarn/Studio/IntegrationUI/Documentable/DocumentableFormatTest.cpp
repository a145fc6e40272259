// Value cells and leaf formats: storage kinds, deep clones, JSON encoding rules (numbers, vectors,
// colours in float and byte mode, enumerations), kind queries, wrong-kind input and the file field.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Core/LogCapture.h"

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatColor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatEnum.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatScalar.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace Tarn::Studio::IntegrationUI;
using nlohmann::json;

namespace {

DocumentableKeyDescriptor Key(const char* text) {
    DocumentableKeyDescriptor key;
    key.parse(text);
    return key;
}

// The output starts as a text, so a format that claims success without writing anything is
// noticed.
template <typename F> json Write(const F& format, const DocumentableValue* value) {
    json out = "untouched";
    EXPECT_TRUE(format.serialize(out, value));
    return out;
}

// Sends JSON through a new cell and back, which shows what a format makes of the input.
template <typename F> json ReadWrite(const F& format, const json& in) {
    std::unique_ptr<DocumentableValue> cell(format.createValue(&in));
    return Write(format, cell.get());
}

} // namespace

TEST(DocumentableValue, HoldsOneTypeAtATimeAndClonesDeeply) {
    DocumentableValue cell;
    EXPECT_TRUE(cell.empty());
    *cell.emplace<float>() = 2.5f;
    // get() does not convert: asking for a type other than the stored one gives null.
    EXPECT_EQ(cell.get<int>(), nullptr);
    ASSERT_NE(cell.get<float>(), nullptr);

    const std::string text(100, 'x'); // longer than the inline buffer
    // The pointer is the initial value to copy. Without one, as with the matrix below, the content
    // starts zeroed.
    cell.emplace<std::string>(&text);
    EXPECT_EQ(cell.get<float>(), nullptr);
    EXPECT_EQ(*cell.get<std::string>(), text);

    auto* matrix = cell.emplace<DocumentableValue::Mat4d>();
    EXPECT_EQ((*matrix)[15], 0.0);
    (*matrix)[15] = 1.0;
    auto matrixCopy = cell.clone();
    // The clone has storage of its own, so the matrix pointer into the original cell stays
    // separate from it.
    EXPECT_NE(matrixCopy->get<DocumentableValue::Mat4d>(), matrix);
    EXPECT_EQ((*matrixCopy->get<DocumentableValue::Mat4d>())[15], 1.0);

    auto* list = cell.emplaceList();
    list->push_back(std::make_unique<DocumentableValue>());
    list->back()->emplace<std::string>(&text);
    // Unlike emplace(), which replaces the content, emplaceList() hands back an existing list with
    // its elements.
    EXPECT_EQ(cell.emplaceList(), list) << "a list is kept";
    auto copy = cell.clone();
    auto* copied = copy->get<DocumentableValue::List>();
    ASSERT_EQ(copied->size(), 1u);
    // Cloning a list also clones its cells, which is why the later change to the original does not
    // reach the copy.
    EXPECT_NE((*copied)[0].get(), (*list)[0].get());
    *(*list)[0]->get<std::string>() = "changed";
    EXPECT_EQ(*(*copied)[0]->get<std::string>(), text);

    cell.reset();
    EXPECT_TRUE(cell.empty());
    EXPECT_EQ(alignof(DocumentableValue), 64u);
}

TEST(DocumentableFormat, ScalarJsonRules) {
    const DocumentableFormatFloat floatFormat(Key("x"), 0.0f);
    const DocumentableFormatInt intFormat(Key("x"), 0);
    const DocumentableFormatDouble doubleFormat(Key("x"), 0.0);
    const DocumentableFormatFloat3 float3(Key("x"), {1, 2, 3});
    const DocumentableFormatDouble2 double2(Key("x"), {1, 2});
    const DocumentableFormatBool boolFormat(Key("x"), true);
    // 0.1 is rounded to a float and widened again, hence the long number. Integers cut off towards
    // zero, so 2.9 gives 2 and -2.9 gives -2. true counts as 1 for numbers, and components beyond
    // the third are ignored by the three-component format.
    struct Case {
        const DocumentableFormatBase* format;
        json in;
        json out;
    } cases[] = {
            {&floatFormat, 0.1, 0.10000000149011612},
            {&floatFormat, true, 1.0},
            {&intFormat, 2.9, 2},
            {&intFormat, -2.9, -2},
            {&intFormat, true, 1},
            {&doubleFormat, 7, 7.0},
            {&float3, json::array({4, 5, 6, 7}), json::array({4.0, 5.0, 6.0})},
            {&double2, json::array({0.5, 0.25}), json::array({0.5, 0.25})},
            {&boolFormat, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DocumentableValue> cell(c.format->createValue(&c.in));
        json out;
        EXPECT_TRUE(c.format->serialize(out, cell.get()));
        EXPECT_EQ(out, c.out) << c.in.dump();
        // nlohmann::json treats 7 and 7.0 as equal, so the number kind needs a check of its own.
        EXPECT_EQ(out.is_number_float(), c.out.is_number_float()) << c.in.dump();
    }
}

TEST(DocumentableFormat, WrongJsonKindIsAFailureThatKeepsTheDefault) {
    TarnTest::LogCapture log;
    const DocumentableFormatInt intFormat(Key("count"), 4);
    const DocumentableFormatFloat3 float3(Key("position"), {1, 2, 3});
    const DocumentableFormatString text(Key("title"), "none");
    const DocumentableFormatBool flag(Key("enabled"), true);
    const DocumentableFormatColor color(Key("tint"), json::array({1, 0, 0}));
    // A vector is taken as a whole or not at all: [1, "b", 3] does not keep its valid 1 and 3. A
    // bool does not accept 0, although the numeric formats accept true.
    struct Case {
        const DocumentableFormatBase* format;
        json in;
        json out;
    } cases[] = {
            {&intFormat, "12", 4},
            {&float3, json::array({1, 2}), json::array({1.0, 2.0, 3.0})},
            {&float3, json::array({1, "b", 3}), json::array({1.0, 2.0, 3.0})},
            {&text, 5, "none"},
            {&flag, 0, true},
            {&color, json::array({0, "x"}), json::array({1.0, 0.0, 0.0})},
            {&color, "red", json::array({1.0, 0.0, 0.0})},
    };
    for (const Case& c : cases) {
        auto cell = std::make_unique<DocumentableValue>();
        EXPECT_FALSE(c.format->deserialize(cell.get(), &c.in)) << c.in.dump();
        // The cell was empty before the failed read, so the default in the output shows that a
        // failure still fills it.
        EXPECT_EQ(Write(*c.format, cell.get()), c.out) << c.in.dump();
    }
    // The messages name the field by its key, which lets a reader find the offending entry.
    EXPECT_TRUE(log.contains("DocumentableFormat::deserialize() -> 'count'"));
    EXPECT_TRUE(log.contains("DocumentableFormatColor::deserialize() -> 'tint'"));
}

TEST(DocumentableFormat, ColourDefaultsAndEncoding) {
    const DocumentableFormatColor floats(Key("c"), json::array({1, 0, 0}));
    EXPECT_TRUE(floats.floatComponents());
    EXPECT_EQ(floats.componentCount(), 3);
    EXPECT_EQ(Write(floats, nullptr), json::array({1.0, 0.0, 0.0}));

    // A component above 1 switches the colour to byte mode, while [1, 0, 0] is read as floats.
    const DocumentableFormatColor bytes(Key("c"), json::array({2, 0, 0}));
    EXPECT_FALSE(bytes.floatComponents());
    EXPECT_FLOAT_EQ(bytes.defaultColor()[0], 2.0f / 255.0f);
    // A missing alpha counts as 1 and is divided along with the rest, so in byte mode it ends up
    // as 1/255 and not opaque.
    EXPECT_FLOAT_EQ(bytes.defaultColor()[3], 1.0f / 255.0f) << "all four channels divided";

    const DocumentableFormatColor orange(Key("c"), json::array({255, 128, 0, 64}));
    EXPECT_EQ(Write(orange, nullptr), json::array({255, 128, 0, 64}));
    // Byte components: half rounds up, white slightly above 1 and negatives clamp.
    DocumentableValue cell;
    *cell.emplace<std::array<float, 4>>() = {0.5f, 1.0f, 1.004f, -0.2f};
    // 0.5 * 255 is 127.5 and rounds to 128; 1.004 * 255 is about 256 and is held at 255; -0.2 is
    // held at 0.
    EXPECT_EQ(Write(orange, &cell), json::array({128, 255, 255, 0}));
    // Short arrays keep the default's further components.
    EXPECT_EQ(ReadWrite(orange, json::array({10, 20})), json::array({10, 20, 0, 64}));

    // One component that is not a number invalidates the whole default, so even the valid leading
    // 1 is not used.
    const DocumentableFormatColor notNumbers(Key("c"), json::array({1, "x", 0}));
    EXPECT_EQ(notNumbers.defaultColor()[0], 0.0f);
    // A default with two components is no usable colour: serialize() still answers true but leaves
    // the output untouched.
    const DocumentableFormatColor twoComponents(Key("c"), json::array({1, 0}));
    json out = "kept";
    EXPECT_TRUE(twoComponents.serialize(out, nullptr));
    EXPECT_EQ(out, "kept");
}

TEST(DocumentableFormat, EnumerationPicksTheLastMatchingItem) {
    // Each item is a caption and its value. The value 1 occurs twice, at index 1 and at index 4,
    // to show which one is chosen.
    const json items = json::array({json::array({"None", 0}), json::array({"Icon", 1}),
                                    json::array({"Text", 2}), json::array({"Text And Icon", 3}),
                                    json::array({"Again", 1})});
    const DocumentableFormatEnum format(Key("display##enum%default:3"), items);
    EXPECT_EQ(format.defaultIndex(), 3);
    EXPECT_EQ(Write(format, nullptr), 3);

    std::unique_ptr<DocumentableValue> cell(format.createValue(nullptr));
    // The cell stores the index of an item, whereas JSON carries its value. For the default both
    // happen to be 3; at index 4 the value is 1.
    EXPECT_EQ(*cell->get<int>(), 3);
    const json one = 1;
    format.deserialize(cell.get(), &one);
    EXPECT_EQ(*cell->get<int>(), 4) << "the last item with the value wins";
    const json unknown = 9;
    format.deserialize(cell.get(), &unknown);
    EXPECT_EQ(*cell->get<int>(), 4) << "no match leaves the cell";
    *cell->get<int>() = 42;
    // Index 42 lies beyond the five items, so the value of the default item, 3, is written.
    EXPECT_EQ(Write(format, cell.get()), 3)
            << "an index without an item writes the default's value";
    EXPECT_STREQ(format.caption(1), "Icon");
    // The indices end at 4, and a caption is null beyond that.
    EXPECT_EQ(format.caption(5), nullptr);
}

TEST(DocumentableFormat, KindsAndClonesKeepTheClass) {
    DocumentableKeyDescriptor key = Key("asset@Model##file%filters:gltf|glb;$$!e");
    const DocumentableFormatFile file(key, "a.glb");
    // The bars between the extensions become commas, the form passed on to the file browser; the
    // closing semicolon stays.
    EXPECT_EQ(file.filters(), "gltf,glb;");
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.isString()) << "a file is not a string for the kind queries";
    EXPECT_EQ(file.asString(), nullptr);

    std::unique_ptr<DocumentableFormatBase> copy(file.clone());
    ASSERT_NE(copy->asFile(), nullptr);
    EXPECT_EQ(copy->asFile()->filters(), "gltf,glb;");
    // The text before "@" is the name used in JSON, the text after it the label, and "$$!e" turns
    // into the Disabled option.
    EXPECT_EQ(copy->name(), "asset");
    EXPECT_EQ(copy->label(), "Model");
    EXPECT_EQ(copy->options(), DocumentableFormatBase::Disabled);
    EXPECT_EQ(Write(*copy, nullptr), "a.glb");

    const DocumentableFormatInt integer(Key("n"), 7);
    std::unique_ptr<DocumentableFormatBase> intCopy(integer.clone());
    EXPECT_TRUE(intCopy->isInt());
    EXPECT_FALSE(intCopy->isFloat());
    EXPECT_EQ(Write(*intCopy, nullptr), 7);

    // A cell of another type is neither written nor edited.
    DocumentableValue text;
    text.emplace<std::string>();
    json out;
    // The cell holds a string, so the integer format refuses it instead of writing its default as
    // it does for a null value.
    EXPECT_FALSE(integer.serialize(out, &text));
    EXPECT_FALSE(integer.renderEditable(&text));
    // The base class has no value type of its own: it cannot be cloned and writes nothing.
    DocumentableFormatBase base;
    EXPECT_EQ(base.clone(), nullptr);
    EXPECT_FALSE(base.serialize(out, nullptr));
}

TEST(DocumentableFormat, FileButtonAsksForAFileAndStoresThePick) {
    Tarn::Studio::Testing::HeadlessImGui imgui(ImVec2(600, 400));
    const DocumentableFormatFile format(Key("asset##file%filters:gltf|glb;"), "old.glb");
    std::unique_ptr<DocumentableValue> cell(format.createValue(nullptr));
    NFD::FileBrowser::NativeRequest asked;
    // Replaces the native dialog with an answer of Okay and a fixed path, and keeps the request
    // for the checks below. The function refers to a local variable, so it has to be removed again
    // before the test ends.
    NFD::FileBrowser::SetBackend([&](const NFD::FileBrowser::NativeRequest& request) {
        asked = request;
        NFD::FileBrowser::NativeAnswer answer;
        answer.result = NFD::FileBrowser::Okay;
        answer.paths = {"/data/new.glb"};
        return answer;
    });
    ImVec2 field;
    auto frame = [&](ImVec2 mouse, bool down) {
        ImGui::GetIO().MousePos = mouse;
        ImGui::GetIO().MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::Begin("host");
        format.renderEditable(cell.get());
        // The text field is the last item drawn. Its left edge and vertical middle are enough to
        // find the button beside it.
        field = ImVec2(ImGui::GetItemRectMin().x,
                       (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
        ImGui::End();
        ImGui::Render();
    };
    // This first frame only lays the editor out, with the mouse outside the window, because the
    // position of the field is unknown until it has been drawn.
    frame(ImVec2(-1, -1), false);
    // Half a frame height to the left of the field lies on the button.
    const ImVec2 button(field.x - ImGui::GetFrameHeight() * 0.5f, field.y);
    frame(button, false);
    frame(button, true);
    frame(button, false);
    // The click merely queues the request. The dialog is opened by Run(), outside the ImGui frame,
    // and the pick reaches the cell only then.
    ASSERT_TRUE(NFD::FileBrowser::Get().pending());
    EXPECT_EQ(NFD::FileBrowser::Get().filter, "gltf,glb;");
    ASSERT_TRUE(NFD::FileBrowser::Get().Run());
    NFD::FileBrowser::SetBackend(nullptr);
    EXPECT_EQ(asked.title, "Select File..");
    EXPECT_EQ(*cell->get<std::string>(), "/data/new.glb")
            << "without a project file the path is kept as picked";
}
