// Arrays and objects: JSON reading and writing, default lists, element moves, and the editor
// driven headlessly (append, remove, fixed arrays, hidden fields, drags between arrays).
#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatArray.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatObject.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

using namespace Tarn::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The tests reach the fields by position: 0 title, 1 secret, 2 places, 3 fixed. Keep this order
// when changing the schema. "$$!r" hides a field and "$$!a" fixes the length of an array.
const char* kCompositeSchema = R"({
    "title": "T",
    "secret$$!r": 7,
    "places": [{"//template": true, "name": "", "rank##int": 1}, {"name": "A"}, {"name": "B"}, {"name": "C"}],
    "fixed$$!a": [{"//template": true, "name": ""}, {"name": "F"}]
})";

// buildFromText() hands over a raw pointer, and the caller owns the format from here on.
std::unique_ptr<DocumentableFormatBase> Build() {
    return std::unique_ptr<DocumentableFormatBase>(
            DocumentableSchema::buildFromText(kCompositeSchema));
}

// The result of serialize() is not checked, so a format that writes nothing shows up as JSON null.
json WriteComposite(const DocumentableFormatBase& format, const DocumentableValue* value) {
    json out;
    format.serialize(out, value);
    return out;
}

std::vector<std::string> Names(const DocumentableValue& list) {
    std::vector<std::string> names;
    // An object's value is a list of its members in schema order, so [0] of each element is its
    // name. The list must hold such objects with a string first, since no pointer is checked here.
    for (const auto& cell : *list.get<DocumentableValue::List>())
        names.push_back(*(*cell->get<DocumentableValue::List>())[0]->get<std::string>());
    return names;
}

} // namespace

TEST(DocumentableComposite, ObjectsAndArraysReadAndWrite) {
    auto root = Build();
    // Creating a value from a null pointer, as opposed to JSON null, yields the defaults.
    std::unique_ptr<DocumentableValue> defaults(root->createValue(nullptr));
    EXPECT_EQ(WriteComposite(*root, defaults.get()), json::parse(R"({"title": "T", "secret": 7,
        "places": [{"name": "A", "rank": 1}, {"name": "B", "rank": 1}, {"name": "C", "rank": 1}],
        "fixed": [{"name": "F"}]})"));

    // The default list is copied, never shared.
    std::unique_ptr<DocumentableValue> again(root->createValue(nullptr));
    auto& places = *(*again->get<DocumentableValue::List>())[2]->get<DocumentableValue::List>();
    *(*places[0]->get<DocumentableValue::List>())[0]->get<std::string>() = "changed";
    EXPECT_EQ(WriteComposite(*root, defaults.get())["places"][0]["name"], "A");

    // Missing members take their defaults, extras are ignored, hidden fields are still read, an
    // object gives its member values, a scalar one item, null none.
    const json in = json::parse(
            R"({"secret": 9, "extra": 1, "places": {"k": {"name": "K"}}, "fixed": null})");
    // title is missing and becomes "T"; the object under places gives one element from its member
    // "k", whose rank comes from the template; the null under fixed gives an empty list and not
    // the default one.
    std::unique_ptr<DocumentableValue> read(root->createValue(&in));
    EXPECT_EQ(WriteComposite(*root, read.get()), json::parse(R"({"title": "T", "secret": 9,
        "places": [{"name": "K", "rank": 1}], "fixed": []})"));

    // Without a list every field is written as null; an array without a list writes nothing.
    EXPECT_EQ(WriteComposite(*root, nullptr),
              json::parse(R"({"title": null, "secret": null, "places": null, "fixed": null})"));
    json untouched = "kept";
    // Called directly, the array leaves the output alone. The nulls in the check above therefore
    // come from the object that contains it.
    root->asObject()->fields()[2]->serialize(untouched, nullptr);
    EXPECT_EQ(untouched, "kept");

    // A clone is deep: it keeps working when the original is gone.
    std::unique_ptr<DocumentableFormatBase> copy(root->clone());
    root.reset();
    std::unique_ptr<DocumentableValue> fromCopy(copy->createValue(nullptr));
    EXPECT_EQ(WriteComposite(*copy, fromCopy.get())["places"].size(), 3u);

    // An object value of the wrong kind is a failure; its fields keep their defaults.
    const json wrong = "text";
    // The cell starts empty, so the title found afterwards can only have been filled in by the
    // failed read.
    DocumentableValue cell;
    EXPECT_FALSE(copy->deserialize(&cell, &wrong));
    EXPECT_EQ(WriteComposite(*copy, &cell)["title"], "T");
}

