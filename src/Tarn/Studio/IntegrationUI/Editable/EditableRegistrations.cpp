// The editor's single-object inspectors, one per kind, entered into the registry before main.
#include "Tarn/Studio/IntegrationUI/Editable/EditableRegistrations.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableRegistration.h"

#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTableContext.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableAnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableAsset.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableGeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableGraphNodeItemMultiple.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableImageItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableLayer.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableModelItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableModelItemMultiple.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditablePointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditablePointCloudItemMultiple.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableStreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableVectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditablePOIItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditablePOIItemMultiple.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableProject.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableStage.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableStageGroup.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Single, Multiple and Table differ in the registry they pass on. Kind is the document type that
// is looked up, Inspector the class entered for it, and swapping the two would enter the pair the
// wrong way round.
template <class Kind, class Inspector> void Single() {
    RegisterForKind<EditableRegistry, Kind, Inspector>();
}

template <class Kind, class Inspector> void Multiple() {
    RegisterForKind<EditableMultipleRegistry, Kind, Inspector>();
}

// The entered type follows from the kind, so one argument is enough: Table<POIItem>() enters
// DataTableContext<POIItem>.
template <class Kind> void Table() {
    RegisterForKind<DataTableContextRegistry, Kind, DataTableContext<Kind>>();
}

// The comma expression calls RegisterEditables() for its effect and then yields true. Initialising
// this constant is what starts the registration before main; the function can be called above its
// definition because the header declares it.
const bool kRegistered = (RegisterEditables(), true);

} // namespace

// The first caller does the work, whether that is kRegistered during static initialisation or the
// inspector window later. Both routes may be taken in one program, so the body must tolerate
// repeated calls.
void RegisterEditables() {
    // The lambda is called on the spot, and a static local is initialised a single time, even with
    // several threads calling. On a second call done is already set, the lambda is skipped and no
    // kind is entered twice.
    static const bool done = [] {
        // A new kind needs its line here and the headers of both the kind and its inspector above,
        // since the templates are instantiated with the complete types.
        Single<Project, EditableProject>();
        Single<StageGroup, EditableStageGroup>();
        Single<Stage, EditableStage>();
        Single<Layer, EditableLayer>();
        Single<Asset, EditableAsset>();
        Single<AnnotationItem, EditableAnnotationItem>();
        Single<GeometryItem, EditableGeometryItem>();
        Single<GraphEdgeItem, EditableGraphEdgeItem>();
        Single<GraphNodeItem, EditableGraphNodeItem>();
        Single<POIItem, EditablePOIItem>();
        Single<ImageItem, EditableImageItem>();
        Single<ModelItem, EditableModelItem>();
        Single<PointCloudItem, EditablePointCloudItem>();
        Single<StreetViewItem, EditableStreetViewItem>();
        Single<VectorMapItem, EditableVectorMapItem>();
        // Kinds that also have an inspector for several selected objects. Stage and Layer, for
        // instance, are entered above but not here.
        Multiple<PointCloudItem, EditablePointCloudItemMultiple>();
        Multiple<GraphNodeItem, EditableGraphNodeItemMultiple>();
        Multiple<ModelItem, EditableModelItemMultiple>();
        Multiple<POIItem, EditablePOIItemMultiple>();
        // Data tables are entered for these two kinds, separately from their inspectors.
        Table<POIItem>();
        Table<GraphNodeItem>();
        // The value only gives done something to be initialised with; a lambda returning void
        // could not be used this way.
        return true;
    }();
    (void)done;
    (void)kRegistered;
}

} // namespace Tarn::Studio::IntegrationUI
