// The list editor of array properties: a drag of one element's header onto another reorders
// once, after every element was drawn; removal waits for the end of the loop too.
#include "Studio/IntegrationUI/Editable/EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/PropertyUI/ArrayEditor.h"

#include <imgui_internal.h>

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

// A list of names and what the editor did to it, in the order it happened.
struct Model {
    std::vector<std::string> names{"a", "b", "c", "d"};
    std::vector<std::string> events;
    std::vector<ImVec2> headers; // where each element's header was drawn this frame
    int drawn = 0;               // elements drawn so far this frame
};

ArrayEditorOptions Options(Model& model) {
    ArrayEditorOptions options;
    options.userData = &model;
    options.elementName = [](int j, void* data) {
        auto& m = *static_cast<Model*>(data);
        m.headers[static_cast<std::size_t>(j)] = ImGui::GetCursorScreenPos();
        return m.names[static_cast<std::size_t>(j)].c_str();
    };
    options.renderElement = [](int j, void* data) {
        ImGui::Text("value %d", j);
        ++static_cast<Model*>(data)->drawn;
    };
    options.reorder = [](int from, int to, bool below, void* data) {
        auto& m = *static_cast<Model*>(data);
        m.events.push_back("move " + std::to_string(from) + " " + std::to_string(to) +
                           (below ? " below" : " above") + " after " + std::to_string(m.drawn));
    };
    options.remove = [](int j, void* data) {
        auto& m = *static_cast<Model*>(data);
        m.events.push_back("remove " + std::to_string(j) + " after " + std::to_string(m.drawn));
        m.names.erase(m.names.begin() + j);
    };
    return options;
}

class ArrayEditorTest : public InspectorTest {
protected:
    std::function<void()> list() {
        return [this] {
            model.headers.assign(model.names.size(), ImVec2());
            const ArrayEditorOptions options = Options(model);
            model.drawn = 0;
            open = RenderArrayEditor(&model, "Layers###layers",
                                     static_cast<int>(model.names.size()), options);
        };
    }
    Model model;
    bool open = false;
};

TEST_F(ArrayEditorTest, DraggingElementZeroBelowElementTwoReordersOnceAfterTheLoop) {
    frame(list());
    ASSERT_TRUE(open);
    const float half = ImGui::GetFrameHeight() * 0.5f;
    const ImVec2 from(model.headers[0].x + 40.0f, model.headers[0].y + half);
    const ImVec2 onto(model.headers[2].x + 40.0f,
                      model.headers[2].y + half + 4.0f); // its lower half
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    io.MouseDown[0] = true;
    frame(list());
    io.MousePos = ImVec2(from.x, from.y + 8.0f);
    frame(list());
    for (int i = 0; i < 3; ++i) {
        io.MousePos = onto;
        frame(list());
    }
    EXPECT_TRUE(model.events.empty()) << "nothing before the drop";
    io.MouseDown[0] = false;
    frame(list());
    frame(list());
    EXPECT_EQ(model.events, (std::vector<std::string>{"move 0 2 below after 4"}));
}

TEST_F(ArrayEditorTest, TheRemoveButtonTakesTheElementOutAfterTheLoop) {
    frame(list());
    const ImGuiID button = id([this] {
        ImGui::PushID(&model);
        ImGui::PushID(1);
        const ImGuiID result = ImGui::GetID("###button.remove");
        ImGui::PopID();
        ImGui::PopID();
        return result;
    });
    // The remove button sits at the top right of element 1's panel, below its header.
    bool found = false;
    for (float y = model.headers[1].y + ImGui::GetFrameHeight() + 1.0f;
         y < model.headers[2].y && !found; y += 3.0f) {
        for (float x = 4.0f; x < 640.0f && !found; x += 6.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            frame(list());
            if (GImGui->HoveredId == button) {
                found = true;
                click(ImVec2(x, y), list());
            }
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(model.events, (std::vector<std::string>{"remove 1 after 4"}));
    EXPECT_EQ(model.names, (std::vector<std::string>{"a", "c", "d"}));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
