/*
 * Turns the text of a project file into the editor's current project and tells the user when that
 * fails or leaves items undrawn. OpenProject drives the usual path: load reads and checksums the
 * bytes, ParseText builds the JSON tree, and InflateProject reads that tree into a new Project.
 * The loader keeps the tree, path, checksum and failure text between these calls, so a parse has
 * to come before the inflation. Once the read has held, the old project is disposed, and
 * normalisation, expansions, title and saved mark follow on the new one.
 */
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/BackgroundRelease.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/TemplateRunnable.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/Widgets/Notifications.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"
#include "Tarn/Studio/IntegrationUI/Document/UnknownItem.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

struct HintKeyword {
    const char* word;
    int hint;
};
// The order decides which word wins when a name holds several. Words must be lower case, as they
// are compared with lower-cased names, and hints must stay below 8, since NormalizeLoadedProject
// uses them as indexes into an array of eight.
constexpr HintKeyword kHintKeywords[] = {
        {"ground", 1}, {"block", 2}, {"sector", 3}, {"object", 4}, {"facility", 5}, {"poi", 6},
};

// A mask, not a bit number: it is tested with & and set with |=, so the other usage bits of a
// layer are left alone.
constexpr std::uint32_t kMapObjectUsage = 2;

/// Parsed files from this size on are freed on the background worker.
constexpr std::size_t kBackgroundReleaseBytes = std::size_t{4} << 20;

// The step is the method name put into the second line. The reason is left out when empty, and the
// path is blank for text parsed from memory.
void LogInvalidFormat(const char* step, const fs::path& path, const std::string& reason) {
    Logger& logger = Logger::Instance();
    logger.Log(LogLevel::Fatal, "Loader::Deserialize() -> invalid format");
    if (reason.empty()) {
        logger.Log(LogLevel::Fatal, "Loader::{}() -> invalid format : {}", step, path.string());
    } else {
        logger.Log(LogLevel::Fatal, "Loader::{}() -> invalid format : {} ({})", step, path.string(),
                   reason);
    }
}

/// Why the text is no project file, in words; the parser's own message quotes the bytes it read,
/// which may be anything (binary data, control characters), so it is not passed on.
std::string DescribeParseError(const nlohmann::json::exception& error) {
    // The text is searched just to sort the error into one of three reasons; anything that is
    // neither a cut-off file nor bad UTF-8 counts as not being JSON.
    const std::string what = error.what();
    std::string reason;
    if (what.find("unexpected end of input") != std::string::npos) {
        reason = "the file ends too early; it may have been cut off";
    } else if (what.find("UTF-8") != std::string::npos) {
        reason = "the file is not UTF-8 text";
    } else {
        reason = "the file is not a project file (its text is not JSON)";
    }
    // Of the library's exceptions, parse_error is the one that carries a byte position, so other
    // kinds get no suffix.
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
        reason += " (at byte " + std::to_string(parse->byte) + ")";
    }
    return reason;
}

} // namespace

Loader::Loader(int version, int format)
    : mValue(std::make_unique<nlohmann::json>()), mVersion(version), mFormat(format) {}

Loader::~Loader() {
    // The parsed text of a large file takes long to free (about 1.4 s at a million items), and
    // the project read from it holds nothing of it: it is freed beside the editor going on.
    if (mParsedBytes >= kBackgroundReleaseBytes) {
        // The limit is 4 << 20 = 4,194,304 bytes of source text, not the size of the tree. Below
        // it, mValue is freed on this thread with the other members.
        BackgroundRelease::Instance().post(std::move(mValue));
    }
}

bool Loader::load(const fs::path& path) {
    mPath = path;
    std::string text;
    mFailure.clear();
    mHasChecksum = false;
    if (!ReadWholeFile(path, text)) {
        Logger::Instance().Log(LogLevel::Fatal, "Loader::load() -> file does not exists : {}",
                               path.string());
        mFailure = "the file does not exist or cannot be read";
        return false;
    }
    // Taken from the very bytes that are parsed next, so the checksum belongs to the content that
    // was read even if the file on disk changes afterwards.
    mChecksum = computeCrc32(0, text.data(), text.size());
    mHasChecksum = true;
    if (!ParseText(text)) {
        return false;
    }
    return true;
}

