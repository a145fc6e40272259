/*
 * Draws a panel from a background picked by type, text and image slots, and an optional header and
 * frame. Setters record the new value, load pictures at once and raise dirty bits; text colour
 * alone goes straight to its material. On update a dirty panel drops its renderable, registers
 * with its background again and rebuilds its mesh, and a rebuild that has to stop early is tried
 * again at the next update. The font, the backgrounds, the fallback texture and the flush counter
 * come from the data shared through the context, so one panel's work there affects the others.
 */
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelImage.h"
#include "Tarn/Carto/InfoPanelSharedData.h"
#include "Tarn/Carto/InfoPanelText.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceLoader.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include "Embedded/MaterialNineSlice.h"

#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>

#include <cmath>

namespace Tarn::Carto {

namespace {

// The count runs over all panels that share the data, not per panel: from zero, 1000 rebuilds
// flush at the 256th, 512th and 768th and leave 232 counted.
constexpr std::uint32_t kRebuildsPerFlush = 256;

// Every PNG the panels load gets four mip levels and an sRGB format.
const ResourceOptions& PictureOptions() {
    // A single static object, so the pointer handed to the loaders stays valid after the call
    // returns.
    static const ResourceOptions options{GENERATE_MIPMAPS, SRGB};
    return options;
}

// Null when the material cannot be had, which is why the destructors test the instance before they
// destroy it.
filament::MaterialInstance* NewNineSliceInstance(Context& context) {
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context, InfoPanel::kMaterialName, Embedded::MaterialNineSlice());
    return material ? material->createInstance() : nullptr;
}

} // namespace

// --- slots ------------------------------------------------------------------------------------

InfoPanelText::InfoPanelText(Context& context, const Font* font)
    : context(&context), materialInstance(font ? font->materialInstance() : nullptr) {}

// The slot owns the instance the font gave it. The engine is asked for again here because the
// context may no longer have one, and then there is nothing to destroy it with.
InfoPanelText::~InfoPanelText() {
    if (materialInstance && context->getEngine()) context->getEngine()->destroy(materialInstance);
}

// The material takes colour already multiplied by alpha: (1, 0.5, 0, 0.5) is sent as (0.5, 0.25,
// 0, 0.5). The slot itself keeps the plain colour, so setTextColor can compare it with the next
// one.
void InfoPanelText::applyColor() {
    if (!materialInstance) return;
    const filament::math::float4 premultiplied{color.r * color.a, color.g * color.a,
                                               color.b * color.a, color.a};
    materialInstance->setParameter("fillColor", premultiplied);
}

InfoPanelImage::InfoPanelImage(Context& context)
    : context(&context), materialInstance(NewNineSliceInstance(context)) {}

InfoPanelImage::~InfoPanelImage() {
    dropPicture();
    if (materialInstance && context->getEngine()) context->getEngine()->destroy(materialInstance);
}

// Gives the picture back only when the slot owns it; a borrowed one is just forgotten. The owned
// flag keeps its value, so whoever puts in a new picture must set it too, as storePicture does.
void InfoPanelImage::dropPicture() {
    if (picture && owned) context->releaseResource(picture);
    picture = nullptr;
}

filament::Texture* InfoPanelImage::texture() const {
    return picture ? picture->getTexture() : nullptr;
}

// --- the node ---------------------------------------------------------------------------------

InfoPanel::InfoPanel(Context& context) : Node(context), mRenderable(context) {
    // The content entity, its buffers and the background instance are the panel's; the
    // material belongs to the context's table and the background texture to the shared data.
    mRenderable.ownership = OWN_ALL & ~OWN_MATERIALS & ~OWN_TEXTURES;
    mRenderable.entity = context.getEntityManager()->create();
    if (filament::TransformManager* transforms = context.getTransformManager()) {
        transforms->create(mRenderable.entity);
    }
    // The first panel to find the font or the fallback texture missing fills it in for the rest. A
    // font that is still null is asked for again by the next panel made, and until there is one
    // rebuild does nothing.
    InfoPanelSharedData& shared = sharedData(context);
    if (!shared.font) {
        shared.font = context.defaultMeshFont();
        if (shared.font) shared.font->prepare();
    }
    if (!shared.defaultTexture) shared.defaultTexture = context.getWhiteTexture();
    bool built = false;
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context, kMaterialName, Embedded::MaterialNineSlice(), 0, &built);
    // Set only when this call built the material, so one already in the context's table keeps the
    // value it has.
    if (material && built) material->getDefaultInstance()->setParameter("opacity", 1.0f);
    if (material) mRenderable.materialInstance = material->createInstance();
}

