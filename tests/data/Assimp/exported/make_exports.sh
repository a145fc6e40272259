#!/bin/sh
# Converts OBJ test models of the project into COLLADA, FBX (ASCII) and 3DS with Debian's
# Assimp command line tool (package assimp-utils), here, next to this script:
#     sh make_exports.sh
# Assimp 5.2.5 cannot read its own binary FBX back, so FBX is written as ASCII ("fbxa"); the
# textured model is not written as FBX, since Assimp 5.2.5 cannot read that one back either.
set -e
here=$(cd "$(dirname "$0")" && pwd)
models="$here/.."
cd "$here"
for name in two_colours textured_offset; do
    assimp export "$models/$name.obj" "$name.dae" -fcollada
    assimp export "$models/$name.obj" "$name.3ds" -f3ds
done
assimp export "$models/../resources/cube.obj" cube.dae -fcollada
assimp export "$models/../resources/cube.obj" cube.3ds -f3ds
assimp export "$models/../resources/cube.obj" cube.fbx -ffbxa
assimp export "$models/two_colours.obj" two_colours.fbx -ffbxa
# More of each for the fuzzers' seeds (scripts/fuzz).
for name in twin_boxes x_facing_wall wide_uv; do
    assimp export "$models/$name.obj" "$name.3ds" -f3ds
    assimp export "$models/$name.obj" "$name.fbx" -ffbxa
done
