// Shape - Add, Remove and Translate Vertex, Translate Edge, Cancel; Object - Translate,
// Translate (Multiple) and Transform (Multiple).

#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTransformMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslateMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeConfirmOrCancel.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeEdgeTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexAdd.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexTranslate.h"

#include <algorithm>
#include <limits>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::mat4;

namespace {

// The shape must be rebuilt, and what depends on its owner item follows it again.
void NotifyShapeChanged(Plan::Shape& shape) {
    shape.markChanged();
    // A shape without an owner item, such as one still being drawn, has no dependents to tell and
    // is only marked.
    if (shape.item != nullptr) {
        shape.item->notifyDependents();
    }
}

// A moved plan object: its item records a content change, so views of the document built from
// item positions (the route graph) see the move.
void NotifyObjectMoved(Plan::Object& object) {
    if (object.item != nullptr) {
        object.item->MarkChanged();
    }
}

// A cursor on the segment of a vertex address; false when the segment does not resolve.
bool ResolveSegment(Plan::Shape& shape, const ShapePosition& address, ShapeCursor& cursor) {
    // Only the shape data and the segment go in; callers pass the local vertex index separately.
    // They resolve before editing anything, so a segment that cannot be found leaves both vertices
    // and links as they were.
    cursor.shape = &shape.data;
    cursor.segment = address.segment;
    return Plan::Shape::ResolveVertexIndex(cursor);
}

void InsertLink(Plan::Shape& shape, std::int32_t at, Plan::Object* link) {
    auto& links = shape.links;
    // A negative index or one past the end appends instead of failing. With 3 links, an index of 1
    // inserts before the second link, while 5 is clamped to 3 and appends.
    const std::size_t index = at < 0 ? links.size() : std::min<std::size_t>(at, links.size());
    links.insert(links.begin() + static_cast<std::ptrdiff_t>(index), link);
}

void EraseLink(Plan::Shape& shape, std::int32_t at) {
    // An index outside the list erases nothing, because the link list may be shorter than the
    // vertex list.
    if (at >= 0 && static_cast<std::size_t>(at) < shape.links.size()) {
        shape.links.erase(shape.links.begin() + at);
    }
}

} // namespace

// --- Shape - Add Vertex -------------------------------------------------------------------------

CommandPlanShapeVertexAdd::CommandPlanShapeVertexAdd(Plan::Shape* shape,
                                                     const ShapePosition& address)
    : mShape(shape), mAddress(address) {
    if (shape == nullptr) return;
    // The vertex inserted after the address is the one to keep, with its own link.
    const std::int32_t added = address.global + 1;
    if (const double3* vertex = shape->vertexAt(added)) {
        mPosition = *vertex;
    }
    // The link list may end before the new vertex. Only when it reaches that index is a link kept,
    // and a null entry still counts as one, since leaving it out of redo would shift the links
    // behind it.
    if (added >= 0 && static_cast<std::size_t>(added) < shape->links.size()) {
        mHasLink = true;
        mLink = shape->links[static_cast<std::size_t>(added)];
    }
    // The insertion was made outside this command, so the rebuild and the notice to dependents for
    // that first change are raised here.
    NotifyShapeChanged(*shape);
}

const char* CommandPlanShapeVertexAdd::name() const { return Localize("Shape - Add Vertex"); }

const char* CommandPlanShapeVertexAdd::icon() const { return kIconAddVertex; }

bool CommandPlanShapeVertexAdd::redo() {
    if (mShape == nullptr) return false;
    ShapeCursor cursor;
    if (!ResolveSegment(*mShape, mAddress, cursor)) return false;
    // Vertices are addressed by segment and local index, links by the global index over the whole
    // shape. Both are inserted one past the address so that they stay aligned.
    Plan::Shape::InsertVertices(cursor, mAddress.local + 1, mPosition, 1);
    if (mHasLink) InsertLink(*mShape, mAddress.global + 1, mLink);
    NotifyShapeChanged(*mShape);
    return true;
}

bool CommandPlanShapeVertexAdd::undo() {
    if (mShape == nullptr) return false;
    ShapeCursor cursor;
    if (!ResolveSegment(*mShape, mAddress, cursor)) return false;
    // Takes out the vertex just after the address, the one redo puts in, and its link only if one
    // was recorded.
    Plan::Shape::RemoveVertex(cursor, mAddress.local + 1);
    if (mHasLink) EraseLink(*mShape, mAddress.global + 1);
    NotifyShapeChanged(*mShape);
    return true;
}

// --- Shape - Remove Vertex ----------------------------------------------------------------------

