/*
 * Turns the animations of a parsed glTF document into tables addressed by entity position, samples
 * them onto Filament transforms and morph weights, and derives bone matrices from the result. The
 * first constructor fills one AnimationSet; clones share it and differ in the entity list they
 * drive, so those lists must keep the order of the first model's. A call by name resolves to an
 * index and ends in apply, which writes local transforms. updateBoneMatrices reads world
 * transforms back, so it has to run after the animations of a frame have been applied.
 */
#include "Tarn/Resource/Gltfio/AnimatorGltf.h"

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Resource/GltfDocument.h"
#include "Tarn/Resource/Gltfio/NodeIndexMap.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <math/quat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gltfio {

namespace {

using filament::math::float4;
using filament::math::mat4f;
using filament::math::quatf;

// Weights of the cubic Hermite basis for u in 0..1: h00 and h01 scale the two key values, h10 and
// h11 the tangents leaving the first key and entering the second. At u = 0 h00 alone is 1 and at u
// = 1 h01 alone is 1, so the curve passes through both keys. At u = 0.5 the weights h00, h10, h01,
// h11 are 0.5, 0.125, 0.5 and -0.125.
struct Hermite {
    float h00, h10, h01, h11;
    explicit Hermite(float u) {
        const float u2 = u * u;
        const float u3 = u2 * u;
        h00 = 2 * u3 - 3 * u2 + 1;
        h10 = u3 - 2 * u2 + u;
        h01 = -2 * u3 + 3 * u2;
        h11 = u3 - u2;
    }
};

// Writes the rotation matrix of q column by column, scales column i by s[i] and puts t in the last
// one. q is ordered x, y, z, w and must have unit length, or the matrix is no longer a pure
// rotation before scaling. A quarter turn about z, q = (0, 0, 0.7071, 0.7071), with s[0] = 2 gives
// m[0] = (0, 2, 0, 0): the x axis lands on y, doubled.
mat4f composeTransform(const float* t, const float* q, const float* s) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    mat4f m;
    m[0] = {(1 - 2 * y * y - 2 * z * z) * s[0], (2 * x * y + 2 * z * w) * s[0],
            (2 * x * z - 2 * y * w) * s[0], 0.0f};
    m[1] = {(2 * x * y - 2 * z * w) * s[1], (1 - 2 * x * x - 2 * z * z) * s[1],
            (2 * y * z + 2 * x * w) * s[1], 0.0f};
    m[2] = {(2 * x * z + 2 * y * w) * s[2], (2 * y * z - 2 * x * w) * s[2],
            (1 - 2 * x * x - 2 * y * y) * s[2], 0.0f};
    m[3] = {t[0], t[1], t[2], 1.0f};
    return m;
}

} // namespace

