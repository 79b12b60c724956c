/*
 * Sets each shared font's face, bold style and size, releases them all, and returns the one
 * function-local instance made on the first call. size_all runs with the toolkit up, and
 * release_all runs before the toolkit goes.
 */
#include "app/shared_fonts.h"

void SHARED_FONTS::size_all()
{
    label.set("Arial", BV::FONT::BOLD, 12);
    hint.set("Arial", BV::FONT::BOLD, 12);
    button.set("Arial", BV::FONT::BOLD, 10);
    small.set("Arial", BV::FONT::BOLD, 9);
    tiny.set("Arial", BV::FONT::BOLD, 7);
    minute.set("Arial", BV::FONT::BOLD, 4);
    large.set("Arial", BV::FONT::BOLD, 16);
    console.set("Courier New", BV::FONT::BOLD, 11);
}

void SHARED_FONTS::release_all()
{
    for (BV::FONT *font : {&label, &hint, &button, &console, &small, &tiny, &minute, &large})
        font->release_all();
}

SHARED_FONTS &shared_fonts()
{
    static SHARED_FONTS fonts;
    return fonts;
}