CommandPlanShapeVertexRemove::CommandPlanShapeVertexRemove(Plan::Shape* shape, Plan::Object* link,
                                                           const double3& position,
                                                           const ShapePosition& address,
                                                           bool hasLink)
    : mShape(shape), mLink(link), mPosition(position), mAddress(address), mHasLink(hasLink) {}

const char* CommandPlanShapeVertexRemove::name() const { return Localize("Shape - Remove Vertex"); }

const char* CommandPlanShapeVertexRemove::icon() const { return kIconRemoveVertex; }

bool CommandPlanShapeVertexRemove::redo() {
    if (mShape == nullptr) return false;
    ShapeCursor cursor;
    if (!ResolveSegment(*mShape, mAddress, cursor)) return false;
    // Here the address is that of the removed vertex itself, so unlike in Add Vertex there is no
    // step of one. The position and link needed to bring it back were handed to the constructor
    // and are not read from the shape.
    Plan::Shape::RemoveVertex(cursor, mAddress.local);
    if (mHasLink) EraseLink(*mShape, mAddress.global);
    NotifyShapeChanged(*mShape);
    return true;
}

bool CommandPlanShapeVertexRemove::undo() {
    if (mShape == nullptr) return false;
    ShapeCursor cursor;
    if (!ResolveSegment(*mShape, mAddress, cursor)) return false;
    // Inserting at the old local index pushes the later vertices of the segment back to where they
    // were; the link goes back at the old global index for the same reason.
    Plan::Shape::InsertVertices(cursor, mAddress.local, mPosition, 1);
    if (mHasLink) InsertLink(*mShape, mAddress.global, mLink);
    NotifyShapeChanged(*mShape);
    return true;
}

// --- Shape - Translate Vertex -------------------------------------------------------------------

CommandPlanShapeVertexTranslate::CommandPlanShapeVertexTranslate(Plan::Shape* shape,
                                                                 const double3& offset,
                                                                 std::uint32_t vertex)
    : mShape(shape), mOffset(offset), mVertex(vertex) {}

const char* CommandPlanShapeVertexTranslate::name() const {
    return Localize("Shape - Translate Vertex");
}

const char* CommandPlanShapeVertexTranslate::icon() const { return kIconVertexMove; }