AnimatorGltf::AnimatorGltf(Tarn::ModelAsset* model, const NodeIndexMap& nodes,
                           const Tarn::GltfDocument& document)
    : mModel(model) {
    auto set = std::make_shared<AnimationSet>();
    mSet = set; // filled below through set; an animation that fails leaves it without any
    // Without an engine both managers stay null, and apply and updateBones then return before
    // doing any work.
    if (model && model->engine) {
        set->renderables = &model->engine->getRenderableManager();
        set->transforms = &model->engine->getTransformManager();
    }
    const auto& documentNodes = document.getNodes();
    // Stored by entity position rather than document node, so apply can use one number for both
    // the rest pose and the entity list. Entities without a mapped node keep RestPose's identity
    // values.
    set->restPoses.resize(model ? model->entities.size() : 0);
    for (std::size_t i = 0; i < documentNodes.size(); ++i) {
        const std::int32_t position = nodes.IndexOf(int(i));
        if (position < 0 || std::size_t(position) >= set->restPoses.size()) continue;
        RestPose& pose = set->restPoses[std::size_t(position)];
        std::memcpy(pose.translation, documentNodes[i].translation, sizeof(pose.translation));
        std::memcpy(pose.rotation, documentNodes[i].rotation, sizeof(pose.rotation));
        std::memcpy(pose.scale, documentNodes[i].scale, sizeof(pose.scale));
    }

    if (model) {
        // Reverse lookup from entity to its position; if an entity were listed twice, emplace
        // would keep the first position.
        tsl::robin_map<utils::Entity, std::int64_t, std::hash<utils::Entity>> positions(16);
        positions.max_load_factor(0.5f);
        for (std::size_t i = 0; i < model->entities.size(); ++i)
            positions.emplace(model->entities[i], std::int64_t(i));
        auto positionOf = [&](utils::Entity e) {
            const auto it = positions.find(e);
            return it == positions.end() ? std::int64_t(-1) : it->second;
        };
        // Skins are kept as positions because a clone or instance has other entities in the same
        // places. This reads model->skins and model->entities, so both must be filled before the
        // animator is built. An entity that is not listed becomes -1 but keeps its slot, so joint
        // j still matches inverse bind matrix j.
        for (const Tarn::ModelAsset::Skin& skin : model->skins) {
            AnimationSet::SkinPositions skinPositions;
            for (utils::Entity joint : skin.joints)
                skinPositions.joints.push_back(positionOf(joint));
            for (utils::Entity target : skin.targets)
                skinPositions.targets.push_back(positionOf(target));
            set->skins.push_back(std::move(skinPositions));
        }
    }

    // Every channel of every animation must fit before any animation is built.
    const auto& animations = document.getAnimations();
    for (const auto& animation : animations) {
        for (const auto& channel : animation.channels) {
            // A channel without a target node is not validated, so its sampler index may be out of
            // range; apply skips it by its node before it looks at the sampler.
            if (channel.node < 0) continue;
            if (channel.sampler < 0 || std::size_t(channel.sampler) >= animation.samplers.size())
                return;
            // Counts are in accessor elements, so a translation or a rotation is one element per
            // key. Weights are scalars and need one element per morph target.
            std::size_t components = 1;
            if (channel.path == 3) {
                const int mesh = documentNodes[std::size_t(channel.node)].mesh;
                if (mesh < 0 || document.getMeshes()[std::size_t(mesh)].primitives.empty()) return;
                components = document.getMeshes()[std::size_t(mesh)].morphTargetCount;
            }
            const auto& sampler = animation.samplers[std::size_t(channel.sampler)];
            // A cubic-spline key stores an in-tangent, a value and an out-tangent, hence three
            // times the output.
            const std::size_t factor = sampler.interpolation == 2 ? 3 : 1;
            // With 5 keys, 2 morph targets and cubic interpolation the output must hold 5 * 2 * 3
            // = 30 elements. Returning here leaves the animation list empty, while the rest poses
            // and skins filled above remain, so updateBoneMatrices still works.
            if (document.getAccessorCount(sampler.output) !=
                document.getAccessorCount(sampler.input) * components * factor) {
                return;
            }
        }
    }

    std::vector<float> times;
    for (std::size_t i = 0; i < animations.size(); ++i) {
        const auto& source = animations[i];
        auto animation = std::make_unique<Animation>();
        animation->name = source.name;
        // When two animations share a name, the later one is found by name; the earlier stays
        // reachable by index.
        set->names[source.name] = i;
        for (const auto& s : source.samplers) {
            Sampler sampler;
            document.readFloats(s.input, times);
            for (std::size_t k = 0; k < times.size(); ++k)
                sampler.times[times[k]] = std::uint32_t(k);
            const int components = document.getAccessorComponents(s.output);
            // With another component count the values stay empty, and the size checks in apply
            // then skip the channel. The sampler is still appended below, since channels refer to
            // samplers by index.
            if (components == 1 || components == 3 || components == 4) {
                document.readFloats(s.output, sampler.values);
                sampler.interpolation = s.interpolation;
            }
            // The map is ordered by time, so its last entry is the final key. A sampler with fewer
            // than two distinct times adds no duration, and apply ignores it too.
            if (sampler.times.size() >= 2) {
                animation->duration = std::max(animation->duration, sampler.times.rbegin()->first);
            }
            animation->samplers.push_back(std::move(sampler));
        }
        for (const auto& c : source.channels) {
            Channel channel;
            channel.sampler = std::size_t(c.sampler);
            channel.node = c.node < 0 ? -1 : nodes.IndexOf(c.node);
            channel.kind = c.path;
            animation->channels.push_back(channel);
        }
        // Puts the channels of a node next to each other, which lets apply gather them and write
        // the transform once. The sort is stable, so of two channels with the same node and kind
        // the later one in the file is applied last and wins.
        std::stable_sort(animation->channels.begin(), animation->channels.end(),
                         [](const Channel& a, const Channel& b) {
                             return a.node != b.node ? a.node < b.node : a.kind < b.kind;
                         });
        set->animations.push_back(std::move(animation));
    }
}