InfoPanel::~InfoPanel() {
    // Out of every background's set (a type change leaves the panel in the old one's too).
    InfoPanelSharedData& shared = sharedData(*mContext);
    // The sets hold bare pointers, so none may keep this panel once it is gone. Erasing from a set
    // that does not hold it does nothing.
    for (auto& entry : shared.backgrounds) entry.second.panels.erase(this);
    releaseTween();
    for (InfoPanelText* text : mTexts) delete text;
    for (InfoPanelImage* image : mImages) delete image;
    delete mHeader;
    delete mFrame;
    // The holder ends the content entity, the buffers and the background instance.
}

InfoPanel* InfoPanel::Create(Context& context) {
    auto* panel = new InfoPanel(context);
    panel->addFlags(FLAG_PICKABLE | FLAG_TAKES_INPUT);
    return panel;
}

const utils::Entity* InfoPanel::getContent() const { return &mRenderable.entity; }

Box InfoPanel::getLocalBounds() const {
    const double* b = mRenderable.box;
    return Box{filament::math::double3(b[0], b[1], b[2]),
               filament::math::double3(b[3], b[4], b[5])};
}

// Takes the renderable component off before the buffers it draws from are released, since Filament
// must not be left with a renderable that refers to destroyed buffers. The entity and the material
// instance stay, ready for the next mesh.
void InfoPanel::dropRenderable() {
    if (filament::Engine* engine = mRenderable.engine) {
        filament::RenderableManager& renderables = engine->getRenderableManager();
        if (renderables.hasComponent(mRenderable.entity)) renderables.destroy(mRenderable.entity);
    }
    mRenderable.release(OWN_VERTEX_BUFFERS | OWN_INDEX_BUFFERS);
}

// Joins the panel to the background of its type and loads that background's texture when first
// needed. An unknown type returns false and leaves the dirty bits alone, so update asks again next
// time. A picture that fails to load does not stop the registration; the texture stays null and is
// tried again at a later one.
bool InfoPanel::registerBackground() {
    InfoPanelSharedData& shared = sharedData(*mContext);
    InfoPanelBackground* background = shared.findBackground(mType);
    if (!background) return false;
    if (!background->texture && background->png && background->size > 0) {
        if (Resource* resource = loadPicture(background->png, std::size_t(background->size))) {
            background->texture = resource->getTexture();
            // The texture is detached before its resource is released, so it outlives the resource
            // and stays with the background for the other panels.
            resource->releaseTexture();
            mContext->releaseResource(resource);
        }
    }
    background->panels.insert(this);
    mDirty &= ~DIRTY_BACKGROUND;
    mDirty |= REGISTERED;
    return true;
}

// Needs a registered panel with something dirty. The early returns leave the bits as they are;
// they are cleared only at the end, once the mesh is built and the content entity hangs under the
// panel's own.
void InfoPanel::rebuild() {
    if (!(mDirty & REGISTERED) || !(mDirty & DIRTY_MASK)) return;
    InfoPanelSharedData& shared = sharedData(*mContext);
    const InfoPanelBackground* background = shared.findBackground(mType);
    if (!shared.font || !background) return;
    applyStyle();
    buildMesh(shared, *background);
    // Each rebuild queues about a kilobyte of engine commands; thousands of panels made in one
    // frame (a project opening) would overflow the command buffer before the frame drains it.
    if (++shared.rebuildsSinceFlush >= kRebuildsPerFlush) {
        shared.rebuildsSinceFlush = 0;
        mContext->flushAndWait();
    }
    if (filament::TransformManager* transforms = mContext->getTransformManager()) {
        attachTransform();
        transforms->setParent(transforms->getInstance(mRenderable.entity),
                              transforms->getInstance(getEntity()));
    }
    mDirty &= ~DIRTY_MASK;
}