bool CommandPlanShapeVertexTranslate::Apply(const double3& offset) {
    // The index is stored unsigned but looked up as an int. Without this limit a value such as
    // 3000000000 would turn negative in the cast below.
    if (mShape == nullptr ||
        mVertex > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    double3* vertex = mShape->vertexAt(static_cast<int>(mVertex));
    // An index the shape does not have gives false, with no vertex moved and no rebuild requested.
    if (vertex == nullptr) return false;
    *vertex += offset;
    mShape->markChanged();
    return true;
}

bool CommandPlanShapeVertexTranslate::merge(CommandBase* newer) {
    auto* other = SameKind<CommandPlanShapeVertexTranslate>(newer);
    if (other == nullptr || other->mShape != mShape || other->mVertex != mVertex) return false;
    // Merging only adds up the stored offsets and does not touch the shape. Moves of (1, 0, 0) and
    // (2, 0, 0) become one entry of (3, 0, 0), which a single undo takes back.
    mOffset += other->mOffset;
    return true;
}

// --- Shape - Translate Edge ---------------------------------------------------------------------

CommandPlanShapeEdgeTranslate::CommandPlanShapeEdgeTranslate(Plan::Object* object,
                                                             const double3& offset,
                                                             std::uint32_t edge)
    : mObject(object), mOffset(offset), mEdge(edge) {}

const char* CommandPlanShapeEdgeTranslate::name() const {
    return Localize("Shape - Translate Edge");
}

const char* CommandPlanShapeEdgeTranslate::icon() const { return kIconVertexMove; }

bool CommandPlanShapeEdgeTranslate::redo() {
    if (mObject == nullptr) return false;
    // The edge is passed as an index on each call, so the object must have the same edges as when
    // the command was made.
    Plan::TranslatePickedVertices(*mObject, static_cast<int>(mEdge), mOffset);
    return true;
}

bool CommandPlanShapeEdgeTranslate::undo() {
    if (mObject == nullptr) return false;
    Plan::TranslatePickedVertices(*mObject, static_cast<int>(mEdge), -mOffset);
    return true;
}

bool CommandPlanShapeEdgeTranslate::merge(CommandBase* newer) {
    auto* other = SameKind<CommandPlanShapeEdgeTranslate>(newer);
    // Both the object and the edge must match; offsets of two different edges cannot be expressed
    // as one.
    if (other == nullptr || other->mObject != mObject || other->mEdge != mEdge) return false;
    mOffset += other->mOffset;
    return true;
}

// --- Shape - Cancel -----------------------------------------------------------------------------

template <int Cancel>
CommandPlanShapeConfirmOrCancel<Cancel>::CommandPlanShapeConfirmOrCancel(Plan::Shape* shape)
    : mShape(shape), mSaved(new Plan::Shape()) {
    // The copy object exists even for a null shape, and is then left as default constructed. It
    // has to be filled here, because redo empties the original.
    if (shape != nullptr) {
        *mSaved = *shape;
    }
}

template <int Cancel> CommandPlanShapeConfirmOrCancel<Cancel>::~CommandPlanShapeConfirmOrCancel() {
    // The header only forward-declares the shape class, so the delete has to stand here, where the
    // type is complete.
    delete mSaved;
}

template <int Cancel> const char* CommandPlanShapeConfirmOrCancel<Cancel>::name() const {
    return Localize("Shape - Cancel");
}

template <int Cancel> const char* CommandPlanShapeConfirmOrCancel<Cancel>::icon() const {
    return kIconCancel;
}

template <int Cancel> bool CommandPlanShapeConfirmOrCancel<Cancel>::redo() {
    if (mShape == nullptr) return false;
    // Clears the shape in place rather than replacing it, so pointers to it remain valid.
    mShape->clear();
    return true;
}

template <int Cancel> bool CommandPlanShapeConfirmOrCancel<Cancel>::undo() {
    // Assigns the contents back into the same shape object. The saved copy is left intact, so undo
    // and redo can alternate any number of times.
    if (mShape == nullptr) return false;
    *mShape = *mSaved;
    return true;
}

// The member definitions are in this source file and the header declares the instance extern, so
// this line provides the code that other sources link against.
template class CommandPlanShapeConfirmOrCancel<1>;

// --- Object - Translate -------------------------------------------------------------------------

CommandPlanObjectTranslate::CommandPlanObjectTranslate(Plan::Object* object, const double3& offset)
    : mObject(object), mOffset(offset) {}

const char* CommandPlanObjectTranslate::name() const { return Localize("Object - Translate"); }

const char* CommandPlanObjectTranslate::icon() const { return kIconTranslate; }

bool CommandPlanObjectTranslate::redo() {
    if (mObject == nullptr) return false;
    mObject->translate(mOffset);
    // Runs after the translation, so that whatever reacts to the content change finds the new
    // position.
    NotifyObjectMoved(*mObject);
    return true;
}

bool CommandPlanObjectTranslate::undo() {
    if (mObject == nullptr) return false;
    // The same path as redo with the offset negated; the item records a content change for this
    // direction too.
    mObject->translate(-mOffset);
    NotifyObjectMoved(*mObject);
    return true;
}

bool CommandPlanObjectTranslate::merge(CommandBase* newer) {
    auto* other = SameKind<CommandPlanObjectTranslate>(newer);
    if (other == nullptr || other->mObject != mObject) return false;
    mOffset += other->mOffset;
    return true;
}

// --- Object - Translate (Multiple) --------------------------------------------------------------

CommandPlanObjectTranslateMultiple::CommandPlanObjectTranslateMultiple(Plan::Object* const* objects,
                                                                       std::size_t count,
                                                                       const double3& offset)
    : mOffset(offset) {
    if (objects != nullptr) {
        mObjects.assign(objects, objects + count);
    }
    // A null entry anywhere makes the selection count as mixed, which brings in the filter of
    // IncludedInMixed. An empty list stays of the same kind and moves nothing.
    for (const Plan::Object* object : mObjects) {
        if (object == nullptr || mObjects.front() == nullptr ||
            object->kind() != mObjects.front()->kind()) {
            mSameKind = false;
            break;
        }
    }
}

const char* CommandPlanObjectTranslateMultiple::name() const {
    return Localize("Object - Translate (Multiple)");
}

const char* CommandPlanObjectTranslateMultiple::icon() const { return kIconTranslate; }

bool CommandPlanObjectTranslateMultiple::IncludedInMixed(const Plan::Object& object) {
    // A graph edge follows its nodes, so moving it as well as them would apply the offset twice.
    if (object.kind() == Plan::Object::KindGraphEdge) {
        return false;
    }
    // An object that is not a label takes part, and so does a label without an anchor target or
    // with an unbound anchor. Only a label that follows something else is left out.
    const Plan::Label* label = object.asLabel();
    return label == nullptr || label->anchor.target == nullptr ||
           label->anchor.kind == Plan::SnapAnchor::Unbound;
}

bool CommandPlanObjectTranslateMultiple::Apply(const double3& offset) {
    for (Plan::Object* object : mObjects) {
        // In a selection of one kind every non-null object moves, even graph edges or attached
        // labels, since what they follow is not among the objects.
        if (object != nullptr && (mSameKind || IncludedInMixed(*object))) {
            object->translate(offset);
            NotifyObjectMoved(*object);
        }
    }
    return true;
}

bool CommandPlanObjectTranslateMultiple::merge(CommandBase* newer) {
    auto* other = SameKind<CommandPlanObjectTranslateMultiple>(newer);
    // The lists are compared pointer by pointer and in order, so the same objects in another order
    // do not merge.
    if (other == nullptr || other->mObjects != mObjects) return false;
    mOffset += other->mOffset;
    return true;
}

// --- Object - Transform (Multiple) --------------------------------------------------------------

CommandPlanObjectTransformMultiple::CommandPlanObjectTransformMultiple(Item* const* items,
                                                                       std::size_t count,
                                                                       const mat4& matrix,
                                                                       std::int32_t pivotMode)
    : mMatrix(matrix), mPivotMode(pivotMode) {
    // With the count at zero both loops below are skipped and the command ends up without entries.
    if (items == nullptr) count = 0;
    for (std::size_t i = 1; i < count; ++i) {
        // Every item counts here, including null ones and those without a plan object. One such
        // item of another class is enough to make the filter below apply to the rest.
        if (items[i] == nullptr || items[0] == nullptr ||
            items[i]->typeInfo() != items[0]->typeInfo()) {
            mSameClass = false;
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        Plan::Object* object = items[i] != nullptr && items[i]->isItemPlannable()
                                       ? items[i]->planObject()
                                       : nullptr;
        if (object == nullptr) continue;
        // The filter runs once, at construction, so redo and undo work on the same fixed set of
        // entries.
        if (!mSameClass && !CommandPlanObjectTranslateMultiple::IncludedInMixed(*object)) continue;
        object->update(); // positions and bounds of a changed shape are rebuilt first
        mEntries.push_back({object, object->pivot()});
    }
    // Without entries there is neither a mean nor a common box to compute.
    if (mEntries.empty()) return;
    if (pivotMode == kPivotMeanPosition) {
        // Every pivot is replaced by the average. Pivots at x = 2, 4 and 9 sum to 15, so all three
        // objects turn about x = 5.
        double3 sum{0.0};
        for (const Entry& entry : mEntries) sum += entry.pivot;
        const double3 mean = sum / static_cast<double>(mEntries.size());
        for (Entry& entry : mEntries) entry.pivot = mean;
    } else if (pivotMode == kPivotBoundsCenter) {
        // The limits start inverted so that the first box replaces both. Boxes centred at x = 0
        // and 10 with half extents 1 and 3 span -1 to 13, giving a centre of 6, not the mean of 5.
        double3 low{std::numeric_limits<double>::max()};
        double3 high{std::numeric_limits<double>::lowest()};
        for (const Entry& entry : mEntries) {
            const Box box = entry.object->bounds();
            low = min(low, box.center - box.halfExtent);
            high = max(high, box.center + box.halfExtent);
        }
        const double3 center = (low + high) * 0.5;
        for (Entry& entry : mEntries) entry.pivot = center;
    }
}

const char* CommandPlanObjectTransformMultiple::name() const {
    return Localize("Object - Transform (Multiple)");
}

const char* CommandPlanObjectTransformMultiple::icon() const { return kIconTranslate; }

void CommandPlanObjectTransformMultiple::Apply(const mat4& matrix) {
    for (const Entry& entry : mEntries) {
        // Read from the right: move the pivot to the origin, apply the matrix, move back. With the
        // pivot at x = 5 and a scale of 2, a point at x = 7 goes to 2, then 4, then 9.
        entry.object->transform(mat4::translation(entry.pivot) * matrix *
                                mat4::translation(-entry.pivot));
        NotifyObjectMoved(*entry.object);
    }
}

bool CommandPlanObjectTransformMultiple::redo() {
    Apply(mMatrix);
    return true;
}

bool CommandPlanObjectTransformMultiple::undo() {
    // Uses the same stored pivots as redo, so the translations cancel and only the matrix is
    // inverted; the point at x = 9 goes back to 7. The matrix must therefore be invertible.
    Apply(inverse(mMatrix));
    return true;
}

bool CommandPlanObjectTransformMultiple::merge(CommandBase* newer) {
    auto* other = SameKind<CommandPlanObjectTransformMultiple>(newer);
    if (other == nullptr || other->mEntries.size() != mEntries.size()) return false;
    // All entries are compared before the matrix is changed, so a refused merge leaves this
    // command as it was.
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        if (other->mEntries[i].object != mEntries[i].object) return false;
    }
    // The rightmost factor acts first, so the older matrix stays on the right. The inverse of the
    // product then undoes the newer transform before the older one.
    mMatrix = other->mMatrix * mMatrix;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
