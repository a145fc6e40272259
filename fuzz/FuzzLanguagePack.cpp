// Language packs (".lang" text files of key, TAB and text per line) as start-up reads them, then
// looked up as Localize does.

#include "FuzzSupport.h"

#include "Tarn/Studio/Command/LanguagePack.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    const std::string path = TarnFuzz::WriteInput(data, size, "input.lang");
    Tarn::Studio::LanguagePack pack;
    pack.Load(path, '\t');
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view first = text.substr(0, text.find_first_of("\t\n"));
    pack.Find(first);
    pack.Get(first);
    pack.Get("Open Project");
    return 0;
}
