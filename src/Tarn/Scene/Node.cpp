/*
 * Keeps the node's links and transforms in the context's NodeTable, reached through the node's row
 * number, and hangs its components and name on a Filament entity that acquireEntity makes on first
 * need. Row 0 stands for no row, and the hierarchy queries answer it with null, zero or an empty
 * result. The virtual operations have neutral defaults for derived classes, and learnOwnOperations
 * records in the flags which of them a class replaces. The destructor gives back the row, then the
 * components, then the entity.
 */
#include "Tarn/Scene/Node.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/NodePool.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/SceneGraphVisitor.h"
#include "Tarn/Scene/WalkStack.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace Tarn {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using filament::math::mat4f;

Node::Node(Context& context) : Node(context, ENGINE_TYPE_NODE) {}

Node::Node(Context& context, std::uint8_t typeId) : Base(context, typeId) {
    // The node entity is made when something needs it (acquireEntity): Filament's entity
    // supply is process-wide and bounded, and most nodes show nothing of their own.
    if (NodeTable* table = context.getNodeTable()) {
        table->addRow(this);
    }
}

Node::~Node() {
    Context& context = *mContext;
    if (NodeTable* table = context.getNodeTable()) {
        // The row is given back before the test for an entity, because a node that never acquired
        // one still has a row.
        table->removeRow(mRow);
    }
    // The node is itself an Entity by inheritance; this copies just the handle, which the calls
    // below use to find the components.
    const utils::Entity self = *this;
    if (self.isNull()) {
        return;
    }
    if (filament::Engine* engine = context.getEngine()) {
        // Renderable, light, transform and camera components of the node entity.
        engine->destroy(self);
    }
    if (utils::NameComponentManager* names = context.getNameManager()) {
        names->removeComponent(self);
    }
    // The entity goes last: once its id is given back it may no longer be used to find the
    // components removed above.
    utils::EntityManager::get().destroy(self);
}

void* Node::operator new(std::size_t size) { return NodePool::allocate(size); }

void* Node::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The pool reports failure by throwing, and this form may not throw, so an exception becomes
    // the null that a nothrow new returns.
    try {
        return NodePool::allocate(size);
    } catch (...) {
        return nullptr;
    }
}

// Classes aligned beyond what the pool gives (16 bytes) use the general heap.
void* Node::operator new(std::size_t size, std::align_val_t alignment) {
    return ::operator new(size, alignment);
}

void Node::operator delete(void* memory) noexcept { NodePool::release(memory); }

void Node::operator delete(void* memory, const std::nothrow_t&) noexcept {
    NodePool::release(memory);
}

// Must stay paired with the aligned operator new above: that memory came from the general heap,
// and the pool must not be handed a block it did not give out.
void Node::operator delete(void* memory, std::align_val_t alignment) noexcept {
    ::operator delete(memory, alignment);
}

// Can be called repeatedly: a node that has an entity keeps it and gets true. On false the node
// still has none, and attachTransform and setName then give up without a change.
bool Node::acquireEntity() {
    if (!isNull()) {
        return true;
    }
    const utils::Entity entity = utils::EntityManager::get().create();
    if (entity.isNull()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Node::acquireEntity() -> no entity left for the node (type {})",
                               int(getTypeId()));
        return false;
    }
    // Assigns the Entity base alone and leaves the rest of the node as it is. The table is told
    // separately, as it is given the entity by row.
    static_cast<utils::Entity&>(*this) = entity;
    if (NodeTable* table = mContext->getNodeTable()) {
        table->setEntity(mRow, entity);
    }
    return true;
}

// --- virtual operations ----------------------------------------------------------------------

const utils::Entity* Node::getContent() const { return nullptr; }

std::size_t Node::getContentCount() const { return 0; }

void Node::clear() {}

// Undoes the flag that markPrepared sets. An override that does not call this version must clear
// the flag itself, or the node goes on counting as prepared.
void Node::reset() { clearFlags(FLAG_PREPARED); }

void Node::markPrepared() {
    // Flag and list go together: the flag says the node is prepared, and the table is asked to
    // remember the row for a reset.
    addFlags(FLAG_PREPARED);
    if (NodeTable* table = mContext->getNodeTable()) {
        table->markForReset(mRow);
    }
}