// Clearing the path is what marks the text as having no file: InflateProject then uses the
// executable's folder, a checksum of 0 and the title "New Project", and adds nothing to the recent
// list.
bool Loader::Parse(std::string_view text) {
    mPath.clear();
    mHasChecksum = false;
    return ParseText(text);
}

bool Loader::ParseText(std::string_view text) {
    // The parser ends its input at a NUL byte, which JSON text never holds: what followed it
    // would go unread (and the file be taken for what came before).
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        *mValue = nlohmann::json();
        // Positions are counted from 1, as the parser counts them, so a NUL as the very first
        // character is reported at byte 1.
        mFailure = "the file is not a project file (its text is not JSON) (at byte " +
                   std::to_string(nul + 1) + ")";
        LogInvalidFormat("load", mPath, mFailure);
        return false;
    }
    try {
        // Strict: one value and nothing after it but white space; invalid UTF-8 is refused.
        *mValue = nlohmann::json::parse(text.begin(), text.end());
        mParsedBytes = text.size();
        // Needs both the text and the tree, since the tree alone has lost the order. It stands
        // inside the try, so a JSON exception from it also counts as a failed parse.
        mKeptOrder = KeptPropertiesOrder::Collect(text, *mValue);
    } catch (const nlohmann::json::exception& error) {
        *mValue = nlohmann::json();
        // The tree has just been reset to null, which is not an object, so an InflateProject call
        // after a failed parse is refused.
        mFailure = DescribeParseError(error);
        LogInvalidFormat("load", mPath, mFailure);
        return false;
    }
    return true;
}

Project* Loader::InflateProject() {
    DocumentContext& documents = DocumentContext::Instance();
    // May be null when no reader fits the version and format; that is tested together with the
    // read further down.
    DeserializerBase* reader = LookupProjectDeserializer(mVersion, mFormat);

    // The folder the file's relative asset paths are read against.
    std::error_code ec;
    const fs::path previousFolder = fs::current_path(ec);
    fs::path folder;
    if (!mPath.empty()) {
        // A relative path is resolved against the working directory still in force, so this has to
        // run before current_path changes it.
        folder = fs::absolute(mPath, ec).parent_path();
    } else {
        folder = GetExecutablePath();
    }
    if (!folder.empty()) {
        fs::current_path(folder, ec);
        if (ec) {
            Logger::Instance().Log(
                    LogLevel::Fatal,
                    "Loader::InflateProject() -> current_path(const path&) : {} ({})",
                    folder.string(), ec.message());
            return nullptr;
        }
    }

    // The new project is read beside the open one; the open one goes only when the read holds.
    auto* project = new Project();
    project->SetId(0);
    project->context = documents.GetEngineContext();
    project->scene = documents.GetMainScene();
    project->plan = documents.GetPlanView();
    mProvider.Reset(project, ResolveMode::Load);
    project->path = mPath;
    // Text from memory gets 0 and a loaded file the value computed by load; the file is read again
    // just when there is a path without a stored checksum.
    project->checksum = mPath.empty() ? 0u : mHasChecksum ? mChecksum : ComputeFileChecksum(mPath);
    project->pending = ~0u;

    // Kept because the global locale configuration has to be put back when the read fails.
    const LocaleConfig previousLocale = LocaleConfig::Current();
    // Named so that it lives until the function returns and so covers the deserialize call; an
    // unnamed temporary would be gone before it.
    const KeptPropertiesOrder::Scope keptOrder(mKeptOrder.get());
    // The tests stop at the first failure, so the reader never gets a value that is not an object.
    // Errors the provider has collected count as a failure even when the reader itself answers
    // true.
    bool ok = reader != nullptr && mValue->is_object() &&
              reader->deserialize(project, mValue.get(), &mProvider, nullptr) &&
              !mProvider.Failed();
    if (!ok) {
        LogInvalidFormat("InflateProject", mPath,
                         mProvider.Failed() ? mProvider.Error() : std::string());
        mFailure = "the file is JSON text but not a project this editor can read";
        LocaleConfig::Current() = previousLocale;
        // The provider lets go of the project before it is destroyed, so the loader keeps no
        // pointer to a deleted object.
        mProvider.Reset(nullptr, ResolveMode::Load);
        Project::Discard(project);
        if (!previousFolder.empty()) {
            fs::current_path(previousFolder, ec);
        }
        return nullptr;
    }

    // From here on there is no way back to the old project; everything that can refuse the file
    // has to stand above this line.
    if (Project* previous = documents.GetCurrentProject()) {
        Project::Dispose(previous);
    }
    documents.SetCurrentProject(project);
    if (!mPath.empty()) {
        Logger::Instance().Log(LogLevel::Info, "Loader::InflateProject() -> {}", mPath.string());
    }

    mProvider.AttachToParent(project, *mValue);
    NormalizeLoadedProject(*this, project);
    // A project without an identity gets a fresh one; an existing UUID is kept.
    if (project->GetUUID().isNil()) {
        project->SetUUID(UUIDGenerator::Instance().Generate());
    }
    // A dictionary that cannot be rebuilt costs a warning, not the load: the project is already
    // current at this point.
    try {
        project->assetDictionary.Rebuild(project);
    } catch (const std::exception& error) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Loader::InflateProject() -> asset dictionary : {}", error.what());
    }
    // Enabled expansions see the project after normalisation, with its "Map Object" layers, hints
    // and UUID in place.
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion->isEnabled()) {
            expansion->onProjectInflated(project);
        }
    }
    GlobalContext& global = GlobalContext::Instance();
    global.SetTitleProject(mPath.empty() ? std::string(Localize("New Project"))
                                         : mPath.filename().string());
    if (Context* context = project->context) {
        // Put off to the layout queue. The callback captures nothing and looks up the current
        // project when it runs, so it cannot hold a pointer to one that has been replaced
        // meanwhile.
        context->getLayoutQueue().post(
                RunnableQueue::Runnable::create([] { LoadProjectCallback(); }, true));
    } else {
        LoadProjectCallback();
    }
    if (!mPath.empty()) {
        if (Preference* preference = global.GetPreference()) {
            preference->AddRecentProject(mPath.string());
        }
    }
    if (mPath.empty()) {
        MarkProjectSaved(project);
    } else {
        // Hands over the checksum stored with the project above; a project without a file has none
        // to pass.
        MarkProjectSaved(project, project->checksum);
    }
    return project;
}

