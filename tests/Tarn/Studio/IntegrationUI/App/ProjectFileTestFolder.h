#pragma once

#include "Studio/IntegrationUI/ProjectFile/FreshFolder.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * A fresh folder for one test, with the working directory, the process locale data and the
 * shell's settings restored afterwards. The preference lives in the folder, so the recent list
 * starts empty.
 */
class TestFolder : public FreshFolder {
public:
    TestFolder();
    ~TestFolder();
};

} // namespace Tarn::Studio::IntegrationUI::Testing