// GCC turns a member function pointer bound to an object into the function a virtual call on
// that object reaches: the class overrides the operation when that is not Node's own.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
std::uint64_t Node::learnOwnOperations() noexcept {
    using Update = void (*)(Node*, float, SceneVisitor&);
    using Prepare = void (*)(Node*);
    using Reset = void (*)(Node*);
    using Content = const utils::Entity* (*)(const Node*);
    using ContentCount = std::size_t (*)(const Node*);
    using ContentHash = std::uint32_t (*)(const Node*, std::uint32_t);
    // The known bit is set even when no override is found, so that a class with none can be told
    // from one not yet examined. Call this on a fully constructed object: inside a base
    // constructor, virtual calls do not reach the derived class yet, and its overrides would be
    // missed.
    std::uint64_t own = FLAG_OPS_KNOWN;
    if ((Update)(this->*(&Node::update)) != (Update)(&Node::update)) own |= FLAG_OWN_UPDATE;
    if ((Prepare)(this->*(&Node::prepare)) != (Prepare)(&Node::prepare)) own |= FLAG_OWN_PREPARE;
    if ((Reset)(this->*(&Node::reset)) != (Reset)(&Node::reset)) own |= FLAG_OWN_RESET;
    // The entity pointer and its count describe one list, so replacing either of them marks the
    // content as the class's own.
    if ((Content)(this->*(&Node::getContent)) != (Content)(&Node::getContent) ||
        (ContentCount)(this->*(&Node::getContentCount)) != (ContentCount)(&Node::getContentCount)) {
        own |= FLAG_OWN_CONTENT;
    }
    if ((ContentHash)(this->*(&Node::getContentHash)) != (ContentHash)(&Node::getContentHash)) {
        own |= FLAG_OWN_CONTENT_HASH;
    }
    mFlags |= own;
    return mFlags;
}
#pragma GCC diagnostic pop
#else
// Here the comparison is not available, so every operation is taken as overridden: a call may then
// reach an empty default, but no override is passed over.
std::uint64_t Node::learnOwnOperations() noexcept {
    mFlags |= FLAG_OPS_KNOWN | FLAG_OWN_UPDATE | FLAG_OWN_PREPARE | FLAG_OWN_RESET |
              FLAG_OWN_CONTENT | FLAG_OWN_CONTENT_HASH;
    return mFlags;
}
#endif

void Node::resetEveryFrame() {
    if (NodeTable* table = mContext->getNodeTable()) {
        table->resetEveryFrame(mRow);
    }
}

void Node::update(float deltaSeconds, SceneVisitor& visitor) {}

void Node::prepare() {}

std::uint32_t Node::getContentHash(std::uint32_t seed) const {
    const std::size_t count = getContentCount();
    // No content leaves the running hash untouched, so a caller can chain nodes by passing one
    // result as the next seed.
    if (count == 0) {
        return seed;
    }
    const utils::Entity* content = getContent();
    if (count == 1) {
        return computeCrc32Word(seed, content->getId()); // most nodes show one entity
    }
    // Hashes the entity array as raw bytes, so the order of the entities counts as well as their
    // ids.
    return computeCrc32(seed, content, count * sizeof(utils::Entity));
}

Box Node::getLocalBounds() const { return {}; }

mat4 Node::getOrientedVolume(const mat4& transform) const {
    const Box bounds = getLocalBounds();
    // The length is zero just when all three extents are, so a box flat in one or two directions
    // still gets a volume. The matrix returned for no bounds has zero axes and a 1 in the corner.
    if (length(bounds.halfExtent) == 0.0) {
        mat4 empty(0.0);
        empty[3][3] = 1.0;
        return empty;
    }
    // The smallest half extent is the float 0.01, so flat boxes stay pickable.
    const double minimum = double(0.01f);
    mat4 box(1.0);
    // Maps the cube from -1 to 1 onto the box: half extents (2, 0, 3) give the scales 2, about
    // 0.01 and 3, and the centre becomes the translation. The absolute value lets a negative
    // extent count by its size.
    box[0][0] = std::max(std::abs(bounds.halfExtent.x), minimum);
    box[1][1] = std::max(std::abs(bounds.halfExtent.y), minimum);
    box[2][2] = std::max(std::abs(bounds.halfExtent.z), minimum);
    box[3] = double4(bounds.center, 1.0);
    return transform * box;
}

