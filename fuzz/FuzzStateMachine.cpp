// State-machine project files (versions 3 and 4).

#include "FuzzSupport.h"

#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"

#include <nlohmann/json.hpp>

// Turns the input into JSON, loads a state-machine project from it and frees that; with exceptions
// off, malformed text gives a discarded value that ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    const nlohmann::json source = nlohmann::json::parse(data, data + size, nullptr, false);
    if (source.is_discarded()) return 0;
    Tarn::VisualFSM::FSMProject* project = nullptr;
    Tarn::VisualFSM::LoadFSMProject(project, source);
    delete project;
    return 0;
}
