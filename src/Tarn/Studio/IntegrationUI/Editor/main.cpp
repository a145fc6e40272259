// The editor program.
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"

int main(int, char**) { return Tarn::Studio::IntegrationUI::RunEditor(); }