// Projects the eight corners of the volume and returns the rectangle around them: lowest x and y,
// width, height and smallest z, after the division by w. Corners at x from -0.5 to 0.25 give a
// width of 0.75. A caller that already has the oriented volume can pass it and spare computing it
// again.
ProjectedRect Node::getWorldBounds(const mat4& viewProjection, const mat4* volume) const {
    const mat4 m = volume ? *volume : getOrientedVolume(getWorldTransform());
    if (m[0][0] == 0.0 && m[1][0] == 0.0 && m[1][1] == 0.0 && m[1][2] == 0.0 && m[2][0] == 0.0 &&
        m[2][1] == 0.0 && m[2][2] == 0.0) {
        return {};
    }
    const double3 center = m[3].xyz;
    const double3 axes[3] = {m[0].xyz, m[1].xyz, m[2].xyz};
    // Starting at the infinities lets the first corner set the limits.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double minZ = minX;
    double maxX = -minX;
    double maxY = -minX;
    // The three bits of k choose the sign of each axis: k = 5 is binary 101, so it adds the first,
    // subtracts the second and adds the third. Counting 0 to 7 visits each corner once.
    for (int k = 0; k < 8; ++k) {
        double3 corner = center;
        corner += (k & 1) ? axes[0] : -axes[0];
        corner += (k & 2) ? axes[1] : -axes[1];
        corner += (k & 4) ? axes[2] : -axes[2];
        const double4 clip = viewProjection * double4(corner, 1.0);
        const double x = clip.x / clip.w;
        const double y = clip.y / clip.w;
        const double z = clip.z / clip.w;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        minZ = std::min(minZ, z);
    }
    return {minX, minY, maxX - minX, maxY - minY, minZ};
}

// --- hierarchy -------------------------------------------------------------------------------

void Node::setParent(Node* parent) {
    NodeTable& table = *mContext->getNodeTable();
    const NodeTable::Instance i = mRow;
    // A null parent becomes row 0, which stands for no parent in the table.
    const NodeTable::Instance q = parent ? parent->mRow : 0;
    // Asks whether the new parent lies in this node's own subtree. Linking to it would close a
    // loop that a walk down the children could never leave, so the request is refused and the old
    // parent stays.
    if (i != 0 && q != 0 && table.isInSubtree(q, i)) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "Node::setParent() -> the parent is the node itself or lies below it : {}",
                getName() ? getName() : "(unnamed)");
        return;
    }
    table.setParent(i, q);
}

Node* Node::getParent() const {
    const NodeTable& table = *mContext->getNodeTable();
    const NodeTable::Instance i = mRow;
    if (i == 0) {
        return nullptr;
    }
    const NodeTable::Instance p = table.getParent(i);
    return p ? table.getNode(p) : nullptr;
}

std::size_t Node::getChildCount() const {
    const NodeTable& table = *mContext->getNodeTable();
    const NodeTable::Instance i = mRow;
    return i ? table.getChildCount(i) : 0;
}

bool Node::hasChildren() const {
    const NodeTable::Instance i = mRow;
    return i != 0 && mContext->getNodeTable()->getFirstChild(i) != 0;
}

// The table's revision lets a caller compare two values rather than walk the subtree; a node
// without a row reports 0.
std::uint32_t Node::getSubtreeRevision() const {
    const NodeTable::Instance i = mRow;
    return i != 0 ? mContext->getNodeTable()->getSubtreeRevision(i) : 0;
}

// Fills exactly count slots, so the array must have that many. With two children and a count of 4
// the last two become null; with five children and a count of 4 the fifth is left out.
void Node::getChildren(Node** children, std::size_t count) const {
    const NodeTable& table = *mContext->getNodeTable();
    const NodeTable::Instance i = mRow;
    std::size_t n = 0;
    if (i != 0) {
        for (NodeTable::Instance c = table.getFirstChild(i); c != 0 && n < count;
             c = table.getNext(c)) {
            children[n++] = table.getNode(c);
        }
    }
    std::fill(children + n, children + count, nullptr);
}

