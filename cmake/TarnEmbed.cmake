# tarn_embed(<target> <symbol> <file>)
#
# Compiles <file> into <target> through the assembler's .incbin (fast even for megabytes, unlike a
# C array) and generates "Embedded/<symbol>.h" declaring
#     std::span<const std::byte> Tarn::Embedded::<symbol>();
# The header lands in the build tree and is on <target>'s public include path.
function(tarn_embed target symbol file)
    get_filename_component(file "${file}" ABSOLUTE)
    set(outdir "${CMAKE_BINARY_DIR}/embedded")
    set(asm "${outdir}/${symbol}.S")
    set(header "${outdir}/Embedded/${symbol}.h")
    set(cpp "${outdir}/${symbol}.cpp")
    file(MAKE_DIRECTORY "${outdir}/Embedded")
    file(CONFIGURE OUTPUT "${asm}" CONTENT
"    .section .rodata.tarn_embedded_${symbol},\"a\",@progbits
    .balign 64
    .globl tarn_embedded_${symbol}_begin
    .globl tarn_embedded_${symbol}_end
tarn_embedded_${symbol}_begin:
    .incbin \"${file}\"
tarn_embedded_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
    file(CONFIGURE OUTPUT "${header}" CONTENT
"#pragma once
#include <cstddef>
#include <span>

namespace Tarn::Embedded {
// The bytes of ${symbol}, compiled into the program (a NUL byte follows the range).
std::span<const std::byte> ${symbol}();
} // namespace Tarn::Embedded
")
    file(CONFIGURE OUTPUT "${cpp}" CONTENT
"#include \"Embedded/${symbol}.h\"

extern \"C\" const std::byte tarn_embedded_${symbol}_begin[];
extern \"C\" const std::byte tarn_embedded_${symbol}_end[];

std::span<const std::byte> Tarn::Embedded::${symbol}() {
    return {tarn_embedded_${symbol}_begin, tarn_embedded_${symbol}_end};
}
")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
    target_sources(${target} PRIVATE "${asm}" "${cpp}")
    target_include_directories(${target} PUBLIC "${outdir}")
endfunction()