// Used by the two clone methods, which pass either a model or an instance and null for the other;
// that choice decides which entities are driven.
AnimatorGltf::AnimatorGltf(Tarn::ModelAsset* model, Tarn::ModelAssetInstance* instance,
                           std::shared_ptr<const AnimationSet> set)
    : mModel(model), mInstance(instance), mSet(std::move(set)) {}

AnimatorGltf::~AnimatorGltf() = default;

Tarn::AnimatorImpl* AnimatorGltf::cloneForModel(Tarn::ModelAsset* model) {
    return new AnimatorGltf(model, nullptr, mSet);
}

Tarn::AnimatorImpl* AnimatorGltf::cloneForInstance(Tarn::ModelAssetInstance* instance) {
    // Yields null when memory runs out, unlike cloneForModel, whose plain new throws.
    return new (std::nothrow) AnimatorGltf(nullptr, instance, mSet);
}

const AnimatorGltf::Animation* AnimatorGltf::find(const std::string& name) const {
    const auto it = mSet->names.find(std::string(name.c_str())); // up to the first NUL
    return it == mSet->names.end() ? nullptr : mSet->animations[it->second].get();
}

// Applies the animations in index order at time zero. Where two of them drive the same node, the
// later one replaces the whole transform, because apply starts a node from its rest pose and not
// from its current state.
void AnimatorGltf::resetPose() {
    for (std::size_t i = 0; i < mSet->animations.size(); ++i) applyAnimation(i, 0.0f);
}

void AnimatorGltf::applyAnimation(const std::string& name, float time) {
    const auto it = mSet->names.find(std::string(name.c_str()));
    if (it != mSet->names.end()) applyAnimation(it->second, time);
}

// An index past the end is ignored. An instance animator drives its own entities; a model animator
// drives its non-null instances, and its own entity list only when it has none.
void AnimatorGltf::applyAnimation(std::size_t index, float time) {
    if (index >= mSet->animations.size()) return;
    const Animation& animation = *mSet->animations[index];
    if (mInstance) {
        apply(animation, time, mInstance->entities);
    } else if (mModel) {
        bool any = false;
        for (Tarn::ModelAssetInstance* instance : mModel->instances) {
            if (!instance) continue;
            any = true;
            apply(animation, time, instance->entities);
        }
        if (!any) apply(animation, time, mModel->entities);
    }
}

