// The editor program.
#include "Tarn/Studio/IntegrationUI/Shell/StartUp.h"

int main(int, char**) {
    return Tarn::Studio::IntegrationUI::RunEditor();
}