TEST(DocumentableComposite, MovesOfElements) {
    auto root = Build();
    const auto* places = root->asObject()->fields()[2]->asArray();
    // Source and target are indices in the list before the move. For {0, 2, true}, A is taken out
    // and put behind C, giving B, C, A. Putting B behind A, or B before C, changes nothing, and an
    // index outside the list (5 or -1) makes the move a no-op.
    struct Case {
        int source, target;
        bool after;
        std::vector<std::string> order;
    } cases[] = {
            {0, 2, true, {"B", "C", "A"}},  {2, 0, false, {"C", "A", "B"}},
            {1, 0, true, {"A", "B", "C"}},  {1, 2, false, {"A", "B", "C"}},
            {5, 0, false, {"A", "B", "C"}}, {0, -1, false, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        // applyMove() changes the list in place, so each case needs a fresh one.
        std::unique_ptr<DocumentableValue> list(places->createValue(nullptr));
        DocumentableFormatArray::applyMove(list.get(), {c.source, c.target, c.after});
        EXPECT_EQ(Names(*list), c.order)
                << c.source << " -> " << c.target << (c.after ? " after" : " before");
    }
}

// Drives the array editor with simulated mouse input. The members are built in the order they are
// declared: places and fixed point into root, so root must come before them, and the ImGui context
// comes first so that it is destroyed last.
class DocumentableEditor : public ::testing::Test {
protected:
    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(800, 900)};
    std::unique_ptr<DocumentableFormatBase> root = Build();
    const DocumentableFormatBase* places = root->asObject()->fields()[2].get();
    const DocumentableFormatBase* fixed = root->asObject()->fields()[3].get();

    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        // Position and size are set again for every frame, and no settings are saved, so a point
        // found in one frame still hits the same item in the next as long as the content is
        // unchanged.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 900));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
    void mouse(ImVec2 pos, bool down, const std::function<void()>& body) {
        // ImGui evaluates the mouse state in NewFrame(), so the input has to be set before the
        // frame starts.
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
        frame(body);
    }
    void click(ImVec2 pos, const std::function<void()>& body) {
        // Press and release need a frame each, because an ImGui button reacts to the release over
        // the item that was pressed.
        mouse(pos, true, body);
        mouse(pos, false, body);
    }
    /// The id of an item drawn inside an array element (under the array's and the cell's scopes).
    static ImGuiID ElementItemId(const DocumentableFormatBase* array, const DocumentableValue* cell,
                                 const char* label) {
        // ImGui hashes an id from the scopes on the stack, so the pushes must match those of the
        // editor in value and order. The call has to happen inside the host window, whose own id
        // is part of the hash.
        ImGui::PushID(array);
        ImGui::PushID(cell);
        const ImGuiID id = ImGui::GetID(label);
        ImGui::PopID();
        ImGui::PopID();
        return id;
    }
    /// A point over the item with the given id, found by hovering a grid; (-1, -1) when none.
    ImVec2 find(const std::function<ImGuiID()>& id, const std::function<void()>& body) {
        // The steps of 8 by 6 pixels must stay smaller than the items searched for, or one could
        // slip through the grid.
        for (float y = 4; y < 900; y += 6) {
            for (float x = 4; x < 800; x += 8) {
                ImGuiID wanted = 0;
                mouse(ImVec2(x, y), false, [&] {
                    body();
                    // The id is computed inside the frame, after the body, while the window and
                    // its id stack are current.
                    wanted = id();
                });
                if (GImGui->HoveredId == wanted) {
                    return ImVec2(x, y);
                }
            }
        }
        return ImVec2(-1, -1);
    }
    /// A point near the bottom of the item hovered at from (walked down while it stays hovered).
    ImVec2 bottomOf(ImVec2 from, const std::function<void()>& body) {
        frame(body);
        mouse(from, false, body);
        const ImGuiID id = GImGui->HoveredId;
        ImVec2 point = from;
        while (point.y < 900) {
            // The point advances only after the next position has proved to be hovered. From y =
            // 100 on an item that reaches to 117, the probes at 102 to 116 succeed, the one at 118
            // fails, and 116 is returned.
            mouse(ImVec2(from.x, point.y + 2.0f), false, body);
            if (GImGui->HoveredId != id) {
                break;
            }
            point.y += 2.0f;
        }
        return point;
    }
};