// Walks the sorted channels and collects one node's translation, rotation and scale in T, R and S.
// The transform is written when the next node begins, and once more after the loop for the last
// node; morph weights are set at once.
void AnimatorGltf::apply(const Animation& animation, float time,
                         const std::vector<utils::Entity>& entities) const {
    // A zero duration must not reach fmod, which would return NaN.
    if (!mSet->transforms || animation.duration <= 0.0f) return;
    filament::TransformManager& tm = *mSet->transforms;
    // With a duration of 2, time 5 samples at 1 and time 2 wraps to 0. A negative time stays
    // negative and is clamped to a sampler's first key below.
    const float t = std::fmod(time, animation.duration);
    std::int32_t current = -1;
    float T[3], R[4], S[3];
    auto startNode = [&](std::int32_t node) {
        const RestPose rest = std::size_t(node) < mSet->restPoses.size()
                                      ? mSet->restPoses[std::size_t(node)]
                                      : RestPose();
        std::memcpy(T, rest.translation, sizeof(T));
        std::memcpy(R, rest.rotation, sizeof(R));
        std::memcpy(S, rest.scale, sizeof(S));
    };
    auto writeNode = [&](std::int32_t node) {
        if (node < 0 || std::size_t(node) >= entities.size() ||
            entities[std::size_t(node)].isNull())
            return;
        const auto instance = tm.getInstance(entities[std::size_t(node)]);
        if (instance) tm.setTransform(instance, composeTransform(T, R, S));
    };
    for (const Channel& channel : animation.channels) {
        if (channel.node < 0 || channel.kind < 0 || channel.sampler >= animation.samplers.size())
            continue;
        const Sampler& sampler = animation.samplers[channel.sampler];
        if (sampler.times.size() < 2) continue;
        std::uint32_t prev, next;
        float u = 0.0f;
        float d = 0.0f;
        // Finds the first key at or after t. Past the last key or up to the first one, prev and
        // next are the same key with u and d at 0, which holds that key's value.
        const auto it = sampler.times.lower_bound(t);
        if (it == sampler.times.end()) {
            prev = next = sampler.times.rbegin()->second;
        } else if (it == sampler.times.begin()) {
            prev = next = it->second;
        } else {
            const auto before = std::prev(it);
            next = it->second;
            prev = before->second;
            // Keys at 1 and 3 with t = 1.5 give d = 2 and u = 0.25. d is kept because the cubic
            // formulas need the key distance in seconds.
            d = it->first - before->first;
            u = d > 0.0f ? (t - before->first) / d : 0.0f;
        }
        // A zero u makes the linear formulas below take the value of prev alone.
        if (sampler.interpolation == 1) u = 0.0f;
        const bool cubic = sampler.interpolation == 2;
        const std::vector<float>& v = sampler.values;

        // Even a weights channel opens its node here, so a node with nothing but weights has its
        // rest transform written.
        if (channel.node != current) {
            if (current != -1) writeNode(current);
            current = channel.node;
            startNode(current);
        }
        if (channel.kind == 0 || channel.kind == 2) {
            float* out = channel.kind == 0 ? T : S;
            const std::size_t stride = cubic ? 9 : 3;
            // Checks the larger key index before reading: key 4 with a linear stride of 3 needs 15
            // floats. A channel that fails leaves the rest value in place.
            if ((std::size_t(std::max(prev, next)) + 1) * stride > v.size()) continue;
            for (int i = 0; i < 3; ++i) {
                if (cubic) {
                    const Hermite h(u);
                    // Nine floats per key: in-tangent, value, out-tangent. For prev = 2 the value
                    // starts at 21 and the out-tangent at 24; for next = 3 the in-tangent starts
                    // at 27. Tangents are per second, so d scales them to the 0..1 range of u.
                    out[i] = h.h00 * v[prev * 9 + 3 + i] + h.h10 * d * v[prev * 9 + 6 + i] +
                             h.h01 * v[next * 9 + 3 + i] + h.h11 * d * v[next * 9 + i];
                } else {
                    out[i] = (1 - u) * v[prev * 3 + i] + u * v[next * 3 + i];
                }
            }
        } else if (channel.kind == 1) {
            const std::size_t stride = cubic ? 12 : 4;
            if ((std::size_t(std::max(prev, next)) + 1) * stride > v.size()) continue;
            if (cubic) {
                const Hermite h(u);
                float q[4];
                float length = 0.0f;
                for (int i = 0; i < 4; ++i) {
                    q[i] = h.h00 * v[prev * 12 + 4 + i] + h.h10 * d * v[prev * 12 + 8 + i] +
                           h.h01 * v[next * 12 + 4 + i] + h.h11 * d * v[next * 12 + i];
                    length += q[i] * q[i];
                }
                // Blending components does not preserve unit length, which composeTransform needs.
                // A zero sum cannot be normalized and becomes the identity rotation.
                length = std::sqrt(length);
                if (length > 0.0f) {
                    for (int i = 0; i < 4; ++i) R[i] = q[i] / length;
                } else {
                    R[0] = R[1] = R[2] = 0.0f;
                    R[3] = 1.0f;
                }
            } else {
                // The quatf constructor takes w first, while the file and R keep it last.
                const quatf a(v[prev * 4 + 3], v[prev * 4], v[prev * 4 + 1], v[prev * 4 + 2]);
                const quatf b(v[next * 4 + 3], v[next * 4], v[next * 4 + 1], v[next * 4 + 2]);
                const quatf q = slerp(a, b, u);
                R[0] = q.x;
                R[1] = q.y;
                R[2] = q.z;
                R[3] = q.w;
            }
        } else if (channel.kind == 3) {
            // Floats per key: 30 values over 5 keys give n = 6, which is 2 targets with cubic
            // interpolation. Within a key the in-tangents of the targets come first, then their
            // values, then their out-tangents.
            const std::size_t n = v.size() / sampler.times.size();
            const std::size_t targets = cubic ? n / 3 : n;
            if (n == 0 || (std::size_t(std::max(prev, next)) + 1) * n > v.size()) continue;
            float4 weights{0.0f};
            for (std::size_t c = 0; c < std::min<std::size_t>(targets, 4); ++c) {
                if (cubic) {
                    const std::size_t m = targets;
                    const Hermite h(u);
                    weights[c] = h.h00 * v[prev * n + m + c] + h.h10 * d * v[prev * n + 2 * m + c] +
                                 h.h01 * v[next * n + m + c] + h.h11 * d * v[next * n + c];
                } else {
                    weights[c] = (1 - u) * v[prev * n + c] + u * v[next * n + c];
                }
            }
            if (std::size_t(channel.node) < entities.size() && mSet->renderables) {
                const auto instance =
                        mSet->renderables->getInstance(entities[std::size_t(channel.node)]);
                if (instance) mSet->renderables->setMorphWeights(instance, weights);
            }
        }
    }
    if (current != -1) writeNode(current);
}