// The order matters: the old renderable goes first, then registration, then the rebuild, which
// refuses to run unregistered. A registered panel with no dirty bits passes through without work.
void InfoPanel::update(float, SceneVisitor&) {
    if ((mDirty & REGISTERED) && (mDirty & DIRTY_MASK)) {
        dropRenderable();
        mDirty &= ~REGISTERED;
    }
    if (!(mDirty & REGISTERED) && !registerBackground()) return;
    rebuild();
}

// --- setters ----------------------------------------------------------------------------------

void InfoPanel::setType(std::uint8_t type) {
    if (type == mType) return;
    mType = type;
    // Registering clears the background bit before rebuild looks for work, so the style bit is
    // raised as well to carry the change through to the new mesh.
    mDirty |= DIRTY_STYLE | DIRTY_BACKGROUND;
}

void InfoPanel::setText(const std::string& text, std::int32_t index) {
    // The style is applied before the index is tested, so the test sees the slots as they stand
    // afterwards. An index outside them is ignored.
    applyStyle();
    if (index < 0 || std::size_t(index) >= mTexts.size()) return;
    mTexts[std::size_t(index)]->text = text;
    mDirty |= DIRTY_TEXT;
}

void InfoPanel::setTextColor(const filament::math::float4& color, std::int32_t index) {
    applyStyle();
    if (index < 0 || std::size_t(index) >= mTexts.size()) return;
    InfoPanelText& slot = *mTexts[std::size_t(index)];
    bool differs = false;
    for (int i = 0; i < 4; ++i) differs = differs || !(slot.color[i] == color[i]); // NaN differs
    if (!differs) return;
    slot.color = color;
    // Colour lives in the material, not in the mesh, so no dirty bit is raised and no rebuild
    // follows.
    slot.applyColor();
}

void InfoPanel::setFontSize(float size, std::int32_t index) {
    applyStyle();
    if (index < 0 || std::size_t(index) >= mTexts.size()) return;
    InfoPanelText& slot = *mTexts[std::size_t(index)];
    if (slot.fontSize == size) return;
    slot.fontSize = size;
    mDirty |= DIRTY_TEXT;
}

void InfoPanel::setUseFrame(bool useFrame) {
    if (useFrame == mUseFrame) return;
    mUseFrame = useFrame;
    mDirty |= DIRTY_FRAME_FLAG;
}

void InfoPanel::setUseRoundedCorner(bool useRoundedCorner) {
    if (useRoundedCorner == mUseRoundedCorner) return;
    mUseRoundedCorner = useRoundedCorner;
    mDirty |= DIRTY_ROUNDED_CORNER;
}

// Goes straight to the PNG loader, as bytes in memory have no file name to choose one by. Null for
// empty input or when the registry or loader is missing.
Resource* InfoPanel::loadPicture(const void* png, std::size_t size) {
    if (!png || size == 0) return nullptr;
    ResourceRegistry* registry = mContext->getResourceRegistry();
    ResourceLoader* loader = registry ? registry->findLoader("png") : nullptr;
    return loader ? loader->load(png, size, &PictureOptions()) : nullptr;
}

Resource* InfoPanel::loadPicture(const std::string& path) {
    ResourceRegistry* registry = mContext->getResourceRegistry();
    return registry ? registry->load(path, &PictureOptions()) : nullptr;
}

// Puts a picture in a slot and releases the one it replaces if that was owned. The same picture
// with the same ownership changes nothing; with other ownership it is kept and only the flag
// changes, as dropping it first could release what is being stored.
void InfoPanel::storePicture(InfoPanelImage& slot, Resource* picture, bool owned,
                             std::uint32_t bit) {
    if (slot.picture != picture) {
        slot.dropPicture();
        slot.picture = picture;
    } else if (slot.owned == owned) {
        return;
    }
    slot.owned = owned;
    mDirty |= bit;
}

