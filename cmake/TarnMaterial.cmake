# tarn_material(<target> <Symbol> <source.mat>)
#
# Compiles a Filament material definition with Debian's matc at build time (desktop OpenGL,
# which Filament's OpenGL and no-op backends both read) and embeds the package in <target>
# through tarn_embed: "Embedded/<Symbol>.h" declares
#     std::span<const std::byte> Tarn::Embedded::<Symbol>();
find_program(TARN_MATC matc REQUIRED)

function(tarn_material target symbol source)
    get_filename_component(source "${source}" ABSOLUTE)
    get_filename_component(name "${source}" NAME_WE)
    set(outdir "${CMAKE_BINARY_DIR}/materials")
    set(output "${outdir}/${name}.filamat")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${outdir}"
        COMMAND "${TARN_MATC}" --platform desktop --api opengl -o "${output}" "${source}"
        DEPENDS "${source}"
        COMMENT "Compiling material ${name}"
        VERBATIM)
    # Listing the package as a source makes the target wait for it.
    target_sources(${target} PRIVATE "${output}")
    tarn_embed(${target} ${symbol} "${output}")
endfunction()
