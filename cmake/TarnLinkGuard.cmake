# tarn_link_guard(<target>...): stops configuration when a target reaches, through its link
# libraries, something a UI-free library must not pull in:
#   - Dear ImGui (Tarn::imgui or the libimgui archive),
#   - Filament (any filament:: target except the header-only vector math filament::math that
#     tarn_core uses, or tarn_engine),
#   - HDF5 (hdf5:: targets, the HDF5 libraries found by find_package, or tarn_pointcloud).
# tarn_link_guard_below_app(<target>...): the same for a library that may draw but must stay
# below the application: it stops when the target reaches
#   - the application library tarn_app (and with it the shell's and the editor's libraries),
#   - GTK (tarn_filechooser_gtk, the pkg-config target of GTK 3 or a libgtk/libgdk library).
# tarn_link_guard_below_document(<target>...): the same as below the application, for a library
# (or test program) that must also stay below the document model and free of Filament: it stops
# when the target reaches, besides what tarn_link_guard_below_app stops at,
#   - the document model (tarn_document) or the project file (tarn_projectfile),
#   - Filament (any filament:: target except filament::math, or tarn_engine).
# tarn_link_budget(<target> <most>): for a test program (or a library) that must stay lean: it
# stops when the target reaches GTK or curl (tarn_http, the CURL targets or libcurl other than as
# one of HDF5's own libraries), and when it links more than <most> project libraries (the static
# libraries built from src/).
# The walk follows LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES (private dependencies of static
# libraries included) through every target it meets, so it only sees the final graph when called
# after every target exists: at the end of the top-level CMakeLists.txt. The message names the
# chain of links from the target to what it must not reach.

# The link items of one property, generator expressions reduced to the names they carry.
function(_tarn_link_guard_items target property out)
    get_target_property(raw ${target} ${property})
    set(items)
    if(raw)
        foreach(item IN LISTS raw)
            # $<LINK_ONLY:x>, $<BUILD_INTERFACE:x> and the like: keep the name inside.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
            if(item MATCHES "^::@" OR item MATCHES "^\\$<" OR item STREQUAL "")
                continue() # directory scope markers and conditions the guard cannot evaluate
            endif()
            list(APPEND items "${item}")
        endforeach()
    endif()
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Whether an item is forbidden under a rule set ("ui", "app", "document" or "lean"); the reason,
# or empty.
function(_tarn_link_guard_reason rules item out)
    set(reason "")
    if(rules STREQUAL "document")
        _tarn_link_guard_reason(app "${item}" reason)
        if(item STREQUAL "tarn_document")
            set(reason "the document model")
        elseif(item STREQUAL "tarn_projectfile")
            set(reason "the project file (and with it the document model)")
        elseif(item STREQUAL "tarn_engine")
            set(reason "Filament (through the engine)")
        elseif(item MATCHES "^filament::" AND NOT item STREQUAL "filament::math")
            set(reason "Filament")
        endif()
        set(${out} "${reason}" PARENT_SCOPE)
        return()
    endif()
    if(rules STREQUAL "lean")
        _tarn_link_guard_reason(app "${item}" reason)
        if(reason STREQUAL "the application library")
            set(reason "")
        endif()
        # libcurl among HDF5's own link libraries (its remote-file driver) is HDF5's, not a use
        # of curl: it comes with the point clouds and the street view.
        set(hdf5_libraries ${HDF5_LIBRARIES} ${HDF5_C_LIBRARIES})
        if(item STREQUAL "tarn_http")
            set(reason "curl (through the HTTP client)")
        elseif(item MATCHES "^CURL::" OR
               (item MATCHES "(^|/)libcurl" AND NOT (hdf5_libraries AND item IN_LIST hdf5_libraries)))
            set(reason "curl")
        endif()
        set(${out} "${reason}" PARENT_SCOPE)
        return()
    endif()
    if(rules STREQUAL "app")
        if(item STREQUAL "tarn_app")
            set(reason "the application library")
        elseif(item STREQUAL "tarn_filechooser_gtk")
            set(reason "GTK (through the GTK file chooser)")
        elseif(item STREQUAL "PkgConfig::TARN_GTK3" OR item MATCHES "(^|/)lib(gtk|gdk)-3")
            set(reason "GTK")
        endif()
        set(${out} "${reason}" PARENT_SCOPE)
        return()
    endif()
    set(hdf5_libraries ${HDF5_LIBRARIES} ${HDF5_C_LIBRARIES})
    if(item STREQUAL "Tarn::imgui" OR item MATCHES "libimgui\\.(a|so)")
        set(reason "Dear ImGui")
    elseif(item STREQUAL "tarn_engine")
        set(reason "Filament (through the engine)")
    elseif(item MATCHES "^filament::" AND NOT item STREQUAL "filament::math")
        set(reason "Filament")
    elseif(item STREQUAL "tarn_pointcloud")
        set(reason "HDF5 (through the point-cloud library)")
    elseif(item MATCHES "^hdf5::" OR item MATCHES "libhdf5" OR (hdf5_libraries AND item IN_LIST hdf5_libraries))
        set(reason "HDF5")
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Walks the links of each root and stops at the first item the rule set forbids.
function(_tarn_link_guard_walk rules)
    foreach(root IN LISTS ARGN)
        if(NOT TARGET ${root})
            message(FATAL_ERROR "tarn_link_guard: no target named ${root}")
        endif()
        set(queue ${root})
        set(seen ${root})
        string(MAKE_C_IDENTIFIER "${root}" key)
        set(parent_${key} "")
        while(queue)
            list(POP_FRONT queue current)
            if(NOT TARGET ${current})
                continue()
            endif()
            set(properties INTERFACE_LINK_LIBRARIES)
            get_target_property(imported ${current} IMPORTED)
            get_target_property(type ${current} TYPE)
            if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
                list(APPEND properties LINK_LIBRARIES)
            endif()
            foreach(property IN LISTS properties)
                _tarn_link_guard_items(${current} ${property} items)
                foreach(item IN LISTS items)
                    if(item IN_LIST seen)
                        continue()
                    endif()
                    list(APPEND seen "${item}")
                    _tarn_link_guard_reason(${rules} "${item}" reason)
                    if(reason)
                        # The chain from the root to the forbidden item, for the message.
                        set(chain "${item}")
                        set(step ${current})
                        while(step)
                            set(chain "${step} -> ${chain}")
                            string(MAKE_C_IDENTIFIER "${step}" key)
                            set(step "${parent_${key}}")
                        endwhile()
                        if(rules STREQUAL "lean")
                            set(advice "Keep ${root} free of GTK and curl: move what "
                                       "needs ${item} above it (a test into a program above "
                                       "it), or let the shell hand it in.")
                        elseif(rules STREQUAL "document")
                            set(advice "Keep ${root} below the document model and free of "
                                       "Filament: move the code that needs ${item} above it, or "
                                       "let the editor hand in what it needs of the project.")
                        elseif(rules STREQUAL "app")
                            set(advice "Keep ${root} below the application and free of GTK: move "
                                       "the code that needs ${item} above it, or let the shell "
                                       "hand it in.")
                        else()
                            set(advice "Keep ${root} free of UI, rendering and HDF5: move the "
                                       "code that needs ${item} to a library above it.")
                        endif()
                        string(CONCAT advice ${advice})
                        message(FATAL_ERROR
                            "${root} must not link ${reason}, but it does: ${chain}\n${advice}")
                    endif()
                    if(TARGET ${item})
                        string(MAKE_C_IDENTIFIER "${item}" key)
                        set(parent_${key} ${current})
                        list(APPEND queue "${item}")
                    endif()
                endforeach()
            endforeach()
        endwhile()
    endforeach()