// Expects a name already in lower case: "Ground" would not match "ground". It looks at the name
// alone, whereas NormalizeLoadedProject also skips hints another layer has taken and uses 0 where
// this gives -1.
int HintFromLayerName(std::string_view lowerCaseName) {
    for (const HintKeyword& keyword : kHintKeywords) {
        if (lowerCaseName.find(keyword.word) != std::string_view::npos) {
            return keyword.hint;
        }
    }
    return -1;
}

// Works in two passes over the stages, adding layers first and filling in hints second, so that a
// layer added by the first pass is also seen by the second. Null stages and layers are skipped,
// and a null project is left alone.
void NormalizeLoadedProject(Loader& loader, Project* project) {
    (void)loader;
    if (project == nullptr) {
        return;
    }
    for (Stage* stage : project->stages) {
        if (stage == nullptr) {
            continue;
        }
        bool found = false;
        std::size_t insertAt = stage->layers.size();
        bool anyObjectLayer = false;
        for (std::size_t i = 0; i < stage->layers.size(); ++i) {
            const Layer* layer = stage->layers[i];
            if (layer == nullptr || layer->layerType != kLayerObject) {
                continue;
            }
            if ((layer->usage & kMapObjectUsage) != 0) {
                found = true;
                break;
            }
            anyObjectLayer = true;
            // Moves behind each Object layer met: with Object layers at 0 and 2 among five, the
            // new layer goes in at 3. Without one, the position stays at the end of the list.
            insertAt = i + 1;
        }
        if (found) {
            continue;
        }
        if (!anyObjectLayer) {
            insertAt = stage->layers.size();
        }
        auto* layer = Project::CreateItem<Layer>(project, "Map Object");
        if (layer == nullptr) {
            continue;
        }
        layer->state |= Statable::kImmutable;
        Layer::ApplyLayerType(layer, kLayerObject);
        layer->usage |= kMapObjectUsage;
        layer->color = {0.75f, 0.5f, 0.25f};
        // The command is applied directly to reuse its insertion logic; it is a temporary and is
        // not handed to the CommandManager here.
        CommandLayerAddOrRemove<0>(project, stage, layer, insertAt).redo();
    }
    for (Stage* stage : project->stages) {
        if (stage == nullptr) {
            continue;
        }
        // The layer that takes each hint in this stage, starting empty for every stage. Slots 0
        // and 7 stay null, as the keywords give 1 to 6.
        Layer* byHint[8] = {};
        for (Layer* layer : stage->layers) {
            if (layer == nullptr || layer->hint != -1) {
                continue;
            }
            // Marks the hint as settled before the keyword search, so layers of other types and
            // names without a free keyword end with 0 instead of -1.
            layer->hint = 0;
            if (layer->layerType != kLayerShape && layer->layerType != kLayerSymbol) {
                continue;
            }
            std::string name = layer->displayName();
            // The unsigned char parameter matters: std::tolower is undefined for negative values,
            // which bytes of non-ASCII UTF-8 text would give where char is signed.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // The first layer to match keeps a hint, and later ones go on to their next keyword.
            // With "Block A" followed by "Object Block", the first takes 2; the second finds 2
            // taken and gets 4 through "object", or stays at 0 if 4 is taken too.
            for (const HintKeyword& keyword : kHintKeywords) {
                if (name.find(keyword.word) != std::string::npos &&
                    byHint[keyword.hint] == nullptr) {
                    byHint[keyword.hint] = layer;
                    break;
                }
            }
        }
        for (int hint = 0; hint < 8; ++hint) {
            if (byHint[hint] != nullptr) {
                byHint[hint]->hint = hint;
            }
        }
    }
    // Undo steps from before the load must not be run against the new project.
    CommandManager::Get().Reset();
}

