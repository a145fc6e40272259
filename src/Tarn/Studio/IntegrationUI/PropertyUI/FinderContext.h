#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContextBase.h"

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * The searchable list behind a picker of entries of type T: the document objects of one type
 * (T = Identifiable) or the coordinate reference systems of the catalog (T = const Coord::CRS).
 *
 * The list holds the candidates that are accepted by the picker's predicate and whose display
 * name contains the filter text (case-sensitive), after a null none entry when none is allowed
 * and no text is typed. It is rebuilt only by `refresh`: when the filter text was edited, when
 * the project changed or when the project's version counter of the listed type moved. Keyboard
 * navigation moves the highlighted entry. Instantiated for the two entry types only.
 */
template <class T> class FinderContext : public FinderContextBase {
public:
    using Predicate = std::function<bool(const T* committed, const T* candidate)>;

    void setContext(Project* project) override;
    void collect() override;
    void refresh() override;
    void reset() override;
    void move(int step, bool wrap) override;

    /// The picker's predicate for (committed, candidate); true without one.
    virtual bool acceptByPredicate(const T* candidate) const;
    /// True when the filter text is empty or occurs in the display name (case-sensitive).
    virtual bool acceptByText(const T* candidate) const;
    /// The entry's display name; the empty text for null.
    virtual const char* displayName(const T* entry) const;
    virtual bool isNoneEntry(const T* entry) const { return entry == nullptr && allowNone; }
    /// Shown with the warning glyph and colour (an object with an issue).
    virtual bool isFlagged(const T* entry) const;
    /// Shown in red in the preview (a hidden object).
    virtual bool isMissing(const T* entry) const;
    /// Appends the candidates when the picker gave no source.
    virtual void gatherCandidates(std::vector<T*>& out) const;
    /// Orders the list after a leading none entry.
    virtual void sortList();
    /// A separator line goes between the two neighbouring entries.
    virtual bool startsNewGroup(const T* previous, const T* current) const;

    /// Makes the entry the highlighted one (its index found in the list, -1 when absent).
    void highlight(T* entry);

    T* highlighted = nullptr;
    Predicate predicate;
    T* committed = nullptr;
    std::vector<T*> list;
    /// Candidates given by the picker instead of gathering; not owned, valid while it draws.
    T* const* source = nullptr;
    std::size_t sourceCount = 0;

protected:
    /// Whether the list starts with the none entry.
    bool startsWithNone() const { return !list.empty() && list.front() == nullptr; }
    /// The position of the entry at or after from, or -1.
    int find(const T* entry, std::size_t from) const;
};

// What differs between the two entry types (defined with the template's code).
template <> const char* FinderContext<Identifiable>::displayName(const Identifiable*) const;
template <> const char* FinderContext<const Coord::CRS>::displayName(const Coord::CRS*) const;
template <> bool FinderContext<Identifiable>::isFlagged(const Identifiable*) const;
template <> bool FinderContext<const Coord::CRS>::isFlagged(const Coord::CRS*) const;
template <> bool FinderContext<Identifiable>::isMissing(const Identifiable*) const;
template <> bool FinderContext<const Coord::CRS>::isMissing(const Coord::CRS*) const;
template <> void FinderContext<Identifiable>::gatherCandidates(std::vector<Identifiable*>&) const;
template <>
void FinderContext<const Coord::CRS>::gatherCandidates(std::vector<const Coord::CRS*>&) const;
template <> void FinderContext<Identifiable>::sortList();
template <> void FinderContext<const Coord::CRS>::sortList();
template <>
bool FinderContext<Identifiable>::startsNewGroup(const Identifiable*, const Identifiable*) const;
template <>
bool FinderContext<const Coord::CRS>::startsNewGroup(const Coord::CRS*, const Coord::CRS*) const;

extern template class FinderContext<Identifiable>;
extern template class FinderContext<const Coord::CRS>;

} // namespace Tarn::Studio::IntegrationUI