TEST_F(DocumentableEditor, AppendAndRemoveExceptInFixedArrays) {
    std::unique_ptr<DocumentableValue> list(places->createValue(nullptr));
    std::unique_ptr<DocumentableValue> fixedList(fixed->createValue(nullptr));
    ImGuiID lastOfPlaces = 0;
    ImGuiID lastOfFixed = 0;
    auto body = [&] {
        places->renderEditable(list.get());
        // After an array has drawn itself, the last item is its Append button if it has one. The
        // comparisons below tell the two arrays apart by this.
        lastOfPlaces = ImGui::GetItemID();
        fixed->renderEditable(fixedList.get());
        lastOfFixed = ImGui::GetItemID();
    };
    auto appendId = [&](const DocumentableFormatBase* array) {
        ImGui::PushID(array);
        // ImGui hashes a label from "###" onwards, so the visible text of the button does not
        // matter for the id.
        const ImGuiID id = ImGui::GetID("###button.append");
        ImGui::PopID();
        return id;
    };
    frame(body);
    ImGuiID placesAppend = 0;
    ImGuiID fixedAppend = 0;
    frame([&] {
        body();
        placesAppend = appendId(places);
        fixedAppend = appendId(fixed);
    });
    EXPECT_EQ(lastOfPlaces, placesAppend);
    EXPECT_NE(lastOfFixed, fixedAppend) << "a fixed array has no Append button";

    // The cell's address is part of the button's id, so it is fetched before the click. The cell
    // goes away with the removal and must not be used afterwards.
    const DocumentableValue* second = (*list->get<DocumentableValue::List>())[1].get();
    const ImVec2 remove =
            find([&] { return ElementItemId(places, second, "###button.remove"); }, body);
    ASSERT_GE(remove.x, 0.0f);
    click(remove, body);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"A", "C"}));

    // The list is shorter after the removal and the button has moved, so its position is searched
    // for anew.
    const ImVec2 append = find([&] { return appendId(places); }, body);
    ASSERT_GE(append.x, 0.0f);
    click(append, body);
    ASSERT_EQ(Names(*list), (std::vector<std::string>{"A", "C", ""}))
            << "appended with the element defaults";
    EXPECT_EQ(WriteComposite(*places, list.get())[2]["rank"], 1);

    // Here the search is meant to fail: the whole grid is scanned without meeting a Remove button,
    // and find() answers (-1, -1).
    const DocumentableValue* onlyFixed = (*fixedList->get<DocumentableValue::List>())[0].get();
    EXPECT_LT(find([&] { return ElementItemId(fixed, onlyFixed, "###button.remove"); }, body).x,
              0.0f);
}

TEST_F(DocumentableEditor, DragsReorderTheirOwnArrayOnly) {
    // Two values of one format, as two copies of a configuration sharing their format.
    std::unique_ptr<DocumentableValue> first(places->createValue(nullptr));
    std::unique_ptr<DocumentableValue> second(places->createValue(nullptr));
    auto body = [&] {
        // The array's own scope is the address of its format, which is the same for both lists.
        // The outer scope keeps their ids apart.
        ImGui::PushID("first");
        places->renderEditable(first.get());
        ImGui::PopID();
        ImGui::PushID("second");
        places->renderEditable(second.get());
        ImGui::PopID();
    };
    frame(body);
    auto handle = [&](const char* scope, const DocumentableValue* list, int index) {
        // The arguments are captured by value because the function runs after handle() has
        // returned. The element is looked up on each call, so the index means the place in the
        // list at that moment.
        return [=, this] {
            ImGui::PushID(scope);
            const ImGuiID id =
                    ElementItemId(places, (*list->get<DocumentableValue::List>())[index].get(),
                                  Tarn::kIconDragHandle);
            ImGui::PopID();
            return id;
        };
    };
    // ImGui starts a drag only once the mouse has moved far enough with the button held, so the
    // way is covered in eight steps: step 4 is halfway and step 8 lands exactly on the target. The
    // release there performs the drop.
    auto drag = [&](ImVec2 from, ImVec2 to) {
        mouse(from, true, body);
        for (int step = 1; step <= 8; ++step) {
            const float t = step / 8.0f;
            mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true, body);
        }
        mouse(to, false, body);
        frame(body);
    };

    const ImVec2 firstA = find(handle("first", first.get(), 0), body);
    const ImVec2 secondC = find(handle("second", second.get(), 2), body);
    ASSERT_GE(firstA.x, 0.0f);
    ASSERT_GE(secondC.x, 0.0f);
    // Dropped on the lower part of the other array's C: neither array changes.
    drag(firstA, bottomOf(secondC, body));
    EXPECT_EQ(Names(*first), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"A", "B", "C"}));

    const ImVec2 firstC = find(handle("first", first.get(), 2), body);
    // firstA is still correct because the refused drop moved nothing. The lower part of C means
    // behind it, so A ends up last.
    drag(firstA, bottomOf(firstC, body));
    EXPECT_EQ(Names(*first), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"A", "B", "C"}));
}