endfunction()

function(tarn_link_guard)
    _tarn_link_guard_walk(ui ${ARGN})
endfunction()

function(tarn_link_guard_below_app)
    _tarn_link_guard_walk(app ${ARGN})
endfunction()

function(tarn_link_guard_below_document)
    _tarn_link_guard_walk(document ${ARGN})
endfunction()

# The project libraries (static libraries built from src/) a target reaches through its links;
# tarn_json_templates, which every batched target links for the JSON code its batches leave to it
# (cmake/TarnBuildSpeed.cmake), is the build's, not a library of the project's areas.
function(_tarn_link_guard_project_libraries root out)
    set(queue ${root})
    set(seen ${root})
    set(found)
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(alias ${current} ALIASED_TARGET)
        set(real ${current})
        if(alias)
            set(real ${alias})
        endif()
        get_target_property(imported ${real} IMPORTED)
        get_target_property(type ${real} TYPE)
        set(properties INTERFACE_LINK_LIBRARIES)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND properties LINK_LIBRARIES)
            get_target_property(dir ${real} SOURCE_DIR)
            if(type STREQUAL "STATIC_LIBRARY" AND dir MATCHES "^${PROJECT_SOURCE_DIR}/src/")
                list(APPEND found ${real})
            endif()
        endif()
        foreach(property IN LISTS properties)
            _tarn_link_guard_items(${real} ${property} items)
            foreach(item IN LISTS items)
                if(NOT item IN_LIST seen)
                    list(APPEND seen "${item}")
                    list(APPEND queue "${item}")
                endif()
            endforeach()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES found)
    list(REMOVE_ITEM found tarn_json_templates)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(tarn_link_budget target most)
    _tarn_link_guard_walk(lean ${target})
    _tarn_link_guard_project_libraries(${target} libraries)
    list(LENGTH libraries count)
    if(count GREATER most)
        list(SORT libraries)
        list(JOIN libraries " " names)
        message(FATAL_ERROR
            "${target} links ${count} project libraries, more than its ${most}: ${names}\n"
            "Keep its library free of what it does not use, or test the rest in a program "
            "above it.")
    endif()
endfunction()
