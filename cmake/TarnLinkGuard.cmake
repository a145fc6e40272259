# tarn_link_guard(<target>...): stops configuration when a target reaches, through its link
# libraries, something a UI-free library must not pull in:
#   - Dear ImGui (Tarn::imgui or the libimgui archive),
#   - Filament (any filament:: target except the header-only vector math filament::math that
#     tarn_core uses, or tarn_engine),
#   - HDF5 (hdf5:: targets, the HDF5 libraries found by find_package, or tarn_pointcloud).
# The walk follows LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES (private dependencies of static
# libraries included) through every target it meets, so it only sees the final graph when called
# after every target exists: at the end of the top-level CMakeLists.txt.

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

# Whether an item is forbidden; the reason, or empty.
function(_tarn_link_guard_reason item out)
    set(reason "")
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

function(tarn_link_guard)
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
                    _tarn_link_guard_reason("${item}" reason)
                    if(reason)
                        # The chain from the root to the forbidden item, for the message.
                        set(chain "${item}")
                        set(step ${current})
                        while(step)
                            set(chain "${step} -> ${chain}")
                            string(MAKE_C_IDENTIFIER "${step}" key)
                            set(step "${parent_${key}}")
                        endwhile()
                        message(FATAL_ERROR
                            "${root} must not link ${reason}, but it does: ${chain}\n"
                            "Keep ${root} free of UI, rendering and HDF5: move the code that needs "
                            "${item} to a library above it.")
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
