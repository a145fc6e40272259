/*
 * Turns each load call into one import request, from memory or from a path, and runs it into a
 * resource. The blocking loads import and convert before they return, while loadAsync gives the
 * same path request to a new resource and tracks it. Resources are given a plain pointer to the
 * shared record this loader owns, so they must not use it after the loader is gone.
 */
#include "Tarn/Resource/LoaderAssimp.h"

#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"
#include "Tarn/Resource/ResourceAssimp.h"

#include <utils/Path.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace Tarn {

namespace {

// The presence of the key is what counts; its value is never read.
bool hasOption(const ResourceOptions* options, std::uint32_t key) {
    return options && options->find(key) != options->end();
}

// Option keys add flags to what the extension asked for; none clears one.
void applyOptions(AssimpLoadRequest& request, const ResourceOptions* options) {
    if (hasOption(options, UNLIT_ASSIMP)) request.forceUnlit = true;
    if (hasOption(options, RECENTRE_ASSIMP)) request.recentre = true;
    if (hasOption(options, KEEP_AT_ORIGIN_ASSIMP)) request.keepAtOrigin = true;
}

// Runs a request in a new resource: the resource, or null (and nothing left) on failure. The
// model is imported in a child process, which hands its scene over.
Resource* runRequest(LoaderAssimpShared* shared, const AssimpLoadRequest& request) {
    AssimpImportCheck::Outcome outcome = AssimpImportCheck::import(request);
    // The resource is created only after a successful import, so a refused model has nothing to
    // clean up here.
    if (outcome.verdict != AssimpImportCheck::Verdict::Imports) return nullptr;
    auto* resource = new ResourceAssimp(shared);
    if (!resource->convert(request, std::move(outcome.imported))) {
        delete resource;
        return nullptr;
    }
    return resource;
}

AssimpLoadRequest pathRequest(const utils::Path& path, const ResourceOptions* options) {
    AssimpLoadRequest request;
    request.path = path.getPath();
    request.formatHint = path.getExtension();
    // Lower-casing lets "OBJ" match "obj" below. The parameter is an unsigned char because
    // std::tolower is undefined for negative values other than EOF.
    std::transform(request.formatHint.begin(), request.formatHint.end(), request.formatHint.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (request.formatHint == "obj") {
        request.recentre = true;
    } else if (request.formatHint == "dxf") {
        request.recentre = true;
        request.keepAtOrigin = true;
    }
    applyOptions(request, options);
    return request;
}

} // namespace

LoaderAssimp::LoaderAssimp(Context& context)
    : mShared(std::make_unique<LoaderAssimpShared>(LoaderAssimpShared{this, &context})) {}

LoaderAssimp::~LoaderAssimp() = default;

Resource* LoaderAssimp::load(const void* data, std::size_t size, const ResourceOptions* options) {
    if (!data || size == 0) return nullptr;
    AssimpLoadRequest request;
    request.data = data;
    request.size = size;
    // Bytes in memory have no extension to go by, so this option supplies the hint and the same
    // recentring that an "obj" path gets. Without it the format hint stays empty.
    if (hasOption(options, OBJ_DATA_ASSIMP)) {
        request.formatHint = "obj";
        request.recentre = true;
    }
    applyOptions(request, options);
    return runRequest(mShared.get(), request);
}

Resource* LoaderAssimp::load(const utils::Path& path, const ResourceOptions* options) {
    return runRequest(mShared.get(), pathRequest(path, options));
}

Resource* LoaderAssimp::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    auto* resource = new ResourceAssimp(mShared.get());
    // The request is built with the same defaults and options as the blocking load. The outcome of
    // the import is not checked here, so a returned resource does not mean the model could be
    // read.
    resource->startImport(pathRequest(path, options));
    track(resource);
    return resource;
}

} // namespace Tarn
