// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/StoredPicture.h"

namespace platform {

namespace {

// 16 colours and a transparency mask, like the classic icon it stands for. data/icons/konnarit.png
// is the same picture for the desktop entry; a test keeps the two equal.
const char* const globe[] = {"32 32 16 1",
                             ". c None",
                             "a c #0B214E",
                             "b c #66C2FF",
                             "c c #49B532",
                             "d c #206BCB",
                             "e c #378167",
                             "f c #4297FA",
                             "g c #2F6F23",
                             "h c #3878B2",
                             "i c #16427C",
                             "j c #55AE51",
                             "k c #3C922E",
                             "l c #1F5245",
                             "m c #1A57A3",
                             "n c #2D7FE6",
                             "o c #6BC7E2",
                             "................................",
                             "..............aaaa..............",
                             "..........aaaaaaaaaaaa..........",
                             "........aaaallehhmiaaaaa........",
                             ".......aaaeccccffnddklaaa.......",
                             "......aaiooccjnffnheccklaa......",
                             ".....aahbbbbfffffncccckklaa.....",
                             "....aahbbbbbfffffecccckkklaa....",
                             "...aaibbbbbfffnfjccccckkkkaaa...",
                             "...aafbbbbfffnnfjccceemmmegaa...",
                             "..aambbbffffnnnnhccchdmmmmiaaa..",
                             "..aanffffffnnnnnnhhhdmmmmmiiaa..",
                             "..aiffffffnnnndnnddddmmmmmiiaa..",
                             "..amnffnnnnnnddnndddmmmmmiiiaa..",
                             ".aamnnnnnnnndddhhddmmmmmmiiiiaa.",
                             ".aamnnnnnndddecjjeekkkeiiiiiiaa.",
                             ".aamnnndddddhccjjkkkkkggiiiiiaa.",
                             ".aaeddddddddeckjjkkkkgggliiiiaa.",
                             "..aledddddddekkjjkkkggggliiiaa..",
                             "..aljhddddddmkkkkkkgggggliiiaa..",
                             "..aakehhhhhdmmeekkggggggeiiiaa..",
                             "..aalkmmmhhhhhhheeeeggggiiiaaa..",
                             "...aakmmmmmmmmmmeggggggliiiaa...",
                             "...aaammmmmmmmmmmlggggggliaaa...",
                             "....aaimmmmmiiiiiiilgggglaaa....",
                             ".....aaiiiiiiiiiiiigggggaaa.....",
                             "......aaaiiiiiiiiiilgggaaa......",
                             ".......aaaaiiiiiiiiillaaa.......",
                             "........aaaaaaiiiiaaaaaa........",
                             "..........aaaaaaaaaaaa..........",
                             "..............aaaa..............",
                             "................................"};

} // namespace

// Parses the table above afresh on each call, so every caller gets an image of its own and
// changing one never touches the table or another caller's picture. TTrayIcon takes one in its
// constructor and shows it until the first setIcon. The header string rules how the rest is read:
// 32 wide, 32 high, 16 colours, one character a pixel, so 16 colour lines and then 32 rows of 32
// characters must follow, 49 strings in all. A colour or row added or dropped needs the header
// changed with it.
QImage storedTrayPicture() {
    // The table has few enough colours for Qt to load it as palette indexes; the conversion gives
    // each pixel its own colour and alpha. A "." pixel becomes 0x00000000, fully transparent,
    // while an "a" pixel becomes 0xFF0B214E: at full alpha, premultiplying leaves the colour as
    // written. A table Qt can't parse gives a null image, which stays null here and which toIcon
    // in TrayIcon.cpp turns into an empty icon.
    return QImage(globe).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace platform
