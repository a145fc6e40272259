#pragma once

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {
class Provider;
}

namespace Tarn::Studio::IntegrationUI::Testing {

struct ProjectDeleter {
    void operator()(Project* project) const { Project::Dispose(project); }
};
using ProjectPtr = std::unique_ptr<Project, ProjectDeleter>;

/// The project as the project writer writes it (the test fails when the writer does).
nlohmann::ordered_json WriteProjectValue(Project& project);
/// The project's text as a save writes it: streamed, its stages, layers and items written one
/// at a time (the test fails when the writer does).
std::string WriteProjectStreamed(Project& project);
/// A file text read into a new project (id 0, the tests' engine context) as the loader reads
/// it, through the provider in mode Load; null when the read fails.
ProjectPtr ReadProjectText(const std::string& text, Provider& provider);

/// The first line where two texts differ, with its number and both lines ("" when equal).
std::string FirstDifference(const std::string& a, const std::string& b);

/// The lines logged since the last call (the tests' logger keeps every line).
std::vector<std::string> TakeLogLines();
/// Whether one of the lines contains the text.
bool AnyLineContains(const std::vector<std::string>& lines, const std::string& text);

/// An item kind of a feature pack (item type 200, read by its registered "type"): "mark" after
/// the item keys.
class MarkItem : public ItemNodable {
public:
    MarkItem() { itemType = 200; }
    TARN_DOCUMENT_TYPE(MarkItem)
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { CreateNode(); }
    std::string mark;
};

/// Registers the test kinds, MarkItem, and the writers and readers of NoteAppendix ("text"
/// after the appendix keys) and MarkItem, the way a feature pack adds its kinds. In GeoJSON a
/// mark is no feature, and the writer of a mark "fault" fails.
void RegisterTestSerializers();

} // namespace Tarn::Studio::IntegrationUI::Testing
