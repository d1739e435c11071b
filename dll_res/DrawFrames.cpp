// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the tray's turning globe at build time into a source of the resource library: the
// pictures are the library's data, so the program that shows them draws nothing (a globe's
// shading calls the maths library's heaviest functions, whose code and tables would stay in
// memory from the first connection on). Usage: dll_res_frames OUTPUT.cpp
#include "dll_res/Globe.h"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dll_res_frames OUTPUT.cpp\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Drawn by dll_res_frames from Globe.cpp at build time; not to be edited.\n"
                      "#include \"dll_res/GlobeFrames.h\"\n\n"
                      "namespace dll_res {\n\n"
                      "const std::uint32_t globeFramePixels[GlobeFrames][GlobeSize * GlobeSize] = {\n");
    for (int frame = 0; frame < dll_res::GlobeFrames; ++frame) {
        const QImage picture = dll_res::drawGlobe(frame).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::fprintf(out, "    {");
        for (int y = 0; y < dll_res::GlobeSize; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < dll_res::GlobeSize; ++x)
                std::fprintf(out, "%s0x%08x", (x == 0 && y == 0) ? "" : ",", unsigned(line[x]));
            std::fprintf(out, "\n     ");
        }
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\n} // namespace dll_res\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
