#pragma once

#include <array>
#include <memory>

namespace Tarn::Coord {

struct CRS;

/**
 * Converts coordinates between two catalog entries (CRSRegistry), each taken with a local origin.
 *
 * Document positions are local: in an "Authorized" system (type 0) they are offsets from the
 * side's origin; in the ENU system (type 1) they are metres east, north and up of the origin,
 * which is then given as longitude and latitude (degrees) and ellipsoidal height (metres) on
 * WGS 84. Other types use their definition as it stands, with the origin filling its "%f"
 * placeholders. The transformer adds and removes the origins, builds the ENU frame, optionally
 * exchanges the axes of a side whose first axis is northing or latitude, and runs PROJ between.
 *
 * Order mask of the conversions: bit 1 keeps the source side's coordinates in easting/longitude
 * first order whatever the system's own axis order is, bit 2 does the same for the target side.
 * With a bit clear, that side's coordinates (and its origin) are in the system's own order.
 *
 * A transformer is made by `create`, owned by its caller and never changes afterwards. When it
 * cannot be initialised (a system PROJ rejects, or no operation between the two) it still exists,
 * but every conversion fails: returns false, leaves the outputs untouched and logs a line. A point
 * PROJ cannot convert fails the same way. Use a transformer on one thread at a time; with the
 * shared context, on the main thread only (see ProjContext.h).
 */
class Transformer {
public:
    /// Mask bits of the conversions.
    static constexpr int KeepSourceOrder = 1;
    static constexpr int KeepTargetOrder = 2;
    static constexpr int KeepOrder = KeepSourceOrder | KeepTargetOrder;

    using Origin = std::array<double, 3>;
    using Origin2D = std::array<double, 2>;

    /**
     * A transformer from `source` to `target` (entries are not owned and must outlive it). With
     * `sharedContext` it uses the process-wide PROJ context, otherwise a context of its own.
     * Returns the transformer even when initialisation failed (see isValid). The two-component
     * form uses 0 as the origins' third component (name the type, Origin2D{x, y}: a bare
     * two-element brace list fits both forms).
     */
    static std::unique_ptr<Transformer> create(const CRS* source, const CRS* target,
                                               const Origin& sourceOrigin,
                                               const Origin& targetOrigin, bool sharedContext);
    static std::unique_ptr<Transformer> create(const CRS* source, const CRS* target,
                                               const Origin2D& sourceOrigin,
                                               const Origin2D& targetOrigin, bool sharedContext);

    /// Releases the transformer's PROJ objects and, unless shared, its context; the transformer
    /// then converts nothing. Its destructor does the same; calling both is harmless.
    static void destroy(Transformer* transformer);

    /// Source to target, z = 0 (the z result is discarded). False on failure, outputs untouched.
    static bool forward2D(const Transformer* transformer, double x, double y, double& outX,
                          double& outY, int mask);
    /// Source to target.
    static bool forward3D(const Transformer* transformer, double x, double y, double z,
                          double& outX, double& outY, double& outZ, int mask);
    /// Target to source, z = 0.
    static bool inverse2D(const Transformer* transformer, double x, double y, double& outX,
                          double& outY, int mask);
    /// Target to source.
    static bool inverse3D(const Transformer* transformer, double x, double y, double z,
                          double& outX, double& outY, double& outZ, int mask);

    static const CRS* getSource(const Transformer* transformer);
    static const CRS* getTarget(const Transformer* transformer);
    /// Whether the side's first axis is northing or latitude.
    static bool isSourceSwapped(const Transformer* transformer);
    static bool isTargetSwapped(const Transformer* transformer);
    /// Whether initialisation succeeded, so that conversions can succeed.
    static bool isValid(const Transformer* transformer);

    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;
    ~Transformer();

private:
    Transformer();
    struct State;
    std::unique_ptr<State> mState;

    void initialize();
    template <bool Forward, bool ThreeD> static bool convertPlain(const State& state, double x,
                                                                  double y, double z, double& outX,
                                                                  double& outY, double* outZ);
    template <bool Forward> static bool convertWhole(const Transformer* transformer, double x,
                                                     double y, double z, double& outX, double& outY,
                                                     double* outZ, int mask, const char* method);
    template <bool Forward> bool transform(double x, double y, double z, double& outX, double& outY,
                                           double& outZ, int mask) const;
};

} // namespace Tarn::Coord
