#pragma once

namespace Tarn::Studio::IntegrationUI {

class AnnotationItem;

/**
 * Adds a labeling template to the source's project, made from an annotation: named after its
 * class id ("Annotation #n" with n the template count plus one when the class id is empty),
 * with its class id, anchor and colour, and its transform reduced to the elevation and the
 * scale (no horizontal offset, no rotation). Returns the template; null without a project.
 */
AnnotationItem* CopyAsAnnotationItem(AnnotationItem* source);

/**
 * The editor of the current labeling template in the labeling mode's panel: class id,
 * elevation and size, colour, and "Remove Template", which takes the template out of the
 * project's list and clears the current template (the object stays in the project).
 */
void RenderClassIdAndElevation(AnnotationItem* item);

} // namespace Tarn::Studio::IntegrationUI
