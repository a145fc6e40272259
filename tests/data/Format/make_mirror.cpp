// Writes mirror.h5, an HDF5 shape mirror of two assets (two points; one 3-D line), with the tests'
// writer. It seeds the fuzz harness of the mirror reader. Build and run from this folder:
//   g++ -std=c++20 -I../../Tarn/Format -I/usr/include/hdf5/serial make_mirror.cpp \
//       -L/usr/lib/x86_64-linux-gnu/hdf5/serial -lhdf5 -o /tmp/make_mirror && /tmp/make_mirror mirror.h5

#include "ShapeH5Writer.h"
int main(int, char** argv) {
    using namespace TarnTest;
    H5Asset points;
    points.type = 1;
    points.first = 0;
    points.min[0] = -5;
    points.min[1] = -7;
    points.max[0] = 1;
    points.max[1] = 2;
    H5Object a;
    a.type = 1;
    a.x = {1};
    a.y = {2};
    a.z = {0};
    H5Object b;
    b.type = 1;
    b.x = {-5};
    b.y = {-7};
    b.z = {0};
    points.objects = {a, b};
    H5Asset lines;
    lines.type = 13;
    lines.first = 2;
    lines.max[0] = 3;
    lines.max[1] = 3;
    lines.max[2] = 2;
    H5Object l;
    l.type = 13;
    l.x = {0, 3, 3};
    l.y = {0, 0, 3};
    l.z = {1, 2, 1};
    lines.objects = {l};
    return WriteShapeH5(argv[1], {points, lines}) ? 0 : 1;
}
