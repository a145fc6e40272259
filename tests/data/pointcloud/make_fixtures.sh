#!/usr/bin/env bash
# Writes the point-cloud fixtures of the tests with the tools that make such files in the field:
# the Point Cloud Library's converters (Debian's pcl-tools) and h5py (python3-h5py).
#   tests/data/pointcloud/make_fixtures.sh
# source.pcd (12 points, packed rgb, ascii) is the one hand-written input.
set -euo pipefail
cd "$(dirname "$0")"
pcl_convert_pcd_ascii_binary source.pcd pcl_ascii.pcd 0 >/dev/null
pcl_convert_pcd_ascii_binary source.pcd pcl_binary.pcd 1 >/dev/null
pcl_convert_pcd_ascii_binary source.pcd pcl_compressed.pcd 2 >/dev/null
# The library's own PLY writer (camera element, colour stored as one word) and the VTK one.
pcl_pcd2ply -format 0 source.pcd pcl_writer_ascii.ply >/dev/null
pcl_pcd2ply -format 1 source.pcd pcl_writer_binary.ply >/dev/null
pcl_converter -f ascii source.pcd vtk_ascii.ply >/dev/null
pcl_converter -f binary source.pcd vtk_binary.ply >/dev/null
/usr/bin/python3 make_grid.py
/usr/bin/python3 make_potree.py
/usr/bin/python3 make_grid_extents.py
