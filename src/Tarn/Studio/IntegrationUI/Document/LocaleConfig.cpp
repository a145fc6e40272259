/*
 * Holds the one shared configuration, built on the first Current call.
 */
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

namespace Tarn::Studio::IntegrationUI {

LocaleConfig& LocaleConfig::Current() {
    static LocaleConfig config;
    return config;
}

} // namespace Tarn::Studio::IntegrationUI
