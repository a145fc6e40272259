#include "Tarn/Core/IconTable.h"

#include <iterator>

namespace Tarn {

namespace {

// Code point -> picture, one line each, sorted by code point. The comment says what the editor
// shows the glyph for.
constexpr IconTableEntry kIcons[] = {
        {0xE04B, "remix/video-line"},                        // video asset
        {0xE157, "remix/link"},                              // link layer
        {0xE15D, "remix/subtract-line"},                     // remove
        {0xE175, "remix/arrow-right-circle-line"},           // state-machine transition
        {0xE196, "remix/volume-up-line"},                    // audio
        {0xE197, "remix/volume-up-fill"},                    // audio item in the view
        {0xE1B5, "remix/film-line"},                         // video
        {0xE1B6, "remix/play-circle-fill"},                  // video item in the view
        {0xE1E9, "remix/upload-cloud-2-line"},               // upload, submit
        {0xE1EB, "remix/question-line"},                     // confirmation box
        {0xE255, "remix/table-line"},                        // table window, browser mode
        {0xE262, "remix/text"},                              // text layer
        {0xE2A7, "material/approval"},                       // shape stamping mode
        {0xE2AF, "remix/stack-line"},                        // layer
        {0xE30C, "remix/shuffle-line"},                      // randomize
        {0xE331, "remix/import-line"},                       // import
        {0xE332, "remix/export-line"},                       // export
        {0xE33D, "remix/shape-2-line"},                      // shape, geometry, shape editing
        {0xE35E, "remix/search-line"},                       // search
        {0xE38C, "remix/ruler-line"},                        // measuring helper
        {0xE394, "remix/route-line"},                        // route, graph drawing, course
        {0xE3A1, "remix/direction-line"},                    // path finding, 3-D export
        {0xE3B4, "remix/file-add-line"},                     // import a file
        {0xE3B6, "remix/folder-add-line"},                   // import a folder
        {0xE3C0, "remix/layout-grid-line"},                  // atlas asset
        {0xE3C8, "remix/refresh-line"},                      // refresh
        {0xE3E7, "remix/question-line"},                     // help marker
        {0xE3F4, "remix/image-2-line"},                      // texture asset
        {0xE405, "remix/music-2-line"},                      // audio asset
        {0xE408, "remix/price-tag-3-line"},                  // labelling, category
        {0xE42C, "remix/map-pin-add-line"},                  // POI stamping mode
        {0xE430, "remix/sun-line"},                          // IBL asset
        {0xE494, "remix/node-tree"},                         // hierarchy
        {0xE49B, "remix/cursor-line"},                       // navigation mode
        {0xE4AC, "material/ungroup"},                        // ungroup
        {0xE4DC, "remix/message-2-line"},                    // message window
        {0xE4E2, "remix/git-merge-line"},                    // stage merge
        {0xE4E3, "remix/merge-cells-vertical"},              // layer merge
        {0xE4E8, "remix/draggable"},                         // drag handle
        {0xE4FE, "remix/palette-line"},                      // style
        {0xE502, "remix/contrast-drop-line"},                // style preset
        {0xE514, "remix/map-pin-line"},                      // jump to, POI
        {0xE515, "remix/map-pin-fill"},                      // route ends, picked point
        {0xE518, "remix/map-2-line"},                        // vector map, reference
        {0xE519, "remix/landscape-line"},                    // height field
        {0xE52E, "remix/route-line"},                        // route layer
        {0xE53B, "remix/stack-line"},                        // layer of layers
        {0xE55B, "remix/list-unordered"},                    // list mode
        {0xE566, "remix/link"},                              // link
        {0xE567, "remix/link-unlink"},                       // unlink
        {0xE56F, "remix/sun-line"},                          // IBL
        {0xE574, "remix/shapes-line"},                       // shape layer
        {0xE57B, "remix/layout-column-line"},                // divide horizontally
        {0xE57F, "remix/layout-top-line"},                   // one view, top
        {0xE586, "remix/checkbox-blank-line"},               // one view, perspective
        {0xE588, "remix/layout-grid-line"},                  // four views, division
        {0xE58B, "remix/layout-row-line"},                   // two views, divide vertically
        {0xE595, "remix/layout-5-line"},                     // three views
        {0xE5BE, "remix/information-line"},                  // information
        {0xE5C8, "remix/arrow-right-up-line"},               // arrow layer
        {0xE5CC, "remix/image-line"},                        // texture, image
        {0xE600, "remix/history-line"},                      // history, recent
        {0xE632, "remix/git-commit-line"},                   // graph edge
        {0xE64D, "remix/open-source-line"},                  // open-source notice
        {0xE656, "remix/merge-cells-horizontal"},            // graph node merge
        {0xE658, "remix/links-line"},                        // graph node link
        {0xE65A, "remix/git-branch-line"},                   // graph edge split
        {0xE66E, "remix/box-3-line"},                        // model, object
        {0xE68B, "remix/checkbox-blank-fill"},               // layer colour swatch
        {0xE6A6, "remix/folder-open-line"},                  // open folder, choose a file
        {0xE6AC, "remix/folder-line"},                       // folder
        {0xE6C4, "remix/folders-line"},                      // stage group
        {0xE6C8, "remix/focus-3-line"},                      // auto focus
        {0xE6D0, "remix/flow-chart"},                        // state-machine editor
        {0xE6DB, "remix/walk-line"},                         // tour layer
        {0xE721, "remix/mind-map"},                          // state machine
        {0xE727, "remix/file-line"},                         // file, unknown kind
        {0xE749, "remix/add-box-line"},                      // add layer, add asset
        {0xE75A, "remix/eye-off-line"},                      // hidden
        {0xE75C, "remix/eye-line"},                          // visible
        {0xE770, "remix/close-circle-line"},                 // error
        {0xE78B, "remix/edit-box-line"},                     // editable, edit
        {0xE797, "remix/global-line"},                       // coordinate system, tile map
        {0xE7AF, "remix/drag-move-line"},                    // translate
        {0xE7B3, "remix/drag-drop-line"},                    // move
        {0xE7B9, "remix/download-cloud-2-line"},             // download
        {0xE7EC, "remix/delete-bin-line"},                   // remove, delete
        {0xE848, "remix/artboard-line"},                     // stage
        {0xE859, "remix/file-copy-2-line"},                  // cascade
        {0xE85F, "remix/archive-drawer-line"},               // asset window
        {0xE873, "remix/forbid-line"},                       // invalid
        {0xE874, "remix/close-line"},                        // cancel
        {0xE87A, "remix/clipboard-line"},                    // paste, copy
        {0xE886, "remix/checkbox-line"},                     // all checked
        {0xE887, "remix/checkbox-indeterminate-line"},       // some checked
        {0xE88A, "remix/check-line"},                        // confirm, apply
        {0xE88B, "remix/checkbox-circle-line"},              // success
        {0xE88C, "remix/checkbox-blank-line"},               // rectangle, none checked
        {0xE88E, "remix/checkbox-blank-circle-line"},        // ellipse
        {0xE892, "remix/price-tag-3-line"},                  // label layer
        {0xE8B8, "remix/settings-3-line"},                   // field edit
        {0xE8BA, "remix/article-line"},                      // info panel
        {0xE8D7, "remix/camera-line"},                       // street viewer, camera
        {0xE8F9, "remix/bubble-chart-line"},                 // point cloud
        {0xE911, "remix/lock-line"},                         // lock
        {0xE91B, "remix/landscape-line"},                    // height-field asset
        {0xE91E, "remix/bug-line"},                          // debug
        {0xE921, "remix/bookmark-line"},                     // not bookmarked
        {0xE922, "remix/road-map-line"},                     // street-view asset
        {0xE923, "remix/bookmark-fill"},                     // bookmarked
        {0xE975, "remix/pen-nib-line"},                      // shape drawing mode
        {0xE989, "remix/crosshair-2-line"},                  // originate, atlas
        {0xE98F, "remix/arrow-up-down-line"},                // reorder
        {0xE995, "remix/anticlockwise-2-line"},              // angle
        {0xE997, "remix/arrow-right-line"},                  // one way, to the target
        {0xE99F, "remix/expand-up-down-line"},               // height
        {0xE9A1, "remix/arrow-left-right-line"},             // both ways
        {0xE9A3, "remix/arrow-left-line"},                   // one way, from the target
        {0xE9A5, "remix/box-3-line"},                        // model asset
        {0xE9A6, "remix/bubble-chart-line"},                 // point-cloud asset
        {0xE9E2, "remix/error-warning-line"},                // warning
        {0xE9F0, "remix/add-line"},                          // append
        {0xE9F1, "remix/add-circle-line"},                   // add
        {0xEA13, "remix/more-line"},                         // more
        {0xEC54, "remix/expand-diagonal-line"},              // transform
        {0xEC56, "remix/clockwise-line"},                    // rotate
        {0xEC59, "remix/shape-line"},                        // buffer
        {0xEC5C, "remix/drag-move-2-line"},                  // vertex, edge, mode change
        {0xEC5D, "remix/align-item-bottom-line"},            // align bottom
        {0xEC60, "remix/align-item-vertical-center-line"},   // align middle
        {0xEC61, "remix/number-3"},                          // three components
        {0xEC63, "remix/align-item-top-line"},               // align top
        {0xEC65, "remix/align-item-right-line"},             // align right
        {0xEC67, "remix/align-item-horizontal-center-line"}, // align centre
        {0xEC69, "remix/align-item-left-line"},              // align left
        {0xEC6C, "material/join_inner"},                     // intersection
        {0xEC6F, "material/join"},                           // symmetric difference
        {0xEC72, "material/join_left"},                      // difference
        {0xEC74, "remix/number-2"},                          // two components
        {0xEC75, "material/join-fill"},                      // union
        {0xEC77, "remix/add-circle-fill"},                   // add vertex
        {0xEC7A, "remix/indeterminate-circle-fill"},         // remove vertex
        {0xEC8C, "remix/flip-horizontal-line"},              // flip
        {0xECA1, "remix/more-2-line"},                       // more
};

} // namespace

const IconTableEntry* iconTable(std::size_t& count) {
    count = std::size(kIcons);
    return kIcons;
}

} // namespace Tarn
