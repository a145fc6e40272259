#pragma once

#include "Tarn/Scene/Node.h"
#include "Tarn/PointCloud/PointCloudInfo.h"
#include "Tarn/PointCloud/PointCloudLoadSettings.h"
#include "Tarn/PointCloud/PointCloudMaterialParameters.h"
#include "Tarn/PointCloud/PointCloudStatistics.h"

#include <string>
#include <vector>

namespace Tarn {

class PointCloudImpl;
struct PointCloudCell;

/**
 * The scene node of one point-cloud asset. It holds the display settings, the load settings,
 * the description of the loaded data and one implementation that reads the file and draws.
 * Made by Context::createPointCloud or clone; destroyed through its context. Main thread.
 */
class PointCloud : public Node {
public:
    explicit PointCloud(Context& context);
    ~PointCloud() override;

    /// A new node on the same context with copies of the parameters, load settings and info
    /// (not the statistics), its own material instance and the implementation's clone. It has
    /// a fresh transform and no parent.
    PointCloud* clone() const;

    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    /// The info's bounds; an all-zero box without an implementation.
    Box getLocalBounds() const override;

    /// The implementation's loaded point buffers.
    std::vector<const PointCloudCell*> chunks() const;

    PointCloudImpl* getImpl() const noexcept { return mImpl; }
    /// Takes the implementation (owned), makes the material instance from its material and
    /// applies the parameters.
    void setImpl(PointCloudImpl* impl);

    PointCloudMaterialParameters parameters;
    PointCloudLoadSettings loadSettings;
    PointCloudInfo info;
    PointCloudStatistics statistics;

private:
    PointCloudImpl* mImpl = nullptr;
};

} // namespace Tarn
