// The editor program.
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Skips the program name; with argc 0 the range is empty instead of starting past its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return Tarn::Studio::IntegrationUI::RunEditor(arguments);
}
