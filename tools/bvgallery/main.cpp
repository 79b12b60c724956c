// bvgallery: the framework with a demonstration instrument instead of an application, for
// looking at the status line, aligned text and the controls without an instrument.
//
//   bvgallery [--snapshot out.png] [--size WIDTHxHEIGHT]
//
// With --snapshot it draws a few frames, saves the surface as a PNG file and exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/BV_core.h"
#include "tools/bvgallery/gallery.h"
#include "window/window.h"

namespace {

struct OPTIONS {
    const char *snapshot = nullptr;
    int width = 1000;
    int height = 820;
};

bool parse_options(int argc, char **argv, OPTIONS &options)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--snapshot") == 0 && index + 1 < argc) {
            options.snapshot = argv[++index];
        } else if (std::strcmp(argv[index], "--size") == 0 && index + 1 < argc) {
            if (std::sscanf(argv[++index], "%dx%d", &options.width, &options.height) != 2 || options.width < 200 ||
                options.height < 150 || options.width > 8000 || options.height > 8000) {
                std::fprintf(stderr, "bvgallery: --size wants WIDTHxHEIGHT (200x150 to 8000x8000)\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "usage: bvgallery [--snapshot out.png] [--size WIDTHxHEIGHT]\n");
            return false;
        }
    }
    return true;
}

// A few processing cycles and frames, so that every section has laid out and drawn.
bool snapshot(BV::CORE &core, const char *path)
{
    for (int round = 0; round < 3; ++round) {
        core.poll();
        core.redraw_all();
        core.paint();
    }
    if (core.main_pane() == nullptr || !save_png(core.main_pane()->window, path)) {
        std::fprintf(stderr, "bvgallery: could not save %s\n", path);
        return false;
    }
    std::printf("bvgallery: saved %s\n", path);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    OPTIONS options;
    if (!parse_options(argc, argv, options))
        return 2;
    BV::CORE core;
    core.set_min_window_size(400, 300);
    // The gallery keeps its own settings file, apart from the terminal program's.
    if (!core.startup(nullptr, 52, "Quendris", "BVGallery", "1.41", BV::CORE::FLAG_BANNER | BV::CORE::FLAG_LOG_LEVEL_3))
        return 1;
    OSW::set_placement("", options.width, options.height, -100000, -100000);
    core.resize();
    auto *gallery = new GALLERY;
    if (!core.attach(gallery)) {
        delete gallery;
        return 1;
    }
    core.show_status("Gallery: %d sections; press the keys shown, Esc to close", gallery->section_count());

    bool saved = true;
    if (options.snapshot != nullptr) {
        saved = snapshot(core, options.snapshot);
        core.request_close(false);
    }
    while (core.poll())
        usleep(10'000);
    return saved ? 0 : 1;
}
