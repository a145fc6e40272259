/*
 * Builds a checked downcast from one list of class names, using virtual calls. TARN_DOCUMENT_KINDS
 * hands each name to a macro: TARN_DOCUMENT_DECLARE_KIND makes the forward declarations, and
 * TARN_DOCUMENT_KIND_QUERY makes virtuals that answer null or false. A class then places
 * TARN_DOCUMENT_KIND in its body to override the three virtuals of its own name. Overrides are
 * inherited, so an object also answers to an ancestor class that places the macro, not just to its
 * most derived kind.
 */
#pragma once

/**
 * The 21 kinds of the as/is family of document objects, in declaration order. Each entry
 * expands to X(Kind); the family gives every Identifiable the accessors `asKind` (const and
 * non-const, the object or null) and the query `isKind`.
 */
#define TARN_DOCUMENT_KINDS(X)                                                                     \
    X(Project)                                                                                     \
    X(Stage)                                                                                       \
    X(StageGroup)                                                                                  \
    X(StageGroupable)                                                                              \
    X(Layer)                                                                                       \
    X(Locatable)                                                                                   \
    X(Item)                                                                                        \
    X(ItemNodable)                                                                                 \
    X(ItemAssetable)                                                                               \
    X(ItemPlannable)                                                                               \
    X(ModelItem)                                                                                   \
    X(PointCloudItem)                                                                              \
    X(ImageItem)                                                                                   \
    X(GeometryItem)                                                                                \
    X(StreetViewItem)                                                                              \
    X(VectorMapItem)                                                                               \
    X(POIItem)                                                                                     \
    X(GraphNodeItem)                                                                               \
    X(GraphEdgeItem)                                                                               \
    X(AnnotationItem)                                                                              \
    X(Asset)

// The semicolon is part of the expansion, so the list can be applied without separators. The
// declarations must precede the queries, in the same namespace, because the query signatures name
// these classes.
#define TARN_DOCUMENT_DECLARE_KIND(Kind) class Kind;

// With Layer this yields two asLayer overloads returning null and an isLayer returning false. Null
// needs no pointer conversion, so forward declared classes are enough here. TARN_DOCUMENT_KIND
// marks its functions override, so a name the base did not expand fails to compile instead of
// adding unrelated functions.
#define TARN_DOCUMENT_KIND_QUERY(Kind)                                                             \
    virtual Kind* as##Kind() { return nullptr; }                                                   \
    virtual const Kind* as##Kind() const { return nullptr; }                                       \
    virtual bool is##Kind() const { return false; }

/// In the class named Kind: the answers of the class to its own entry of the family.
#define TARN_DOCUMENT_KIND(Kind)                                                                   \
    Kind* as##Kind() override { return this; }                                                     \
    const Kind* as##Kind() const override { return this; }                                         \
    bool is##Kind() const override { return true; }
