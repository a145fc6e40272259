// Replies of the content server: the project lists of the download and upload popups.

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"

using namespace Tarn::Studio::IntegrationUI;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    const std::string body(reinterpret_cast<const char*>(data), size);
    CloudProjectList download;
    ReadDownloadProjectList(body, "project-1", download);
    CloudProjectList upload;
    std::string name;
    ReadUploadProjectList(body, "project-1", "Untitled", upload, name);
    return 0;
}
