/*
 * Keeps a document object's name, selection bits and appendices, and answers whether it is its
 * owner's current stage or layer. Appendices sit in one pointer field that is null, a single
 * appendix, or a list whose address carries the low bit, so code must go through AppendixVector or
 * GetAppendices before using it. An appendix joins by creation through the owning project or by
 * attachment; both paths set the host, append, raise a shared counter and request a visit. Removal
 * just unlists an appendix, while destruction deletes those still listed.
 */
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Tarn::Studio::IntegrationUI {

Statable* Appendix::VisitParent() const { return mHost; }

Identifiable::~Identifiable() {
    // An object that is its own owner skips this, as does one without an owner. The links go
    // first, while the appendices still exist.
    if (mOwner != nullptr && mOwner != this) {
        mOwner->links.RemoveAll(this, true, true);
    }
    for (Appendix* appendix : GetAppendices()) {
        delete appendix;
    }
    delete AppendixVector();
}

void Identifiable::AppendAppendix(Appendix* appendix) {
    if (std::vector<Appendix*>* list = AppendixVector()) {
        list->push_back(appendix);
    } else if (mAppendices == nullptr) {
        mAppendices = appendix;
    } else {
        // The second appendix moves both into a heap list, the earlier one first. A list at 0x5000
        // is stored as 0x5001; AppendixVector sees the low bit and subtracts 1 to get 0x5000 back.
        auto* made = new std::vector<Appendix*>{mAppendices, appendix};
        mAppendices = reinterpret_cast<Appendix*>(reinterpret_cast<std::uintptr_t>(made) | 1u);
    }
}

bool Identifiable::hasIssue() const {
    if (!isActive()) {
        return true;
    }
    const std::span<Appendix* const> appendices = GetAppendices();
    return std::any_of(appendices.begin(), appendices.end(),
                       [](const Appendix* appendix) { return appendix->hasIssue(); });
}

void Identifiable::SetName(std::string name) {
    if (name == mName) return;
    mName = std::move(name);
    NoteDirectEdit();
}

void Identifiable::select() { state |= kSelected | kCurrent; }

void Identifiable::deselect() { state &= ~kSelected; }

const char* Identifiable::displayName() const {
    if (!mName.empty()) {
        return mName.c_str();
    }
    char* buffer = NextScratchBuffer();
    // An unnamed Image with id 7 reads "#7 (Image)"; snprintf cuts a longer text to the buffer and
    // still terminates it.
    std::snprintf(buffer, kScratchBufferSize, "#%d (%s)", mId, kindName());
    return buffer;
}

namespace {
// Removals do not lower it and it wraps at 32 bits, so compare it with a remembered value for
// inequality, not for order.
std::uint32_t gAppendixArrivals = 0;
} // namespace

std::uint32_t Identifiable::AppendixArrivals() { return gAppendixArrivals; }

Appendix* Identifiable::GetAppendix(std::type_index type) const {
    for (Appendix* appendix : GetAppendices()) {
        if (appendix->typeInfo() == type) {
            return appendix;
        }
    }
    return nullptr;
}

Appendix* Identifiable::GetOrCreateAppendix(std::type_index type) {
    if (Appendix* existing = GetAppendix(type)) {
        return existing;
    }
    // Creation goes through the project, so an object without an owner can only return an appendix
    // it already has.
    if (mOwner == nullptr) {
        return nullptr;
    }
    Statable* created = Project::CreateItem(mOwner, type, std::string(), -1, UUID{});
    Appendix* appendix = created != nullptr ? created->asAppendix() : nullptr;
    if (appendix == nullptr) {
        // A kind that is not an appendix stays an (unlisted) object of the project, which
        // destroys it with everything else.
        return nullptr;
    }
    appendix->SetHost(this);
    AppendAppendix(appendix);
    ++gAppendixArrivals;
    RequestVisit(); // the host now has an appendix to update every frame
    return appendix;
}

Appendix* Identifiable::GetOrCreateAppendixByName(std::string_view name) {
    const std::type_index type = TypeRegistry::Instance().FindByName(name);
    if (type == TypeRegistry::VoidType()) {
        return nullptr;
    }
    if (Appendix* existing = GetAppendix(type)) {
        return existing;
    }
    // The kind is probed before creating, because CreateItem would otherwise leave a non-appendix
    // object in the project.
    return IsAppendixKind(type) ? GetOrCreateAppendix(type) : nullptr;
}

bool Identifiable::IsAppendixKind(std::type_index type) {
    TypeFactoryBase* factory = TypeRegistry::Instance().FindFactory(type);
    if (factory == nullptr) {
        return false;
    }
    // A bare object answers for its kind; it never joins a project.
    std::unique_ptr<TypeBase> probe(factory->create());
    auto* statable = dynamic_cast<Statable*>(probe.get());
    return statable != nullptr && statable->isAppendix();
}

Appendix* Identifiable::AttachAppendix(Appendix* appendix) {
    if (appendix == nullptr || appendix->GetHost() != nullptr) {
        return nullptr;
    }
    RemoveAppendixOfType(appendix->typeInfo());
    appendix->SetHost(this);
    AppendAppendix(appendix);
    ++gAppendixArrivals;
    RequestVisit(); // the host now has an appendix to update every frame
    return appendix;
}

bool Identifiable::RemoveAppendixOfType(std::type_index type) {
    if (std::vector<Appendix*>* list = AppendixVector()) {
        auto it = std::find_if(list->begin(), list->end(), [&](const Appendix* appendix) {
            return appendix->typeInfo() == type;
        });
        if (it == list->end()) {
            return false;
        }
        // Erasing keeps the order of the rest. The list stays even when it becomes empty, so the
        // field keeps its low bit and later appends go into the same list.
        list->erase(it);
        return true;
    }
    // Without a list the field is null or a plain appendix pointer, so it can be dereferenced
    // after the null test.
    if (mAppendices == nullptr || mAppendices->typeInfo() != type) {
        return false;
    }
    mAppendices = nullptr;
    return true;
}

bool Identifiable::RemoveAppendixByTypeName(std::string_view name) {
    return RemoveAppendixOfType(TypeRegistry::Instance().FindByName(name));
}

bool Identifiable::HasAppendixOfTypeName(std::string_view name) const {
    return HasAppendix(TypeRegistry::Instance().FindByName(name));
}

bool Identifiable::IsCurrentStage() const {
    const Stage* stage = asStage();
    return stage != nullptr && mOwner != nullptr && mOwner->selection.currentStage == stage;
}

bool Identifiable::IsCurrentLayer() const {
    const Layer* layer = asLayer();
    return layer != nullptr && mOwner != nullptr && mOwner->selection.currentLayer == layer;
}

} // namespace Tarn::Studio::IntegrationUI
