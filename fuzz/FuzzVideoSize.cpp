// MP4 headers: the pixel size of a video asset.

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/AR/VideoSizeProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Studio::IntegrationUI::VideoSize videoSize;
    Tarn::Studio::IntegrationUI::ProbeVideoSize(TarnFuzz::WriteInput(data, size, "input.mp4"),
                                                videoSize);
    return 0;
}
