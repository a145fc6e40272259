// Info panels on Filament's no-op backend: change bits and slots, pictures, mesh assembly and
// sizing per style type, the renderable's primitives, and the scale animations.
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelImage.h"
#include "Tarn/Carto/InfoPanelSharedData.h"
#include "Tarn/Carto/InfoPanelText.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Tween/Tween.h"
#include "Tarn/Tween/TweenComponent.h"
#include "Tarn/Tween/TweenManager.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using Tarn::Carto::InfoPanel;

namespace {

// A picture of a given size (the texture is the test's); counts its deletions.
class Picture : public Tarn::Resource {
public:
    Picture(filament::Texture* texture, int* deleted) : mTexture(texture), mDeleted(deleted) {}
    ~Picture() override { ++*mDeleted; }
    filament::Texture* getTexture() const override { return mTexture; }

private:
    filament::Texture* mTexture;
    int* mDeleted;
};

class InfoPanelTest : public ::testing::Test {
protected:
    void SetUp() override { InfoPanel::LoadStyles(mContext); }
    void TearDown() override {
        for (filament::Texture* texture : mTextures) mContext.getEngine()->destroy(texture);
    }

    InfoPanel* panel(std::uint8_t type) {
        InfoPanel* p = InfoPanel::Create(mContext);
        p->setType(type);
        return p;
    }
    // The update without a scene: register, then rebuild.
    static void build(InfoPanel& p) {
        if (!(p.getDirty() & InfoPanel::REGISTERED)) {
            ASSERT_TRUE(p.registerBackground());
        }
        p.rebuild();
    }
    filament::Texture* texture(std::uint32_t w, std::uint32_t h) {
        mTextures.push_back(
                filament::Texture::Builder().width(w).height(h).build(*mContext.getEngine()));
        return mTextures.back();
    }
    std::size_t primitives(const InfoPanel& p) {
        auto& rm = mContext.getEngine()->getRenderableManager();
        const auto instance = rm.getInstance(*p.getContent());
        return instance ? rm.getPrimitiveCount(instance) : 0;
    }
    // Width and height from the bounding box the rebuild stored.
    static float width(const InfoPanel& p) { return float(2.0 * p.getRenderable().box[3]); }
    static float height(const InfoPanel& p) { return float(2.0 * p.getRenderable().box[4]); }
    // The height of a one-line block at the style's font size.
    float lineHeight(float fontSize) {
        const auto& m = InfoPanel::sharedData(mContext).font->metrics();
        return fontSize / m.size * (m.ascender - m.descender);
    }

    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    std::vector<filament::Texture*> mTextures;
};

TEST_F(InfoPanelTest, SettersMarkChangesAndStylesMakeTheSlots) {
    InfoPanel* p = panel(205);
    EXPECT_EQ(p->getDirty() & InfoPanel::DIRTY_MASK, InfoPanel::DIRTY_MASK); // everything to build
    p->setText("ignored", 0); // no text slot: only the style is applied
    EXPECT_EQ(p->getTextCount(), 0u);
    EXPECT_EQ(p->getImageCount(), 1u);
    EXPECT_FALSE(p->getDirty() & InfoPanel::DIRTY_STYLE);
    build(*p);
    EXPECT_EQ(p->getDirty() & InfoPanel::DIRTY_MASK, 0u);

    // Type 201: one text slot taking the style's size, colour and alignment.
    p->setType(201);
    EXPECT_EQ(p->getDirty() & 0x3u, 0x3u);
    p->setText("Hi", 0);
    ASSERT_EQ(p->getTextCount(), 1u);
    EXPECT_FLOAT_EQ(p->getText(0)->fontSize, 0.079f);
    EXPECT_EQ(p->getText(0)->alignV, 1);
    EXPECT_EQ(p->getImageCount(), 0u);
    build(*p);
    p->setText("Hi", 0); // the same text marks the panel again
    EXPECT_TRUE(p->getDirty() & InfoPanel::DIRTY_TEXT);
    build(*p);
    p->setTextColor({1, 0, 0, 1}, 0);
    EXPECT_EQ(p->getDirty() & InfoPanel::DIRTY_MASK, 0u); // colours go to the material at once
    p->setText("x", 7);                                   // out of range
    EXPECT_EQ(p->getDirty() & InfoPanel::DIRTY_MASK, 0u);

    // A type without a style keeps size, border and slots and keeps the style bit.
    const float w = p->getWidth();
    p->setType(120);
    p->applyStyle();
    EXPECT_TRUE(p->getDirty() & InfoPanel::DIRTY_STYLE);
    EXPECT_FLOAT_EQ(p->getWidth(), w);
    EXPECT_EQ(p->getTextCount(), 1u);
    EXPECT_FALSE(p->registerBackground()); // no background: never drawn
    mContext.destroy(p);
}

TEST_F(InfoPanelTest, HeaderSlotsAndOwnedPictures) {
    InfoPanel* p = panel(205);
    int deleted = 0;
    // A null header with no slot makes an empty slot; a second null call deletes it.
    p->setHeaderTexture(nullptr, false);
    EXPECT_NE(p->getHeader(), nullptr);
    p->setHeaderTexture(nullptr, false);
    EXPECT_EQ(p->getHeader(), nullptr);
    EXPECT_TRUE(p->getDirty() & InfoPanel::DIRTY_HEADER);

    auto* first = new Picture(texture(4, 4), &deleted);
    auto* second = new Picture(texture(4, 4), &deleted);
    p->setImage(first, true, 0);
    p->setImage(first, true, 0); // same picture, same ownership: nothing
    EXPECT_EQ(deleted, 0);
    p->setImage(second, false, 0); // the owned first one is released
    EXPECT_EQ(deleted, 1);
    p->setImage(nullptr, false, 0); // the second is not the panel's
    EXPECT_EQ(deleted, 1);
    p->setImageMemory(nullptr, 0, true, 0);
    p->setImage(nullptr, false, 5); // out of range
    mContext.destroy(p);
    delete second;
}

TEST_F(InfoPanelTest, SizesFollowTheTextWithinTheirLimits) {
    // Type 201: a short line keeps the base width and the height of one line.
    InfoPanel* small = panel(201);
    small->setText("Hi", 0);
    build(*small);
    EXPECT_FLOAT_EQ(width(*small), std::max(0.26f, width(*small)));
    EXPECT_NEAR(height(*small), 0.168f + std::max(0.092f, lineHeight(0.079f)), 1e-5f);
    EXPECT_EQ(primitives(*small), 2u); // frame and text

    // Many lines are clamped to the maximum height plus the border.
    std::string tall;
    for (int i = 0; i < 14; ++i) tall += "line\n";
    small->setText(tall, 0);
    build(*small);
    EXPECT_NEAR(height(*small), 0.85f + 0.168f, 1e-5f);

    // Type 206, image of 1000 x 500: 1.3 x 0.65 below one line of text.
    int deleted = 0;
    InfoPanel* stacked = panel(206);
    stacked->setImage(new Picture(texture(1000, 500), &deleted), true, 0);
    stacked->setText("Hello", 0);
    build(*stacked);
    EXPECT_NEAR(height(*stacked), 0.3f + lineHeight(0.079f) + 0.65f, 1e-5f);
    EXPECT_FLOAT_EQ(width(*stacked), 1.5f);
    const auto& sv = stacked->getVertices();
    EXPECT_NEAR(sv[1].x - sv[0].x, 1.3f, 1e-5f);
    EXPECT_NEAR(sv[2].y - sv[0].y, 0.65f, 1e-5f);
    EXPECT_EQ(primitives(*stacked), 3u); // frame, text, image

    // Type 207, text right of the image: width TW + 1.05, image 0.1 inside the left edge.
    InfoPanel* side = panel(207);
    side->setText("A wide line of text", 0);
    build(*side);
    const auto& v = side->getVertices();
    const float w = width(*side);
    EXPECT_GT(w, 1.05f);
    EXPECT_NEAR(v[0].x - (-w / 2.0f), 0.1f, 1e-5f);
    EXPECT_NEAR(height(*side), 1.2f, 1e-5f);

    mContext.destroy(small);
    mContext.destroy(stacked);
    mContext.destroy(side);
    EXPECT_EQ(deleted, 1); // the owned picture went with its panel
}

TEST_F(InfoPanelTest, AnchorsAndBackFacesAndHeader) {
    // Type 203 (anchored right and bottom): everything at x <= 0 and y >= 0, the header too.
    InfoPanel* bubble = panel(203);
    int deleted = 0;
    bubble->setHeaderTexture(new Picture(texture(200, 100), &deleted), true);
    bubble->setText("Hello\nthere", 0);
    build(*bubble);
    for (const auto& vertex : bubble->getVertices()) {
        EXPECT_LE(vertex.x, 1e-6f);
        EXPECT_GE(vertex.y, -1e-6f);
    }
    EXPECT_EQ(primitives(*bubble), 3u); // header, frame, text
    EXPECT_NEAR(bubble->getRenderable().box[0], -width(*bubble) / 2.0, 1e-6);

    // Type 202 draws the text twice: the copies mirrored in x at z = -0.01.
    InfoPanel* arrow = panel(202);
    arrow->setText("Go", 0);
    build(*arrow);
    const auto& v = arrow->getVertices();
    std::size_t front = 0, back = 0;
    for (const auto& vertex : v) {
        front += vertex.z == 0.01f;
        back += vertex.z == -0.01f;
    }
    EXPECT_GT(front, 0u);
    EXPECT_EQ(front, back);
    EXPECT_FLOAT_EQ(v[front].x, -v[0].x); // text starts the buffer (no images)
    EXPECT_FLOAT_EQ(v[front].y, v[0].y);
    mContext.destroy(bubble);
    mContext.destroy(arrow);
}

TEST_F(InfoPanelTest, ReleasedBackgroundsDropTheirPanelsRenderables) {
    InfoPanel* a = panel(201);
    InfoPanel* b = panel(201);
    build(*a);
    build(*b);
    EXPECT_EQ(InfoPanel::sharedData(mContext).findBackground(201)->panels.size(), 2u);
    InfoPanel::unregisterStyleTexture(mContext, 201);
    EXPECT_EQ(primitives(*a), 0u);
    EXPECT_FALSE(a->getDirty() & InfoPanel::REGISTERED);
    EXPECT_GT(a->getVertices().count, 0u); // the data stay
    EXPECT_FALSE(a->registerBackground());
    InfoPanel::registerBuiltinStyleTextures(mContext);
    a->setText("again", 0);
    build(*a);
    EXPECT_EQ(primitives(*a), 2u);
    mContext.destroy(a);
    InfoPanel::releaseAllStyleTextures(mContext);
    mContext.destroy(b); // not in any set any more: nothing to touch
}

TEST_F(InfoPanelTest, ThousandsOfPanelsBuildInOneFrame) {
    // Each rebuild queues engine commands; without draining them now and then, a project that
    // opens with thousands of panels overflowed the engine's command buffer in its first frame.
    std::vector<InfoPanel*> panels;
    for (int i = 0; i < 8000; ++i) {
        panels.push_back(panel(std::uint8_t(200 + i % 5)));
        panels.back()->setText("Room " + std::to_string(i), 0);
    }
    for (InfoPanel* p : panels) build(*p);
    EXPECT_EQ(primitives(*panels.back()), 2u);
    for (InfoPanel* p : panels) mContext.destroy(p);
}

class InfoPanelAnimation : public InfoPanelTest {
protected:
    float scale(const InfoPanel& p) {
        auto& tm = *mContext.getTransformManager();
        return tm.getTransform(tm.getInstance(*p.getContent()))[0][0];
    }
    void advance(float seconds) { mContext.getTweenManager()->update(seconds); }
};

TEST_F(InfoPanelAnimation, ScalesFollowTheCurves) {
    InfoPanel* p = panel(201);
    std::vector<std::string> names;
    InfoPanel::getAnimationNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Idle", "Appearance", "Looping", "Disappearance"}));

    struct Step {
        float dt, scale;
    };
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::vector<Step> steps;
    };
    const float s45 = std::sin(float(M_PI) / 4.0f);
    const Case cases[] = {
            {"Appearance", Tarn::Tween::MODE_ONCE, {{0.4f, s45}, {0.4f, 1.0f}, {1.0f, 1.0f}}},
            {"Disappearance", Tarn::Tween::MODE_ONCE, {{0.4f, s45}, {0.4f, 0.0f}, {0.5f, 0.0f}}},
            {"Appearance",
             Tarn::Tween::MODE_PING_PONG,
             {{0.4f, s45}, {0.4f, 1.0f}, {0.4f, s45}, {0.4f, 0.0f}}},
    };
    for (const Case& c : cases) {
        p->play(c.name, c.mode);
        for (const Step& step : c.steps) {
            advance(step.dt);
            EXPECT_NEAR(scale(*p), step.scale, 1e-4f) << c.name << " mode " << int(c.mode);
        }
    }
    p->play("Idle", 0);
    EXPECT_FLOAT_EQ(scale(*p), 0.0001f);
    EXPECT_EQ(p->getTween(), nullptr);
    p->play("Looping", 0);
    EXPECT_FLOAT_EQ(scale(*p), 1.0f);
    mContext.destroy(p);
}

TEST_F(InfoPanelAnimation, ReleasedTweensNeverTouchThePanel) {
    InfoPanel* p = panel(201);
    // Twice in one frame: the first tween goes back before it ever ran.
    p->play("Appearance", 0);
    Tarn::TweenComponent* first = p->getTween();
    p->play("Appearance", 0);
    advance(0.4f);
    EXPECT_EQ(first->getCallback(), nullptr); // reset on its way back to the pool
    EXPECT_EQ(mContext.getTweenManager()->size(), 1u);

    // Destroyed while animating: the tween is handed back before the next advance.
    Tarn::TweenComponent* running = p->getTween();
    mContext.destroy(p);
    advance(0.1f);
    EXPECT_EQ(running->getCallback(), nullptr);
    EXPECT_EQ(mContext.getTweenManager()->size(), 0u);

    // An unknown name stops the animation and does nothing else.
    InfoPanel* q = panel(201);
    q->play("Appearance", 0);
    advance(0.4f);
    q->play("Spin", 0);
    EXPECT_EQ(q->getTween(), nullptr);
    advance(0.4f);
    EXPECT_NEAR(scale(*q), std::sin(float(M_PI) / 4.0f), 1e-4f);
    mContext.destroy(q);
}

} // namespace
