#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace NFD {
namespace {

// The real GTK chooser opens and a key press (Escape) closes it: the callback gets Cancel with
// one null entry.
TEST(FileChooserGtk, EscapeCancelsTheSaveDialog) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    FileBrowser::SetBackend(nullptr);
    std::thread presser([] {
        // Waits for the dialog, then presses Escape until it is gone: a key sent while another
        // test's window holds the focus is lost, and the dialog would wait for ever.
        std::system("xdotool search --sync --name 'Tessary chooser test' >/dev/null 2>&1; "
                    "for i in $(seq 40); do "
                    "  xdotool search --name 'Tessary chooser test' >/dev/null 2>&1 || break; "
                    "  xdotool search --name 'Tessary chooser test' windowfocus --sync %1 "
                    "    sleep 0.3 key Escape >/dev/null 2>&1; sleep 0.5; "
                    "done");
    });
    int calls = 0;
    FileBrowser::Result result = FileBrowser::Okay;
    std::size_t entries = 0;
    const char* first = "unset";
    FileBrowser::Get().request(
            FileBrowser::SaveFile,
            [&](FileBrowser::Result r, const std::vector<const char*>& paths) {
                ++calls;
                result = r;
                entries = paths.size();
                first = paths.empty() ? "none" : paths[0];
            },
            "Tessary chooser test", "geojson");
    EXPECT_TRUE(FileBrowser::Get().Run());
    presser.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, FileBrowser::Cancel);
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(first, nullptr);
}

} // namespace
} // namespace NFD