void Node::accept(SceneGraphVisitor& visitor) {
    const NodeTable& table = *mContext->getNodeTable();
    const NodeTable::Instance start = mRow;
    if (start == 0) {
        return;
    }
    // Children are pushed newest first, so the oldest is popped first: pre-order with siblings
    // in attachment order.
    // Rows stay where they are while destruction is held (removing a row moves another);
    // nodes destroyed by a visit are skipped with their subtrees.
    Context::DestructionHold hold(*mContext);
    WalkStack stack;
    stack.push(start, 0);
    stack.walk(table, visitor);
}

// --- transforms ------------------------------------------------------------------------------

void Node::attachTransform() {
    // The entity is acquired even if there is no transform manager. A node with a row leaves the
    // component to the table, which also gets the world origin; otherwise an identity transform is
    // created, once.
    filament::TransformManager* tm = mContext->getTransformManager();
    if (!acquireEntity() || !tm) {
        return;
    }
    if (NodeTable* table = mContext->getNodeTable(); table && mRow != 0) {
        table->attachTransform(mRow, *tm, mContext->getWorldOrigin());
    } else if (!tm->hasComponent(*this)) {
        tm->create(*this, {}, mat4f());
    }
}

// The matrix lives in the table's row in double precision, so this needs a context that has a node
// table.
mat4 Node::getTransform() const {
    const NodeTable& table = *mContext->getNodeTable();
    return table.getLocalTransform(mRow);
}

// Narrowing to float loses digits far from the origin; use the double version for further
// calculation.
mat4f Node::getTransformF() const { return mat4f(getTransform()); }

void Node::setTransform(const mat4& transform) {
    NodeTable& table = *mContext->getNodeTable();
    table.setLocalTransform(mRow, transform);
}

void Node::setTransformF(const mat4f& transform) { setTransform(mat4(transform)); }

mat4 Node::getWorldTransform() const {
    const NodeTable& table = *mContext->getNodeTable();
    return table.getWorldTransform(mRow);
}

std::uint32_t Node::getWorldRevision() const {
    const NodeTable& table = *mContext->getNodeTable();
    return table.getWorldRevision(mRow);
}

mat4f Node::getWorldTransformF() const { return mat4f(getWorldTransform()); }

mat4 Node::getFacingTransform() const {
    const NodeTable& table = *mContext->getNodeTable();
    return table.getFacingTransform(mRow);
}

void Node::setFacingTransform(const mat4& transform) {
    NodeTable& table = *mContext->getNodeTable();
    table.setFacingTransform(mRow, transform);
}

// The old facing bits are cleared first, so that going from mode 3 to 1 does not leave both set.
// Mode 0 and values above 3 leave no facing bit.
void Node::setBillboardMode(std::uint8_t mode) {
    clearFlags(FLAG_FACING_MASK);
    switch (mode) {
    case 1: addFlags(FLAG_FACING_Y); break;
    case 2: addFlags(FLAG_FACING_Z); break;
    case 3: addFlags(FLAG_FACING_FULL); break;
    default: break;
    }
    // Set for mode 0 too, so that turning the facing off also counts as a change.
    addFlags(FLAG_FACING_DIRTY);
}

// --- names -----------------------------------------------------------------------------------

const char* Node::getName() const {
    utils::NameComponentManager* names = mContext->getNameManager();
    // Reading a name does not make an entity: a node without one cannot have been named, so the
    // answer is null, as it is for an entity without a name component.
    if (!names || isNull()) {
        return nullptr;
    }
    const auto instance = names->getInstance(*this);
    return instance ? names->getName(instance) : nullptr;
}

void Node::setName(const char* name) {
    utils::NameComponentManager* names = mContext->getNameManager();
    // The manager is tested first, so no entity is used up when there is nowhere to store the
    // name.
    if (!names || !acquireEntity()) {
        return;
    }
    // The name component is added on the first naming and reused after that; the instance must be
    // looked up again after adding, since the first lookup found none.
    auto instance = names->getInstance(*this);
    if (!instance) {
        names->addComponent(*this);
        instance = names->getInstance(*this);
    }
    names->setName(instance, name);
}

} // namespace Tarn
