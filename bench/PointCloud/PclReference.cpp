// The reference side of the point-cloud benchmark, kept in its own unit: the Point Cloud
// Library's headers are heavy.
#include "PclReference.h"

#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace PointCloudBench {

bool LoadWithPcl(const std::string& path, std::size_t& count, double& sumX) {
    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    const bool ply = path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
    const int status = ply ? pcl::io::loadPLYFile(path, cloud) : pcl::io::loadPCDFile(path, cloud);
    if (status < 0) return false;
    count = cloud.size();
    sumX = 0.0;
    for (const auto& p : cloud) sumX += p.x;
    return true;
}

} // namespace PointCloudBench
