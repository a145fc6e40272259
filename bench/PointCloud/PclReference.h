#pragma once

#include <cstddef>
#include <string>

namespace PointCloudBench {

/// Loads the file through the Point Cloud Library (PCD or PLY by extension) into XYZRGB points;
/// false when it fails. Writes the number of points and the sum of x.
bool LoadWithPcl(const std::string& path, std::size_t& count, double& sumX);

} // namespace PointCloudBench
