// SPDX-License-Identifier: GPL-3.0-or-later
#include "dll_res/Globe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>

namespace dll_res {

namespace {

struct Vec {
    double x, y, z;
};

double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b) {
    return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
}

// Continents are unions of round caps: coarse shapes that stay readable at 16 pixels.
struct Cap {
    double lon, lat, radius; // degrees
};

constexpr Cap caps[] = {
    // North America, Greenland
    {-102, 50, 19},
    {-118, 62, 13},
    {-84, 38, 10},
    {-102, 28, 8},
    {-92, 17, 5},
    {-42, 71, 9},
    // South America
    {-60, -8, 15},
    {-64, -28, 10},
    {-70, -44, 6},
    // Europe, Africa
    {14, 49, 9},
    {32, 56, 10},
    {18, 6, 19},
    {-2, 15, 12},
    {26, -20, 12},
    // Asia
    {85, 52, 22},
    {60, 56, 14},
    {112, 36, 15},
    {128, 62, 13},
    {79, 20, 8},
    {104, 14, 7},
    // Indonesia, Japan, Australia, New Zealand
    {114, -2, 7},
    {138, 37, 5},
    {134, -25, 13},
    {172, -41, 5},
};

constexpr double Tilt = 22; // degrees the north pole leans towards the viewer
// In pixels of the 32-pixel picture. The disc scales with the size; its lines grow more slowly, so
// that a large icon keeps the look of a small one, and keep a width that shows at small sizes.
constexpr double Radius = 14.6;
constexpr double Outline = 1.9; // strong, so the disc holds against any panel
constexpr double GridLine = 0.75;
constexpr double MinOutline = 1.2;
constexpr double MinGridLine = 0.6;
constexpr int Samples = 6; // per pixel and axis, for the antialiasing

constexpr Rgb ocean{0.13, 0.45, 0.86};
constexpr Rgb land{0.30, 0.74, 0.20};
constexpr Rgb grid{0.75, 0.88, 1.0};
constexpr Rgb outline{0.04, 0.12, 0.30};
constexpr Vec light{-0.5426, 0.6412, 0.5426}; // unit length, from the upper left

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The point at (lon, lat) of the globe turned eastwards by `turn`, in view space: x right,
// y up, z towards the viewer.
Vec toView(double lon, double lat, double turn) {
    const double l = radians(lon) + turn;
    const double p = radians(lat);
    const Vec w{std::cos(p) * std::sin(l), std::sin(p), std::cos(p) * std::cos(l)};
    const double t = radians(Tilt);
    return {w.x, w.y * std::cos(t) - w.z * std::sin(t), w.y * std::sin(t) + w.z * std::cos(t)};
}

class Globe {
public:
    Globe(int frame, double radius, double gridLine) : m_gridHalfWidth(gridLine / 2 / radius) {
        const double turn = 2 * std::numbers::pi * frame / GlobeFrames;
        for (std::size_t i = 0; i < std::size(caps); ++i) {
            m_capCentres[i] = toView(caps[i].lon, caps[i].lat, turn);
            m_capLimits[i] = std::cos(radians(caps[i].radius));
        }
        // Grid lines are great circles: the equator and the meridians 0/180 and 90/270.
        m_gridNormals = {toView(0, 90, turn), toView(90, 0, turn), toView(180, 0, turn)};
    }

    // Colour of the visible surface point `p` (unit vector).
    Rgb surface(Vec p) const {
        bool isLand = false;
        for (std::size_t i = 0; i < std::size(caps) && !isLand; ++i)
            isLand = dot(p, m_capCentres[i]) > m_capLimits[i];
        Rgb colour = isLand ? land : ocean;
        for (const Vec& normal : m_gridNormals) {
            if (std::abs(dot(p, normal)) < m_gridHalfWidth) {
                colour = mix(colour, grid);
                break;
            }
        }
        const double diffuse = std::max(0.0, dot(p, light));
        const double lit = 0.55 + 0.6 * diffuse;
        const double shine = isLand ? 0 : 0.35 * std::pow(diffuse, 12);
        return {std::min(1.0, colour.r * lit + shine), std::min(1.0, colour.g * lit + shine),
                std::min(1.0, colour.b * lit + shine)};
    }

private:
    double m_gridHalfWidth; // on the unit sphere
    std::array<Vec, std::size(caps)> m_capCentres;
    std::array<double, std::size(caps)> m_capLimits;
    std::array<Vec, 3> m_gridNormals;
};

int channel(double sum) {
    return int(sum / (Samples * Samples) * 255 + 0.5);
}

} // namespace

QImage drawGlobe(int frame, int size) {
    const double scale = double(size) / GlobeSize;
    const double radius = Radius * scale;
    const double lineScale = std::sqrt(scale);
    const double outlineWidth = std::max(MinOutline, Outline * lineScale);
    const Globe globe(frame, radius, std::max(MinGridLine, GridLine * lineScale));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    const double centre = size / 2.0;
    for (int py = 0; py < size; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const double x = px + (sx + 0.5) / Samples - centre;
                    const double y = centre - (py + (sy + 0.5) / Samples);
                    const double d2 = x * x + y * y;
                    if (d2 >= radius * radius)
                        continue;
                    const Rgb c = d2 >= (radius - outlineWidth) * (radius - outlineWidth)
                                      ? outline
                                      : globe.surface({x / radius, y / radius, std::sqrt(1 - d2 / (radius * radius))});
                    r += c.r, g += c.g, b += c.b, a += 1;
                }
            }
            line[px] = qRgba(channel(r), channel(g), channel(b), channel(a));
        }
    }
    return image;
}

} // namespace dll_res