// An instance takes its skins from its source asset and does nothing without one. A model with
// skinning buffers updates its own entities and leaves its instances alone; otherwise its
// instances come first, as in applyAnimation.
void AnimatorGltf::updateBoneMatrices() {
    if (mInstance) {
        if (mInstance->source) updateBones(mInstance->entities, *mInstance->source);
        return;
    }
    if (!mModel) return;
    bool any = false;
    if (mModel->skinningBuffers.empty()) {
        for (Tarn::ModelAssetInstance* instance : mModel->instances) {
            if (!instance) continue;
            any = true;
            updateBones(instance->entities, *mModel);
        }
    }
    if (!any) updateBones(mModel->entities, *mModel);
}

void AnimatorGltf::updateBones(const std::vector<utils::Entity>& entities,
                               const Tarn::ModelAsset& skinsOf) {
    if (!mSet->transforms || !mSet->renderables) return;
    filament::TransformManager& tm = *mSet->transforms;
    filament::RenderableManager& rm = *mSet->renderables;
    auto entityAt = [&](std::int64_t position) {
        return position >= 0 && std::size_t(position) < entities.size()
                       ? entities[std::size_t(position)]
                       : utils::Entity();
    };
    // The skins may belong to another asset than the one the set was built from, so the shorter
    // list sets the limit.
    const std::size_t skinCount = std::min(skinsOf.skins.size(), mSet->skins.size());
    for (std::size_t s = 0; s < skinCount; ++s) {
        const Tarn::ModelAsset::Skin& skin = skinsOf.skins[s];
        const AnimationSet::SkinPositions& positions = mSet->skins[s];
        mBones.resize(positions.joints.size());
        bool computed = false;
        for (std::int64_t target : positions.targets) {
            const utils::Entity targetEntity = entityAt(target);
            const auto renderable = rm.getInstance(targetEntity);
            if (!renderable) continue;
            // The matrices are worked out at the first target that has a renderable and reused for
            // the skin's other targets; a skin with none costs no matrix work.
            if (!computed) {
                const auto targetTransform = tm.getInstance(targetEntity);
                const mat4f inverseTarget =
                        targetTransform ? inverse(tm.getWorldTransform(targetTransform)) : mat4f();
                for (std::size_t j = 0; j < positions.joints.size(); ++j) {
                    const auto jointTransform = tm.getInstance(entityAt(positions.joints[j]));
                    const mat4f world =
                            jointTransform ? tm.getWorldTransform(jointTransform) : mat4f();
                    const mat4f bind = j < skin.inverseBindMatrices.size()
                                               ? skin.inverseBindMatrices[j]
                                               : mat4f();
                    // Read from right to left: mesh space to joint space at bind time, then to
                    // world, then into the target's local space, since the renderable's own
                    // transform is applied again when it is drawn. A missing transform or bind
                    // matrix counts as identity.
                    mBones[j] = inverseTarget * world * bind;
                }
                computed = true;
            }
            if (!mBones.empty()) rm.setBones(renderable, mBones.data(), mBones.size(), 0);
        }
    }
}

// An unknown name gives 0, the same as an animation without a usable sampler.
float AnimatorGltf::getAnimationDuration(const std::string& name) const {
    const Animation* animation = find(name);
    return animation ? animation->duration : 0.0f;
}

std::size_t AnimatorGltf::getAnimationCount() const { return mSet->animations.size(); }

// Names come in index order, so names[i] belongs to applyAnimation(i, time), and a shared name
// appears more than once.
void AnimatorGltf::getAnimationNames(std::vector<std::string>& names) const {
    names.resize(mSet->animations.size());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = mSet->animations[i]->name;
}

bool AnimatorGltf::hasAnimation(const std::string& name) const { return find(name) != nullptr; }

} // namespace gltfio