namespace {

/// The author learns which kinds of items the project holds that this editor does not know:
/// they stay in their layers as they are (saved back unchanged) and are not drawn.
void TellUnknownItems(Project& project, const fs::path& path) {
    std::vector<std::string> kinds;
    std::size_t count = 0;
    for (Stage* stage : project.stages) {
        if (stage == nullptr) continue;
        for (Layer* layer : stage->layers) {
            if (layer == nullptr) continue;
            for (Item* item : layer->items) {
                // The exact type is compared, which makes the static_cast below valid.
                if (item == nullptr || item->typeInfo() != typeid(UnknownItem)) continue;
                ++count;
                const std::string& kind = static_cast<UnknownItem*>(item)->kind;
                // A linear search keeps the kinds in the order they are first met, each named once
                // however many items share it.
                if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
                    kinds.push_back(kind);
                }
            }
        }
    }
    if (count == 0) return;
    std::string named;
    for (const std::string& kind : kinds) named += (named.empty() ? "" : ", ") + kind;
    const std::string text = path.filename().string() + ": " + std::to_string(count) +
                             " items of kinds this editor does not know (" + named +
                             ") are kept as they are; they are not drawn";
    Logger::Instance().Log(LogLevel::Warning, "OpenProject() -> {}", text);
    PushNotification(kNotifyWarning, Localize("Open Project"), text + ".");
}

} // namespace

// The loader lives for this one call, while the project it returns stays with the DocumentContext.
// The path is built from UTF-8 bytes, so names outside ASCII do not depend on the platform's
// narrow encoding.
bool OpenProject(const std::string& utf8Path) {
    Loader loader(kFileFormatVersion, kProjectFileFormat);
    const fs::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
    if (loader.load(path)) {
        if (Project* project = loader.InflateProject()) {
            // The count from the parse decides whether the walk over all layers and items is made
            // at all.
            if (loader.UnknownItemCount() > 0) TellUnknownItems(*project, path);
            return true;
        }
    }
    // The log has the details; the author is told in words that nothing was opened, and why.
    PushNotification(kNotifyError, Localize("Cannot Open Project"),
                     path.filename().string() + ": " + Localize(loader.Failure().c_str()));
    return false;
}

// Safe to run late or without a project: it does nothing when none is current, or when the stage
// list is empty or starts with null.
void LoadProjectCallback() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || project->stages.empty() || project->stages.front() == nullptr) {
        return;
    }
    GlobalContext::Instance().PostRequest(GlobalRequest::Focus, project->stages.front(), 1);
}

Stage* Loader::Deserialize(std::string_view presetName, Project* project) {
    return AddPresetStage(presetName, project);
}

} // namespace Tarn::Studio::IntegrationUI