// Finds or makes the header or frame slot, held by reference so that both share this code.
// Clearing an existing slot deletes it, picture included, and returns null, which tells the caller
// there is nothing left to store.
InfoPanelImage* InfoPanel::pictureSlot(InfoPanelImage*& slot, bool clear, std::uint32_t bit) {
    if (clear && slot) {
        delete slot;
        slot = nullptr;
        mDirty |= bit;
        return nullptr;
    }
    if (!slot) slot = new InfoPanelImage(*mContext);
    return slot;
}

void InfoPanel::setImage(Resource* picture, bool owned, std::int32_t index) {
    applyStyle();
    if (index < 0 || std::size_t(index) >= mImages.size()) return;
    InfoPanelImage& slot = *mImages[std::size_t(index)];
    // With the path forgotten, a later setImagePath with the earlier path loads the file again
    // instead of being taken for no change.
    slot.path.clear();
    storePicture(slot, picture, owned, DIRTY_IMAGE);
}

void InfoPanel::setImagePath(const std::string& path, std::int32_t index) {
    applyStyle();
    if (index < 0 || std::size_t(index) >= mImages.size()) return;
    InfoPanelImage& slot = *mImages[std::size_t(index)];
    // The path is recorded even if loading fails, so repeating it does not try the file again
    // until another path, picture or memory image has been set.
    if (slot.path == path) return;
    slot.path = path;
    storePicture(slot, loadPicture(path), true, DIRTY_IMAGE);
}

void InfoPanel::setImageMemory(const void* png, std::size_t size, bool owned, std::int32_t index) {
    applyStyle();
    if (index < 0 || std::size_t(index) >= mImages.size()) return;
    InfoPanelImage& slot = *mImages[std::size_t(index)];
    slot.path.clear();
    storePicture(slot, png && size ? loadPicture(png, size) : nullptr, owned, DIRTY_IMAGE);
}

// Unlike the image slots, which stay when given a null picture, the header's slot is made on
// demand and an existing one is deleted by null.
void InfoPanel::setHeaderTexture(Resource* picture, bool owned) {
    if (InfoPanelImage* slot = pictureSlot(mHeader, !picture, DIRTY_HEADER)) {
        slot->path.clear();
        storePicture(*slot, picture, owned, DIRTY_HEADER);
    }
}

void InfoPanel::setHeaderPath(const std::string& path) {
    if (InfoPanelImage* slot = pictureSlot(mHeader, path.empty(), DIRTY_HEADER)) {
        if (slot->path == path) return;
        slot->path = path;
        storePicture(*slot, loadPicture(path), true, DIRTY_HEADER);
    }
}

void InfoPanel::setHeaderMemory(const void* png, std::size_t size, bool owned) {
    if (InfoPanelImage* slot = pictureSlot(mHeader, !png || size == 0, DIRTY_HEADER)) {
        slot->path.clear();
        storePicture(*slot, loadPicture(png, size), owned, DIRTY_HEADER);
    }
}

void InfoPanel::setFrameTexture(Resource* picture, bool owned) {
    if (InfoPanelImage* slot = pictureSlot(mFrame, !picture, DIRTY_FRAME)) {
        slot->path.clear();
        storePicture(*slot, picture, owned, DIRTY_FRAME);
    }
}

void InfoPanel::setFramePath(const std::string& path) {
    if (InfoPanelImage* slot = pictureSlot(mFrame, path.empty(), DIRTY_FRAME)) {
        if (slot->path == path) return;
        slot->path = path;
        storePicture(*slot, loadPicture(path), true, DIRTY_FRAME);
    }
}

void InfoPanel::setFrameMemory(const void* png, std::size_t size, bool owned) {
    if (InfoPanelImage* slot = pictureSlot(mFrame, !png || size == 0, DIRTY_FRAME)) {
        slot->path.clear();
        storePicture(*slot, loadPicture(png, size), owned, DIRTY_FRAME);
    }
}

} // namespace Tarn::Carto
